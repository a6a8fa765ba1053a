/*
 * Picks one of four fixed sets of texts by the catalogue's locale name. The sets are statics built
 * on the first call, so the returned reference stays valid after `l10n` is gone.
 */
#include "analytics/views/analytics_kpi_texts.h"

#include "ui/l10n/app_localizations.h"

const AnalyticsKpiTexts& AnalyticsKpiTexts::of(const AppLocalizations& l10n) {
  // The strings fill the struct by position and share one type, so a changed field order compiles
  // without complaint but mixes up the texts; keep all four sets in the order of the struct.
  static const AnalyticsKpiTexts en{QStringLiteral("Ask about"), QStringLiteral("Share"),
                                    QStringLiteral("vs. previous 30 days"), QStringLiteral("30 d ago"),
                                    QStringLiteral("15 d"), QStringLiteral("Today")};
  static const AnalyticsKpiTexts sv{QStringLiteral("Fråga om"), QStringLiteral("Dela"),
                                    QStringLiteral("vs. föregående 30 dagar"), QStringLiteral("30 d sedan"),
                                    QStringLiteral("15 d"), QStringLiteral("Idag")};
  static const AnalyticsKpiTexts uk{QStringLiteral("Запитати про"), QStringLiteral("Поділитися"),
                                    QStringLiteral("порівняно з попередніми 30 днями"), QStringLiteral("30 дн. тому"),
                                    QStringLiteral("15 дн."), QStringLiteral("Сьогодні")};
  static const AnalyticsKpiTexts ar{QStringLiteral("اسأل عن"), QStringLiteral("مشاركة"),
                                    QStringLiteral("مقارنة بالأيام الـ30 السابقة"), QStringLiteral("قبل 30 يومًا"),
                                    QStringLiteral("15 يومًا"), QStringLiteral("اليوم")};
  const QString& language = l10n.localeName();
  // The whole name must match: "sv" gives Swedish, but "sv_SE" would end in English.
  if (language == QLatin1String("sv")) return sv;
  if (language == QLatin1String("uk")) return uk;
  if (language == QLatin1String("ar")) return ar;
  return en;
}
