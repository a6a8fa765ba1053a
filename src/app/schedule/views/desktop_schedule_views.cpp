/*
 * Lays out and paints the schedule's day timeline, week grid and week strip. The timeline and the
 * grid each derive one range of minutes from their bookings when they are built; relayout() then
 * fits a pixels-per-minute scale to the height and hands the same range and scale to the labels,
 * the columns and the now line. Resizing, a change of layout direction and setNow() all go through
 * relayout(). Day headers and strip buttons paint their texts themselves and pass the start of
 * their day to a callback when clicked.
 */
#include "schedule/views/desktop_schedule_views.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <cmath>

#include "base/text/date_fmt.h"
#include "schedule/bookings_repo.h"
#include "schedule/views/schedule_strings.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/keyboard_focus.h"
#include "ui/theme/kv_tokens.h"

using kv_schedule::drawLabel;
using kv_schedule::kLabelOverhang;
using kv_schedule::KvDayColumn;
using kv_schedule::KvHourLabels;
using kv_schedule::KvNowLine;

namespace {

constexpr int kLabelWidth = int(kv_schedule::kHourLabelWidth);

QFont monoFont(const QWidget* context, double size, int weight) {
  return KVText::mono(size, std::nullopt, weight).font(context->font());
}

// The height that the scale's range needs at `pxPerMin`, with room for the labels' overhang.
int heightFor(const KvSchedRange& range, double pxPerMin) {
  // Rounded up so that a fraction of a pixel is not cut off; the overhang counts twice, above the
  // first line and below the last. A range of 600 minutes at 0.5 needs 300 pixels plus both
  // overhangs.
  return int(std::ceil(range.minutes() * pxPerMin)) + 2 * kLabelOverhang;
}

// Geometry is worked out left to right and flipped here for right-to-left layouts: in an owner
// 1000 wide, a box at 0 with width 60 moves to 940.
QRect mirrored(const QWidget* owner, const QRect& rect) {
  return QStyle::visualRect(owner->layoutDirection(), owner->rect(), rect);
}

// The seven calendar days from `weekStart`, each as its local start.
QList<QDate> weekDays(const QDateTime& weekStart) {
  QList<QDate> days;
  // Steps through calendar dates, not through spans of 24 hours, so a day made longer or shorter
  // by a clock change does not shift the ones after it.
  for (int i = 0; i < 7; ++i) days << weekStart.date().addDays(i);
  return days;
}

// Noon is passed in because a clock change can skip midnight in some time zones, and midday lies
// well clear of that.
QDateTime dayStart(const QDate& day) { return BookingsRepo::localDayStart(QDateTime(day, QTime(12, 0), Qt::LocalTime)); }

}  // namespace

// ---- KvDayTimeline ----

KvDayTimeline::KvDayTimeline(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  // Fixed for the life of the widget: later layouts change the scale, not the range.
  _range = kvSchedRange(_props.bookings);
  _labels = new KvHourLabels(this);
  _column = new KvDayColumn({.bookings = _props.bookings,
                             .compact = false,
                             .emptyText = _props.emptyText,
                             .onOpen = _props.onOpen},
                            this);
  // Stays unset without showNow, which is why relayout() tests it before placing.
  if (_props.showNow) _nowLine = new KvNowLine(this);
  // Below half a pixel a minute the grid grows past its space; never let it be cut off.
  setMinimumHeight(heightFor(_range, 0.5));
  // Gives the children a geometry and a scale before the first resize event arrives.
  relayout();
}

QSize KvDayTimeline::sizeHint() const { return {480, heightFor(_range, kKvSchedDefaultPxPerMin)}; }

void KvDayTimeline::resizeEvent(QResizeEvent*) { relayout(); }

void KvDayTimeline::setNow(const QDateTime& now) {
  // Only the now line depends on this value; the rest of the layout comes out as before.
  _props.now = now;
  relayout();
}

