// The Schedule tab in a window: its header, day buttons, week strip and week view; moving by day
// across clock changes; and, over the document-database emulator with the booking editor driven
// by clicks, saving, "View", cancelling, the patients' loading, the week's live query on the
// Sunday summer time ends, and failed writes that must never read as saved.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "base/time/app_clock.h"
#include "schedule/booking_draft.h"
#include "schedule/schedule_emulator_fixture.h"
#include "schedule/views/booking_modal.h"
#include "schedule/views/desktop_schedule_views.h"
#include "schedule/views/schedule_page.h"
#include "support/scoped_time_zone.h"
#include "support/snack_log.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_card.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_segmented.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace schedule_page_test {

namespace {

// The trailing slash lets a test append the document id: kBookings + "b1" gives
// clinics/clinicA/bookings/b1. The clinic in both paths has to be the one the page is signed in
// to, or the seeded documents are not the ones it reads.
const QString kBookings = QStringLiteral("clinics/clinicA/bookings/");
const QString kPatientsPath = QStringLiteral("clinics/clinicA/patients/");

// Qt::LocalTime ties the result to the zone in force, so a test that needs a certain zone sets its
// ScopedTimeZone before calling this. Without hour and minute it gives local midnight, the form in
// which the page's selected day and week bounds are compared.
QDateTime local(int y, int m, int d, int h = 0, int min = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

// Reads the widget's rectangle, so `w` must exist and be laid out. After a click that makes the
// page build its controls again, wait for the new control before passing it here.
void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// The page in a themed, English window with a snack messenger; the clock stands still at `now`.
struct PageWindow {
  // Members are destroyed in reverse order, so `said` goes while the messenger it listens to still
  // lives. The window goes last and deletes the page and the messenger, which are its children.
  QWidget window;
  SnackMessenger* messenger;
  SchedulePage* page;
  std::unique_ptr<SnackLog> said;

  PageWindow(SchedulePage::Services services, QDateTime now, int width = 1280, int height = 860) {
    // The clock is set before the page is built, so the day it opens on comes from `now`. The
    // lambda holds a copy: changing the caller's variable later does not move this clock.
    AppClock::setNowForTesting([now] { return now; });
    // Theme and texts are installed on the window before the page becomes its child, so they are
    // in place while the page builds its controls.
    theme_install::install(AppTheme::light(), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QLocale(QStringLiteral("en"))));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    page = new SchedulePage(std::move(services), &window);
    layout->addWidget(page);
    messenger = new SnackMessenger(&window);
    // Kept short because the failure test waits for the messenger to be empty before each case.
    // Texts are checked through the log, which still knows a snack bar that has closed.
    messenger->setDisplayDuration(300);
    said = std::make_unique<SnackLog>(messenger);
    window.resize(width, height);
    window.show();
  }
  // The body runs before the members are destroyed, so the clock function is gone before anything
  // it refers to in the test can be. It also keeps a fixed time from leaking into the next test.
  ~PageWindow() { AppClock::setNowForTesting({}); }

  QString title() const { return page->header()->title()->text(); }
  QString subtitle() const { return page->header()->subtitle()->text(); }
  // Whether a snack bar said `text` (after the one the last call found): it may be gone by now.
  bool snackIs(const QString& text) { return said->saw(text); }

  // The open booking editor, once its buttons can be clicked.
  KvModalPage* editor() {
    // Searched for anew in each round, since the editor may open some time after the click. It
    // stays null if none opens, which is why callers assert on the result first. The width check
    // waits for the layout, without which a click at the centre would have no real target.
    KvModalPage* modal = nullptr;
    spinUntil([&] {
      modal = KvModalPage::find(page);
      auto* save = modal ? modal->findChild<KvButton*>(QStringLiteral("bookingSave")) : nullptr;
      return save && save->isVisible() && save->width() > 0;
    });
    return modal;
  }
  // Wait for this before opening a second editor; otherwise editor() could find the one that is
  // still closing.
  bool editorClosed() { return spinUntil([&] { return KvModalPage::find(page) == nullptr; }); }
};

// Both sources answer that there is no clinic, and no database is given. The page must then show
// its sign-in notice and start no live query.
SchedulePage::Services signedOut() {
  SchedulePage::Services services;
  services.bookings.currentClinicId = [] { return std::optional<QString>(); };
  services.patients.currentClinicId = [] { return std::optional<QString>(); };
  return services;
}

// The name is stored both at the top and among the declaration's answers, while the personal id
// stands only in the answers.
DocMap patientDoc(const QString& name, const QString& personalId) {
  return DocMap{{"fullName", name},
                {"healthDeclaration", DocMap{{"answers", DocMap{{"fullName", name}, {"personalId", personalId}}}}}};
}

// Only start and name vary. The name is not tied to patient p1, so tests use it as a label to
// recognise a booking by. `active` starts as true, and cancelling turns it to false.
DocMap bookingDoc(const QDateTime& start, const QString& name) {
  return DocMap{{"start", DocValue(start)},       {"durationMin", 30},    {"patientName", name},
                {"personalId", "19800101-1234"}, {"patientId", "p1"},     {"active", true}};
}

// Turns the mouse wheel down over the schedule until it stops moving; gives how far it went.
int wheelToTheEnd(QScrollArea* scroll) {
  QScrollBar* bar = scroll->verticalScrollBar();
  // The limit of 200 turns ends the loop even if the bar never settles. Normally it stops at the
  // first turn that leaves the value unchanged, at the bottom or where there is nothing to scroll.
  for (int turns = 0; turns < 200; ++turns) {
    const int before = bar->value();
    const QPointF at = QRectF(scroll->viewport()->rect()).center();
    // The pixel delta is empty, so the angle of -120, one notch towards the user, decides the
    // movement. The event goes to the viewport, as a real wheel turn over the schedule would.
    QWheelEvent wheel(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll->viewport(), &wheel);
    if (bar->value() == before) break;
  }
  // This is the bar's final position, so 0 means that the schedule still stands at its top.
  return bar->value();
}

// Whether the whole block lies in the part of the schedule that the window shows.
bool shownWhole(const QWidget* block, const QScrollArea* scroll) {
  // Both checks are needed. A scroll area taller than its window could hold the block in its
  // viewport while the window cuts it off: a block at y 1500 in a 2000-pixel viewport is not seen
  // in a window 720 high.
  const QRect inViewport(block->mapTo(scroll->viewport(), QPoint(0, 0)), block->size());
  const QRect inWindow(block->mapTo(block->window(), QPoint(0, 0)), block->size());
  return scroll->viewport()->rect().contains(inViewport) && block->window()->rect().contains(inWindow);
}

// Keeps the order of the list, so comparing the names also checks the order of the bookings.
QStringList namesOf(const QList<Booking>& bookings) {
  QStringList names;
  for (const Booking& b : bookings) names << b.patientName;
  return names;
}

}  // namespace

