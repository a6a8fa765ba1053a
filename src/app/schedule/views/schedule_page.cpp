/*
 * Shows the bookings of one day or one week and lets the user add, edit and cancel them. Two live
 * subscriptions feed the state: the bookings of the selected day's week, and the patients offered
 * in the editor. buildTab turns that state into a fresh set of widgets and swaps it in whole,
 * while a timer merely moves the now line until the date changes. Edits run as coroutines that
 * hold the page through a QPointer, since it may be gone when a dialog or a write finishes. Code
 * that changes the selected day must attach the bookings listener again afterwards.
 */
#include "schedule/views/schedule_page.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <chrono>

#include "base/text/date_fmt.h"
#include "base/time/app_clock.h"
#include "schedule/schedule_log.h"
#include "schedule/schedule_sheet.h"
#include "schedule/views/booking_modal.h"
#include "schedule/views/desktop_schedule_views.h"
#include "schedule/views/schedule_strings.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_card.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_segmented.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_tokens.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/glyph_view.h"
#include "ui/theme/symbol_icons.h"

namespace {

constexpr SymbolIcon kPreviousIcon{0xE5CB, true};  // chevron_left
constexpr SymbolIcon kNextIcon{0xE5CC, true};      // chevron_right
constexpr QRgb kAmber = 0xFFD68B3E;
constexpr int kSectionGap = 18;
constexpr auto kRefreshPeriod = std::chrono::seconds(60);
// The views' own text; it reads the same in every language.
const QString kDot = QStringLiteral(" · ");

// The patients notice's box: amber at 12 % behind, rounded corners.
class NoticeBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // kAmber is opaque, as the info glyph uses it, so the box sets its own opacity on a copy of
    // the colour.
    QColor fill = QColor::fromRgba(kAmber);
    fill.setAlphaF(0.12f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(path, fill);
  }
};

// Puts `next` in the place of `current`, or adds it with stretch 1 the first time. replaceWidget
// hands back the old layout item, which the caller owns and has to delete. The old widget is
// hidden at once but deleted later, because a rebuild can start from a click handler of a button
// inside it, which must still exist when the handler returns.
void replaceIn(QVBoxLayout* column, QWidget*& current, QWidget* next) {
  if (current) {
    delete column->replaceWidget(current, next);
    current->hide();
    current->deleteLater();
  } else {
    column->addWidget(next, 1);
  }
  current = next;
}

}  // namespace

SchedulePage::SchedulePage(QWidget* parent) : SchedulePage(Services{}, parent) {}

SchedulePage::SchedulePage(Services services, QWidget* parent)
    : ShellTabPageState(parent),
      _services(std::move(services)),
      _bookingsRepo(_services.bookings),
      _patientsRepo(_services.patients) {
  setObjectName(QStringLiteral("schedule_page"));
  initState();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* holder = new QWidget();
  _column = new QVBoxLayout(holder);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  _body = new KvPageBody(holder, this);
  outer->addWidget(_body);
  listenTo(_body->narrowWatch(), &KvNarrowWatch::narrowChanged, [this] { build(); });
  // These handlers use members of this class, so they have to run while the members still exist;
  // the destructor therefore calls dispose itself.
  addDisposer([this] {
    _bookingsSub.cancel();
    _patientsSub.cancel();
    _watchedRange.reset();
  });

  // Has to come before the bookings listener is attached, which works out its week from the
  // selected day.
  _selectedDay = BookingsRepo::currentLocalDayStart();
  _loadPatients();
  _attachBookingsListener();
  // Moves the now line; a new day builds the page anew for the notion of today. The selected day
  // stays where it is, and nothing else is made again (the focus stays where it is).
  every(kRefreshPeriod, [this](QTimer*) { _refreshClock(); });
  build();
}

// Runs on each timer tick. A page built on the 14th finds the 15th on its first tick after
// midnight and builds anew, since the today marks and the Today button depend on the date. On
// other ticks only the view that exists gets the new time: buildSchedule leaves either _day or
// _grid null.
void SchedulePage::_refreshClock() {
  if (!mounted()) return;
  if (BookingsRepo::currentLocalDayStart().date() != _builtToday) {
    build();
    return;
  }
  const QDateTime now = AppClock::now();
  if (_day) _day->setNow(now);
  if (_grid) _grid->setNow(now);
}

