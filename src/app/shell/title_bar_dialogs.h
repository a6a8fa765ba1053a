// The dialogs of the title bar and its shortcuts: the keyboard-shortcuts list and About. The chrome
// lies outside the application's navigator, so they open in the navigator's context when it is
// there, else in the caller's.
#pragma once

#include <QPointer>
#include <QWidget>

// The application's navigator, in which dialogs open. The chrome registers its content.
class AppNavigatorKey {
 public:
  void attach(QWidget* navigator) { _navigator = navigator; }
  // The navigator while it lives, else none.
  QWidget* currentContext() const { return _navigator; }

 private:
  QPointer<QWidget> _navigator;
};

AppNavigatorKey& desktopAppNavigatorKey();

namespace title_bar {

// The navigator when it is there, else `caller`.
QWidget* dialogContext(QWidget* caller);

}  // namespace title_bar

// "Keyboard shortcuts": eleven rows of a label and its keys.
void showTitleBarShortcutsModal(QWidget* context);
// "About DizoduRorari" with the product's description.
void showTitleBarAboutModal(QWidget* context);