void KvDayTimeline::changeEvent(QEvent* event) {
  // A change of direction brings no resize event, yet the mirrored positions depend on it.
  if (event->type() == QEvent::LayoutDirectionChange) relayout();
  QWidget::changeEvent(event);
}

void KvDayTimeline::relayout() {
  // The labels reach past the grid at both ends, so that space is taken off before the scale is
  // fitted.
  _pxPerMin = kvSchedFitPxPerMin(_range.minutes(), height() - 2 * kLabelOverhang);
  const double gridHeight = this->gridHeight();
  // The small deduction absorbs rounding noise: a height of 600.0000001 stays 600 and does not
  // grow by a pixel, while 600.4 still becomes 601.
  const int h = int(std::ceil(gridHeight - 1e-6));
  _labels->setGeometry(mirrored(this, QRect(0, 0, kLabelWidth, h + 2 * kLabelOverhang)));
  _labels->setScale(_range.startMin, _range.endMin, _pxPerMin);
  // The column starts one overhang lower than the labels, which lets the first label stick out
  // above its line. The width is held at zero when the widget is narrower than the labels.
  const QRect column = mirrored(this, QRect(kLabelWidth, kLabelOverhang, std::max(0, width() - kLabelWidth), h));
  _column->setGeometry(column);
  _column->setScale(_range.startMin, _range.endMin, _pxPerMin, gridHeight);
  // Placed last, because it needs the column's final, already mirrored rectangle and the new
  // scale.
  if (_nowLine)
    kv_schedule::placeNowLine(_nowLine, column,
                              kv_schedule::nowLineY(_props.now, _range.startMin, _pxPerMin, gridHeight),
                              layoutDirection());
}

// ---- KvWeekGrid ----

KvWeekGrid::KvWeekGrid(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  _days = weekDays(_props.weekStart);
  QList<Booking> all;
  // The days are pooled to get one range, so an hour sits at the same height in all seven columns;
  // a late booking on one day extends the scale of the whole week.
  for (const QDate& day : _days) all << _props.bookingsByDay.value(day);
  _range = kvSchedRange(all);

  const QDate today = _props.today.date();
  const std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(_props.localeTag);
  for (int i = 0; i < _days.size(); ++i) {
    const QDate day = _days[i];
    const QDateTime start = dayStart(day);
    // A day without an entry in the map gives an empty list, and so an empty column and a count of
    // 0.
    const QList<Booking> bookings = _props.bookingsByDay.value(day);
    _headers << new KvWeekDayHeader(
        {.weekday = date_fmt::weekdayShort(start, _props.localeTag).toUpper(),
         .dayOfMonth = kvScheduleDayOfMonth(start, _props.localeTag),
         .count = ScheduleDesktopStrings::appts(*l10n, int(bookings.size())),
         .today = day == today,
         .onTap = [onSelect = _props.onSelectDay, start] {
           if (onSelect) onSelect(start);
         }},
        this);
    _columns << new KvDayColumn(
        {.bookings = bookings, .compact = true, .today = day == today, .leftBorder = true, .onOpen = _props.onOpen}, this);
    // Decided once, here; setNow() moves the line up and down within this column.
    if (day == today) _nowColumn = i;
  }
  _labels = new KvHourLabels(this);
  if (_nowColumn >= 0) _nowLine = new KvNowLine(this);
  // Comes after the loop, since headerHeight() asks the headers made there.
  setMinimumHeight(headerHeight() + kHeaderGap + heightFor(_range, 0.5));
  relayout();
}

int KvWeekGrid::headerHeight() const {
  int h = kHeaderHeight;
  // The tallest header sets the height for the row, and kHeaderHeight is the least it can be.
  for (const KvWeekDayHeader* header : _headers) h = std::max(h, header->neededHeight());
  return h;
}

QSize KvWeekGrid::sizeHint() const {
  return {900, headerHeight() + kHeaderGap + heightFor(_range, kKvSchedDefaultPxPerMin)};
}