SchedulePage::~SchedulePage() { dispose(); }

// ---- Dates ----

int SchedulePage::_isoWeekNumber(const QDateTime& day) { return schedule_calendar::isoWeekNumber(day); }

// The label names the last day itself, so the range ends six days after its start: a week from
// Monday the 4th runs to the 10th.
QString SchedulePage::_weekRangeLabel(const QDateTime& weekStart, const QString& localeTag) {
  return kvScheduleWeekRange(weekStart, schedule_calendar::addDays(weekStart, 6), localeTag);
}

QDateTime SchedulePage::weekStart() const { return schedule_calendar::weekStart(_selectedDay); }

QString SchedulePage::_localeTag() const { return l10n::catalogueFor(this).localeName(); }

// ---- State changes ----

void SchedulePage::_attachBookingsListener() {
  // Watches the whole week around _selectedDay in both modes, as the week strip and the week grid
  // need every day of it. The old subscription goes first, so that bookings of a week just left
  // can't overwrite the new ones. With no clinic nothing is watched and the bookings already held
  // stay.
  _bookingsSub.cancel();
  _watchedRange.reset();
  if (!_bookingsRepo.hasCurrentClinic()) return;
  const QDateTime from = weekStart();
  const QDateTime to = schedule_calendar::nextWeekStart(_selectedDay);
  try {
    // The stream may deliver after the page is gone, so the callback holds a QPointer and checks
    // it before touching any member.
    const QPointer<SchedulePage> self(this);
    _bookingsSub = _bookingsRepo.watchRange(from, to).listen(
        [self](const QList<Booking>& bookings) {
          if (!self || !self->mounted()) return;
          // A poll that brings the same bookings changes nothing on screen: the focus stays where it is.
          if (bookings == self->_bookings) return;
          self->setState([&] { self->_bookings = bookings; });
        },
        [](std::exception_ptr error) {
          qCWarning(lcSchedule).noquote() << QStringLiteral("Bookings stream error: ") + describeError(error);
        });
    // Set only once listening has begun, so after an exception the range stays empty.
    _watchedRange = std::make_pair(from, to);
  } catch (...) {
    // Signed out between the check and the call: no query, the bookings stay.
    qCWarning(lcSchedule).noquote() << QStringLiteral("Bookings stream error: ") +
                                           describeError(std::current_exception());
  }
}

void SchedulePage::_setMode(ScheduleViewMode mode) {
  // Choosing the mode already shown leaves the page and its subscription as they are.
  if (mode == _mode) return;
  setState([&] { _mode = mode; });
  _attachBookingsListener();
}

// Choosing a day leads to the day view, also from the week grid. The time is dropped, so 14:30 on
// the 15th is stored as local midnight of the 15th. The state changes before the listener is
// attached, because that reads the new day.
void SchedulePage::_selectDesktopDay(const QDateTime& day) {
  setState([&] {
    _selectedDay = schedule_calendar::midnight(day.toLocalTime().date());
    _mode = ScheduleViewMode::today;
  });
  _attachBookingsListener();
}

// Starts or restarts the patients subscription; the constructor and the notice's retry button both
// come here. The outcome is held in two fields: _loadingPatients blocks the booking editor until
// the first list arrives, and _notice picks the message above the schedule. Without a clinic
// loading ends at once with the request to sign in.
void SchedulePage::_loadPatients() {
  _patientsSub.cancel();
  if (!_patientsRepo.currentClinicId()) {
    setState([&] {
      _loadingPatients = false;
      _notice = PatientsNotice::signInToLoad;
    });
    return;
  }
  // Set before listening, because the error handler uses the flag to tell a failed first load from
  // a later failure.
  setState([&] {
    _loadingPatients = true;
    _notice.reset();
  });
  // The clinic's register, live: a patient added on the Patients tab (or elsewhere) is offered at once.
  const QPointer<SchedulePage> self(this);
  try {
    _patientsSub = _patientsRepo.watchPatientsKv().listen(
        [self](const QList<PatientKv>& patients) {
          if (!self || !self->mounted()) return;
          QList<PatientKv> usable;
          // Patients without a name or a personal id are left out of the editor. If none remain,
          // loading still counts as done, and opening the editor reports that no patients were
          // found.
          for (const PatientKv& patient : patients)
            if (!patient.displayName.isEmpty() && !patient.personalId.isEmpty()) usable << patient;
          self->setState([&] {
            self->_patients = std::move(usable);
            self->_loadingPatients = false;
            self->_notice.reset();
          });
        },
        [self](std::exception_ptr error) {
          qCWarning(lcSchedule).noquote() << QStringLiteral("Patients stream error: ") + describeError(error);
          // A list already shown stays; only a register never read is reported.
          if (!self || !self->mounted() || !self->_loadingPatients) return;
          self->setState([&] {
            self->_loadingPatients = false;
            self->_notice = PatientsNotice::failedToLoad;
          });
        });
  } catch (...) {
    qCWarning(lcSchedule).noquote() << QStringLiteral("Patients stream error: ") +
                                           describeError(std::current_exception());
    // Covers a failure to start the stream at all. Unlike the error handler, it reports the
    // failure without a check, as the flag was set just above.
    setState([&] {
      _loadingPatients = false;
      _notice = PatientsNotice::failedToLoad;
    });
  }
}

