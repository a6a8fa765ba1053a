// The guided tour on the compact (phone) layout. While a step runs on its own tab, it darkens the
// screen and cuts a hole for every step of that tab at once, numbers the holes with pulsing dots
// (their place in the whole tour), lets the user tap any of them to read its card, docked near the
// bottom, and for a step that waits for another tab points at that tab's slot of the bottom
// navigation bar with a bubble.
//
// The scrim, the rings, the dots and the bubble let every tap through, so the real tab under the
// bubble can be tapped; only the highlights' tap targets, the pill's close button and the card take
// input. Those are laid over the overlay as siblings in its parent (a child of a view that lets
// taps through cannot take any), so the overlay must have a parent, which it fills; it removes them
// with itself. `interactiveRegion` says where they are, for a parent that masks its input.
//
// The highlighted rectangles are measured after every frame the window draws, without asking for
// frames (the dots' pulse keeps them coming); only a move by a whole pixel rebuilds the overlay.
#pragma once

#include <QAbstractButton>
#include <QHash>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

#include "onboarding/views/tour_info_dialog.h"
#include "onboarding/views/tour_tap_here_bubble.h"

class TourController;
class TourIconButton;

// A numbered dot over a highlight, with a ring that grows and fades every 1.6 s unless animations
// are off. It lets every tap through. The widget is a square around the dot with room for the ring.
class TourPulseDot : public QWidget {
 public:
  static constexpr int kDot = 26;
  static constexpr int kSide = 56;
  static constexpr int kRingMs = 1600;

  TourPulseDot(int number, bool reduceMotion, QWidget* parent);
  int number() const { return _number; }
  void setReduceMotion(bool reduceMotion);
  bool ringRunning() const { return _ring->state() == QAbstractAnimation::Running; }
  // Where the dot's centre is, in the parent's coordinates.
  QPointF centre() const { return QRectF(geometry()).center(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _number;
  bool _reduceMotion;
  QVariantAnimation* _ring;
};

// The pill at the top of the compact tour: "Quick guide" over "Tap a highlight to learn more", and
// a close button that ends the tour.
class TourQuickGuidePill : public QWidget {
 public:
  TourQuickGuidePill(std::function<void()> onHide, QWidget* parent);
  TourIconButton* closeButton() const { return _close; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TourIconButton* _close;
};

class TourGuideOverlay : public QWidget {
  Q_OBJECT
 public:
  static constexpr QRgb kScrim = 0x801A1612;  // #1A1612 at 50 %
  static constexpr double kCardSideMargin = 14;

  TourGuideOverlay(QWidget* parent, TourController& tour);
  explicit TourGuideOverlay(QWidget* parent);
  ~TourGuideOverlay() override;

  // The safe-area insets of the screen (none on the desktop).
  void setSafeArea(const QMargins& safeArea);

  // What is shown now, in the overlay's coordinates.
  const QHash<QString, QRectF>& measuredRects() const { return _measured; }
  const QList<QRectF>& holes() const { return _holes; }
  static double holeRadius(const QRectF& hole) { return std::min(hole.height() / 2, 16.0); }
  bool showInfo() const { return _showInfo; }
  int builds() const { return _builds; }
  QList<TourPulseDot*> dots() const;
  QList<QAbstractButton*> tapTargets() const;
  TourQuickGuidePill* pill() const { return _pill; }
  TourTapHereBubble* bubble() const { return _bubble; }
  TourInfoDialog* infoDialog() const { return _dialog; }
  double cardBottomOffset() const { return _cardOffset; }
  QRegion interactiveRegion() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onControllerChanged();
  void rebuild();
  void measureOnce();
  void watchFrames();
  // Hides a part now and lets it go on a later turn (it may be the one whose tap is running).
  static void drop(QWidget* part);
  QPoint toParent(const QPointF& p) const;

  TourController& _tour;
  QHash<QString, QRectF> _measured;
  bool _showInfo = true;
  int _lastStepIndex = -1;
  QMargins _safeArea;
  int _builds = 0;
  bool _measurePending = false;
  QPointer<QWidget> _watchedWindow;
  QList<QRectF> _holes;
  double _cardOffset = 0;
  QList<QPointer<TourPulseDot>> _dots;
  QList<QPointer<QAbstractButton>> _tapTargets;
  QPointer<TourQuickGuidePill> _pill;
  QPointer<TourTapHereBubble> _bubble;
  QPointer<TourInfoDialog> _dialog;
  QString _dialogStepId;
};
