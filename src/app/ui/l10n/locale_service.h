// The application's own choice of interface language, kept in the preferences. Empty means the
// application follows the device's language; otherwise one of the supported locales (English,
// Swedish, Ukrainian, Arabic: language only). The root view observes locale() and rebuilds.
#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <optional>

#include "base/async/task.h"
#include "base/async/value_notifier.h"
#include "ui/l10n/locale_preferences_repo.h"

class LocaleService {
 public:
  static LocaleService& instance();

  explicit LocaleService(LocalePreferencesRepo preferences = LocalePreferencesRepo());
  LocaleService(const LocaleService&) = delete;
  LocaleService& operator=(const LocaleService&) = delete;

  // Reads the stored choice: a stored text that is (after trimming and lower-casing) the code of
  // a supported language gives that locale; anything else, or nothing, gives empty.
  Task<void> load();

  ValueNotifier<std::optional<QLocale>>& locale() { return _locale; }
  std::optional<QLocale> current() const { return _locale.value(); }

  // Empty: follow the device again (forgets the stored choice). A locale: its supported locale
  // (supportedLocaleFor) becomes the choice and its language code is stored. Nothing happens when
  // the choice does not change.
  Task<void> setLocale(std::optional<QLocale> locale);

  // English, Swedish, Ukrainian and Arabic, in this order.
  static const QList<QLocale>& supportedLocales();
  // The first supported locale with the locale's canonical language code; English when none.
  static QLocale supportedLocaleFor(const QLocale& locale);
  // "English", "Svenska", "Українська", "العربية".
  static QString nativeLanguageLabel(const QLocale& locale);
  // "English", "Swedish", "Ukrainian", "Arabic".
  static QString languageLabel(const QLocale& locale);
  // "EN", "SV", "UK", "AR".
  static QString shortLabel(const QLocale& locale);

 private:
  static std::optional<QLocale> parseStored(const std::optional<QString>& stored);

  LocalePreferencesRepo _preferences;
  ValueNotifier<std::optional<QLocale>> _locale{std::nullopt};
};