// ---- Without a database ----

TEST(SchedulePageView, DayButtonsWeekStripAndTheWeekView) {
  PageWindow w(signedOut(), local(2025, 3, 12, 10, 40));
  SchedulePage* page = w.page;
  ASSERT_TRUE(spinUntil([&] { return page->isVisible() && page->weekStrip(); }));
  EXPECT_EQ(w.title(), QStringLiteral("Wednesday, March 12"));
  EXPECT_EQ(w.subtitle(), QStringLiteral("0 appointments · today"));
  ASSERT_NE(page->todayButton(), nullptr);
  EXPECT_FALSE(page->todayButton()->isEnabled()) << "today is shown";
  ASSERT_NE(page->patientsNoticeView(), nullptr);
  EXPECT_EQ(page->patientsNoticeView()->findChild<KvLabel*>()->text(), QStringLiteral("Sign in to load patients"));
  EXPECT_EQ(page->watchedRange(), std::nullopt) << "no live query without a clinic";
  click(page->newBookingButton());
  EXPECT_TRUE(w.snackIs(QStringLiteral("No patients found. Health declarations create patients.")));

  // The week view: no day buttons, no strip; a day header leads to that day.
  click(page->modeSwitch()->segments()[1]);
  // The switch of view is not assumed to be immediate, so the grid is awaited. From here on the
  // day view's controls are asked for again and must be null.
  ASSERT_TRUE(spinUntil([&] { return page->weekGrid() != nullptr; }));
  EXPECT_EQ(page->mode(), ScheduleViewMode::week);
  EXPECT_EQ(page->previousDayButton(), nullptr);
  EXPECT_EQ(page->todayButton(), nullptr);
  EXPECT_EQ(page->nextDayButton(), nullptr);
  EXPECT_EQ(page->weekStrip(), nullptr);
  EXPECT_EQ(w.title(), QStringLiteral("Week 11 · Mar 10–16"));
  EXPECT_EQ(w.subtitle(), QStringLiteral("0 appointments this week"));
  // The week starts on Monday 10 March, so index 4 is Friday the 14th. The header must be visible
  // before it can take the click.
  ASSERT_TRUE(spinUntil([&] { return page->weekGrid()->headers().size() == 7 && page->weekGrid()->headers()[4]->isVisible(); }));
  click(page->weekGrid()->headers()[4]);
  ASSERT_TRUE(spinUntil([&] { return page->mode() == ScheduleViewMode::today; }));
  EXPECT_EQ(page->selectedDay(), local(2025, 3, 14));
  // The button is back with the day view, and enabled because the 14th is shown while the clock
  // stands at the 12th.
  ASSERT_TRUE(spinUntil([&] { return page->todayButton() && page->todayButton()->isEnabled(); }));

  // A window narrower than 1120 pixels has no week strip.
  for (const auto& [width, strip] : {std::pair{1119, false}, std::pair{1120, true}}) {
    w.window.resize(width, 860);
    EXPECT_TRUE(spinUntil([&] { return (page->weekStrip() != nullptr) == strip; })) << width;
  }
}