void KvWeekGrid::resizeEvent(QResizeEvent*) { relayout(); }

void KvWeekGrid::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LayoutDirectionChange) relayout();
  QWidget::changeEvent(event);
}

void KvWeekGrid::setNow(const QDateTime& now) {
  _props.now = now;
  relayout();
}

void KvWeekGrid::relayout() {
  const int headerHeight = this->headerHeight();
  const int bodyTop = headerHeight + kHeaderGap;
  // Header row, gap and both label overhangs are taken off first; the scale is fitted to what is
  // left.
  _pxPerMin = kvSchedFitPxPerMin(_range.minutes(), height() - bodyTop - 2 * kLabelOverhang);
  const double gridHeight = this->gridHeight();
  const int h = int(std::ceil(gridHeight - 1e-6));
  const double columnWidth = std::max(0, width() - kLabelWidth) / 7.0;
  // Rounds the edges of the columns, not their widths, so no pixels are lost or left over. For
  // 1000 pixels the edges after the labels are 0, 143, 286, 429, 571, 714, 857 and 1000: six
  // columns of 143 and one of 142.
  const auto columnX = [&](int i) { return kLabelWidth + int(std::lround(i * columnWidth)); };

  _labels->setGeometry(mirrored(this, QRect(0, bodyTop, kLabelWidth, h + 2 * kLabelOverhang)));
  _labels->setScale(_range.startMin, _range.endMin, _pxPerMin);
  for (int i = 0; i < _columns.size(); ++i) {
    const int x = columnX(i);
    const int w = columnX(i + 1) - x;
    // Header and column share x and width, which keeps each day's caption over its bookings.
    _headers[i]->setGeometry(mirrored(this, QRect(x, 0, w, headerHeight)));
    _columns[i]->setGeometry(mirrored(this, QRect(x, bodyTop + kLabelOverhang, w, h)));
    _columns[i]->setScale(_range.startMin, _range.endMin, _pxPerMin, gridHeight);
  }
  // Has to follow the loop, as it reads the column's geometry set there. The line exists only if a
  // column for today was found, so the index is valid.
  if (_nowLine)
    kv_schedule::placeNowLine(_nowLine, _columns[_nowColumn]->geometry(),
                              kv_schedule::nowLineY(_props.now, _range.startMin, _pxPerMin, gridHeight),
                              layoutDirection());
}

// ---- KvWeekDayHeader ----

KvWeekDayHeader::KvWeekDayHeader(Props props, QWidget* parent) : QAbstractButton(parent), _props(std::move(props)) {
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  // Tab reaches the header, but a mouse click does not move the focus to it.
  setFocusPolicy(Qt::TabFocus);
  setProperty(keyboard_focus::kCornerRadiusProperty, 10);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // The texts are only painted, so assistive technology gets them through this name.
  setAccessibleName(QStringList{_props.weekday, _props.dayOfMonth, _props.count}.join(QLatin1Char(' ')));
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_props.onTap) _props.onTap();
  });
}

namespace {

// The height of one line of `text` in `metrics`'s font drawn from its top, down to the lowest ink
// (a glyph of a fallback font, an Arabic final form, may reach below the font's own descent).
double inkLineHeight(const QFontMetricsF& metrics, const QString& text) {
  // The rectangle's top is negative, measured up from the baseline. With a top of -11 and ink
  // reaching 5 below the baseline the line needs 16, even if the font's own height is 14.
  const QRectF logical = metrics.boundingRect(text);
  return std::max({metrics.height(), logical.height(), -logical.top() + metrics.tightBoundingRect(text).bottom()});
}

}  // namespace

