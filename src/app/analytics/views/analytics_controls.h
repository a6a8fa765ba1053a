// The small controls of the analytics sheets and cards: the mode chip, the square icon button
// and the action pill. Without a tap action a control takes no taps.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <functional>

#include "ui/theme/material_symbols.h"

// A fully rounded pill with an icon and a label; selected: accent tint, accent border and accent
// content; otherwise surface, line border and muted content.
class AnalyticsModeChip : public QAbstractButton {
  Q_OBJECT
 public:
  struct Props {
    SymbolIcon icon;
    QString label;
    bool selected = false;
    std::function<void()> onTap;
  };

  explicit AnalyticsModeChip(Props props, QWidget* parent = nullptr);
  void setProps(Props props);
  const Props& props() const { return _props; }

  QColor fillColor() const;
  QColor borderColor() const;
  QColor contentColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyProps();
  Props _props;
};

// A 32 × 32 rounded square (surface, line border) with the icon in the given colour.
class AnalyticsSquareIconButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kSide = 32;
  static constexpr double kRadius = 9;

  struct Props {
    std::function<void()> onTap;  // none: the button takes no taps
    SymbolIcon icon;
    QColor color = QColor::fromRgba(0xFFD68B3E);
    bool filledIcon = false;  // the filled form of the glyph (a saved star)
  };

  explicit AnalyticsSquareIconButton(Props props, QWidget* parent = nullptr);
  void setProps(Props props);
  const Props& props() const { return _props; }

  QSize sizeHint() const override { return {kSide, kSide}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyProps();
  Props _props;
};

// The icon and a one-line label centred in a rounded box: primary (accent fill, white content)
// or plain (surface, line border, text colour). Without an action it is drawn at 55 % opacity.
class AnalyticsActionPill : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr double kDisabledOpacity = 0.55;
  static constexpr double kRadius = 12;

  struct Props {
    SymbolIcon icon;
    QString label;
    bool primary = false;
    std::function<void()> onTap;  // none: drawn faded, takes no taps
  };

  explicit AnalyticsActionPill(Props props, QWidget* parent = nullptr);
  void setProps(Props props);
  const Props& props() const { return _props; }

  double drawnOpacity() const { return _props.onTap ? 1.0 : kDisabledOpacity; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyProps();
  Props _props;
};
