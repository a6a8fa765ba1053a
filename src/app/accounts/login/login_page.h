// The login dialog: a transparent page over the whole window with a dark translucent layer, and in
// its middle (scrollable when the window is too small) the login card with the maker's wordmark
// below it. Opened as a modal layer by the shell (sign-in required) and the settings screen.
#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class LoginAuth;
class LoginCard;
class LoginPageDependencies;
class ModalOverlay;
class QGraphicsOpacityEffect;
class QScrollArea;
class QVBoxLayout;

class LoginModalFrame : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kEntranceMs = 220;
  static constexpr int kEntranceRise = 6;

  // Takes over `card`.
  LoginModalFrame(bool requireSignIn, LoginCard* card, QWidget* parent = nullptr);

  bool requireSignIn() const { return _requireSignIn; }
  // The maker's wordmark under the card; shown only where it fits whole below the card.
  QWidget* wordmark() const { return _wordmark; }
  bool isEntering() const { return _entrance.state() == QAbstractAnimation::Running; }

 Q_SIGNALS:
  // A click beside the card while sign-in is not required.
  void dismissRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void pressedAt(const QPoint& globalPos);
  // Shows the wordmark when the card and the wordmark fit the visible height together; a window too
  // short for both shows the card alone rather than a wordmark cut off at the window's edge.
  void fitWordmark();

  const bool _requireSignIn;
  LoginCard* _card;
  QScrollArea* _scroll;
  QWidget* _column;
  QVBoxLayout* _columnLayout;
  QWidget* _wordmark;
  QPointer<QGraphicsOpacityEffect> _fade;
  QVariantAnimation _entrance;
};

class LoginPage : public QWidget {
  Q_OBJECT
 public:
  LoginPage(bool requireSignIn, const LoginPageDependencies& dependencies, LoginAuth& auth, QWidget* parent);

  LoginCard* card() const { return _card; }
  LoginModalFrame* frame() const { return _frame; }

  // The object name of the login dialog's modal layer.
  static inline const char* kOverlayName = "LoginModal";

 Q_SIGNALS:
  // The dialog should close: signed in, skipped or dismissed beside the card.
  void closeRequested();

 private:
  LoginCard* _card;
  LoginModalFrame* _frame;
};

// Opens the login dialog as a modal layer over the window of `anchor`: a black barrier at 54 %
// labelled "Login" for screen readers, not dismissible by a click on it, with a 200 ms
// transition. The layer closes itself when the dialog asks to.
ModalOverlay* showLoginModal(QWidget* anchor, bool requireSignIn, const LoginPageDependencies& dependencies,
                             LoginAuth& auth);
ModalOverlay* showLoginModal(QWidget* anchor, bool requireSignIn);