TEST(SchedulePageView, PreviousAndNextReachTheNeighbouringDayAcrossClockChanges) {
  // Set before any local time is made and before the windows, so it is still in force when they
  // are destroyed.
  ScopedTimeZone zone("Europe/Stockholm");
  // Saturdays before the Sundays the clock is put forward (23 hours) and back (25 hours).
  for (const QDate& saturday : {QDate(2026, 3, 28), QDate(2026, 10, 24)}) {
    SCOPED_TRACE(saturday.toString(Qt::ISODate).toStdString());
    PageWindow w(signedOut(), QDateTime(saturday, QTime(12, 0), Qt::LocalTime));
    SchedulePage* page = w.page;
    // Steps by calendar day must land on local midnight. Adding 24 hours would fail: from Sunday
    // 29 March 2026 it gives Monday 01:00, and from Sunday 25 October it gives 23:00 the same day.
    // Going back 24 hours from Monday 30 March gives Saturday 23:00 and skips Sunday. The buttons
    // are fetched on each call because a step may rebuild them.
    const auto step = [&](bool next, const QDate& expected) {
      QWidget* button = next ? static_cast<QWidget*>(page->nextDayButton()) : page->previousDayButton();
      click(button);
      return spinUntil([&] { return page->selectedDay() == QDateTime(expected, QTime(0, 0), Qt::LocalTime); });
    };
    ASSERT_TRUE(spinUntil([&] { return page->nextDayButton() && page->nextDayButton()->isVisible(); }));
    EXPECT_TRUE(step(true, saturday.addDays(1)));
    EXPECT_TRUE(step(true, saturday.addDays(2)));
    // Monday begins the week, so the second step from Saturday crosses into the next one, and the
    // steps back cross the same border again.
    EXPECT_EQ(page->weekStart(), QDateTime(saturday.addDays(2), QTime(0, 0), Qt::LocalTime)) << "a new week";
    EXPECT_TRUE(step(false, saturday.addDays(1)));
    EXPECT_TRUE(step(false, saturday));
  }
}

