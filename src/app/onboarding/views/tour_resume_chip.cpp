/*
 * Builds a pill with two click targets, a wide one that leads back to the current step and a small
 * one that ends the tour. Both call the tour controller and change nothing in the chip themselves.
 * The controller's `changed` signal runs refresh(), which rewrites the counter from the
 * controller's index and total. The children's colours are taken once in the constructor, whereas
 * the pill's own colour is looked up at each paint.
 */
#include "onboarding/views/tour_resume_chip.h"

#include <QHBoxLayout>
#include <QPainter>

#include "onboarding/tour_controller.h"
#include "onboarding/views/tour_card_parts.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/color_alpha.h"
#include "ui/theme/kv_text.h"
#include "ui/widgets/glyph_view.h"

namespace {

// The chip's main target: its children draw, it takes the click.
class ResumeTarget : public QAbstractButton {
 public:
  explicit ResumeTarget(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
  }
  // The button is as large as its inner row, and the minimum equals the hint, so the outer row
  // can't squeeze the label.
  QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  // QAbstractButton leaves paintEvent pure virtual, so an override is needed even though there is
  // nothing to draw.
  void paintEvent(QPaintEvent*) override {}
};

}  // namespace

TourResumeChip::TourResumeChip(QWidget* parent) : TourResumeChip(parent, TourController::instance()) {}

TourResumeChip::TourResumeChip(QWidget* parent, TourController& tour) : QWidget(parent), _tour(tour) {
  setObjectName(QStringLiteral("tourResumeChip"));
  const QWidget* context = parent ? parent : this;
  const AppLocalizations& l10n = l10n::catalogueFor(context);
  const TourCardColors c = TourCardColors::of(context);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 6, 6, 6);
  row->setSpacing(4);
  // The chip follows its layout's size hint, so it grows by itself when the counter gains a digit,
  // as from "9/12" to "10/12".
  row->setSizeConstraint(QLayout::SetFixedSize);

  _resume = new ResumeTarget(this);
  _resume->setObjectName(QStringLiteral("tourResume"));
  auto* inner = new QHBoxLayout(_resume);
  inner->setContentsMargins(6, 4, 6, 4);
  inner->setSpacing(8);
  inner->addWidget(new GlyphView(tour_icons::kPlayCircle, c.surface, 19, _resume), 0, Qt::AlignVCenter);
  auto* label = tourLabel(l10n.tourViews_resumeTour(), 13, 700, c.surface, _resume);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  inner->addWidget(label, 0, Qt::AlignVCenter);
  _counter = new QLabel(_resume);
  _counter->setAttribute(Qt::WA_TransparentForMouseEvents);
  KVText::mono(12, withAlpha(c.surface, 0.7), 500).applyTo(_counter);
  // Digits and slash in this order whatever the reading direction.
  _counter->setLayoutDirection(Qt::LeftToRight);
  inner->addWidget(_counter, 0, Qt::AlignVCenter);
  connect(_resume, &QAbstractButton::clicked, this, [this] { _tour.navigateToCurrentStep(); });
  row->addWidget(_resume);

  _end = new TourIconButton({.icon = tour_icons::kClose,
                             .iconSize = 15,
                             .side = 26,
                             .color = c.surface,
                             .fill = QColor(255, 255, 255, 41),
                             .tooltip = l10n.tourViews_endTour(),
                             .onTap = [this] { _tour.endTour(); }},
                            this);
  _end->setObjectName(QStringLiteral("tourEnd"));
  row->addWidget(_end, 0, Qt::AlignVCenter);

  connect(&_tour, &TourController::changed, this, &TourResumeChip::refresh);
  // `changed` reports later changes, so the first counter is filled in by hand, once the label and
  // the button exist.
  refresh();
  _entrance = new TourCardEntrance(this, {QColor(0, 0, 0, 77), QPointF(0, 12), 32, -1});
  _entrance->play();
}

// The controller counts from 0 and the user from 1: index 2 of 8 steps gives "3/8".
void TourResumeChip::refresh() {
  // Latin digits in every language, so the counter reads the same everywhere.
  const QString text = QString::number(_tour.index() + 1) + u'/' + QString::number(_tour.totalSteps());
  _counter->setText(text);
  // The button has no text of its own, so assistive tools get the label and the counter as one
  // name.
  _resume->setAccessibleName(l10n::catalogueFor(this).tourViews_resumeTour() + u' ' + text);
}

void TourResumeChip::paintEvent(QPaintEvent*) {
  const TourCardColors c = TourCardColors::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(c.onSurface);
  // A radius of half the height makes both ends full half circles: 20 for a chip 40 high.
  p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}