// Opens the editor for a new booking, or for `edit` when given. Both need the patients, so a tap
// on an existing booking is also answered with a message while they load or when there are none.
// Without `initialDay` the selected day is used.
void SchedulePage::_openNewApptSheet(std::optional<Booking> edit, std::optional<QDateTime> initialDay) {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  if (_loadingPatients) {
    showSnack(l10n.schedulePage_loadingPatients());
    return;
  }
  if (_patients.isEmpty()) {
    showSnack(l10n.schedulePage_noPatientsFound());
    return;
  }
  detach(openSheet(QPointer<SchedulePage>(this), std::move(edit), initialDay.value_or(_selectedDay)),
         "schedule: booking editor");
}

// Waits for the dialog, then carries out its result. The parameters are taken by value because the
// coroutine goes on after its caller has returned, and a reference could dangle by then.
Task<void> SchedulePage::openSheet(QPointer<SchedulePage> self, std::optional<Booking> edit, QDateTime initialDay) {
  Task<std::optional<SheetResult>> showing = showDesktopBookingModal(self, edit, initialDay, self->_patients);
  const std::optional<SheetResult> result = co_await std::move(showing);
  // The page may have been closed while the dialog was open, so it is checked again after the
  // wait. No result means there is nothing to do.
  if (!self || !self->mounted() || !result) co_return;
  if (result->cancel) {
    // Only a booking that was being edited can be cancelled; for a new one nothing has been stored
    // yet.
    if (!edit) co_return;
    Task<void> cancelling = _softDeleteBooking(self, *edit);
    co_await std::move(cancelling);
    co_return;
  }
  if (!result->booking || !result->patient) co_return;
  Task<void> saving = _createOrUpdateBooking(self, *result->booking, edit.has_value(), *result->patient);
  co_await std::move(saving);
}

