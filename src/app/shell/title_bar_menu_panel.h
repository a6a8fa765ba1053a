// The drop-down panel of a title-bar menu: its entries as rows (glyph, label, shortcut text, tick)
// and its dividers, on the surface colour with a line-coloured border, rounded corners and a soft
// shadow. An entry with a submenu opens the same kind of panel beside it when pointed at or
// clicked. The panel acts on nothing itself: a chosen entry goes to its owner.
#pragma once

#include <QPointer>
#include <QAbstractButton>
#include <QWidget>
#include <functional>

#include "shell/title_bar_menus.h"

class TitleBarMenuRow;

class TitleBarMenuPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRadius = 12;
  static constexpr QRgb kShadow = 0x381F1916;
  static constexpr int kRowMinWidth = 236;

  // `host` holds the panel (and its submenu); `onChoose` hears a chosen entry without a submenu.
  TitleBarMenuPanel(QList<TitleBarMenuEntry> entries, QWidget* host,
                    std::function<void(const TitleBarMenuItem&)> onChoose);
  ~TitleBarMenuPanel() override;

  // The row of entry `index` (none for a divider).
  TitleBarMenuRow* row(qsizetype index) const { return _rows.value(index); }
  const QList<TitleBarMenuEntry>& entries() const { return _entries; }
  // The open submenu's panel, if any.
  TitleBarMenuPanel* submenu() const { return _submenu; }
  qsizetype submenuIndex() const { return _submenu ? _submenuIndex : -1; }
  // Whether `widget` is this panel, its submenu or inside either.
  bool holds(const QWidget* widget) const;

  // Places the panel with its leading top corner at `anchor` (host coordinates), inside the host.
  void placeAt(QPoint anchor);
  // The first entry takes the focus (the menu is used with the keyboard).
  void focusFirstRow();

  void openSubmenu(qsizetype index);
  void closeSubmenu();

 protected:
  // A press on the panel stays there: it is not a click outside the menu.
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // Tab, Shift+Tab and the up and down arrows go round the entries while the menu is open.
  bool focusNextPrevChild(bool next) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class TitleBarMenuRow;
  void rowEntered(qsizetype index);
  void rowClicked(qsizetype index);

  QList<TitleBarMenuEntry> _entries;
  QWidget* _host;
  std::function<void(const TitleBarMenuItem&)> _onChoose;
  QList<TitleBarMenuRow*> _rows;
  QPointer<TitleBarMenuPanel> _submenu;
  qsizetype _submenuIndex = -1;
};

// One entry of a panel: a button (the pointer, Space, Return and Enter choose it).
class TitleBarMenuRow : public QAbstractButton {
  Q_OBJECT
 public:
  TitleBarMenuRow(const TitleBarMenuItem& item, qsizetype index, TitleBarMenuPanel* panel);

  const TitleBarMenuItem& item() const { return _item; }
  bool isHovered() const { return _hovered; }
  QSize sizeHint() const override;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  TitleBarMenuItem _item;
  qsizetype _index;
  TitleBarMenuPanel* _panel;
  bool _hovered = false;
};