// ---- Over the emulator ----

class SchedulePageTest : public ScheduleEmulatorTest {
 protected:
  SchedulePage::Services services() {
    SchedulePage::Services s;
    // The lambda reads `clinic` each time it is called, so a test can sign out under an open page
    // by emptying that field. The database pointer is only lent and stays owned by the fixture.
    s.bookings = {[this] { return clinic; }, db.get()};
    s.patients = {[this] { return clinic; }, {}, db.get()};
    return s;
  }
  // Call it before making the PageWindow, so that the first load already finds both patients.
  void seedPatients() {
    seed(kPatientsPath + "p1", patientDoc(QStringLiteral("Anna Berg"), QStringLiteral("19800101-1234")));
    seed(kPatientsPath + "p2", patientDoc(QStringLiteral("Erik Lind"), QStringLiteral("19900202-2345")));
  }
};

TEST_F(SchedulePageTest, SavesShowTheirTimeViewLeadsToTheDayAndACancelLeavesTheSchedule) {
  seedPatients();
  PageWindow w(services(), local(2025, 3, 12, 10, 40));
  SchedulePage* page = w.page;
  // The editor does not open while patients are loading; a request then only gives a message. So
  // the load must end before the first click.
  ASSERT_TRUE(spinUntil([&] { return !page->loadingPatients(); }));
  ASSERT_EQ(page->patients().size(), 2);
  // The range runs from Monday to the Monday after, both at local midnight.
  EXPECT_EQ(page->watchedRange(), std::make_optional(std::make_pair(local(2025, 3, 10), local(2025, 3, 17))));

  // On the selected day: the time, no action.
  click(page->newBookingButton());
  KvModalPage* editor = w.editor();
  ASSERT_NE(editor, nullptr);
  // The time is set on the draft itself, without going through the picker. The save still goes
  // through the button.
  editor->findChild<BookingModalBody*>()->draft()->pickStart(QTime(14, 15));
  click(editor->findChild<KvButton*>(QStringLiteral("bookingSave")));
  ASSERT_TRUE(w.snackIs(QStringLiteral("Booking added (14:15)")));
  EXPECT_FALSE(w.messenger->actionButton()->isVisible());
  ASSERT_TRUE(spinUntil([&] { return page->dayTimeline() && page->dayTimeline()->props().bookings.size() == 1; }));
  ASSERT_TRUE(w.editorClosed());

  // On another day: "View", which shows that day.
  click(page->newBookingButton());
  editor = w.editor();
  ASSERT_NE(editor, nullptr);
  BookingDraft* draft = editor->findChild<BookingModalBody*>()->draft();
  // The 19th lies in the week after the watched one, 10 to 17 March. "View" must therefore move
  // the live query as well as the selected day, or the new booking would not be seen.
  draft->pickDate(QDate(2025, 3, 19));
  draft->pickStart(QTime(9, 0));
  click(editor->findChild<KvButton*>(QStringLiteral("bookingSave")));
  ASSERT_TRUE(w.snackIs(QStringLiteral("Booking added (09:00)")));
  ASSERT_TRUE(spinUntil([&] { return w.messenger->actionButton()->isVisible(); }));
  EXPECT_EQ(w.messenger->actionButton()->text(), QStringLiteral("View"));
  // Counted in the database, since neither day shows more than one of the two bookings.
  EXPECT_EQ(storedBookings().size(), 2u);
  click(w.messenger->actionButton());
  ASSERT_TRUE(spinUntil([&] { return page->selectedDay() == local(2025, 3, 19); }));
  EXPECT_EQ(page->mode(), ScheduleViewMode::today);
  ASSERT_TRUE(spinUntil([&] { return page->dayTimeline() && page->dayTimeline()->props().bookings.size() == 1; }));
  EXPECT_EQ(page->watchedRange()->first, local(2025, 3, 17));

  // Cancelling it in the editor: the message, and the block leaves with the next result.
  const Booking booked = page->dayTimeline()->props().bookings.first();
  // Calls the timeline's own callback in place of a click on the block.
  page->dayTimeline()->props().onOpen(booked);
  editor = w.editor();
  ASSERT_NE(editor, nullptr);
  click(editor->findChild<KvButton*>(QStringLiteral("bookingCancel")));
  ASSERT_TRUE(w.snackIs(QStringLiteral("Booking cancelled")));
  ASSERT_TRUE(spinUntil([&] { return page->dayTimeline() && page->dayTimeline()->props().bookings.isEmpty(); }));
  // Cancelling keeps the document and only clears `active`; the schedule then leaves it out.
  EXPECT_EQ(stored(kBookings + booked.id).value(QStringLiteral("active")), DocValue(false));
}

