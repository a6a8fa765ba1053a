// The patient page in a window: the answers and the bookings as shown (over the document-database
// emulator), the snack messages of saving and booking, which must never claim a write that did not
// happen, the chart action, the recordings' tiles and pager, and the new-booking dialog's slider.
#include <gtest/gtest.h>

#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "base/text/bidi_text.h"
#include "base/time/app_clock.h"
#include "patients/views/new_booking_dialog.h"
#include "patients/views/patient_detail_page.h"
#include "patients/views/patient_detail_sections.h"
#include "schedule/schedule_emulator_fixture.h"
#include "support/async_test.h"
#include "support/snack_log.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace patient_detail_page_test {

namespace {

// The trailing slash lets a test append a document id directly, as in kPatients + "p1".
const QString kPatients = QStringLiteral("clinics/clinicA/patients/");
// The frozen present of the page tests, in local time like the bookings compared with it. Booking
// b1 starts at exactly this moment, which tests the border between upcoming and past.
const QDateTime kNow(QDate(2025, 3, 12), QTime(9, 0), Qt::LocalTime);

// Needs a live widget: w is dereferenced for its rectangle, so a null result from named() must be
// ruled out before it is passed in here.
void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// The texts of the labels named `name`, without the direction controls around their runs.
QStringList textsOf(const QWidget* in, const QString& name) {
  // findChildren searches the whole subtree, so labels nested in rows and tiles are found too.
  // Tests compare the list in order and therefore rely on the labels being created in the order
  // they are shown. Removing the direction controls lets the expected strings be written plainly.
  QStringList texts;
  for (const KvLabel* label : in->findChildren<KvLabel*>(name)) texts << bidi_text::withoutControls(label->text());
  return texts;
}

// Finds a descendant by type and object name, a KvButton unless told otherwise. A null parent or
// an unknown name gives null, so it can stand inside a spinUntil condition while a section is
// still being built.
template <typename T = KvButton>
T* named(const QWidget* in, const QString& name) {
  return in ? in->findChild<T*>(name) : nullptr;
}

// Finds the text controller by the answer's key, such as "allergies", not by the question text on
// screen. Null means the patient has no such answer. The tests look it up afresh at each use
// instead of keeping the pointer across saves and cancels.
KvTextController* controllerFor(const PatientDetailPage* page, const QString& question) {
  for (const auto& [q, controller] : page->controller()->answerControllers())
    if (q == question) return controller;
  return nullptr;
}

// Builds one loader result with files visit-0.m4a, visit-1.m4a and so on. Only the audio flag is
// set, so the tiles should show a tick for audio and dashes for transcription and summary. The
// value of `more` decides whether the pager may go forward.
PatientRecordingsPage pageOf(int count, bool more) {
  PatientRecordingsPage page;
  for (int i = 0; i < count; ++i) {
    PatientRecording r;
    r.audioFileName = QStringLiteral("visit-%1.m4a").arg(i);
    r.hasAudio = true;
    page.recordings << r;
  }
  page.hasMore = more;
  return page;
}

// The page in a themed, English window with a snack messenger; the clock stands still at kNow.
struct PageWindow {
  // Declared first and so destroyed last among the members. The page is its child through the
  // layout, which is why it is held as a raw pointer; `said` is released before the window goes.
  QWidget window;
  SnackMessenger* messenger;
  PatientDetailPage* page;
  std::unique_ptr<SnackLog> said;

  PageWindow(PatientKv patient, PatientDetailPage::Services services) {
    // Set before the page is built, so that nothing the page reads from AppClock while it is
    // constructed can differ from kNow.
    AppClock::setNowForTesting([] { return kNow; });
    window.setProperty(ModalOverlay::kApplicationRootProperty, true);
    theme_install::install(AppTheme::light(), &window);
    // English is fixed here because the tests compare literal texts, which must not depend on the
    // locale of the machine. Theme and texts are both installed before the page is made.
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QLocale(QStringLiteral("en"))));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    page = new PatientDetailPage(std::move(patient), std::move(services), &window);
    layout->addWidget(page);
    messenger = new SnackMessenger(&window);
    // A short display time suits a test that runs through several messages in a row. The checks
    // read the log and not the bar on screen, so a bar that has already gone still counts.
    messenger->setDisplayDuration(200);
    // Attached before the window is shown and before any click, so the log is listening from the
    // first message on.
    said = std::make_unique<SnackLog>(messenger);
    window.resize(1100, 1400);
    window.show();
  }
  // The clock override is static and would outlive this window, so it is taken away here. Two
  // PageWindows alive together would share it, and the first one destroyed would end the frozen
  // time for the other.
  ~PageWindow() { AppClock::setNowForTesting({}); }

  // Whether a snack bar said `text` (after the one the last call found): it may be gone by now.
  bool snackIs(const QString& text) { return said->saw(text); }
};

