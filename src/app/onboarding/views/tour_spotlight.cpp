/*
 * Paints a scrim with an opening and drives it with two animations, one that moves the opening and
 * one that pulses the marker's ring. setRect() records the target and either starts the glide or
 * jumps; each glide tick writes `_drawn`, from which painting and the marker's place are worked
 * out. Changes of hole, of pulse and of visibility go through syncRing(), which starts or stops
 * the ring if its state differs from what is wanted.
 */
#include "onboarding/views/tour_spotlight.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "onboarding/views/tour_card_parts.h"
#include "ui/kv/kv_motion.h"
#include "ui/theme/color_alpha.h"
#include "ui/theme/reduced_motion.h"

TourSpotlight::TourSpotlight(QWidget* parent)
    : QWidget(parent), _glide(new QVariantAnimation(this)), _ring(new QVariantAnimation(this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  _glide->setDuration(kGlideMs);
  _glide->setEasingCurve(kv_motion::ease());
  connect(_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _drawn = v.toRectF();
    update();
  });
  _ring->setStartValue(0.0);
  _ring->setEndValue(1.0);
  _ring->setDuration(kRingMs);
  _ring->setLoopCount(-1);
  // Each tick repaints just the marker's surroundings. At its widest the ring reaches 17.4 from
  // the centre, 9.4 past the marker's square, well inside the margin of 20.
  connect(_ring, &QVariantAnimation::valueChanged, this, [this] { update(markerRect().adjusted(-20, -20, 20, 20).toAlignedRect()); });
}

void TourSpotlight::setRect(const QRectF& hole) {
  // This comes before the early return, so a repeated hole still picks up a changed motion
  // setting.
  syncRing();
  if (_hasHole && hole == _target) return;
  _glide->stop();
  // Read before `_hasHole` is set: the first hole has nothing to glide from and must jump. A later
  // one starts at `_drawn`, so a change in mid-glide goes on from where the hole stands.
  const bool glide = _hasHole && !reduced_motion::enabled();
  _target = hole;
  _hasHole = true;
  if (glide) {
    _glide->setStartValue(_drawn);
    _glide->setEndValue(hole);
    _glide->start();
  } else {
    _drawn = hole;
  }
  update();
}

void TourSpotlight::setPulse(bool pulse) {
  if (pulse != _pulse) {
    _pulse = pulse;
    update();
  }
  syncRing();
}

void TourSpotlight::syncRing() {
  const bool animate = _pulse && !reduced_motion::enabled();
  if (animate && _ring->state() != QAbstractAnimation::Running) {
    _ring->start();
  } else if (!animate && _ring->state() == QAbstractAnimation::Running) {
    _ring->stop();
    // No tick follows the stop, so the last ring has to be wiped by a repaint.
    update();
  }
}

void TourSpotlight::showEvent(QShowEvent* event) {
  syncRing();
  QWidget::showEvent(event);
}

void TourSpotlight::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) update();
  QWidget::changeEvent(event);
}

QRectF TourSpotlight::markerRect() const {
  // The centre lies 1 inside the hole's corner: a hole with right edge 300 and top 50 puts the
  // square at (291, 43) and its centre at (299, 51).
  return QRectF(_drawn.right() - 9, _drawn.top() - 7, kMarkerSize, kMarkerSize);
}

QColor TourSpotlight::ringColor() const { return TourCardColors::of(this).primary; }

QColor TourSpotlight::haloColor() const { return TourCardColors::of(this).halo; }

void TourSpotlight::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ring = ringColor();
  const QColor halo = haloColor();
  QPainterPath scrim;
  // Under the odd-even rule the hole, enclosed by both shapes, counts as outside and stays
  // unpainted.
  scrim.setFillRule(Qt::OddEvenFill);
  scrim.addRect(QRectF(QWidget::rect()));
  if (_hasHole) scrim.addRoundedRect(_drawn, kHoleRadius, kHoleRadius);
  p.fillPath(scrim, scrimColor());
  if (!_hasHole) return;

  p.setBrush(Qt::NoBrush);
  // The pen of 5 is centred 2.5 outside the edge, so the halo covers 0 to 5 outside the hole; the
  // ring below covers 0 to 2 inside it.
  const QRectF haloBox = _drawn.adjusted(-2.5, -2.5, 2.5, 2.5);
  p.setPen(QPen(halo, 5));
  p.drawRoundedRect(haloBox, kHoleRadius + 2.5, kHoleRadius + 2.5);
  const QRectF ringBox = _drawn.adjusted(1, 1, -1, -1);
  p.setPen(QPen(ring, 2));
  p.drawRoundedRect(ringBox, kHoleRadius - 1, kHoleRadius - 1);

  if (!_pulse) return;
  const QRectF marker = markerRect();
  const QPointF centre = marker.center();
  if (ringRunning()) {
    const double e = tourRingEase(_ring->currentValue().toDouble());
    // An eased value of 0 gives radius 11.4 at opacity 0.55, and 1 gives 17.4 at opacity 0: the
    // ring fades out as it grows.
    const double radius = (kMarkerSize / 2 + 4) * (0.95 + 0.5 * e);
    p.save();
    p.setOpacity((1 - e) * 0.55);
    p.setPen(QPen(ring, 2));
    p.drawEllipse(centre, radius - 1, radius - 1);
    p.restore();
  }
  p.setPen(Qt::NoPen);
  p.setBrush(halo);
  p.drawEllipse(centre, kMarkerSize / 2 + 4, kMarkerSize / 2 + 4);
  p.setBrush(ring);
  p.drawEllipse(marker);
}
