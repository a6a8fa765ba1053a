// The language chip of the login card: a globe and the current language's short label; a click
// opens a menu of the four languages, named in English, that switches the whole application.
#pragma once

#include <QAbstractButton>
#include <QLocale>
#include <QMenu>
#include <QPointer>


class LoginLanguageMenu : public QAbstractButton {
  Q_OBJECT
 public:
  explicit LoginLanguageMenu(QWidget* parent = nullptr);

  // The chosen language, else the interface's (that of the catalogue of `context`), narrowed to a
  // supported one.
  static QLocale currentLocale(const QWidget* context);

  // The open menu, or none.
  QMenu* menu() const { return _menu; }
  void openMenu();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<QMenu> _menu;
};
