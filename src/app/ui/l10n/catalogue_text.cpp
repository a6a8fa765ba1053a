/*
 * Calls a stored pointer to a message method on a catalogue: the one a view shows, or one built
 * for a single call.
 */
#include "ui/l10n/catalogue_text.h"

#include "ui/l10n/view_catalogue.h"

QString CatalogueText::in(const QWidget* context) const { return (l10n::catalogueFor(context).*_message)(); }

QString CatalogueText::inLanguage(const QString& code) const {
  // Checked first because lookupAppLocalizations throws for a language without a catalogue; "de"
  // gets English here.
  const std::unique_ptr<AppLocalizations> catalogue =
      AppLocalizations::supportedLanguageCodes().contains(code) ? lookupAppLocalizations(code)
                                                               : lookupAppLocalizations(QStringLiteral("en"));
  return (catalogue.get()->*_message)();
}
