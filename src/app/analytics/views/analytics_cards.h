// The frame of the analytics cards: the rounded surface card, the card header and a dashed rule.
#pragma once

#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/theme/material_symbols.h"

class QVBoxLayout;

// Its child inside the given spacing on a rounded surface with a line border and a faint shadow.
// With a tap action the whole card responds to the pointer; without one it takes no taps.
class AnalyticsSurfaceCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 16;

  struct Props {
    QMargins padding{20, 20, 20, 20};
    std::function<void()> onTap;  // none: the card takes no taps
  };

  AnalyticsSurfaceCard(QWidget* child, Props props, QWidget* parent = nullptr);

  QWidget* child() const { return _child; }
  bool isPressed() const { return _pressed; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* _child;
  Props _props;
  bool _hovered = false;
  bool _pressed = false;
};

// A card's title (bold) with, when given, a smaller muted subtitle under it, and a muted right
// chevron level with the title when asked for. A gap below separates it from what follows.
class AnalyticsCardHeader : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGapBelow = 14;
  static constexpr int kChevronSize = 20;
  static constexpr SymbolIcon kChevron{0xE5CC, true};  // chevron_right

  struct Props {
    QString title;
    std::optional<QString> subtitle;
    bool chevron = false;
  };

  explicit AnalyticsCardHeader(Props props, QWidget* parent = nullptr);
  const Props& props() const { return _props; }

  // Where the chevron is drawn; empty without one.
  QRect chevronRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont titleFont() const;
  QFont subtitleFont() const;

  Props _props;
};

// A full-width row of 4 × 1 px dashes in the line colour: floor(width / 8) of them, spread so that
// the first starts at the left edge and the last ends at the right edge.
class AnalyticsDashedDivider : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kDashWidth = 4;
  static constexpr double kDashHeight = 1;
  static constexpr double kPitch = 8;

  explicit AnalyticsDashedDivider(QWidget* parent = nullptr);

  // The left edges of the dashes across `width`.
  static QList<double> dashStarts(double width);

  QSize sizeHint() const override { return {80, int(kDashHeight)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};
