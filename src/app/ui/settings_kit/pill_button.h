// A rounded settings button as wide as its content: the icon when there is one, then the label on
// one line, which gives way first (ending in an ellipsis) when space is short. Solid buttons are
// filled with the accent colour, ghost buttons sit on the surface inside a line. Without a press
// callback the button is disabled: muted colours, no hover, no taps, the same size.
#pragma once

#include <QAbstractButton>
#include <QMargins>
#include <QString>
#include <functional>

#include "ui/theme/material_symbols.h"

enum class PillVariant { solid, ghost };

class PillButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kIcon = 18;
  static constexpr int kGap = 8;
  static constexpr double kFontSize = 14;
  static constexpr double kDisabledFillOpacity = 0.2;

  struct Props {
    QString label;
    SymbolIcon icon;                  // none when null
    std::function<void()> onPressed;  // none: the button is disabled
    PillVariant variant = PillVariant::solid;
    QMargins padding = QMargins(18, 0, 18, 0);
    int height = 40;
  };

  explicit PillButton(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  // Whether the hover highlight is drawn now.
  bool isHighlighted() const;
  // The colours drawn now: fill (before any highlight), border (transparent for none), label and icon.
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
  QFont labelFont() const;

  Props _props;
  bool _hovered = false;
  bool _keyboardFocus = false;
};
