// What the tour's cards share: their look in the theme at hand, their soft shadow and entrance (a
// fade from transparent while the card rises 6 pixels into place, 220 ms, eased; shown whole at
// once when animations are switched off), their buttons, the hint to tap the highlighted element,
// the row of step dots, and the ease of the highlight's ring.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QGraphicsEffect>
#include <QLabel>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

#include "ui/theme/material_symbols.h"

class AppLocalizations;
class AppTheme;
class TourController;
struct TourStep;

namespace tour_icons {
inline constexpr SymbolIcon kTour{0xEF75};          // tour
inline constexpr SymbolIcon kClose{0xE5CD};         // close
inline constexpr SymbolIcon kClick{0xE762};         // ads_click
inline constexpr SymbolIcon kArrowForward{0xE5C8, true};  // arrow_forward
inline constexpr SymbolIcon kMic{0xE029};           // mic
inline constexpr SymbolIcon kPlayCircle{0xE1C4};    // play_circle
inline constexpr SymbolIcon kCheck{0xE5CA};         // check
}  // namespace tour_icons

// The colour roles the cards use, read from the theme that applies to a view.
struct TourCardColors {
  QColor primary, onPrimary, secondary, surface, onSurface, onSurfaceVariant, outlineVariant,
      surfaceContainerHighest, outline;
  // The primary colour at 12 % (light theme) or 18 % (dark theme).
  QColor halo;
  bool dark = false;

  static TourCardColors of(const QWidget* view);
};

// Draws a card's soft shadow under it and moves and fades the card by the entrance's progress.
class TourCardEffect : public QGraphicsEffect {
 public:
  struct Shadow {
    QColor color;
    QPointF offset;
    double blur = 0;
    double radius = 0;  // below zero: half the card's height (a pill)
  };
  TourCardEffect(Shadow shadow, QObject* parent = nullptr);

  // 0: transparent and 6 pixels low; 1: whole and in place.
  void setProgress(double progress);
  double progress() const { return _progress; }

  QRectF boundingRectFor(const QRectF& rect) const override;

 protected:
  void draw(QPainter* painter) override;

 private:
  Shadow _shadow;
  double _progress = 1;
};

// The entrance of one card: installs the card's effect and plays it.
class TourCardEntrance : public QObject {
 public:
  static constexpr int kDurationMs = 220;
  static constexpr double kRise = 6;

  TourCardEntrance(QWidget* card, TourCardEffect::Shadow shadow);

  // Plays the entrance from its start, or shows the card whole at once when animations are off.
  void play();
  // Eased progress: 0 at the start, 1 when the card is whole and in place.
  double progress() const { return _effect ? _effect->progress() : 1.0; }
  bool isRunning() const { return _animation->state() == QAbstractAnimation::Running; }

 private:
  QPointer<TourCardEffect> _effect;
  QVariantAnimation* _animation;
};

// The cards' buttons: filled in the primary colour, outlined, or text only; an optional icon before
// the label; a hand cursor.
class TourButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Kind { filled, outlined, text };
  struct Props {
    QString label;
    Kind kind = Kind::filled;
    SymbolIcon icon;  // none when null
    int iconSize = 16;
    double fontSize = 13;
    int paddingX = 14;
    int paddingY = 8;
    int minHeight = 36;
    double radius = 12;
    int minWidth = 0;
    std::function<void()> onTap;
  };
  explicit TourButton(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QFont labelFont() const;
  Props _props;
  bool _hovered = false;
};

// A round icon button that shows only its glyph (and a faint disc under the pointer), with a hover
// tooltip that also names it for assistive technology.
class TourIconButton : public QAbstractButton {
  Q_OBJECT
 public:
  struct Props {
    SymbolIcon icon;
    int iconSize = 18;
    int side = 26;         // the square it takes
    QColor color;          // of the glyph
    QColor fill;           // transparent for none
    QString tooltip;
    std::function<void()> onTap;
  };
  explicit TourIconButton(Props props, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {_props.side, _props.side}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Props _props;
  bool _hovered = false;
};

// One dot per step of the tour: the current one in the primary colour, earlier ones in the primary
// colour at 40 %, later ones in `laterColor`.
class TourStepDots : public QWidget {
 public:
  TourStepDots(int dotSize, int gap, QColor laterColor, QWidget* parent = nullptr);
  void setSteps(int current, int count);
  int count() const { return _count; }
  int current() const { return _current; }
  // The colour of dot `i` as drawn.
  QColor dotColor(int i) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _dotSize;
  int _gap;
  QColor _later;
  int _current = 0;
  int _count = 0;
};

// The strip, on the halo colour, that asks the user to tap or click the highlighted element: a
// pointer glyph, the text (wrapped) and an arrow, in the primary colour.
class TourHintStrip : public QWidget {
 public:
  TourHintStrip(const QString& text, const TourCardColors& colors, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor _fill;
};

// The parts of a step card that show the running step alike on every card.
struct TourStepParts {
  QLabel* eyebrow;  // "Tour · n of total", in capitals
  QLabel* title;
  QLabel* body;
  QWidget* hint;  // shown when the step waits for the user to open a tab
  QAbstractButton* back;  // shown from the second step on
  TourStepDots* dots;
};
// Shows `step`, the tour's current one, in `parts`; returns whether it waits for a tab.
bool showTourStep(const TourStepParts& parts, const TourStep& step, const TourController& tour,
                  const AppLocalizations& l10n);

// The highlight ring's progress `t` (0 to 1) through an ease-out curve: cubic (0, 0) (0.58, 1).
double tourRingEase(double t);

// A label in the interface typeface at a pixel size, weight and letter spacing, in one colour.
QLabel* tourLabel(const QString& text, double size, int weight, const QColor& color, QWidget* parent,
                  double letterSpacing = 0);
