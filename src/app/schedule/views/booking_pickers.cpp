/*
 * Builds the time and date pickers as modal layers and turns the user's choice into an awaited
 * value. A builder fills a card inside a PickerPlacement, which positions it by the field, and
 * ModalOverlay shows the result. The card's handlers and the overlay's signals hold copies of one
 * PickerOutcome, whose future the coroutine awaits. A handler must complete the outcome before it
 * closes the layer, because the closing itself reports none and the first report wins.
 */
#include "schedule/views/booking_pickers.h"

#include <QCoroFuture>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QFuture>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QPromise>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>

#include "ui/kv/kv_button.h"
#include "ui/kv/kv_calendar.h"
#include "ui/kv/kv_card.h"
#include "ui/kv/kv_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/kv_tokens.h"
#include "ui/widgets/modal_overlay.h"

namespace booking_pickers {

namespace {

// A value that completes once: with the first pick, or with none when the layer goes first.
template <typename T>
class PickerOutcome {
 public:
  // The promise is started at once, so a future taken from it is a running one that can be awaited
  // before there is a value.
  PickerOutcome() : _promise(std::make_shared<QPromise<std::optional<T>>>()) { _promise->start(); }
  QFuture<std::optional<T>> future() const { return _promise->future(); }
  void complete(std::optional<T> value) const {
    // Later reports are dropped here. After OK with 09:30 the closing layer reports none as well;
    // that second call finds the future finished and 09:30 stands.
    if (_promise->future().isFinished()) return;
    _promise->addResult(std::move(value));
    _promise->finish();
  }

 private:
  // Shared because QPromise can only be moved, while the outcome is copied into several handlers;
  // the copies all complete the same promise.
  std::shared_ptr<QPromise<std::optional<T>>> _promise;
};

// The picker's own colours follow the theme it opens in.
void applyThemePalette(QWidget* w) {
  const KvTokens& t = KvTokens::of(w);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, t.surface);
  p.setColor(QPalette::WindowText, t.text);
  p.setColor(QPalette::Base, t.surface);
  p.setColor(QPalette::AlternateBase, t.raisedSurface);
  p.setColor(QPalette::Text, t.text);
  p.setColor(QPalette::Button, t.raisedSurface);
  p.setColor(QPalette::ButtonText, t.text);
  p.setColor(QPalette::Highlight, t.accent);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::PlaceholderText, t.mutedText);
  w->setPalette(p);
}

ModalOverlay::Options pickerOptions() {
  ModalOverlay::Options options;
  options.barrierDismissible = true;
  options.barrierColor = QColor(0, 0, 0, 60);
  return options;
}

// Closes the picker layer that holds `inside`.
void closeLayerOf(QWidget* inside) {
  // The walk starts at `inside` itself and stops at the nearest overlay, so a layer further out
  // stays open. Without an overlay among the parents nothing happens.
  for (QWidget* w = inside; w; w = w->parentWidget()) {
    if (auto* layer = qobject_cast<ModalOverlay*>(w)) {
      layer->close();
      return;
    }
  }
}

// The layer's see-through content: it holds the picker's card by the field it was opened from
// (below it, or above it where the window ends first, always inside the layer), and a click on
// its bare part closes the layer like a click on the barrier.
class PickerPlacement : public QWidget {
 public:
  PickerPlacement(const QWidget* field, QWidget* parent) : QWidget(parent), _field(field) {}
  // The card, made inside this view (so that it takes the window's theme as it is made).
  void setCard(QWidget* card) {
    _card = card;
    // Placed at once, then again on show and on each resize, since the position depends on the
    // size of this view.
    place();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }
  void showEvent(QShowEvent*) override { place(); }
  void mousePressEvent(QMouseEvent* event) override {
    // Accepted so that the press is not passed on to the parent widget as well.
    event->accept();
    closeLayerOf(this);
  }

 private:
  static constexpr int kGap = 6;
  static constexpr int kMargin = 12;

