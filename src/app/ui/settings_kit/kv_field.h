// The dropdown field: a trigger showing a caption and the current choice, and an overlay menu of
// items below it. The field never opens or closes itself: the owner keeps the open flag (on the
// settings screen, the one open field's id) and hands it down with the callbacks.
//
// A tap on the trigger calls the toggle callback; a tap on a menu row calls the select callback with
// that row's item; while the field is open, a tap anywhere outside the trigger and the menu calls
// the close callback. The menu follows the owner's flag at the end of the current turn of the event
// loop: several changes within one turn give at most one show or hide.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/settings_kit/kv_field_menu.h"
#include "ui/theme/material_symbols.h"

class KVTapGroup;

// One choice of a dropdown field. The value may be null where its type allows it.
template <typename T>
struct KVFieldItem {
  T value;
  QString label;
  std::optional<QString> subtitle;

  // The first item whose value equals `value`, else the first item. Callers pass a non-empty list.
  static KVFieldItem selectedOrFirst(const QList<KVFieldItem>& items, const T& value) {
    Q_ASSERT_X(!items.isEmpty(), "KVFieldItem::selectedOrFirst", "the list of items is empty");
    for (const KVFieldItem& item : items) {
      if (item.value == value) return item;
    }
    return items.isEmpty() ? KVFieldItem{} : items.first();
  }
};

// The part of the dropdown field that does not depend on its value type: the trigger, the overlay
// with its menu, and the end-of-turn sync between the owner's open flag and the menu. The trigger
// is a button: the pointer, Space, Return and Enter press it.
class KVFieldState : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr double kRadius = 12;
  static constexpr SymbolIcon kChevron{0xE5CF};  // expand_more

  ~KVFieldState() override;

  // The owner's open flag as last handed down.
  bool isOpen() const { return _shouldShowMenu(); }
  // Whether the overlay shows the menu (it is drawn while the trigger is shown, too).
  bool isMenuShowing() const { return _menuShowing; }
  // Whether a sync is due at the end of this turn.
  bool isSyncPending() const { return _syncPending; }
  // The menu view; none until the menu was first shown.
  KVSimpleMenu* menu() const { return _menu; }
  // The width the menu takes: the widest the field was last offered, 0 before its first layout.
  double menuWidth() const { return _menuWidth; }
  KVTapGroup* tapGroup() const { return _tapGroup; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void menuShowingChanged(bool showing);

 protected:
  struct Shape {
    SymbolIcon icon;
    QString label;
    QString valueText;
    bool open = false;
    QList<KVMenuEntry> entries;
    std::function<void()> onToggle;
    std::function<void(int index)> onSelect;
    std::function<void()> onClose;
  };

  explicit KVFieldState(QWidget* parent);
  void setShape(Shape shape);

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Where the trigger's parts go at the current size.
  struct TriggerRow {
    QRectF icon, label, value, chevron;
  };

  bool _shouldShowMenu() const { return _shape.open; }
  void _scheduleSync();
  void _sync();
  TriggerRow _buildTriggerRow() const;
  // Makes the menu (once) and hands it the current rows.
  void _buildOverlayMenu();
  // Puts the menu under the trigger, or hides it while the trigger is not shown.
  void placeMenu();
  void watchAncestors(bool watch);
  void run(const std::function<void()>& callback);
  void selectAt(int index);
  QFont labelFont() const;
  QFont valueFont() const;

  Shape _shape;
  KVTapGroup* _tapGroup;
  QPointer<KVSimpleMenu> _menu;
  bool _menuShowing = false;
  double _menuWidth = 0;
  bool _syncPending = false;
  QList<QPointer<QWidget>> _watched;
  bool _keyboardFocus = false;
};

template <typename T>
class KVField : public KVFieldState {
 public:
  struct Props {
    SymbolIcon icon;                     // none when null
    QString label;                       // the caption, shown in upper case
    QString valueText;                   // the text shown for the current choice
    bool open = false;
    QList<KVFieldItem<T>> items;
    T selectedValue{};                   // marks the row of the current choice
    std::function<void()> onToggle;
    std::function<void(const KVFieldItem<T>&)> onSelect;
    std::function<void()> onClose;
  };

  explicit KVField(Props props, QWidget* parent = nullptr) : KVFieldState(parent), _props(std::move(props)) {
    setShape(shape());
  }

  const Props& props() const { return _props; }
  void setProps(Props props) {
    _props = std::move(props);
    setShape(shape());
  }

 private:
  Shape shape() {
    Shape s{.icon = _props.icon, .label = _props.label, .valueText = _props.valueText, .open = _props.open,
            .onToggle = _props.onToggle, .onClose = _props.onClose};
    for (const KVFieldItem<T>& item : _props.items) {
      s.entries << KVMenuEntry{.label = item.label, .subtitle = item.subtitle, .selected = item.value == _props.selectedValue};
    }
    s.onSelect = [this](int index) {
      if (index < 0 || index >= _props.items.size() || !_props.onSelect) return;
      // The owner may hand the field new properties from the callback: item and callback are copies.
      const KVFieldItem<T> item = _props.items.at(index);
      const std::function<void(const KVFieldItem<T>&)> onSelect = _props.onSelect;
      onSelect(item);
    };
    return s;
  }

  Props _props;
};
