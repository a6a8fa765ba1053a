// The message catalogue: every text of the interface in English, Swedish, Ukrainian and Arabic.
// The messages themselves are generated from the files under l10n/messages (one member per
// message: `home_appointmentsCount(int count)`, `speaker_label_patient()`, …); this class adds
// the catalogue's language and how a view finds its catalogue.
#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "base/errors/app_exception.h"
#include "ui/l10n/app_localizations_messages.h"

class QWidget;

class AppLocalizations : public AppLocalizationsMessages {
 public:
  // The canonical code of the catalogue's language: "en", "sv", "uk" or "ar".
  const QString& localeName() const { return _localeName; }

  // The catalogue of the nearest localisation scope above (or at) `context`, or nullptr when the
  // view is outside the application view. Screens require it.
  static const AppLocalizations* of(const QWidget* context);

  // The catalogue's languages, in this order: "ar", "en", "sv", "uk".
  static const QStringList& supportedLanguageCodes();

 protected:
  explicit AppLocalizations(QString localeName) : _localeName(std::move(localeName)) {}

 private:
  QString _localeName;
};

// A locale with no catalogue reached lookupAppLocalizations.
class UnsupportedLocaleException : public AppException {
 public:
  using AppException::AppException;
};

// A new catalogue for the locale's canonical language code ("ar", "en", "sv" or "uk"); any other
// language throws UnsupportedLocaleException naming the locale.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale& locale);
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString& languageCode);

// The catalogue's localisation delegate, the first one the application view consults.
class AppLocalizationsDelegate {
 public:
  static const AppLocalizationsDelegate& instance();

  // True when the locale's canonical language code is one of the catalogue's languages.
  bool isSupported(const QLocale& locale) const;
  // The catalogue for a supported locale, available at once.
  std::shared_ptr<const AppLocalizations> load(const QLocale& locale) const;
  // A catalogue never needs reloading when the delegate is replaced.
  bool shouldReload(const AppLocalizationsDelegate& old) const { return false; }
};

// The localisation scope: makes a catalogue available to a widget and everything below it (child
// widgets and dialogs parented to them). Installing again on the same widget replaces the
// catalogue. Scopes live on the window's thread.
class AppLocalizationsScope : public QObject {
  Q_OBJECT
 public:
  ~AppLocalizationsScope() override;
  static AppLocalizationsScope* install(QWidget* host, std::shared_ptr<const AppLocalizations> catalogue);
  // The scope installed directly on `host`, or nullptr; as quick for a widget of a list of
  // thousands of rows as for any other.
  static AppLocalizationsScope* on(const QWidget* host);

  const AppLocalizations& catalogue() const { return *_catalogue; }
  void setCatalogue(std::shared_ptr<const AppLocalizations> catalogue);

 private:
  explicit AppLocalizationsScope(QWidget* host, std::shared_ptr<const AppLocalizations> catalogue);
  const QWidget* _host;
  std::shared_ptr<const AppLocalizations> _catalogue;
};
