/*
 * Puts a title row of its own above Qt's calendar and paints the day cells itself, while
 * QCalendarWidget keeps the page, the selection and the range. A chevron asks the base class to
 * change the page; its currentPageChanged signal then leads to refreshTitle, which rewrites the
 * title and decides which chevrons show. Colours, fonts and tooltips are copied in by applyLook,
 * so event() has to run it again when the theme, the language or the window changes.
 */
#include "ui/kv/kv_calendar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTableView>
#include <QTextCharFormat>
#include <QVBoxLayout>
#include <algorithm>

#include "base/time/app_clock.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_tokens.h"

namespace {

constexpr SymbolIcon kChevronLeft{0xE5CB};   // chevron_left: points the other way from right to left
constexpr SymbolIcon kChevronRight{0xE5CC};  // chevron_right
constexpr double kDayFontSize = 13.5;
constexpr double kWeekdayFontSize = 11.5;

// Whether the month of `a` comes before the month of `b`.
bool monthBefore(QDate a, QDate b) { return a.year() < b.year() || (a.year() == b.year() && a.month() < b.month()); }

}  // namespace

KvCalendar::KvCalendar(QWidget* parent) : QCalendarWidget(parent) {
  setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
  setGridVisible(false);
  // The standard navigation bar gives way to the kit's title row.
  setNavigationBarVisible(false);
  // Looked up by the object name Qt gives its inner view. That name is an internal detail of Qt,
  // and the pointer is null if no such child exists.
  _grid = findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));

  _header = new QWidget(this);
  _header->setObjectName(QStringLiteral("kvCalendarHeader"));
  auto* row = new QHBoxLayout(_header);
  row->setContentsMargins(0, 0, 0, kHeaderGap);
  row->setSpacing(8);
  _previous = new KvIconButton({kChevronLeft, [this] { showPreviousMonth(); }, kNavButtonSize, {}}, _header);
  _previous->setObjectName(QStringLiteral("kvCalendarPrevious"));
  _next = new KvIconButton({kChevronRight, [this] { showNextMonth(); }, kNavButtonSize, {}}, _header);
  _next->setObjectName(QStringLiteral("kvCalendarNext"));
  // A hidden button that gave up its space would let the two stretches push the title sideways at
  // either end of the range.
  for (KvIconButton* b : {_previous, _next}) {
    QSizePolicy policy = b->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    b->setSizePolicy(policy);
  }
  _title = new KvLabel({.fontSize = 15, .fontWeight = 600}, _header);
  _title->setObjectName(QStringLiteral("kvCalendarTitle"));
  row->addWidget(_previous);
  row->addStretch(1);
  row->addWidget(_title);
  row->addStretch(1);
  row->addWidget(_next);
  // Index 0 of the base class's own layout puts the row above the grid. Were that layout of
  // another kind, the row would stay a child that no layout places.
  if (auto* column = qobject_cast<QVBoxLayout*>(layout())) column->insertWidget(0, _header);

  connect(this, &QCalendarWidget::currentPageChanged, this, [this] { refreshTitle(); });
  // Must follow the creation of both buttons and the title, which applyLook and refreshTitle use
  // without a null check.
  applyLook();
  refreshTitle();
}

void KvCalendar::applyLook() {
  const KvTokens& t = KvTokens::of(this);
  QPalette palette = this->palette();
  for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button})
    palette.setColor(role, t.surface);
  palette.setColor(QPalette::WindowText, t.text);
  palette.setColor(QPalette::Text, t.text);
  palette.setColor(QPalette::Highlight, t.accent);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  setPalette(palette);

  // The weekday names small and muted; the weekend's like the rest.
  QTextCharFormat weekday;
  weekday.setForeground(t.mutedText);
  weekday.setFont(kv_paint::font(this, kWeekdayFontSize, 600));
  setHeaderTextFormat(weekday);
  // Qt starts Saturday and Sunday with a red foreground. An empty format takes it away, so that
  // the header format shows through.
  for (Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday}) setWeekdayTextFormat(day, QTextCharFormat());

  const AppLocalizations& l10n = l10n::catalogueFor(this);
  // Works on a copy of the current props, so that the icon, the action and the size survive the
  // change of tooltip.
  KvIconButton::Props previous = _previous->props();
  previous.tooltip = l10n.kvCalendar_previousMonth();
  _previous->setProps(std::move(previous));
  KvIconButton::Props next = _next->props();
  next.tooltip = l10n.kvCalendar_nextMonth();
  _next->setProps(std::move(next));
}