TEST_F(SchedulePageTest, LoadingPatientsAndTheWeekOfTheSundaySummerTimeEnds) {
  ScopedTimeZone zone("Europe/Stockholm");
  seedPatients();
  // 25 October 2026 has 25 hours: a 24-hour week from Monday would end at 23:00 on Sunday.
  seed(kBookings + "late", bookingDoc(local(2026, 10, 25, 23, 30), QStringLiteral("Late Sunday")));
  seed(kBookings + "early", bookingDoc(local(2026, 10, 25, 9, 0), QStringLiteral("Early Sunday")));
  seed(kBookings + "next", bookingDoc(local(2026, 10, 26, 0, 30), QStringLiteral("Next Monday")));
  PageWindow w(services(), local(2026, 10, 25, 8, 0));
  SchedulePage* page = w.page;
  // Checked at once, without a wait that would let the load finish. The request below must fall
  // within the loading time.
  ASSERT_TRUE(page->loadingPatients());
  page->_openNewApptSheet();
  EXPECT_TRUE(w.snackIs(QStringLiteral("Loading patients…")));
  EXPECT_EQ(KvModalPage::find(page), nullptr);

  // From 19 to 26 October is 169 hours here, one more than seven times 24, so the end has to be
  // found by date.
  EXPECT_EQ(page->watchedRange(), std::make_optional(std::make_pair(local(2026, 10, 19), local(2026, 10, 26))));
  // Two of the three seeded bookings: Monday 00:30 lies past the end of the range.
  ASSERT_TRUE(spinUntil([&] { return page->bookings().size() == 2; }));
  // They come in order of start, although the late one was written first.
  EXPECT_EQ(namesOf(page->dayTimeline()->props().bookings), (QStringList{"Early Sunday", "Late Sunday"}));
  click(page->modeSwitch()->segments()[1]);
  ASSERT_TRUE(spinUntil([&] { return page->weekGrid() != nullptr; }));
  // The map is keyed by local date, so the 23:30 booking must still fall under the 25th.
  EXPECT_EQ(namesOf(page->weekGrid()->props().bookingsByDay.value(QDate(2026, 10, 25))),
            (QStringList{"Early Sunday", "Late Sunday"}));
  EXPECT_EQ(w.title(), QStringLiteral("Week 43 · Oct 19–25"));
  ASSERT_TRUE(spinUntil([&] { return !page->loadingPatients(); }));
  EXPECT_EQ(page->patients().size(), 2);
}

