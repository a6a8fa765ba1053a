/*
 * Picks the locale to show and derives the layout direction from a locale. A user's choice wins
 * outright, and the device's languages are not looked at then.
 */
#include "ui/l10n/locale_resolution.h"

#include "ui/l10n/app_localizations.h"
#include "ui/l10n/language_codes.h"
#include "ui/l10n/locale_service.h"

namespace l10n {

QLocale resolveAppLocale(const std::optional<QLocale>& chosen, const QStringList& preferredLanguages) {
  if (chosen) return LocaleService::supportedLocaleFor(*chosen);
  for (const QString& tag : preferredLanguages) {
    // "sv-FI", "sv_FI", "sv": the language subtag decides.
    const QString language =
        canonicalLanguageCode(tag.trimmed().section(u'-', 0, 0).section(u'_', 0, 0).toLower());
    // With {"de-DE", "uk-UA"}, "de" is passed over and "uk" gives Ukrainian.
    if (AppLocalizations::supportedLanguageCodes().contains(language)) {
      return LocaleService::supportedLocaleFor(QLocale(language));
    }
  }
  // Reached when no tag matches or the list is empty; the first supported locale is English.
  return LocaleService::supportedLocales().first();
}

bool isRtl(const QLocale& locale) { return locale.textDirection() == Qt::RightToLeft; }

Qt::LayoutDirection layoutDirection(const QLocale& locale) {
  return isRtl(locale) ? Qt::RightToLeft : Qt::LeftToRight;
}

}  // namespace l10n