void KvCalendar::refreshTitle() {
  const QLocale here = locale();
  // The month on its own, as it is named standing alone (not the form used inside a date).
  _title->setText(here.standaloneMonthName(monthShown(), QLocale::LongFormat) + QLatin1Char(' ') +
                  QString::number(yearShown()));
  // The first day stands for the whole month, since monthBefore ignores days. With a minimum of 20
  // March, showing March hides the previous button and showing April brings it back.
  const QDate shown(yearShown(), monthShown(), 1);
  _previous->setVisible(monthBefore(minimumDate(), shown));
  _next->setVisible(monthBefore(shown, maximumDate()));
}

QSize KvCalendar::sizeHint() const {
  return QCalendarWidget::sizeHint() + QSize(0, _header->sizeHint().height());
}

// Qt works its size out from the cells and its own navigation bar, so the height of the added
// title row has to be put on top.
QSize KvCalendar::minimumSizeHint() const {
  return QCalendarWidget::minimumSizeHint() + QSize(0, _header->sizeHint().height());
}

// Draws the whole cell without calling the base class. The chosen look wins over today's when one
// day is both.
void KvCalendar::paintCell(QPainter* painter, const QRect& rect, QDate date) const {
  const KvTokens& t = KvTokens::of(this);
  const bool inRange = date >= minimumDate() && date <= maximumDate();
  const bool inMonth = date.month() == monthShown() && date.year() == yearShown();
  const bool chosen = inRange && date == selectedDate();
  const bool today = date == AppClock::now().date();

  // The painter is shared with the other cells, so the pen, brush, font and render hint must be
  // put back afterwards.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillRect(rect, t.surface);
  // The mark is a circle in the middle of the cell, 2 px short of the smallest limit: a 50 by 40
  // cell gives min(50, 40, 34) - 2 = 32, a 30 by 28 cell gives 26.
  const double side = std::min({double(rect.width()), double(rect.height()), kMarkMaxSide}) - 2;
  const QRectF mark(QRectF(rect).center() - QPointF(side / 2, side / 2), QSizeF(side, side));
  QColor ink = inMonth ? t.text : t.mutedText;
  int weight = 500;
  if (chosen) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(t.accent);
    painter->drawEllipse(mark);
    ink = Qt::white;
    weight = 600;
  } else if (today) {
    painter->setPen(QPen(t.accent, 1.5));
    painter->setBrush(Qt::NoBrush);
    // Drawn in by half the 1.5 px pen, so that the ring's outer edge lies where the filled disc's
    // edge would.
    painter->drawEllipse(mark.adjusted(0.75, 0.75, -0.75, -0.75));
    ink = t.accent;
    weight = 600;
  }
  // Comes after the choices above to override their ink: today outside the range keeps its ring
  // but gets a faint number.
  if (!inRange) ink = kvWithOpacity(t.mutedText, 0.45);
  painter->setFont(kv_paint::font(this, kDayFontSize, weight));
  painter->setPen(ink);
  painter->drawText(mark, Qt::AlignCenter, QString::number(date.day()));
  painter->restore();
}

bool KvCalendar::event(QEvent* event) {
  const bool handled = QCalendarWidget::event(event);
  switch (event->type()) {
    case QEvent::Show:
      // The theme and the catalogue are those of the window it was placed in, which a calendar
      // made before it was placed did not know; and the range may have moved since the page last
      // changed.
      reapplyLook();
      refreshTitle();
      break;
    case QEvent::LocaleChange:
      refreshTitle();
      break;
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::LanguageChange:
      reapplyLook();
      break;
    default:
      break;
  }
  return handled;
}

void KvCalendar::reapplyLook() {
  // Setting the palette sends a palette change of its own.
  if (_applyingLook) return;
  _applyingLook = true;
  applyLook();
  _applyingLook = false;
}
