// The Schedule tab: the clinic's own booking register as one day or one week, with new bookings,
// changes and cancellations made through the booking editor. It offers no mode for the outside
// journal system (the shell shows the tab only to users of the own register).
//
// The page keeps one live query open, over the calendar week of the selected day (Monday 00:00 up
// to the next Monday 00:00, local time); every result replaces its bookings. The clinic's patients
// are listened to as well, so the editor offers the register as it is now; "Retry" listens again
// after a failure. Every minute only the now line moves, unless the day has changed. The page stays
// made while other tabs are shown, so the selected day, the mode, the patients and the bookings
// survive a tab switch.
//
// Writes are the editor's results: a save or a cancel that cannot be written (nobody signed in, or
// the database refused it) is reported with a failure snack bar instead of a success message. No
// log line names a patient.
#pragma once

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "base/async/subscription.h"
#include "base/async/task.h"
#include "schedule/booking.h"
#include "schedule/booking_schedule.h"
#include "schedule/bookings_repo.h"
#include "schedule/patient_kv.h"
#include "schedule/patients_repo.h"
#include "ui/page/shell_tab_page_state.h"
#include "ui/widgets/tour_anchor.h"

class KvButton;
class KvCard;
class KvDayTimeline;
class KvIconButton;
class KvPageBody;
class KvPageHeader;
class KvPaneScroll;
class KvSegmented;
class KvWeekGrid;
class KvWeekStrip;
class QVBoxLayout;
struct SheetResult;

class SchedulePage : public ShellTabPageState {
  Q_OBJECT
 public:
  // What the page reaches; an empty member takes the product's default.
  struct Services {
    BookingsRepo::Options bookings;
    PatientsRepo::Options patients;
    std::function<TourAnchorKeyRef(const QString& anchorId)> anchors;  // none: no tour anchors
  };

  // Why the patients cannot be offered in the editor.
  enum class PatientsNotice { signInToLoad, failedToLoad };

  explicit SchedulePage(QWidget* parent = nullptr);
  explicit SchedulePage(Services services, QWidget* parent = nullptr);
  ~SchedulePage() override;

  // The ISO 8601 week number of the day.
  static int _isoWeekNumber(const QDateTime& day);
  // "Mar 10–16", or "Mar 31–Apr 6" when the week's Sunday lies in another month.
  static QString _weekRangeLabel(const QDateTime& weekStart, const QString& localeTag);

  ScheduleViewMode mode() const { return _mode; }
  // Local midnight of the selected day.
  const QDateTime& selectedDay() const { return _selectedDay; }
  QDateTime weekStart() const;
  // The live query's range: the week's Monday 00:00 up to the next Monday 00:00; none while no
  // query is open.
  const std::optional<std::pair<QDateTime, QDateTime>>& watchedRange() const { return _watchedRange; }
  const QList<Booking>& bookings() const { return _bookings; }
  const QList<PatientKv>& patients() const { return _patients; }
  bool loadingPatients() const { return _loadingPatients; }
  const std::optional<PatientsNotice>& patientsNotice() const { return _notice; }

  // The views of the last build; none where the build showed none.
  KvPageHeader* header() const { return _header; }
  KvIconButton* previousDayButton() const { return _previousDay; }
  KvIconButton* nextDayButton() const { return _nextDay; }
  KvButton* todayButton() const { return _todayButton; }
  KvSegmented* modeSwitch() const { return _modeSwitch; }
  KvButton* newBookingButton() const { return _newBooking; }
  QWidget* patientsNoticeView() const { return _noticeView; }
  KvButton* retryButton() const { return _retry; }
  KvWeekStrip* weekStrip() const { return _strip; }
  KvCard* scheduleCard() const { return _card; }
  // The scrolling area inside the card that holds the day view or the week grid.
  KvPaneScroll* scheduleScroll() const { return _scheduleScroll; }
  KvDayTimeline* dayTimeline() const { return _day; }
  KvWeekGrid* weekGrid() const { return _grid; }

  // Selects the local day of `day` and shows it in the day view.
  void _selectDesktopDay(const QDateTime& day);
  void _setMode(ScheduleViewMode mode);
  // The editor for `edit` (none: a new booking on `initialDay`, or on the selected day).
  void _openNewApptSheet(std::optional<Booking> edit = std::nullopt, std::optional<QDateTime> initialDay = std::nullopt);
  void _loadPatients();
  // What the page does every minute: the now line moves; on a new day the page is built anew.
  void _refreshClock();

 protected:
  void buildTab() override;

 private:
  void _attachBookingsListener();
  QString _localeTag() const;
  void showFailure(const QString& text);

  static Task<void> openSheet(QPointer<SchedulePage> self, std::optional<Booking> edit, QDateTime initialDay);
  static Task<void> _createOrUpdateBooking(QPointer<SchedulePage> self, Booking booking, bool isUpdate,
                                           PatientKv patient);
  static Task<void> _softDeleteBooking(QPointer<SchedulePage> self, Booking booking);

  QWidget* buildHeader();
  QWidget* buildNotice();
  QWidget* buildSchedule();

  Services _services;
  BookingsRepo _bookingsRepo;
  PatientsRepo _patientsRepo;
  ScheduleViewMode _mode = ScheduleViewMode::today;
  QList<PatientKv> _patients;
  bool _loadingPatients = true;
  std::optional<PatientsNotice> _notice;
  QList<Booking> _bookings;
  QDateTime _selectedDay;
  Subscription _bookingsSub;
  Subscription _patientsSub;
  QDate _builtToday;  // today when the page was last built
  std::optional<std::pair<QDateTime, QDateTime>> _watchedRange;

  KvPageBody* _body = nullptr;
  QVBoxLayout* _column = nullptr;
  QWidget* _content = nullptr;
  KvPageHeader* _header = nullptr;
  KvIconButton* _previousDay = nullptr;
  KvIconButton* _nextDay = nullptr;
  KvButton* _todayButton = nullptr;
  KvSegmented* _modeSwitch = nullptr;
  KvButton* _newBooking = nullptr;
  QWidget* _noticeView = nullptr;
  KvButton* _retry = nullptr;
  KvWeekStrip* _strip = nullptr;
  KvCard* _card = nullptr;
  KvPaneScroll* _scheduleScroll = nullptr;
  KvDayTimeline* _day = nullptr;
  KvWeekGrid* _grid = nullptr;
};