TEST_F(SchedulePageTest, EveryBookingOfTheDayAndTheWeekCanBeScrolledToInASmallWindow) {
  seed(kBookings + "morning", bookingDoc(local(2025, 3, 12, 8, 0), QStringLiteral("Morning Patient")));
  seed(kBookings + "evening", bookingDoc(local(2025, 3, 12, 21, 30), QStringLiteral("Evening Patient")));
  seed(kBookings + "friday", bookingDoc(local(2025, 3, 14, 22, 0), QStringLiteral("Late Friday")));
  PageWindow w(services(), local(2025, 3, 12, 10, 40), 1280, 720);
  SchedulePage* page = w.page;
  // Two blocks, since Friday's booking does not belong to the selected Wednesday.
  ASSERT_TRUE(spinUntil([&] {
    return page->dayTimeline() && page->dayTimeline()->column()->blocks().size() == 2 && page->scheduleScroll() &&
           page->scheduleScroll()->isVisible();
  }));
  QScrollArea* scroll = page->scheduleScroll();
  QWidget* evening = page->dayTimeline()->column()->blocks().last();
  QWidget* morning = page->dayTimeline()->column()->blocks().first();
  // Seeing the morning block whole proves that the layout has settled. Only then does it mean
  // something that the evening block is not shown.
  ASSERT_TRUE(spinUntil([&] { return shownWhole(morning, scroll); }));
  EXPECT_FALSE(shownWhole(evening, scroll)) << "the evening lies below the window at first";
  EXPECT_GT(wheelToTheEnd(scroll), 0);
  EXPECT_TRUE(shownWhole(evening, scroll));

  click(page->modeSwitch()->segments()[1]);
  ASSERT_TRUE(spinUntil([&] { return page->weekGrid() && page->scheduleScroll() && page->scheduleScroll()->isVisible(); }));
  // Fetched again, as the switch of view may have replaced the scroll area.
  scroll = page->scheduleScroll();
  const QList<kv_schedule::KvDayColumn*> columns = page->weekGrid()->columns();
  // Column 4 is Friday, counted from Monday as 0.
  ASSERT_EQ(columns[4]->blocks().size(), 1);
  QWidget* friday = columns[4]->blocks().first();
  // The block must be visible first, or it could count as not shown merely because it had not been
  // laid out.
  ASSERT_TRUE(spinUntil([&] { return friday->isVisible(); }));
  EXPECT_FALSE(shownWhole(friday, scroll));
  EXPECT_GT(wheelToTheEnd(scroll), 0) << "the wheel scrolls the week";
  EXPECT_TRUE(shownWhole(friday, scroll));
}

