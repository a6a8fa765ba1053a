// A message of the catalogue named ahead of the view that shows it (a table of labels, a constant
// of a view), read later in that view's language or in a given one.
#pragma once

#include <QString>

#include "ui/l10n/app_localizations.h"

class QWidget;

class CatalogueText {
 public:
  using Message = QString (AppLocalizationsMessages::*)() const;

  constexpr CatalogueText(Message message) : _message(message) {}

  // The text in the catalogue of `context` (l10n::catalogueFor).
  QString in(const QWidget* context) const;
  // The text in the language `code` ("en", "sv", "uk", "ar"); English for any other code.
  QString inLanguage(const QString& code) const;

 private:
  Message _message;
};