  void place() {
    if (!_card) return;
    const QSize size = _card->sizeHint().expandedTo(_card->minimumSizeHint());
    QRect field(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2 - kGap), QSize(size.width(), 0));
    // The mapping below goes through window coordinates, so it holds only while the field lives in
    // the same window; the QPointer covers a field that was destroyed meanwhile.
    if (_field && _field->window() == window()) {
      // The field's corner in this view's coordinates: a field at (400, 300) in the window and a
      // view at (0, 40) give (400, 260).
      const QPoint origin = _field->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0));
      field = QRect(origin, _field->size());
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect area = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // Below the field, else above it, else beside it (after it in reading order, else before it);
    // where none has room, as near as the window allows.
    const int alignedX = rtl ? field.right() + 1 - size.width() : field.left();
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires; a card taller than the area then starts at its top. In a view 600 high a card of
    // 300 beside a field at 500 moves up to 288.
    const int besideY = std::clamp(field.top(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    const QList<QPoint> tries{
        {alignedX, field.bottom() + 1 + kGap},
        {alignedX, field.top() - kGap - size.height()},
        {rtl ? field.left() - kGap - size.width() : field.right() + 1 + kGap, besideY},
        {rtl ? field.right() + 1 + kGap : field.left() - kGap - size.width(), besideY},
    };
    // Kept when no candidate fits; the clamping after the loop then pulls it inside, even if the
    // card covers the field.
    QPoint at = tries.front();
    for (const QPoint& candidate : tries) {
      QRect placed(candidate, size);
      // Each candidate may slide sideways before it is tested, so a place below or above is not
      // lost for lack of width. A place beside the field can slide back over it, which the
      // intersection test rejects: in a view 800 wide a 300 wide card meant for 706 slides to 488,
      // onto a field that ends at 700.
      placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
      if (area.contains(placed) && !placed.intersects(field)) {
        at = placed.topLeft();
        break;
      }
    }
    int x = std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    int y = std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    _card->setGeometry(QRect(QPoint(x, y), size));
  }

  QWidget* _card = nullptr;
  QPointer<const QWidget> _field;
};

// Enter or Return in `watched` runs `action`; every other key goes on as before.
class EnterKey : public QObject {
 public:
  // The watched object is the parent, so the filter is deleted with it and needs no other owner.
  EnterKey(QObject* watched, std::function<void()> action) : QObject(watched), _action(std::move(action)) {
    watched->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        _action();
        // Swallows the key, so the watched widget does not handle it a second time.
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> _action;
};

QWidget* pickerTitle(const QString& text, QWidget* parent) {
  auto* title = new KvLabel({.text = text, .fontSize = 15, .fontWeight = 600}, parent);
  return title;
}

template <typename T>
Task<std::optional<T>> awaitOutcome(ModalOverlay* overlay, PickerOutcome<T> outcome) {
  // Without a layer no signal would ever complete the outcome, so it gets none here and the await
  // below returns.
  if (!overlay) {
    outcome.complete(std::nullopt);
  } else {
    // The handler keeps its own copy of the outcome. When a button has already completed it, this
    // call changes nothing.
    QObject::connect(overlay, &ModalOverlay::closed, overlay, [outcome] { outcome.complete(std::nullopt); });
    // A picker that goes with its window, never closed, leaves nothing waiting for its answer.
    QObject::connect(overlay, &QObject::destroyed, [outcome] { outcome.complete(std::nullopt); });
  }
  QFuture<std::optional<T>> future = outcome.future();
  std::optional<T> value = co_await future;
  co_return value;
}

}  // namespace

