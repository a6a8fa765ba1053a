/*
 * Creates message catalogues by language and finds the one that applies to a widget. A scope ties
 * a catalogue to a host widget, and a search from any widget below climbs the parents to the
 * nearest host that has one. The lookups reduce a code or locale to a canonical code and throw
 * when no catalogue matches. Scopes are registered in one table without a lock, so they are to be
 * used on the GUI thread like the widgets themselves.
 */
#include "ui/l10n/app_localizations.h"

#include <QHash>
#include <QWidget>

#include "ui/l10n/app_localizations_languages.h"
#include "ui/l10n/language_codes.h"

// Starts at the context itself, so its own scope wins over those of its parents. Gives nullptr for
// a null context or when no scope is found. The plain pointer holds no share in the catalogue, so
// it should not be kept past a setCatalogue.
const AppLocalizations* AppLocalizations::of(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* scope = AppLocalizationsScope::on(w)) return &scope->catalogue();
  }
  return nullptr;
}

const QStringList& AppLocalizations::supportedLanguageCodes() {
  // Keep in step with catalogueFor below: isSupported and the error text read this list, while
  // load follows that chain of comparisons.
  static const QStringList codes{QStringLiteral("ar"), QStringLiteral("en"), QStringLiteral("sv"),
                                 QStringLiteral("uk")};
  return codes;
}

namespace {

// Compares exactly, so the callers must reduce the code first; a code with a region such as
// "en-GB" would give nullptr.
std::unique_ptr<AppLocalizations> catalogueFor(const QString& canonicalCode) {
  if (canonicalCode == u"ar") return std::make_unique<AppLocalizationsAr>();
  if (canonicalCode == u"en") return std::make_unique<AppLocalizationsEn>();
  if (canonicalCode == u"sv") return std::make_unique<AppLocalizationsSv>();
  if (canonicalCode == u"uk") return std::make_unique<AppLocalizationsUk>();
  return nullptr;
}

[[noreturn]] void throwUnsupported(const QString& name) {
  throw UnsupportedLocaleException(
      QStringLiteral("No message catalogue for the locale \"%1\"; supported languages: %2.")
          .arg(name, AppLocalizations::supportedLanguageCodes().join(QStringLiteral(", "))));
}

}  // namespace

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString& languageCode) {
  if (auto catalogue = catalogueFor(l10n::canonicalLanguageCode(languageCode))) return catalogue;
  // Names the code as the caller gave it, not its canonical form. The function never returns, so
  // no return statement has to follow.
  throwUnsupported(languageCode);
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale& locale) {
  if (auto catalogue = catalogueFor(l10n::languageCodeOf(locale))) return catalogue;
  throwUnsupported(locale.bcp47Name());
}

const AppLocalizationsDelegate& AppLocalizationsDelegate::instance() {
  // Made at first use and never destroyed, so it can still be used while other static objects are
  // being torn down.
  static const auto* delegate = new AppLocalizationsDelegate();
  return *delegate;
}

bool AppLocalizationsDelegate::isSupported(const QLocale& locale) const {
  return AppLocalizations::supportedLanguageCodes().contains(l10n::languageCodeOf(locale));
}

std::shared_ptr<const AppLocalizations> AppLocalizationsDelegate::load(const QLocale& locale) const {
  // Throws for a locale that isSupported refuses, so ask that first where an exception is not
  // wanted.
  return lookupAppLocalizations(locale);
}

namespace {

// Each scope by its host. A look through the host's children would cost as many steps as the host
// has children, for each widget below it that asks (every row of a long list).
QHash<const QWidget*, AppLocalizationsScope*>& scopesByHost() {
  static auto* scopes = new QHash<const QWidget*, AppLocalizationsScope*>();  // never destroyed: outlives Qt
  return *scopes;
}

}  // namespace

AppLocalizationsScope::AppLocalizationsScope(QWidget* host, std::shared_ptr<const AppLocalizations> catalogue)
    : QObject(host), _host(host), _catalogue(std::move(catalogue)) {
  Q_ASSERT(_catalogue);
  // Replaces an entry the host may already have; install avoids this by reusing the existing
  // scope.
  scopesByHost().insert(_host, this);
}

// Also when its host goes: a scope is one of the host's children.
AppLocalizationsScope::~AppLocalizationsScope() {
  // The host may already be partly destroyed here, so its pointer serves only as a key. The entry
  // is removed only if it is this scope's own, since a later scope on the same host may have taken
  // its place.
  const auto it = scopesByHost().constFind(_host);
  if (it != scopesByHost().cend() && *it == this) scopesByHost().erase(it);
}

// Keeps one scope per host: a second call swaps the catalogue and returns the same scope. The host
// owns it as its child, so the caller must not delete it.
AppLocalizationsScope* AppLocalizationsScope::install(QWidget* host,
                                                      std::shared_ptr<const AppLocalizations> catalogue) {
  if (auto* existing = on(host)) {
    existing->setCatalogue(std::move(catalogue));
    return existing;
  }
  return new AppLocalizationsScope(host, std::move(catalogue));
}

AppLocalizationsScope* AppLocalizationsScope::on(const QWidget* host) {
  return host ? scopesByHost().value(host) : nullptr;
}

void AppLocalizationsScope::setCatalogue(std::shared_ptr<const AppLocalizations> catalogue) {
  Q_ASSERT(catalogue);
  // Sends no notice: texts already fetched from the former catalogue stay as they are until they
  // are asked for again.
  _catalogue = std::move(catalogue);
}
