/*
 * Draws a rounded body and a triangular caret in one widget, whose layout keeps the bottom strip
 * free for the caret. Moving the caret asks for a repaint and leaves the layout alone.
 */
#include "onboarding/views/tour_tap_here_bubble.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "onboarding/views/tour_card_parts.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/widgets/glyph_view.h"

TourTapHereBubble::TourTapHereBubble(double caretLeft, QWidget* parent) : QWidget(parent), _caretLeft(caretLeft) {
  setObjectName(QStringLiteral("tourTapHere"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  const QWidget* context = parent ? parent : this;
  auto* row = new QHBoxLayout(this);
  // The bottom margin is 10 + 10 = 20, which centres the text in the body and not in the whole
  // widget.
  row->setContentsMargins(14, 10, 14, 10 + kCaretHeight);
  row->setSpacing(8);
  row->addWidget(new GlyphView(tour_icons::kClick, Qt::white, 18, this));
  auto* label = tourLabel(l10n::catalogueFor(context).tourViews_tapHint(), 13.5, 600, Qt::white, this);
  label->setWordWrap(true);
  row->addWidget(label, 1);
}

void TourTapHereBubble::setCaretLeft(double caretLeft) {
  _caretLeft = caretLeft;
  update();
}

void TourTapHereBubble::paintEvent(QPaintEvent*) {
  const QColor fill = TourCardColors::of(this).primary;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  const QRectF body(0, 0, width(), height() - kCaretHeight);
  p.drawRoundedRect(body, kRadius, kRadius);
  QPainterPath caret;
  // The caret starts half a pixel inside the body, so that no antialiased seam shows between them.
  // With a left edge of 30 it spans 30 to 48 and its tip is at 39.
  caret.moveTo(_caretLeft, body.bottom() - 0.5);
  caret.lineTo(_caretLeft + kCaretWidth, body.bottom() - 0.5);
  caret.lineTo(_caretLeft + kCaretWidth / 2.0, body.bottom() + kCaretHeight);
  caret.closeSubpath();
  p.drawPath(caret);
}
