// The login card: a rounded, outlined panel with a soft shadow, at most 520 wide and at least 560
// high, the language chip in its top corner and one of three contents (sign-in form, registration
// form, success panel). It owns the controller that runs the sign-in and registration; when the
// card goes, the controller goes with it.
#pragma once

#include <QPointer>
#include <QWidget>

#include "accounts/login/login_card_controller.h"

class LoginAuth;
class LoginLanguageMenu;
class LoginPageDependencies;
class QVBoxLayout;

class LoginCardContainer : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 520;
  static constexpr int kMinHeight = 560;
  static constexpr int kShadow = 18;  // room around the panel for its shadow

  explicit LoginCardContainer(QWidget* parent = nullptr);

  // Replaces the content (the previous one is deleted later: it may hold the control that led
  // here).
  void setContent(QWidget* content);
  QWidget* content() const { return _content; }
  LoginLanguageMenu* languageMenu() const { return _language; }
  // Builds the language chip anew (after a change of language or theme).
  void rebuildLanguageMenu();
  // The panel's rectangle inside this widget.
  QRect panelRect() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeLanguageMenu();

  QVBoxLayout* _layout;
  QPointer<QWidget> _content;
  LoginLanguageMenu* _language = nullptr;
};

class LoginCard : public QWidget {
  Q_OBJECT
 public:
  LoginCard(bool requireSignIn, const LoginPageDependencies& dependencies, LoginAuth& auth, QWidget* parent = nullptr);

  LoginCardController& controller() { return *_controller; }
  LoginCardContainer* container() const { return _container; }
  // The view now shown: LoginSignInForm, LoginRegistrationForm or LoginRegistrationSuccessPanel.
  QWidget* content() const { return _container->content(); }

 Q_SIGNALS:
  void closeRequested();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QString structureKey() const;
  void onChanged();
  void scheduleRebuild();
  void rebuild();

  LoginCardController* _controller;
  LoginCardContainer* _container;
  QString _builtKey;
  bool _rebuildScheduled = false;
};