Task<void> SchedulePage::_createOrUpdateBooking(QPointer<SchedulePage> self, Booking booking, bool isUpdate,
                                                PatientKv patient) {
  if (!self) co_return;
  // The write uses this copy of the repository, so nothing is read from the page while the
  // coroutine waits and the page may be destroyed.
  BookingsRepo repo = self->_bookingsRepo;
  if (!repo.hasCurrentClinic()) {
    qCWarning(lcSchedule) << "Booking not saved: nobody is signed in";
    self->showFailure(l10n::catalogueFor(self).schedulePage_bookingSaveFailed());
    co_return;
  }
  try {
    // An update hands over the booking as a whole, id included. A new booking is passed field by
    // field, without an id.
    if (isUpdate) {
      Task<void> writing = repo.updateBooking(booking, patient.id);
      co_await std::move(writing);
    } else {
      Task<void> writing = repo.createBooking(booking.start, booking.durationMin, booking.notes, patient.id,
                                              booking.patientName, booking.personalId);
      co_await std::move(writing);
    }
  } catch (...) {
    qCWarning(lcSchedule).noquote() << QStringLiteral("Booking save failed (%1): ").arg(booking.id) +
                                           describeError(std::current_exception());
    // The failure is logged in any case, but shown only if the page is still there.
    if (self && self->mounted()) self->showFailure(l10n::catalogueFor(self).schedulePage_bookingSaveFailed());
    co_return;
  }
  if (!self || !self->mounted()) co_return;
  // Starts the week's watch afresh after the write. It comes before the messages, so that both
  // ways out below have done it.
  self->_attachBookingsListener();

  const AppLocalizations& l10n = l10n::catalogueFor(self);
  const QString time = date_fmt::hm(booking.start);
  const QString text = isUpdate ? l10n.schedulePage_bookingUpdated(time) : l10n.schedulePage_bookingAdded(time);
  const QDateTime day = BookingsRepo::localDayStart(booking.start.toLocalTime());
  // A booking on the selected day gets a plain message. One for another day, say the 16th while
  // the 14th is selected, gets a lasting message with a button that goes there. Days are compared
  // in week mode too, so another day of the same week also gets the button.
  if (day.date() == self->_selectedDay.date()) {
    self->showSnack(text);
    co_return;
  }
  SnackOptions options;
  options.persist = true;
  options.action = SnackAction{l10n.schedulePage_view(), [self, day] {
                                 // The message stays until it is dealt with and can outlast the
                                 // page, hence the check at the tap. Going to the day keeps the
                                 // current mode, unlike _selectDesktopDay, which switches to the
                                 // day view.
                                 if (!self || !self->mounted()) return;
                                 self->setState([&] { self->_selectedDay = day; });
                                 self->_attachBookingsListener();
                               }};
  app_messenger::showAppSnack(self, text, std::move(options));
}

// Cancels by id, in the same order as saving: check the clinic, write from a copied repository,
// then check the page again before touching it. The confirmation comes last, so it appears only
// when the write did not throw.
Task<void> SchedulePage::_softDeleteBooking(QPointer<SchedulePage> self, Booking booking) {
  if (!self) co_return;
  BookingsRepo repo = self->_bookingsRepo;
  if (!repo.hasCurrentClinic()) {
    qCWarning(lcSchedule) << "Booking not cancelled: nobody is signed in";
    self->showFailure(l10n::catalogueFor(self).schedulePage_bookingCancelFailed());
    co_return;
  }
  try {
    Task<void> writing = repo.cancelBooking(booking.id);
    co_await std::move(writing);
  } catch (...) {
    qCWarning(lcSchedule).noquote() << QStringLiteral("Booking cancel failed (%1): ").arg(booking.id) +
                                           describeError(std::current_exception());
    if (self && self->mounted()) self->showFailure(l10n::catalogueFor(self).schedulePage_bookingCancelFailed());
    co_return;
  }
  if (!self || !self->mounted()) co_return;
  self->_attachBookingsListener();
  self->showSnack(l10n::catalogueFor(self).schedulePage_bookingCancelled());
}

void SchedulePage::showFailure(const QString& text) {
  if (!mounted()) return;
  SnackOptions options;
  options.icon = SnackIcon::failure();
  app_messenger::showAppSnack(this, text, std::move(options));
}

// ---- Build ----

void SchedulePage::buildTab() {
  // There is nothing to fill until the constructor has made the layout.
  if (!_column) return;
  const bool narrow = _body->narrowWatch()->isNarrow();
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader());  // with its gap below
  if (QWidget* notice = buildNotice()) {
    column->addWidget(notice);
    column->addSpacing(kSectionGap);
  }
  // Remembers the date these widgets were made for; _refreshClock compares against it to notice
  // midnight.
  _builtToday = BookingsRepo::currentLocalDayStart().date();
  _strip = nullptr;
  if (_mode == ScheduleViewMode::today && !narrow) {
    // The strip's counter keeps its own list, so its numbers match the bookings it was built with
    // even if _bookings changes later. QList shares its data, which makes the copy cheap.
    const QList<Booking> bookings = _bookings;
    _strip = new KvWeekStrip({.weekStart = weekStart(),
                              .selectedDay = _selectedDay,
                              .today = BookingsRepo::currentLocalDayStart(),
                              .localeTag = _localeTag(),
                              .todayLabel = l10n::catalogueFor(this).schedulePage_today(),
                              .count =
                                  [bookings](const QDateTime& day) {
                                    return int(BookingDaySchedule::forDay(bookings, day).bookings.size());
                                  },
                              .onSelect =
                                  [self = QPointer<SchedulePage>(this)](const QDateTime& day) {
                                    if (self) self->_selectDesktopDay(day);
                                  }});
    _strip->setObjectName(QStringLiteral("scheduleWeekStrip"));
    column->addWidget(_strip);
    column->addSpacing(kSectionGap);
  }
  column->addWidget(buildSchedule(), 1);
  // The swap comes last, when the new content is complete. The member pointers already refer to
  // the new widgets by then, so nothing should reach for the old ones through them.
  replaceIn(_column, _content, content);
}

