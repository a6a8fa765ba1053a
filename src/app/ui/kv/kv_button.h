// The kit's buttons: a labelled button (plain, primary or destructive, normal or small) and a
// square icon button. Without an action a button neither reacts to the pointer nor shows a hover
// highlight, and keeps its colours.
#pragma once

#include <QAbstractButton>
#include <QString>
#include <functional>

#include "ui/theme/material_symbols.h"

class KvButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr double kRadius = 12;
  static constexpr int kGap = 8;
  // The fill of a destructive button, its text and icon when it is not primary.
  static constexpr QRgb kDestructive = 0xFFB3402C;

  struct Props {
    QString label;
    SymbolIcon icon;                    // none when null
    std::function<void()> onPressed;    // none: the button ignores the pointer
    bool primary = false;
    bool small = false;
    bool destructive = false;
  };

  explicit KvButton(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  // Whether the highlight is drawn now: under the pointer, or reached with the keyboard.
  bool isHighlighted() const;
  // The colours drawn now: fill (before any highlight), border (transparent for none), content.
  QColor fillColor() const;
  QColor borderColor() const;
  QColor contentColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void applyProps();
  QMargins padding() const;
  int iconSize() const;
  double fontSize() const;

  Props _props;
  bool _hovered = false;
  bool _keyboardFocus = false;
};

class KvIconButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr double kRadius = 12;

  struct Props {
    SymbolIcon icon;
    std::function<void()> onTap;  // none: the button ignores the pointer
    int size = 40;                // side of the square
    QString tooltip;              // none when empty
  };

  explicit KvIconButton(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  bool isHighlighted() const;

  QSize sizeHint() const override { return {_props.size, _props.size}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void applyProps();

  Props _props;
  bool _hovered = false;
  bool _keyboardFocus = false;
};
