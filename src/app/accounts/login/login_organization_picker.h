// The clinic search of a joining user: the search field and, below it, the chosen clinic, the
// search's state or its results.
#pragma once

#include <QColor>
#include <QWidget>

#include "accounts/organization_suggestion.h"

class LoginCardController;
class LoginFieldWithError;
class LoginInputField;
class QVBoxLayout;

// A clinic in one or two lines: the name (bold, cut with an ellipsis) with the organisation
// number at its end, and the address line below when there is one.
class OrganizationSuggestionText : public QWidget {
  Q_OBJECT
 public:
  OrganizationSuggestionText(const OrganizationSuggestion& organization, const QColor& mainColor,
                             const QColor& secondaryColor, QWidget* parent = nullptr);

  const OrganizationSuggestion& organization() const { return _organization; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont nameFont() const;
  QFont smallFont() const;

  OrganizationSuggestion _organization;
  QString _address;
  QColor _main;
  QColor _secondary;
};

class LoginOrganizationPicker : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kListMaxHeight = 240;

  LoginOrganizationPicker(LoginCardController& controller, QWidget* parent = nullptr);
  void sync();

  LoginInputField* searchField() const { return _field; }
  // What stands below the field: "selected", "error", "searching", "list", "nothing" or "noResults".
  QString suggestionsState() const { return _state; }

 private:
  void rebuildSuggestions(const QString& state);

  LoginCardController& _controller;
  LoginInputField* _field;
  LoginFieldWithError* _wrapper;
  QWidget* _suggestions;
  QVBoxLayout* _suggestionsLayout;
  QString _state;
  QString _shownSignature;  // what the suggestions area was built from
};