QWidget* SchedulePage::buildHeader() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const QString tag = _localeTag();
  const QDateTime today = BookingsRepo::currentLocalDayStart();
  // Decides two things together: the word for today in the subtitle, and whether the Today button
  // works. On the current day the button is disabled and gets no handler.
  const bool isToday = _selectedDay.date() == today.date();
  const QPointer<SchedulePage> self(this);

  KvPageHeader::Props props;
  props.eyebrow = l10n.schedulePage_schedule() + kDot + kvScheduleMonthYear(_selectedDay, tag);
  if (_mode == ScheduleViewMode::today) {
    props.title = kvScheduleDayTitle(_selectedDay, tag);
    QString subtitle = ScheduleDesktopStrings::appointments(l10n, int(BookingDaySchedule::forDay(_bookings, _selectedDay).bookings.size()));
    if (isToday) subtitle += kDot + QLocale(tag).toLower(l10n.schedulePage_today());
    props.subtitle = subtitle;
  } else {
    const QDateTime monday = weekStart();
    props.title = l10n.schedulePage_week() + QLatin1Char(' ') + QString::number(_isoWeekNumber(_selectedDay)) + kDot +
                  _weekRangeLabel(monday, tag);
    props.subtitle = ScheduleDesktopStrings::appointmentsThisWeek(l10n, BookingWeekSchedule::forWeek(_bookings, monday).count());
  }

  // The buttons of the last build go away with the old content. Clearing the pointers keeps them
  // from dangling in week mode, where no day buttons are made.
  _previousDay = nullptr;
  _nextDay = nullptr;
  _todayButton = nullptr;
  if (_mode == ScheduleViewMode::today) {
    auto* group = new QWidget();
    group->setObjectName(QStringLiteral("scheduleDayButtons"));
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    _previousDay = new KvIconButton({kPreviousIcon,
                                     [self] {
                                       // Reads the selected day at the moment of the tap, not at
                                       // build time, so each step starts from the day then
                                       // selected.
                                       if (self) self->_selectDesktopDay(schedule_calendar::addDays(self->_selectedDay, -1));
                                     },
                                     40, {}},
                                    group);
    _previousDay->setObjectName(QStringLiteral("schedulePreviousDay"));
    std::function<void()> onToday;
    if (!isToday) {
      onToday = [self] {
        if (self) self->_selectDesktopDay(BookingsRepo::currentLocalDayStart());
      };
    }
    _todayButton = new KvButton({.label = l10n.schedulePage_today(), .onPressed = std::move(onToday), .small = true}, group);
    _todayButton->setObjectName(QStringLiteral("scheduleToday"));
    _todayButton->setEnabled(!isToday);
    _nextDay = new KvIconButton({kNextIcon,
                                 [self] {
                                   if (self) self->_selectDesktopDay(schedule_calendar::addDays(self->_selectedDay, 1));
                                 },
                                 40, {}},
                                group);
    _nextDay->setObjectName(QStringLiteral("scheduleNextDay"));
    row->addWidget(_previousDay);
    row->addWidget(_todayButton);
    row->addWidget(_nextDay);
    props.actions << group;
  }
  _modeSwitch = new KvSegmented({.tabs = {KvSegmentTab{QStringLiteral("day"), l10n.schedulePage_day(), {}},
                                          KvSegmentTab{QStringLiteral("week"), l10n.schedulePage_week(), {}}},
                                 .selectedId = _mode == ScheduleViewMode::today ? QStringLiteral("day") : QStringLiteral("week"),
                                 .onChanged =
                                     [self](const QString& id) {
                                       // The ids here have to match those of the tabs above; an id
                                       // other than "day" selects the week.
                                       if (self)
                                         self->_setMode(id == u"day" ? ScheduleViewMode::today : ScheduleViewMode::week);
                                     }});
  _modeSwitch->setObjectName(QStringLiteral("scheduleMode"));
  props.actions << _modeSwitch;
  _newBooking = new KvButton({.label = l10n.schedulePage_newBooking(),
                              .icon = kAddIcon,
                              .onPressed =
                                  [self] {
                                    if (self) self->_openNewApptSheet(std::nullopt, self->_selectedDay);
                                  },
                              .primary = true});
  _newBooking->setObjectName(QStringLiteral("scheduleNewBooking"));
  props.actions << _newBooking;
  _header = new KvPageHeader(std::move(props));
  _header->setObjectName(QStringLiteral("scheduleHeader"));
  return _header;
}