int KvWeekDayHeader::neededHeight() const {
  const QFontMetricsF caption(kv_paint::font(this, 11, QFont::DemiBold, 0.5));
  const QFontMetricsF count(kv_paint::font(this, 10.5, QFont::Normal));
  // The same steps as in paintEvent(), with 2 pixels left at the bottom; fonts and distances must
  // change in both places. A caption of 14 and a count of 13 give 8 + 14 + 4 + 32 + 4 + 13 + 2 =
  // 77.
  return int(std::ceil(8 + inkLineHeight(caption, _props.weekday) + 4 + 32 + 4 + inkLineHeight(count, _props.count) + 2));
}

void KvWeekDayHeader::paintEvent(QPaintEvent*) {
  const KvTokens& t = KvTokens::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Three pixels off each side leave six between the hover boxes of neighbouring days.
  const QRectF box = QRectF(rect()).adjusted(3, 0, -3, 0);
  if (_hovered) kv_paint::paintBox(p, box, 10, t.raisedSurface, Qt::transparent, 0);

  double y = 8;
  const QFont caption = kv_paint::font(this, 11, QFont::DemiBold, 0.5);
  const QFontMetricsF captionMetrics(caption);
  p.setFont(caption);
  p.setPen(_props.today ? t.accent : t.mutedText);
  // Each line is drawn in a box as tall as its ink (the painter cuts what leaves the box).
  drawLabel(p, this, QRectF(box.left(), y, box.width(), inkLineHeight(captionMetrics, _props.weekday)),
            Qt::AlignHCenter | Qt::AlignTop, captionMetrics.elidedText(_props.weekday, Qt::ElideRight, box.width()));
  // Measured from the full text, not the elided one, as neededHeight() does, so the drawing stays
  // within the height it asked for.
  y += inkLineHeight(captionMetrics, _props.weekday) + 4;

  // The circle's space is reserved on other days too, so the numbers line up across the week; only
  // today's is filled.
  const QRectF circle(box.center().x() - 16, y, 32, 32);
  if (_props.today) {
    p.setPen(Qt::NoPen);
    p.setBrush(t.accent);
    p.drawEllipse(circle);
  }
  p.setFont(monoFont(this, 15, QFont::Bold));
  p.setPen(_props.today ? QColor(Qt::white) : t.text);
  p.drawText(circle, Qt::AlignCenter, _props.dayOfMonth);
  y += 32 + 4;

  const QFont countFont = kv_paint::font(this, 10.5, QFont::Normal);
  const QFontMetricsF countMetrics(countFont);
  p.setFont(countFont);
  p.setPen(t.mutedText);
  drawLabel(p, this, QRectF(box.left(), y, box.width(), inkLineHeight(countMetrics, _props.count)),
            Qt::AlignHCenter | Qt::AlignTop, countMetrics.elidedText(_props.count, Qt::ElideRight, box.width()));
}

void KvWeekDayHeader::enterEvent(QEnterEvent*) {
  _hovered = true;
  update();
}

void KvWeekDayHeader::leaveEvent(QEvent*) {
  _hovered = false;
  update();
}

// ---- KvWeekStrip ----

KvWeekStrip::KvWeekStrip(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  const QDate selected = _props.selectedDay.date();
  const QDate today = _props.today.date();
  const std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(_props.localeTag);
  for (const QDate& day : weekDays(_props.weekStart)) {
    const QDateTime start = dayStart(day);
    QString title = date_fmt::weekdayShort(start, _props.localeTag);
    // Added before the title is put in capitals, so the label is capitalised with the weekday.
    if (day == today) title += QStringLiteral(" \u00B7 ") + _props.todayLabel;
    auto* button = new KvWeekStripButton(
        {.title = title.toUpper(),
         .dayOfMonth = kvScheduleDayOfMonth(start, _props.localeTag),
         .count = ScheduleDesktopStrings::appts(*l10n, _props.count ? _props.count(start) : 0),
         .selected = day == selected,
         .onTap = [onSelect = _props.onSelect, start] {
           if (onSelect) onSelect(start);
         }},
        this);
    // Equal stretch shares the width evenly between the seven days.
    row->addWidget(button, 1);
    _buttons << button;
  }
}

