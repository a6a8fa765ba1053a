// The views of the login card. They keep no state of their own: each reads the card's controller
// when it is built and on every change (`sync`), and hands the user's input and actions to it.
// Texts come from the catalogue of the view's scope; a change of language or theme builds them
// anew.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "accounts/login/login_card_controller.h"

class AppLocalizations;
class LoginInputField;
class LoginFieldWithError;
class QAbstractButton;
class QLabel;
class QVBoxLayout;

// Title as a small letter-spaced eyebrow in capitals, the product name, the subtitle; centred.
class LoginCardHeader : public QWidget {
  Q_OBJECT
 public:
  LoginCardHeader(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
  QString title() const;
  QString subtitle() const;

 private:
  QLabel* _title;
  QLabel* _subtitle;
};

class LoginSignInForm : public QWidget {
  Q_OBJECT
 public:
  LoginSignInForm(LoginCardController& controller, bool showProviderButtons, bool showAppleButton,
                  QWidget* parent = nullptr);
  void sync();

 private:
  LoginCardController& _controller;
  LoginInputField* _email;
  LoginInputField* _password;
  QAbstractButton* _signIn;
  QAbstractButton* _google = nullptr;
  QAbstractButton* _apple = nullptr;
  QAbstractButton* _register;
  QAbstractButton* _skip = nullptr;
};

// The two-segment choice between "New clinic" and "Join clinic".
class RegistrationKindSelector : public QWidget {
  Q_OBJECT
 public:
  RegistrationKindSelector(LoginCardController& controller, QWidget* parent = nullptr);
  void sync();

 private:
  LoginCardController& _controller;
  QAbstractButton* _admin;
  QAbstractButton* _tenant;
};

// A set of fields, each in its LoginFieldWithError, that shows the controller's field messages.
class LoginFieldGroup : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  void sync(const LoginCardController& controller);
  LoginFieldWithError* wrapperFor(LoginRegistrationField field) const;

 protected:
  // Wraps the field, binds it and remembers which message it shows.
  LoginFieldWithError* addField(LoginInputField* field, LoginCardController& controller, LoginTextField text,
                                LoginRegistrationField messageField, QList<LoginRegistrationField> clears);

 private:
  QList<QPair<LoginRegistrationField, LoginFieldWithError*>> _wrappers;
};

class LoginRegistrationAccountFields : public LoginFieldGroup {
  Q_OBJECT
 public:
  LoginRegistrationAccountFields(LoginCardController& controller, QWidget* parent = nullptr);
};

class LoginAdminClinicFields : public LoginFieldGroup {
  Q_OBJECT
 public:
  LoginAdminClinicFields(LoginCardController& controller, QWidget* parent = nullptr);
};

// The note shown to a joining user before the account exists.
class LoginTenantAccountFirstMessage : public QWidget {
  Q_OBJECT
 public:
  explicit LoginTenantAccountFirstMessage(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class LoginRegistrationSuccessPanel : public QWidget {
  Q_OBJECT
 public:
  LoginRegistrationSuccessPanel(LoginCardController& controller, QWidget* parent = nullptr);
  void sync();

 private:
  LoginCardController& _controller;
  QAbstractButton* _back;
};

// The registration form: header, account fields (without an account), the kind selector, the
// content of the kind (cross-faded when it changes), the primary and the back button.
class LoginOrganizationPicker;
class LoginRegistrationForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCrossFadeMs = 160;

  LoginRegistrationForm(LoginCardController& controller, QWidget* parent = nullptr);
  void sync();

  // The key of the content now shown: "admin-clinic-fields", "tenant-account-first" or
  // "tenant-fields".
  QString contentKey() const { return _contentKey; }

 private:
  QString wantedContentKey() const;
  void showContent(const QString& key, bool animate);

  LoginCardController& _controller;
  const bool _hasAccount;
  LoginRegistrationAccountFields* _account = nullptr;
  RegistrationKindSelector* _kind;
  QWidget* _contentHost;
  QPointer<QWidget> _content;
  QString _contentKey;
  QAbstractButton* _primary;
  QAbstractButton* _secondary;
};