class PatientDetailPageTest : public ScheduleEmulatorTest {
 protected:
  PatientDetailPage::Services services() {
    PatientDetailPage::Services s;
    // The clinic is read through a function at each call and not copied. Setting `clinic` in the
    // middle of a test therefore signs the already open page out or in.
    s.data.patients = {[this] { return clinic; }, {}, db.get()};
    s.data.bookings = {[this] { return clinic; }, db.get()};
    // Ignores the cursor and the patient: each call returns the same recordings and says that more
    // follow. What tells a second page from the first is the count in `loads` and the page line on
    // screen.
    s.data.loadRecordingsPage = [this](std::optional<FsDocumentSnapshot>, PatientKv) -> Task<PatientRecordingsPage> {
      ++loads;
      co_return pageOf(recordingsOnFirstPage, true);
    };
    // Records what the chart would have been opened with and finishes at once, so a test can
    // inspect the inputs without a chart on screen.
    s.openChart = [this](QWidget*, OdontogramPage::Inputs inputs) -> Task<void> {
      charts << inputs;
      co_return;
    };
    // The date, the time and the dialog are answered without any user. Together they describe 2
    // January 2030 at 09:30 for 45 minutes without a note, which the page shows as 09:30 – 10:15.
    s.pickDate = [](QWidget*, QDate) -> Task<std::optional<QDate>> { co_return QDate(2030, 1, 2); };
    s.pickTime = [](QWidget*, QTime) -> Task<std::optional<QTime>> { co_return QTime(9, 30); };
    s.newBookingDialog = [](QWidget*, QDateTime) -> Task<std::optional<NewBookingConfig>> {
      co_return NewBookingConfig{45, std::nullopt};
    };
    return s;
  }

  // Writes the patient to the emulator and parses what was stored, so the page gets data that has
  // made the round trip. The answers mix text, a number (age 3) and a null (medication) to cover
  // the kinds the page must turn into text.
  PatientKv seededPatient() {
    seed(kPatients + "p1",
         DocMap{{"fullName", "Anna Berg"},
                {"healthDeclaration",
                 DocMap{{"answers", DocMap{{"fullName", "Anna Berg"}, {"personalId", "1912"}, {"age", 3},
                                           {"medication", DocValue()}, {"allergies", "none"}}}}}});
    return PatientKv::fromFirestore(stored(kPatients + "p1"), "p1");
  }

  int loads = 0;
  // Read when the loader runs, so a test that wants another number must set it before it creates
  // the PageWindow.
  int recordingsOnFirstPage = 5;
  QList<OdontogramPage::Inputs> charts;
};

}  // namespace

