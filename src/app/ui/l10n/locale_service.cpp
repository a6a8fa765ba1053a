/*
 * Holds the chosen interface language in a notifier and mirrors it in the preferences. load()
 * fills the notifier from the stored code, and setLocale() updates the notifier first and the
 * store second. Choices pass through supportedLocaleFor, so the notifier holds either nothing or
 * an entry of supportedLocales().
 */
#include "ui/l10n/locale_service.h"

#include "ui/l10n/app_localizations.h"
#include "ui/l10n/language_codes.h"

LocaleService& LocaleService::instance() {
  static auto* service = new LocaleService();  // never destroyed: outlives Qt
  return *service;
}

LocaleService::LocaleService(LocalePreferencesRepo preferences) : _preferences(preferences) {}

// English must stay first: supportedLocaleFor and resolveAppLocale fall back to the first entry.
const QList<QLocale>& LocaleService::supportedLocales() {
  static const QList<QLocale> locales{QLocale(QLocale::English), QLocale(QLocale::Swedish),
                                      QLocale(QLocale::Ukrainian), QLocale(QLocale::Arabic)};
  return locales;
}

QLocale LocaleService::supportedLocaleFor(const QLocale& locale) {
  const QString code = l10n::languageCodeOf(locale);
  for (const QLocale& supported : supportedLocales()) {
    // Comparing codes ignores the region, so sv-FI gives the plain Swedish entry.
    if (l10n::languageCodeOf(supported) == code) return supported;
  }
  return supportedLocales().first();
}

QString LocaleService::nativeLanguageLabel(const QLocale& locale) {
  // Switching on the resolved locale means an unsupported language, such as German, reaches the
  // default as English.
  switch (supportedLocaleFor(locale).language()) {
    case QLocale::Swedish: return QStringLiteral("Svenska");
    case QLocale::Ukrainian: return QStringLiteral("Українська");
    case QLocale::Arabic: return QStringLiteral("العربية");
    default: return QStringLiteral("English");
  }
}

QString LocaleService::languageLabel(const QLocale& locale) {
  switch (supportedLocaleFor(locale).language()) {
    case QLocale::Swedish: return QStringLiteral("Swedish");
    case QLocale::Ukrainian: return QStringLiteral("Ukrainian");
    case QLocale::Arabic: return QStringLiteral("Arabic");
    default: return QStringLiteral("English");
  }
}

QString LocaleService::shortLabel(const QLocale& locale) {
  return l10n::languageCodeOf(supportedLocaleFor(locale)).toUpper();
}

std::optional<QLocale> LocaleService::parseStored(const std::optional<QString>& stored) {
  if (!stored) return std::nullopt;
  const QString text = stored->trimmed();
  if (text.isEmpty()) return std::nullopt;
  // Lower-cased before the lookup because the table's keys are lower case; " SV " is read as "sv".
  const QString code = l10n::canonicalLanguageCode(text.toLower());
  for (const QString& supported : AppLocalizations::supportedLanguageCodes()) {
    if (l10n::canonicalLanguageCode(supported) == code) return supportedLocaleFor(QLocale(supported));
  }
  // An unknown code counts as no choice, so the interface follows the device rather than being
  // fixed to English.
  return std::nullopt;
}

Task<void> LocaleService::load() {
  const std::optional<QString> stored = co_await _preferences.readPreferredLocaleCode();
  // Only the notifier is set; the stored text is not rewritten.
  _locale.set(parseStored(stored));
}

Task<void> LocaleService::setLocale(std::optional<QLocale> locale) {
  if (!locale) {
    if (!_locale.value()) co_return;
    // Set before the store is awaited, so observers need not wait for the preferences.
    _locale.set(std::nullopt);
    co_await _preferences.clearPreferredLocaleCode();
    co_return;
  }
  const QLocale supported = supportedLocaleFor(*locale);
  // Compared after mapping: choosing sv-FI while Swedish is current does nothing. An empty choice
  // equals no locale, so picking the language the device already uses is still stored.
  if (_locale.value() == supported) co_return;
  _locale.set(supported);
  co_await _preferences.savePreferredLocaleCode(l10n::languageCodeOf(supported));
}
