/*
 * Draws and places the parts of the time grid. A day column packs its bookings into lanes once, in
 * its constructor, and makes the blocks on the first placement; later changes of scale or width
 * only move them. Hour labels and columns line up only when they are given the same start minute
 * and pixels per minute. Block rectangles are computed left to right and mirrored for
 * right-to-left columns. A click goes from the block to the column's onOpen callback with the
 * booking.
 */
#include "schedule/views/schedule_view_parts.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>
#include <cmath>

#include "ui/kv/kv_color.h"
#include "ui/kv/kv_paint.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/keyboard_focus.h"
#include "ui/theme/kv_tokens.h"

namespace kv_schedule {
namespace {

constexpr double kBlockRadius = 10;
constexpr double kAccentBarWidth = 3;

QFont monoFont(const QWidget* context, double size, int weight = QFont::Normal) {
  return KVText::mono(size, std::nullopt, weight).font(context->font());
}

// `text` laid out in `width` on at most `maxLines` lines, the last one ending in an ellipsis when
// the text goes on.
QStringList wrappedLines(const QString& text, const QFont& font, double width, int maxLines) {
  QStringList lines;
  QString flat = text;
  // One character replaces one character, so positions in the layout still match positions in the
  // flat text used below.
  flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
  QTextLayout layout(flat, font);
  layout.beginLayout();
  while (lines.size() < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // The last allowed line takes all the remaining text, not just the part that fitted, so
    // elidedText adds the ellipsis only when that rest is too wide. A text that ends earlier
    // leaves the loop through the invalid line.
    if (lines.size() == maxLines - 1) {
      lines << QFontMetricsF(font).elidedText(flat.mid(line.textStart()), Qt::ElideRight, width);
      break;
    }
    lines << flat.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

}  // namespace

void drawLabel(QPainter& painter, const QWidget* widget, const QRectF& rect, Qt::Alignment alignment,
               const QString& text, Qt::LayoutDirection textDirection, bool wrap) {
  // Leading and trailing become an absolute side from the widget's direction first; otherwise a
  // text read the other way would flip the alignment again.
  QTextOption option(QStyle::visualAlignment(widget->layoutDirection(), alignment));
  option.setTextDirection(textDirection);
  option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
  painter.drawText(rect, text, option);
}

// ---- KvApptBlock ----

KvApptBlock::KvApptBlock(Booking booking, bool compact, OpenBooking onTap, QWidget* parent)
    : QAbstractButton(parent), _booking(std::move(booking)), _compact(compact), _onTap(std::move(onTap)) {
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setProperty(keyboard_focus::kCornerRadiusProperty, kBlockRadius);
  // The clicked signal covers both the mouse and the keyboard, so opening needs no event handler
  // of its own. An empty callback makes the click do nothing.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_onTap) _onTap(_booking);
  });
  // Screen readers name the block by its patient and time; its text is painted.
  setAccessibleName(_booking.patientName + QStringLiteral(", ") + apptTimeRange(_booking));
}

// The answer depends on the current height, so it is worked out at each call rather than stored.
// Absent and empty notes count alike as no notes.
ApptBlockContent KvApptBlock::content() const {
  return apptBlockContent(height(), _compact, _booking.notes && !_booking.notes->isEmpty());
}

void KvApptBlock::paintEvent(QPaintEvent*) {
  const KvTokens& t = KvTokens::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The box is one pixel shorter than the widget, which leaves the bottom row for the shadow.
  const QRectF box = QRectF(rect()).adjusted(0, 0, 0, -1);
  // A light drop shadow one pixel below the block.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, t.isDark ? 60 : 18));
  p.drawRoundedRect(box.translated(0, 1), kBlockRadius, kBlockRadius);
  kv_paint::paintBox(p, box, kBlockRadius, _hovered ? t.raisedSurface : t.surface, t.line, 1);

  // The accent bar along the leading edge, inside the rounded outline.
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  {
    QPainterPath outline;
    outline.addRoundedRect(box, kBlockRadius, kBlockRadius);
    p.save();
    // Clipping to the outline rounds the bar's outer corners. The save and restore around it keep
    // the clip away from the text drawn next.
    p.setClipPath(outline);
    const QRectF bar = rtl ? QRectF(box.right() - kAccentBarWidth, box.top(), kAccentBarWidth, box.height())
                           : QRectF(box.left(), box.top(), kAccentBarWidth, box.height());
    p.fillRect(bar, t.accent);
    p.restore();
  }

  const double padX = _compact ? 7 : 10;
  const double padY = _compact ? 4 : 7;
  // The text keeps clear of the bar on the leading side only. In the day view, left to right, it
  // starts 10 + 2 = 12 pixels in and ends 10 before the right edge; right to left swaps the two.
  const QRectF inner = box.adjusted(padX + (rtl ? 0 : kAccentBarWidth - 1), padY, -padX - (rtl ? kAccentBarWidth - 1 : 0), -padY);
  const Qt::Alignment align = Qt::AlignLeading | Qt::AlignTop;
  const ApptBlockContent content = this->content();
  // The running top of the next text: each part drawn moves it down by its own height, so a part
  // left out leaves no gap.
  double y = inner.top();

  const QFont nameFont = kv_paint::font(this, _compact ? 11 : 12.5, QFont::Bold);
  const QFontMetricsF nameMetrics(nameFont);
  p.setFont(nameFont);
  p.setPen(t.text);
  drawLabel(p, this, QRectF(inner.left(), y, inner.width(), nameMetrics.height()), align,
            nameMetrics.elidedText(_booking.patientName, Qt::ElideRight, inner.width()));
  y += nameMetrics.height() + 1;

  if (content.timeRange) {
    const QFont timeFont = monoFont(this, _compact ? 10 : 11);
    const QFontMetricsF timeMetrics(timeFont);
    p.setFont(timeFont);
    p.setPen(t.mutedText);
    // Times read left to right in every language ("09:00–09:45", never "09:45–09:00").
    drawLabel(p, this, QRectF(inner.left(), y, inner.width(), timeMetrics.height()), align,
              timeMetrics.elidedText(apptTimeRange(_booking), Qt::ElideRight, inner.width()), Qt::LeftToRight);
    y += timeMetrics.height() + 2;
  }

  if (content.noteLines > 0) {
    const QFont noteFont = kv_paint::font(this, 11.5, QFont::Normal);
    const double lineHeight = 11.5 * 1.4;
    p.setFont(noteFont);
    p.setPen(t.mutedText);
    // Reading the notes here relies on content() giving note lines only when there are notes.
    for (const QString& line : wrappedLines(*_booking.notes, noteFont, inner.width(), content.noteLines)) {
      // The line count comes from the block's height, while the name and time take their real font
      // heights, so a line that would pass the widget's bottom edge is dropped here.
      if (y + lineHeight > box.bottom() + 1) break;
      drawLabel(p, this, QRectF(inner.left(), y, inner.width(), lineHeight), align, line);
      y += lineHeight;
    }
  }
}

void KvApptBlock::enterEvent(QEnterEvent*) {
  _hovered = true;
  update();
}

void KvApptBlock::leaveEvent(QEvent*) {
  _hovered = false;
  update();
}

// ---- KvHourLabels ----

KvHourLabels::KvHourLabels(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KvHourLabels::setScale(int startMin, int endMin, double pxPerMin) {
  _startMin = startMin;
  _endMin = endMin;
  _pxPerMin = pxPerMin;
  update();
}

void KvHourLabels::paintEvent(QPaintEvent*) {
  const KvTokens& t = KvTokens::of(this);
  QPainter p(this);
  const QFont font = monoFont(this, 11);
  const QFontMetricsF metrics(font);
  p.setFont(font);
  p.setPen(t.mutedText);
  // The labels end 10 pixels before the grid: at the right in a left-to-right row, at the left
  // in a mirrored one.
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const double left = rtl ? 10 : 0;
  const QStringList labels = hourLabels(_startMin, _endMin);
  for (int i = 0; i < labels.size(); ++i) {
    // Label i stands i hours below the first. At 1 pixel per minute the third label (i = 2) gets 8
    // + 120 - 7 = 121, 7 pixels above its line at 128; the first starts at 1 and so is not cut
    // off.
    const double top = kLabelOverhang + i * 60 * _pxPerMin - 7;
    drawLabel(p, this, QRectF(left, top, width() - 10, metrics.height()), Qt::AlignTrailing | Qt::AlignTop, labels[i],
              Qt::LeftToRight);
  }
}

// ---- KvNowLine ----

KvNowLine::KvNowLine(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KvNowLine::paintEvent(QPaintEvent*) {
  const KvTokens& t = KvTokens::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(t.accent);
  // The widget runs from y − 4 to y + 6; the bar occupies y … y + 2.
  p.drawRoundedRect(QRectF(0, 4, width(), 2), 1, 1);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The dot's centre is at height 5, the middle of the bar, which runs from 4 to 6.
  p.drawEllipse(rtl ? QRectF(width() - 10, 0, 10, 10) : QRectF(0, 0, 10, 10));
}

void placeNowLine(KvNowLine* line, const QRect& column, double y, Qt::LayoutDirection direction) {
  // Rounding comes before the offset, so the bar starts on a whole pixel: a column top of 8 and y
  // = 90.4 give 98, and the widget's top is 94.
  const int top = int(std::lround(column.top() + y)) - 4;
  if (direction == Qt::RightToLeft)
    line->setGeometry(column.left(), top, column.width() + 4, 10);
  else
    line->setGeometry(column.left() - 4, top, column.width() + 4, 10);
  line->setY(y);
  // Raised above its siblings, or a column could cover it.
  line->raise();
}

// ---- KvDayColumn ----

KvDayColumn::KvDayColumn(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  // Reads the member, since the parameter has been moved from. The lanes are never packed again,
  // so other bookings need a new column.
  _lanes = kvPackLanes(_props.bookings);
}

void KvDayColumn::setScale(int startMin, int endMin, double pxPerMin, double gridHeight) {
  _startMin = startMin;
  _endMin = endMin;
  _pxPerMin = pxPerMin;
  _gridHeight = gridHeight;
  placeBlocks();
  update();
}

void KvDayColumn::resizeEvent(QResizeEvent*) { placeBlocks(); }

void KvDayColumn::placeBlocks() {
  // Blocks are made once and moved after: rebuilding them on every resize would be waste.
  if (_blocks.isEmpty() && !_lanes.laned.isEmpty()) {
    // A resize that comes before the first setScale makes the blocks with the default scale and a
    // grid height of 0; setScale then moves them to their real places.
    for (const KvLanedBooking& laned : _lanes.laned)
      _blocks << _positionedApptBlock(_props.compact, _lanes.laneCount, laned, _props.onOpen, _startMin, width(),
                                      _gridHeight, _pxPerMin, this);
    // A child added to a parent that is already visible stays hidden until it is shown.
    for (KvApptBlock* block : _blocks) block->show();
    return;
  }
  // Block i belongs to laned booking i: the blocks were appended in that order and neither list
  // changes afterwards.
  for (int i = 0; i < _blocks.size(); ++i) {
    const QRectF r = apptBlockRect(_lanes.laneCount, _lanes.laned[i], _startMin, width(), _gridHeight, _pxPerMin);
    _blocks[i]->setGeometry(QStyle::visualRect(layoutDirection(), rect(), r.toRect()));
  }
}

void KvDayColumn::paintEvent(QPaintEvent*) {
  const KvTokens& t = KvTokens::of(this);
  QPainter p(this);
  if (_props.today) p.fillRect(rect(), kvWithOpacity(t.accent, 0.05));
  for (int m = _startMin; m <= _endMin; m += 60) {
    // The end line would fall just below a column exactly as high as its scale, so it is held to
    // the last pixel row: 480 to 1020 at 1 pixel per minute puts it at 539 instead of 540.
    const double y = std::min((m - _startMin) * _pxPerMin, double(height() - 1));
    p.fillRect(QRectF(0, y, width(), 1), t.line);
  }
  if (_props.leftBorder) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    p.fillRect(QRectF(rtl ? width() - 1 : 0, 0, 1, height()), t.line);
  }
  if (_props.bookings.isEmpty() && !_props.emptyText.isEmpty()) {
    QFont font = kv_paint::font(this, 13.5, QFont::Normal);
    font.setItalic(true);
    p.setFont(font);
    p.setPen(t.mutedText);
    drawLabel(p, this, rect(), Qt::AlignCenter, _props.emptyText, Qt::LayoutDirectionAuto, true);
  }
}

KvApptBlock* _positionedApptBlock(bool compact, int laneCount, const KvLanedBooking& laned, const OpenBooking& onTap,
                                  int startMin, double columnWidth, double gridHeight, double pxPerMin,
                                  QWidget* column) {
  // The column owns the block as its parent; showing it is left to the caller.
  auto* block = new KvApptBlock(laned.booking, compact, onTap, column);
  const QRectF r = apptBlockRect(laneCount, laned, startMin, columnWidth, gridHeight, pxPerMin);
  block->setGeometry(QStyle::visualRect(column->layoutDirection(), column->rect(), r.toRect()));
  return block;
}

}  // namespace kv_schedule