TEST_F(PatientDetailPageTest, ShowsAnswersBookingsAndRecordings) {
  // The identity number equals the seeded patient's answer, "1912"; the two bookings share it and
  // differ in start, length and notes.
  const DocMap booking{{"personalId", "1912"}, {"patientName", "Anna Berg"}, {"active", true}};
  DocMap startsNow = booking;
  // Starts exactly at the frozen now, the border case, and is expected under Past.
  startsNow.insert("start", DocValue(kNow));
  startsNow.insert("durationMin", 30);
  startsNow.insert("notes", "Cleaning");
  DocMap later = booking;
  // Two days after kNow and without notes, so it should be the upcoming booking and show a dash as
  // its subtitle.
  later.insert("start", DocValue(QDateTime(QDate(2025, 3, 14), QTime(9, 30), Qt::LocalTime)));
  later.insert("durationMin", 45);
  seed("clinics/clinicA/bookings/b1", startsNow);
  seed("clinics/clinicA/bookings/b2", later);

  PageWindow w(seededPatient(), services());
  PatientDetailPage* page = w.page;
  EXPECT_EQ(page->titleView()->text(), "Anna Berg");
  // The bookings arrive from the emulator through the event loop. This is an assertion because the
  // texts below mean nothing until both are there.
  ASSERT_TRUE(spinUntil([&] { return page->controller()->bookings().size() == 2; }));

  const QWidget* health = page->healthSection();
  // Each answer under the question it answers, in the answers' order; a key no form knows shows as it is.
  const QStringList questions = textsOf(health, "answerQuestion");
  const QStringList keys = page->controller()->patient().answers.keys();
  EXPECT_EQ(keys, (QStringList{"fullName", "personalId", "age", "medication", "allergies"}));
  // Two keys have a known question text, personalId and allergies; the other three appear as the
  // bare key.
  EXPECT_EQ(questions, (QStringList{"fullName", "Personal identity number", "age", "medication",
                                    "Do you have any allergies to medicines, anaesthetics, latex, metals or other "
                                    "materials?"}));
  const QStringList answers = textsOf(health, "answerText");
  // Stops the test on a wrong count, since the loop below indexes five answers and five keys.
  ASSERT_EQ(answers.size(), 5);
  // A hash has no order of its own, so each expected text is looked up by the key at the same
  // position. The number 3 becomes "3" and the null medication becomes an empty text.
  const QHash<QString, QString> expected{
      {"fullName", "Anna Berg"}, {"personalId", "1912"}, {"age", "3"}, {"medication", ""}, {"allergies", "none"}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(answers[i], expected.value(keys[i])) << keys[i].toStdString();

  const QWidget* bookings = page->bookingsSection();
  EXPECT_EQ(textsOf(bookings, "bookingsUpcoming"), QStringList{"Upcoming"});
  EXPECT_EQ(textsOf(bookings, "bookingsPast"), QStringList{"Past"}) << "a booking that starts now has begun";
  // The upcoming booking comes before the past one. The end is start plus duration: 09:30 plus 45
  // minutes is 10:15, and 09:00 plus 30 minutes is 09:30.
  EXPECT_EQ(textsOf(bookings, "bookingTitle"),
            (QStringList{QStringLiteral("2025-03-14 \u2022 09:30 \u2013 10:15"), QStringLiteral("2025-03-12 \u2022 09:00 \u2013 09:30")}));
  EXPECT_EQ(textsOf(bookings, "bookingSubtitle"), (QStringList{QStringLiteral("\u2014"), "Cleaning"}));

  ASSERT_TRUE(spinUntil([&] { return !page->controller()->loadingRecordings(); }));
  const QWidget* recordings = page->recordingsSection();
  EXPECT_EQ(textsOf(recordings, "recordingTitle").size(), 5);
  EXPECT_EQ(textsOf(recordings, "recordingSubtitle").first(),
            QStringLiteral("audio \u2713 \u2022 transcription \u2013 \u2022 summary \u2013"));
  EXPECT_EQ(textsOf(recordings, "recordingsPageLine"), QStringList{"Page 1 (max 5 per page)"});
  // On the first page there is nothing to go back to, while the loader's hasMore keeps the way
  // forward open.
  EXPECT_FALSE(named(recordings, "recordingsPrevious")->isEnabled());
  ASSERT_TRUE(named(recordings, "recordingsNext")->isEnabled());
  click(named(recordings, "recordingsNext"));
  // Both conditions are needed. The loading flag may still be false just after the click, and the
  // count rises before the controller has taken in the result.
  ASSERT_TRUE(spinUntil([&] { return loads == 2 && !page->controller()->loadingRecordings(); }));
  // The section is asked for again instead of reusing the `recordings` pointer from before the
  // page change.
  EXPECT_EQ(textsOf(page->recordingsSection(), "recordingsPageLine"), QStringList{"Page 2 (max 5 per page)"});
}

TEST_F(PatientDetailPageTest, WithoutRecordingsOrIdentityNumberTheEmptyTextsShow) {
  // Must come before the window, because the loader reads it when the page asks for its first
  // recordings.
  recordingsOnFirstPage = 0;
  // An empty document gives a patient without answers and so without an identity number; the name
  // is then set by hand.
  PatientKv patient = PatientKv::fromFirestore(DocMap(), "p9");
  patient.displayName = "No Number";
  PageWindow w(patient, services());
  ASSERT_TRUE(spinUntil([&] { return !w.page->controller()->loadingRecordings(); }));
  // Without an identity number the controller does not start listening for bookings, and the
  // section shows its empty text.
  EXPECT_FALSE(w.page->controller()->listensToBookings());
  EXPECT_EQ(textsOf(w.page->healthSection(), "answersEmpty"), QStringList{"No answers submitted"});
  EXPECT_EQ(textsOf(w.page->recordingsSection(), "recordingsEmpty"), QStringList{"No linked recordings found"});
  EXPECT_EQ(textsOf(w.page->bookingsSection(), "bookingsEmpty"), QStringList{"No bookings yet"});
}

// Takes one open page through three states: signed out, signed in and refused by the database. The
// steps build on each other, because a failed save leaves the form open with its text for the next
// step.
TEST_F(PatientDetailPageTest, SnacksTellWhetherTheWritesHappened) {
  PageWindow w(seededPatient(), services());
  PatientDetailPage* page = w.page;

  // Signed out: nothing is written, and the page says so instead of "saved".
  clinic = std::nullopt;
  click(named(page->healthSection(), "answersEdit"));
  // The save button does not exist until the section has switched to editing, so the test waits
  // for it to appear.
  ASSERT_TRUE(spinUntil([&] { return named(page->healthSection(), "answersSave") != nullptr; }));
  controllerFor(page, "allergies")->setText("pollen");
  click(named(page->healthSection(), "answersSave"));
  EXPECT_TRUE(w.snackIs("Health declaration not saved: nobody is signed in"));
  // A refused save must keep the form open, otherwise the typed text would be lost.
  EXPECT_TRUE(page->controller()->editingAnswers());
  click(named(page->bookingsSection(), "planBooking"));
  EXPECT_TRUE(w.snackIs("Booking not created: nobody is signed in"));
  // Checks the database itself, not just the message, to show that nothing was written.
  EXPECT_TRUE(storedBookings().empty());

  // Signed in: the same actions write and say so.
  clinic = kClinic;
  // Nothing is typed again: the form still holds "pollen" from the refused save, and this click
  // stores it.
  click(named(page->healthSection(), "answersSave"));
  EXPECT_TRUE(w.snackIs("Health declaration saved"));
  EXPECT_FALSE(page->controller()->editingAnswers());
  EXPECT_TRUE(textsOf(page->healthSection(), "answerText").contains("pollen"));
  click(named(page->bookingsSection(), "planBooking"));
  EXPECT_TRUE(w.snackIs("Booking created"));
  // The new booking comes back through the page's own listener, which shows that it was written
  // and matches this patient.
  ASSERT_TRUE(spinUntil([&] { return page->controller()->bookings().size() == 1; }));
  EXPECT_EQ(textsOf(page->bookingsSection(), "bookingTitle"),
            QStringList{QStringLiteral("2030-01-02 \u2022 09:30 \u2013 10:15")});

  // The database refuses.
  runTask(emulator->setRules(kDenyAll));
  click(named(page->healthSection(), "answersEdit"));
  ASSERT_TRUE(spinUntil([&] { return named(page->healthSection(), "answersSave") != nullptr; }));
  controllerFor(page, "allergies")->setText("dust");
  click(named(page->healthSection(), "answersSave"));
  EXPECT_TRUE(w.snackIs("Couldn't save the health declaration"));
  click(named(page->bookingsSection(), "planBooking"));
  EXPECT_TRUE(w.snackIs("Couldn't create the booking"));

  // The form is still open with "dust" after the failed save. Cancelling must return to "pollen",
  // the last answer that was stored, and neither to the unsaved text nor to the seeded "none".
  click(named(page->healthSection(), "answersCancel"));
  ASSERT_TRUE(spinUntil([&] { return !page->controller()->editingAnswers(); }));
  EXPECT_EQ(controllerFor(page, "allergies")->text(), "pollen") << "cancel puts the stored answer back";
  EXPECT_TRUE(textsOf(page->healthSection(), "answerText").contains("pollen"));
}

TEST_F(PatientDetailPageTest, TheChartNeedsANameOrANumber) {
  PatientKv nobody = PatientKv::fromFirestore(DocMap(), "p9");
  // Makes sure the patient has no name, whatever fromFirestore filled in for an empty document.
  nobody.displayName.clear();
  {
    // The inner scope destroys this window before the next one is made, so its destructor cannot
    // reset the clock under the second window.
    PageWindow w(nobody, services());
    click(w.page->odontogramButton());
    // Something that must not happen cannot be waited for, so the event loop gets a little time to
    // deliver a chart request before the list is checked.
    pumpEvents(50);
    EXPECT_TRUE(charts.isEmpty());
  }
  PageWindow w(seededPatient(), services());
  EXPECT_EQ(w.page->odontogramButton()->toolTip(), "Odontogram");
  click(w.page->odontogramButton());
  ASSERT_EQ(charts.size(), 1);
  EXPECT_EQ(charts[0].patientName, "Anna Berg");
  EXPECT_EQ(charts[0].patientPersonalId, "1912");
  // Opened from the patient and not from a recording, the chart starts without draft marks and
  // without a recording id.
  EXPECT_TRUE(charts[0].draftMarks.isEmpty());
  EXPECT_EQ(charts[0].recordingId, std::nullopt);
}

// Needs no emulator: the dialog runs alone over a bare themed window and its answer is read from
// the coroutine.
TEST(NewBookingDialog, SliderMovesInStepsOf15AndABlankNoteIsNone) {
  QWidget window;
  window.setProperty(ModalOverlay::kApplicationRootProperty, true);
  theme_install::install(AppTheme::light(), &window);
  AppLocalizationsScope::install(&window, lookupAppLocalizations(QLocale(QStringLiteral("en"))));
  window.resize(900, 700);
  window.show();
  const QDateTime start(QDate(2030, 1, 2), QTime(9, 30), Qt::LocalTime);
  // The outer optional stays empty until the dialog has ended; the inner one is the dialog's own
  // answer. A single optional could not tell a dialog still open from one that ended without a
  // booking.
  std::optional<std::optional<NewBookingConfig>> result;
  // Kept as a named local because a coroutine lambda reads its captures from the lambda object,
  // which must live until the coroutine has finished.
  auto run = [&]() -> Task<void> {
    Task<std::optional<NewBookingConfig>> showing = showNewBookingDialog(&window, start);
    result = co_await std::move(showing);
  };
  detach(run(), "test: new booking dialog");
  NewBookingForm* form = nullptr;
  // The form appears once the event loop has run, so the condition looks it up again each time and
  // keeps the pointer when the form is visible.
  ASSERT_TRUE(spinUntil([&] { return (form = window.findChild<NewBookingForm*>()) && form->isVisible(); }));
  EXPECT_EQ(textsOf(form, "newBookingTime"), QStringList{"Time: 2030-01-02 09:30"});
  EXPECT_EQ(form->durationMin(), 30);
  EXPECT_EQ(form->durationLine()->text(), "Duration (minutes): 30");
  // One step adds 15 minutes, taking the default of 30 to 45.
  form->slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(form->durationMin(), 45);
  EXPECT_EQ(form->durationLine()->text(), "Duration (minutes): 45");
  form->slider()->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(form->durationMin(), 15);
  form->slider()->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(form->durationMin(), 180);
  // The slider counts steps and not minutes: from 15 to 180 is 165 minutes, and 165 / 15 = 11.
  EXPECT_EQ(form->slider()->maximum() - form->slider()->minimum(), 11) << "11 divisions";

  // A note of nothing but spaces must come out as no note at all, which is checked after saving.
  form->note()->setText("   ");
  KvModalPage* modal = KvModalPage::find(&window);
  ASSERT_NE(modal, nullptr);
  auto* save = named(modal, "newBookingSave");
  // The click goes to the middle of the button, so the button must be visible and have been given
  // a width first.
  ASSERT_TRUE(spinUntil([&] { return save->isVisible() && save->width() > 0; }));
  click(save);
  ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ((*result)->durationMin, 180);
  EXPECT_EQ((*result)->note, std::nullopt);
  // The result may be there before the modal has left the window, so its removal is waited for
  // separately.
  ASSERT_TRUE(spinUntil([&] { return KvModalPage::find(&window) == nullptr; }));
}

}  // namespace patient_detail_page_test