Task<std::optional<QTime>> pickTime(QWidget* context, QTime initial) {
  const AppLocalizations& l10n = l10n::catalogueFor(context);
  const QString title = l10n.day_fixes_timePickerTitle();
  const QString cancelText = l10n.bookingModal_pickerCancel();
  const QString okText = l10n.bookingModal_pickerOk();
  PickerOutcome<QTime> outcome;
  // The builder borrows the locals by reference, but the handlers it leaves behind run later and
  // therefore capture by value.
  auto build = [&](QWidget* parent) -> QWidget* {
    // The buttons find their layer by walking up from this column, so it has to end up inside the
    // card.
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addWidget(pickerTitle(title, column));
    // Seconds are dropped: 09:30:45 opens as 09:30:00.
    auto* edit = new QTimeEdit(QTime(initial.hour(), initial.minute()), column);
    edit->setObjectName(QString::fromLatin1(kTimeEditName));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setFont(KVText::mono(22).font(edit->font()));
    edit->setAlignment(Qt::AlignCenter);
    edit->setMinimumWidth(160);
    edit->setProperty(ModalOverlay::kFirstFocusProperty, true);
    applyThemePalette(edit);
    layout->addWidget(edit, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    row->addStretch(1);
    QPointer<QTimeEdit> editRef(edit);
    auto* cancel = new KvButton({.label = cancelText,
                                 .onPressed =
                                     [outcome, column] {
                                       outcome.complete(std::nullopt);
                                       closeLayerOf(column);
                                     }},
                                column);
    cancel->setObjectName(QString::fromLatin1(kTimeCancelName));
    auto* ok = new KvButton({.label = okText,
                             .onPressed =
                                 [outcome, editRef, column] {
                                   // Complete first, close second: the other way round the closing
                                   // could report none before the time is read. If the edit is
                                   // gone, nothing is completed here and the closing gives none.
                                   if (editRef) outcome.complete(editRef->time());
                                   closeLayerOf(column);
                                 },
                             .primary = true},
                            column);
    ok->setObjectName(QString::fromLatin1(kTimeOkName));
    // Typed digits go into the hours, then the minutes; Enter takes the time like OK.
    edit->setCurrentSection(QDateTimeEdit::HourSection);
    // Goes through the button's own click, so Enter and OK share one path and one order of steps.
    new EnterKey(edit, [ok] { ok->click(); });
    row->addWidget(cancel);
    row->addWidget(ok);
    layout->addLayout(row);
    auto* placement = new PickerPlacement(context, parent);
    auto* card = new KvCard(column, {}, placement);
    card->setFixedWidth(300);
    placement->setCard(card);
    // The keyboard starts in the time itself.
    QTimer::singleShot(0, edit, [editRef] {
      if (!editRef) return;
      editRef->setFocus(Qt::OtherFocusReason);
      editRef->setSelectedSection(QDateTimeEdit::HourSection);
    });
    return placement;
  };
  ModalOverlay* overlay = ModalOverlay::open(context, pickerOptions(), build);
  if (overlay) overlay->setObjectName(QString::fromLatin1(kTimePickerName));
  // The overlay may be deleted while this waits, so nothing after the await touches it or
  // `context`.
  Task<std::optional<QTime>> waiting = awaitOutcome<QTime>(overlay, outcome);
  std::optional<QTime> picked = co_await std::move(waiting);
  co_return picked;
}

Task<std::optional<QDate>> pickDate(QWidget* context, QDate initial, ScheduleDatePickerBounds bounds) {
  const AppLocalizations& l10n = l10n::catalogueFor(context);
  // Taken from the catalogue, so the calendar's month and day names match the language of the
  // texts around it.
  const QLocale locale(l10n.localeName());
  const QString title = l10n.day_fixes_datePickerTitle();
  const QString cancelText = l10n.bookingModal_pickerCancel();
  PickerOutcome<QDate> outcome;
  auto build = [&](QWidget* parent) -> QWidget* {
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(pickerTitle(title, column));
    auto* calendar = new KvCalendar(column);
    calendar->setObjectName(QString::fromLatin1(kCalendarName));
    calendar->setLocale(locale);
    calendar->setMinimumDate(bounds.first.date());
    calendar->setMaximumDate(bounds.last.date());
    // Opened at the nearest bound when the day lies outside them; nothing is picked by opening.
    calendar->setSelectedDate(bounds.clamp(initial));
    calendar->setMinimumSize(320, 270);
    calendar->setProperty(ModalOverlay::kFirstFocusProperty, true);  // the days, not the month's arrows
    layout->addWidget(calendar);
    // Cancel stands alone here, since choosing a day already completes and closes the picker.
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* cancel = new KvButton({.label = cancelText,
                                 .onPressed =
                                     [outcome, column] {
                                       outcome.complete(std::nullopt);
                                       closeLayerOf(column);
                                     }},
                                column);
    cancel->setObjectName(QString::fromLatin1(kDateCancelName));
    row->addWidget(cancel);
    layout->addLayout(row);
    auto* placement = new PickerPlacement(context, parent);
    auto* card = new KvCard(column, {.padding = QMargins(16, 16, 16, 16)}, placement);
    // A click on a day, or Enter on the day chosen with the arrow keys, picks it.
    const auto pick = [outcome, card](QDate date) {
      outcome.complete(date);
      closeLayerOf(card);
    };
    // Both signals can arrive for one choice, as with a double click; the outcome keeps the first
    // date. The card as context ends both connections when it is destroyed.
    QObject::connect(calendar, &QCalendarWidget::clicked, card, pick);
    QObject::connect(calendar, &QCalendarWidget::activated, card, pick);
    placement->setCard(card);
    QTimer::singleShot(0, calendar, [calendarRef = QPointer<KvCalendar>(calendar)] {
      if (calendarRef) calendarRef->setFocus(Qt::OtherFocusReason);
    });
    return placement;
  };
  ModalOverlay* overlay = ModalOverlay::open(context, pickerOptions(), build);
  if (overlay) overlay->setObjectName(QString::fromLatin1(kDatePickerName));
  Task<std::optional<QDate>> waiting = awaitOutcome<QDate>(overlay, outcome);
  std::optional<QDate> picked = co_await std::move(waiting);
  co_return picked;
}

}  // namespace booking_pickers