TEST_F(SchedulePageTest, AWriteThatFailsOrFindsNobodySignedInShowsAFailure) {
  seedPatients();
  seed(kBookings + "b1", bookingDoc(local(2025, 3, 12, 9, 0), QStringLiteral("Anna Berg")));
  PageWindow w(services(), local(2025, 3, 12, 10, 40));
  SchedulePage* page = w.page;
  ASSERT_TRUE(spinUntil([&] { return !page->loadingPatients() && page->bookings().size() == 1; }));
  // Copied, so it stays usable whatever the live query does to the page's list in the cases below.
  const Booking booked = page->bookings().first();

  // The two flags give four cases: saving or cancelling, each either signed out or refused by the
  // database. The name only labels a failing case.
  struct Case {
    const char* name;
    bool signOut;  // else the database refuses
    bool cancel;   // else a new booking is saved
    QString message;
  };
  const Case cases[] = {
      {"save, signed out", true, false, QStringLiteral("Couldn't save the booking")},
      {"save, refused", false, false, QStringLiteral("Couldn't save the booking")},
      {"cancel, signed out", true, true, QStringLiteral("Couldn't cancel the booking")},
      {"cancel, refused", false, true, QStringLiteral("Couldn't cancel the booking")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts signed in, with writes allowed and no snack bar showing, so nothing is
    // carried over from the case before.
    clinic = QStringLiteral("clinicA");
    runTask(emulator->setRules(kAllowAll));
    ASSERT_TRUE(spinUntil([&] { return w.messenger->currentText().isEmpty(); }));
    // Given a booking, the sheet opens on it and can cancel it; the button opens an empty one.
    if (c.cancel) page->_openNewApptSheet(booked);
    else click(page->newBookingButton());
    KvModalPage* editor = w.editor();
    ASSERT_NE(editor, nullptr);
    // The change comes after the editor is open and before the click, so opening succeeds and only
    // the write fails.
    if (c.signOut) clinic = std::nullopt;
    else runTask(emulator->setRules(kDenyAll));
    click(editor->findChild<KvButton*>(QString::fromLatin1(c.cancel ? "bookingCancel" : "bookingSave")));
    const std::optional<SnackLog::Said> failure = w.said->next(c.message);
    ASSERT_TRUE(failure.has_value()) << w.said->texts().join(u'|').toStdString();
    ASSERT_TRUE(failure->icon.has_value());
    EXPECT_EQ(failure->icon->glyph.codePoint, SnackIcon::failure().glyph.codePoint);
    // A message of success might come late, after the failure, so the check has to hold for a
    // while. Both such texts, "Booking added (…)" and "Booking cancelled", begin with "Booking",
    // while the failures begin with "Couldn't".
    EXPECT_TRUE(holdsFor(100, [&] {
      const QStringList texts = w.said->texts();
      return std::none_of(texts.begin(), texts.end(), [](const QString& t) { return t.startsWith(QStringLiteral("Booking")); }) &&
             w.messenger->queuedCount() == 0;
    }));
    EXPECT_EQ(storedBookings().size(), 1u) << "nothing was added";
    EXPECT_EQ(stored(kBookings + "b1").value(QStringLiteral("active")), DocValue(true));
  }
}

// The minute's refresh moves the now line and nothing else, so the control in use keeps the
// focus; the editor offers the register as it is now, not as it was when the tab was first shown.
TEST_F(SchedulePageTest, TheMinutesRefreshKeepsTheFocusAndTheEditorFollowsTheRegister) {
  seed(kPatientsPath + "p1", patientDoc(QStringLiteral("Anna Berg"), QStringLiteral("19800101-1234")));
  QDateTime now = local(2025, 3, 12, 10, 40);
  PageWindow w(services(), now);
  // Replaces the window's fixed clock with one that reads `now` by reference, so assigning to it
  // moves the time. `now` is declared before `w` and so outlives it, and the window's destructor
  // removes this function.
  AppClock::setNowForTesting([&now] { return now; });
  SchedulePage* page = w.page;
  ASSERT_TRUE(spinUntil([&] { return !page->loadingPatients() && page->patients().size() == 1; }));

  // These pointers are kept on purpose: after the refresh they are compared with the page's
  // controls to show that the same objects are still in use.
  KvButton* newBooking = page->newBookingButton();
  KvDayTimeline* day = page->dayTimeline();
  newBooking->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(spinUntil([&] { return newBooking->hasFocus(); }));
  ASSERT_TRUE(day->nowLine());
  const int lineBefore = day->nowLine()->y();
  now = local(2025, 3, 12, 11, 40);
  // Called directly instead of waiting for the minute to pass. The hour from 10:40 to 11:40 moves
  // the line far enough to measure.
  page->_refreshClock();
  EXPECT_EQ(page->newBookingButton(), newBooking) << "nothing made again";
  EXPECT_EQ(page->dayTimeline(), day);
  EXPECT_TRUE(newBooking->hasFocus());
  EXPECT_EQ(day->props().now, now);
  EXPECT_GT(day->nowLine()->y(), lineBefore) << "the now line moved";

  // A patient added elsewhere is offered without a retry.
  seed(kPatientsPath + "p2", patientDoc(QStringLiteral("Erik Lind"), QStringLiteral("19900202-2345")));
  // Moves the fixture's timers on by 30 seconds without waiting for them.
  timers.advance(std::chrono::seconds(30));
  ASSERT_TRUE(spinUntil([&] { return page->patients().size() == 2; }));

  // A new day builds the page for it.
  now = local(2025, 3, 13, 0, 1);
  page->_refreshClock();
  ASSERT_TRUE(page->todayButton());
  EXPECT_TRUE(page->todayButton()->isEnabled()) << "the selected day is no longer today";
}

}  // namespace schedule_page_test
