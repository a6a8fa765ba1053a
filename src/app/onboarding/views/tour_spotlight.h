// Dims the whole area except a rounded hole around the highlighted element, outlines the hole with
// a halo and a ring, and, on a step that waits for the user to open a tab, marks the hole's
// top-right corner with a pulsing dot. It takes no pointer input: every click reaches the views
// beneath, the highlighted one included.
//
// The hole is given in the spotlight's own coordinates, already grown around the element. A new
// hole glides from the drawn one over 250 ms; with animations switched off it jumps, and the marker
// shows without its ring.
#pragma once

#include <QColor>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

class TourSpotlight : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGlideMs = 250;
  static constexpr int kRingMs = 1600;
  static constexpr double kHoleRadius = 16;
  static constexpr QRgb kScrim = 0x6B1A1612;  // #1A1612 at 42 %
  static constexpr double kMarkerSize = 16;

  explicit TourSpotlight(QWidget* parent = nullptr);

  void setRect(const QRectF& hole);
  QRectF targetHole() const { return _target; }
  // The hole as drawn now (between the old and the new one while it glides).
  QRectF drawnHole() const { return _drawn; }
  bool isGliding() const { return _glide->state() == QAbstractAnimation::Running; }

  // Whether the step waits for the user to open a tab: then the corner marker shows.
  void setPulse(bool pulse);
  bool pulse() const { return _pulse; }
  // Whether the marker's ring is animated now.
  bool ringRunning() const { return _ring->state() == QAbstractAnimation::Running; }
  // The marker's square, in the spotlight's coordinates.
  QRectF markerRect() const;

  QColor scrimColor() const { return QColor::fromRgba(kScrim); }
  QColor ringColor() const;
  QColor haloColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Starts or stops the ring as the pulse and the motion setting ask.
  void syncRing();

  QRectF _target;
  QRectF _drawn;
  bool _hasHole = false;
  bool _pulse = false;
  QVariantAnimation* _glide;
  QVariantAnimation* _ring;
};