QWidget* SchedulePage::buildNotice() {
  // Cleared first, so that both pointers are null whenever no notice is shown. The null result
  // also tells buildTab to leave out the gap below.
  _noticeView = nullptr;
  _retry = nullptr;
  if (!_notice) return nullptr;
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const QString text = *_notice == PatientsNotice::signInToLoad ? l10n.schedulePage_signInToLoadPatients()
                                                                 : l10n.schedulePage_failedToLoadPatients();
  auto* box = new NoticeBox();
  box->setObjectName(QStringLiteral("schedulePatientsNotice"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(14, 10, 10, 10);
  row->setSpacing(10);
  row->addWidget(new GlyphView(kInfoIcon, QColor::fromRgba(kAmber), 20, box));
  auto* label = new KvLabel({.text = text, .fontSize = 13.5, .maxLines = 2}, box);
  label->setObjectName(QStringLiteral("schedulePatientsNoticeText"));
  row->addWidget(label, 1);
  _retry = new KvButton({.label = l10n.schedulePage_retry(),
                         .onPressed =
                             [self = QPointer<SchedulePage>(this)] {
                               if (self) self->_loadPatients();
                             },
                         .small = true},
                        box);
  _retry->setObjectName(QStringLiteral("scheduleRetry"));
  row->addWidget(_retry);
  _noticeView = box;
  return box;
}

QWidget* SchedulePage::buildSchedule() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const QPointer<SchedulePage> self(this);
  const QDateTime now = AppClock::now();
  const QDateTime today = BookingsRepo::currentLocalDayStart();
  // Shared by both views. It passes no day, so the editor receives the selected day beside the
  // booking.
  auto onOpen = [self](const Booking& booking) {
    if (self) self->_openNewApptSheet(booking, std::nullopt);
  };
  // One of the two is set again below. The other has to stay null, because _refreshClock passes
  // the time to each that is set, and the old view is about to be deleted.
  _day = nullptr;
  _grid = nullptr;
  QWidget* inner = nullptr;
  if (_mode == ScheduleViewMode::today) {
    // The now line belongs only to the current day; on other days the time is still passed but
    // showNow is false.
    _day = new KvDayTimeline({.bookings = BookingDaySchedule::forDay(_bookings, _selectedDay).bookings,
                              .showNow = _selectedDay.date() == today.date(),
                              .now = now,
                              .onOpen = onOpen,
                              .emptyText = l10n.schedulePage_noAppointmentsThisDay()});
    inner = _day;
  } else {
    const QDateTime monday = weekStart();
    _grid = new KvWeekGrid({.weekStart = monday,
                            .bookingsByDay = BookingWeekSchedule::forWeek(_bookings, monday).days,
                            .today = today,
                            .now = now,
                            .localeTag = _localeTag(),
                            .onSelectDay =
                                [self](const QDateTime& day) {
                                  if (self) self->_selectDesktopDay(day);
                                },
                            .onOpen = onOpen});
    inner = _grid;
  }
  // Where the window is too short for the whole range (an evening booking at 1280×720), the day
  // or week scrolls inside its card, so that every booking can be reached.
  _scheduleScroll = new KvPaneScroll(inner);
  _scheduleScroll->setObjectName(QStringLiteral("scheduleScroll"));
  _card = new KvCard(_scheduleScroll, {.padding = QMargins(24, 24, 24, 24)});
  _card->setObjectName(QStringLiteral("scheduleCard"));
  // The card is new on each build, so the anchor has to be attached again each time. The service
  // is optional and is skipped when none was given.
  if (_services.anchors) _services.anchors(QStringLiteral("tour-sched"))->attach(_card);
  return _card;
}