KvWeekStripButton::KvWeekStripButton(Props props, QWidget* parent) : QAbstractButton(parent), _props(std::move(props)) {
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setProperty(keyboard_focus::kCornerRadiusProperty, 12);
  setAccessibleName(QStringList{_props.title, _props.dayOfMonth, _props.count}.join(QLatin1Char(' ')));
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_props.onTap) _props.onTap();
  });
  // The height is fixed to sizeHint(); only the width grows with the strip.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize KvWeekStripButton::sizeHint() const {
  const double title = QFontMetricsF(kv_paint::font(this, 10.5, QFont::Bold)).height();
  const double day = QFontMetricsF(monoFont(this, 16, QFont::Bold)).height();
  const double count = QFontMetricsF(kv_paint::font(this, 10.5, QFont::Normal)).height();
  // Follows the steps of paintEvent(): 10 above and below, 2 between the lines. Line heights of
  // 13, 19 and 13 give 69.
  return {96, int(std::ceil(10 + title + 2 + day + 2 + count + 10))};
}

void KvWeekStripButton::paintEvent(QPaintEvent*) {
  const KvTokens& t = KvTokens::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half of the 1.5 pixel pen falls outside the outline, so the box is drawn in by 0.75 to keep
  // the border whole.
  const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
  // Selection wins over hover, and hover over the plain surface.
  const QColor fill = _props.selected ? t.accentTint : (_hovered ? t.raisedSurface : t.surface);
  const QColor border = _props.selected ? t.accent : t.line;
  p.setPen(QPen(border, 1.5));
  p.setBrush(fill);
  p.drawRoundedRect(box, 12, 12);

  // The box is already 0.75 in from the edge; taking that off again puts the text 10 pixels from
  // the widget's edge, as sizeHint() counts it.
  const QRectF inner = box.adjusted(6, 10 - 0.75, -6, -10 + 0.75);
  double y = inner.top();
  const QFont titleFont = kv_paint::font(this, 10.5, QFont::Bold, 0.5);
  const QFontMetricsF titleMetrics(titleFont);
  p.setFont(titleFont);
  p.setPen(_props.selected ? t.accent : t.mutedText);
  drawLabel(p, this, QRectF(inner.left(), y, inner.width(), inkLineHeight(titleMetrics, _props.title)),
            Qt::AlignHCenter | Qt::AlignTop, titleMetrics.elidedText(_props.title, Qt::ElideRight, inner.width()));
  // Advances by the font's height, not the ink's, to match sizeHint(). Ink that hangs lower
  // reaches into the gap without pushing the day number down.
  y += titleMetrics.height() + 2;

  const QFont dayFont = monoFont(this, 16, QFont::Bold);
  const QFontMetricsF dayMetrics(dayFont);
  p.setFont(dayFont);
  p.setPen(_props.selected ? t.accent : t.text);
  p.drawText(QRectF(inner.left(), y, inner.width(), dayMetrics.height()), Qt::AlignHCenter | Qt::AlignTop,
             _props.dayOfMonth);
  y += dayMetrics.height() + 2;

  const QFont countFont = kv_paint::font(this, 10.5, QFont::Normal);
  const QFontMetricsF countMetrics(countFont);
  p.setFont(countFont);
  p.setPen(t.mutedText);
  drawLabel(p, this, QRectF(inner.left(), y, inner.width(), inkLineHeight(countMetrics, _props.count)),
            Qt::AlignHCenter | Qt::AlignTop, countMetrics.elidedText(_props.count, Qt::ElideRight, inner.width()));
}

void KvWeekStripButton::enterEvent(QEnterEvent*) {
  // The selected day keeps its tint: no hover colour there.
  _hovered = !_props.selected;
  update();
}

void KvWeekStripButton::leaveEvent(QEvent*) {
  _hovered = false;
  update();
}
