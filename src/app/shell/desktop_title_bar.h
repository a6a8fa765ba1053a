// The window's own title bar, 40 high: the logo mark, the File, Go, View and Help menus, an empty
// stretch that moves the window when dragged and maximises or restores it when double-clicked, and
// the Minimize, Maximize and Close buttons. At most one menu is open at a time; while one is open,
// pointing at another title opens that one instead, and a click outside the panels closes it
// without reaching what lies below. The bar rebuilds its menus when the theme mode or the language
// changes.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>

#include "base/async/subscription.h"
#include "shell/chrome_services.h"
#include "shell/title_bar_menu_panel.h"
#include "shell/title_bar_menus.h"

class QHBoxLayout;

// A 34 × 28 window button: on hover the raised-surface colour, or red with a white glyph for Close.
// Its tooltip comes after the pointer has rested 600 ms. Tab reaches it; Space, Return and Enter
// press it.
class WindowButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr QRgb kCloseHover = 0xFFD64530;
  static constexpr int kAnimationMs = 120;
  static constexpr int kTooltipDelayMs = 600;

  WindowButton(SymbolIcon glyph, QString tooltip, bool isClose, std::function<void()> onClick, QWidget* parent);

  bool isHovered() const { return _hovered; }
  // The colours drawn now (they follow the hover over 120 ms).
  QColor backgroundColor() const;
  QColor glyphColor() const;
  QString tooltipText() const { return _tooltip; }

 protected:
  bool event(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  SymbolIcon _glyph;
  QString _tooltip;
  bool _isClose;
  std::function<void()> _onClick;
  bool _hovered = false;
  QVariantAnimation _hover;
  QTimer _tooltipTimer;
};

class DesktopTitleBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 40;

  // `overlay` holds the menu panels (above the page); `quit`, `showShortcuts` and `showAbout` are
  // the chrome's.
  struct Actions {
    QWidget* overlay = nullptr;
    std::function<void()> quit;
    std::function<void()> showShortcuts;
    std::function<void()> showAbout;
  };

  DesktopTitleBar(std::function<void(const QString& tabId)> navigate, ChromeServices services, Actions actions,
                  QWidget* parent = nullptr);
  ~DesktopTitleBar() override;

  const QList<TitleBarMenu>& menus() const { return _menus; }
  QWidget* menuTitle(qsizetype index) const;
  std::optional<qsizetype> openMenu() const { return _open; }
  // The open menu's panel.
  TitleBarMenuPanel* panel() const { return _panel; }
  QWidget* dragArea() const { return _dragArea; }
  // Whether the pointer moves the window itself (the window system could not take the drag).
  bool isMovingByHand() const;
  WindowButton* minimizeButton() const { return _minimize; }
  WindowButton* maximizeButton() const { return _maximize; }
  WindowButton* closeButton() const { return _close; }

  void openMenuAt(qsizetype index);
  void closeMenu();
  // Maximises a normal window and restores a maximised one.
  void toggleMaximize();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  class MenuTitle;
  class DragArea;

  void rebuild();
  void titleClicked(qsizetype index);
  void titleHovered(qsizetype index);
  // The open menu's first entry takes the focus (the menu was opened with the keyboard).
  void focusMenu();
  void choose(const TitleBarMenuItem& item);

  std::function<void(const QString&)> _navigate;
  ChromeServices _services;
  Actions _actions;
  QList<TitleBarMenu> _menus;
  QList<MenuTitle*> _titles;
  QHBoxLayout* _titleRow = nullptr;
  std::optional<qsizetype> _open;
  QPointer<TitleBarMenuPanel> _panel;
  bool _swallowRelease = false;
  QWidget* _dragArea = nullptr;
  WindowButton* _minimize = nullptr;
  WindowButton* _maximize = nullptr;
  WindowButton* _close = nullptr;
  Subscription _themeSub;
  Subscription _localeSub;
};
