/*
 * Shows one message, chosen by the kind of notice, on a rounded box that takes its size from its
 * layout. Text, width and entrance are settled in the constructor; later paints look up just the
 * box's colour. The box takes the theme's `onSurface` and the text its `surface`, so the notice
 * stands out inverted.
 */
#include "onboarding/views/tour_toast_card.h"

#include <QHBoxLayout>
#include <QPainter>

#include "onboarding/views/tour_card_parts.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/widgets/glyph_view.h"

QString tourToastMessage(const AppLocalizations& l10n, TourToast toast) {
  switch (toast) {
    case TourToast::later: return l10n.tourViews_toastLater();
    case TourToast::hidden: return l10n.tourViews_toastHidden();
    case TourToast::done: return l10n.tourViews_toastDone();
    case TourToast::doneVoice: return l10n.tourViews_toastDoneVoice();
    case TourToast::doneSkip: return l10n.tourViews_toastDoneSkip();
  }
  // Reached for a value outside the listed ones; without a default label the compiler can warn
  // when a new kind lacks its case.
  return {};
}

TourToastCard::TourToastCard(TourToast toast, QWidget* parent) : QWidget(parent), _toast(toast) {
  setObjectName(QStringLiteral("tourToast"));
  const QWidget* context = parent ? parent : this;
  const TourCardColors c = TourCardColors::of(context);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(18, 12, 18, 12);
  row->setSpacing(10);
  row->setSizeConstraint(QLayout::SetFixedSize);
  row->addWidget(new GlyphView(tour_icons::kTour, c.secondary, 18, this), 0, Qt::AlignVCenter);
  _message = tourLabel(tourToastMessage(l10n::catalogueFor(context), toast), 13.5, 600, c.surface, this);
  _message->setWordWrap(true);
  // As wide as the text, up to a limit past which it wraps.
  const int natural = _message->fontMetrics().horizontalAdvance(_message->text()) + 2;
  // The width is set outright because a wrapping label would otherwise choose its own shape. Text
  // 300 wide gets 302 and stays on one line; text 600 wide gets 420 and wraps.
  _message->setFixedWidth(std::min(natural, kMaxTextWidth));
  row->addWidget(_message);
  _entrance = new TourCardEntrance(this, {QColor(0, 0, 0, 77), QPointF(0, 12), 36, kRadius});
  _entrance->play();
}

void TourToastCard::paintEvent(QPaintEvent*) {
  const TourCardColors c = TourCardColors::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(c.onSurface);
  p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}
