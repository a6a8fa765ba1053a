// The Home tab's recording controller with scripted recorders and sources: the start with its busy
// flag, the model check, the one-time notice and the transcription language; the refusal in the
// cloud mode; a failed start; the stop with the next booking of the day; the stop and pause going
// to the recorder that records; and today's patients from both sources.
#include <gtest/gtest.h>

#include "support/async_test.h"
#include "support/log_capture.h"
#include "shell/dashboard_fakes.h"
#include "shell/dashboard_page.h"
#include "ui/l10n/app_localizations.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace dashboard_controller_test {

namespace {

// A copy of one emitted notice. The defaulted equality compares kind, detail and duration, so
// comparing a whole list also fails on an extra notice, a wrong order or a changed display time.
struct Notice {
  DashboardNotice kind;
  QString detail;
  int ms;
  bool operator==(const Notice&) const = default;
};

// The controller is built by make() and not in SetUp, so a test can set the fakes to the state the
// controller should find first. Recorder, settings, bookings and sign-in are driven through the
// fakes; results are read from the controller, from the counters in the fakes and from the
// notices, which pile up across controllers until a test clears them.
class DashboardControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock reads the member at each call, so a test could move the time by assigning it. The
    // lambda holds this, which is why TearDown must take it out again.
    AppClock::setNowForTesting([this] { return now; });
  }
  void TearDown() override {
    // The controller goes while the notices list, the fakes and the test clock still exist. Left
    // to the member destructors, the list would go first, although the connected lambda appends to
    // it.
    controller.reset();
    AppClock::setNowForTesting({});
  }

  DashboardController& make() {
    // The new controller is built before the assignment destroys the previous one, so for a moment
    // both exist on the same fakes. What the fakes hold carries over to the next controller.
    controller = std::make_unique<DashboardController>(fakes.controller());
    // Connected without a receiver object, the lambda runs directly inside the emit and lives as
    // long as the controller. A notice is therefore in the list as soon as the signal returns,
    // with no event loop turn needed.
    QObject::connect(controller.get(), &DashboardController::notice,
                     [this](DashboardNotice kind, const QString& detail, int ms) { notices << Notice{kind, detail, ms}; });
    return *controller;
  }
  // Starts a recording through the mic button and waits until it runs.
  void record() {
    // The same button pauses or resumes a running recording, so this helper needs an idle
    // controller. A failed ASSERT here leaves the helper but not the calling test.
    controller->primaryPressed();
    ASSERT_TRUE(spinUntil([&] { return controller->isRecording(); }));
  }

  // Declared before now, which is initialised from it. At 09:50 a 10:00 booking is ten minutes
  // ahead, and one at 09:50 no longer counts as coming.
  QDate today{2025, 3, 10};
  QDateTime now{today, QTime(9, 50)};
  DashboardFakes fakes;
  std::unique_ptr<DashboardController> controller;
  QList<Notice> notices;
};

TEST_F(DashboardControllerTest, ASecondPressWhileStartingDoesNothing) {
  make();
  // The closed gate holds the start at the one-time notice, which keeps the controller in its
  // starting state for as long as the further presses need.
  fakes.consentGate.close();
  controller->primaryPressed();
  ASSERT_TRUE(spinUntil([&] { return fakes.consentShown == 1; }));
  EXPECT_TRUE(controller->isStarting());
  controller->primaryPressed();
  controller->primaryPressed();
  // Something that must not happen needs a stretch of time to show itself. An entry in languages
  // would mean that a recorder had been started.
  EXPECT_TRUE(holdsFor(50, [&] { return fakes.consentShown == 1 && fakes.languages.isEmpty(); }));

  fakes.consentGate.open();
  ASSERT_TRUE(spinUntil([&] { return controller->isRecording(); }));
  EXPECT_FALSE(controller->isStarting());
  EXPECT_EQ(fakes.languages.size(), 1);
  EXPECT_TRUE(fakes.flag.value());
  // The presses made during the start were dropped, not saved up: otherwise they would now pause
  // the recording that has just begun.
  EXPECT_EQ(fakes.localPauses, 0);
}

// The model is checked before the one-time notice, so a user who cannot record yet is not asked to
// accept anything, and neither the busy state nor the shared flag stays set.
TEST_F(DashboardControllerTest, AMissingSpeechModelShowsOnlyTheFiveSecondNotice) {
  fakes.modelDownloaded = false;
  make();
  runTask(controller->startRecording());
  EXPECT_EQ(notices, (QList<Notice>{{DashboardNotice::modelMissing, {}, 5000}}));
  EXPECT_EQ(fakes.consentShown, 0);
  EXPECT_TRUE(fakes.languages.isEmpty());
  EXPECT_FALSE(controller->isRecording());
  EXPECT_FALSE(controller->isStarting());
  EXPECT_FALSE(fakes.flag.value());
}

TEST_F(DashboardControllerTest, TheOneTimeNoticeIsShownOncePerDevice) {
  make();
  runTask(controller->startRecording());
  EXPECT_EQ(fakes.consentShown, 1);
  ASSERT_TRUE(controller->isRecording());
  // The stop brings the controller back to idle, so that the next call is a real second start.
  runTask(controller->stop());
  runTask(controller->startRecording());
  EXPECT_EQ(fakes.consentShown, 1);
  runTask(controller->stop());

  // Another page on the same device, for any user, skips it too.
  make();
  // The memory of the shown notice has to sit outside the controller, since this one is new and
  // shares just the fakes with the first.
  runTask(controller->startRecording());
  EXPECT_EQ(fakes.consentShown, 1);
  // One entry for each of the three starts shows that skipping the notice still leads on to the
  // recorder.
  EXPECT_EQ(fakes.languages.size(), 3);
}

TEST_F(DashboardControllerTest, TheCloudModeRefusesToRecordOnTheDesktop) {
  // The mode is set before make(), so the controller finds the cloud mode from the beginning. The
  // refusal comes ahead of both the one-time notice and the recorder.
  fakes.mode.set(QStringLiteral("plus"));
  make();
  runTask(controller->startRecording());
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].kind, DashboardNotice::cloudUnavailable);
  EXPECT_EQ(notices[0].ms, 6000);
  EXPECT_TRUE(fakes.languages.isEmpty());
  EXPECT_EQ(fakes.consentShown, 0);
  EXPECT_FALSE(controller->isRecording());
  EXPECT_FALSE(controller->isStarting());
}

// The configured flag separates a user who never chose, who gets Swedish, from one who chose
// automatic detection, which is passed as an empty language. A regional choice is cut to its
// language: en-GB becomes en.
TEST_F(DashboardControllerTest, TheTranscriptionLanguageComesFromTheSettings) {
  UserSettingsData never;
  UserSettingsData automatic;
  automatic.transcriptionLanguageConfigured = true;
  UserSettingsData english;
  english.transcriptionLanguage = QStringLiteral("en-GB");
  english.transcriptionLanguageConfigured = true;
  const struct {
    const char* name;
    std::optional<UserSettingsData> settings;
    QString language;
  } cases[] = {
      {"no settings", std::nullopt, QStringLiteral("sv")},
      {"never chosen", never, QStringLiteral("sv")},
      {"automatic", automatic, QString()},
      {"chosen", english, QStringLiteral("en")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes.settings = c.settings;
    // Cleared for each case, so that the one entry checked below belongs to this case's start.
    fakes.languages.clear();
    make();
    runTask(controller->startRecording());
    ASSERT_EQ(fakes.languages.size(), 1);
    // A null and an empty QString compare equal, so the automatic case accepts either.
    EXPECT_EQ(fakes.languages[0], c.language);
    runTask(controller->stop());
  }
}

TEST_F(DashboardControllerTest, AFailedStartIsShownAndLeavesThePageIdle) {
  fakes.startFails = true;
  make();
  // The capture has to exist before the press, or log lines written during the failing start could
  // be missed.
  LogCapture logs;
  controller->primaryPressed();
  // A press gives no task to wait for, so the notice is what tells that the start has ended.
  ASSERT_TRUE(spinUntil([&] { return !notices.isEmpty(); }));
  // The detail carries the text of the recorder's error, so the user can read the cause.
  EXPECT_EQ(notices[0], (Notice{DashboardNotice::couldNotStart, QStringLiteral("microphone permission denied"), 6000}));
  EXPECT_FALSE(controller->isRecording());
  EXPECT_FALSE(controller->isStarting());
  EXPECT_FALSE(fakes.flag.value());
  EXPECT_TRUE(!logs.startingWith(QStringLiteral("Failed to start recording: ")).isEmpty());
  EXPECT_TRUE(!logs.startingWith(QStringLiteral("❌ Could not start recording: ")).isEmpty());
}

// With the clock at 09:50, 10:00 is ten minutes off and the note is queued; 10:05 is exactly
// fifteen and still queued; 10:20 is thirty and the note is summarised in the background. A
// booking at 09:50 equals now and is not a next one, so the stop passes no time.
TEST_F(DashboardControllerTest, TheStopPassesTheNextBookingAndTellsWhetherTheNoteWaits) {
  const struct {
    const char* name;
    QStringList bookings;  // today, hh:mm
    std::optional<QTime> next;
    std::optional<DashboardNotice> notice;
  } cases[] = {
      {"ten minutes before", {QStringLiteral("09:00"), QStringLiteral("10:00")}, QTime(10, 0),
       DashboardNotice::summaryQueued},
      {"exactly fifteen minutes", {QStringLiteral("10:05"), QStringLiteral("11:00")}, QTime(10, 5),
       DashboardNotice::summaryQueued},
      {"thirty minutes", {QStringLiteral("10:20")}, QTime(10, 20), DashboardNotice::summarizingInBackground},
      {"none later today", {QStringLiteral("08:00"), QStringLiteral("09:50")}, std::nullopt,
       DashboardNotice::summarizingInBackground},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes.dayPatients.clear();
    for (const QString& at : c.bookings)
      fakes.dayPatients << bookedPatient(QStringLiteral("p") + at, QStringLiteral("Anna"), at, today);
    fakes.stopBookings.clear();
    notices.clear();
    make();
    fakes.signIn();
    // The next booking is looked up among the loaded patients, so recording waits until the list
    // of this case is in.
    ASSERT_TRUE(spinUntil([&] { return controller->patients().size() == c.bookings.size(); }));
    record();
    runTask(controller->stop());
    ASSERT_EQ(fakes.stopBookings.size(), 1);
    // The recorder gets a full date and time on today's date, or nothing when no later booking
    // exists.
    EXPECT_EQ(fakes.stopBookings[0], c.next ? std::optional<QDateTime>(QDateTime(today, *c.next)) : std::nullopt);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0], (Notice{*c.notice, {}, 4000}));
    EXPECT_FALSE(controller->isRecording());
  }

  // An empty transcript makes no job and no notice.
  fakes.emptyTranscript = true;
  // This reuses the controller of the last case, so the notice from its stop must be cleared
  // first.
  notices.clear();
  record();
  runTask(controller->stop());
  EXPECT_TRUE(notices.isEmpty());
}

// Where the on-device note cannot be written the tab never claims a summary is on its way: a stop
// says why, and so does a drain that finds it out after the stop's notice.
TEST_F(DashboardControllerTest, ANoteThatCannotBeWrittenIsSaidInsteadOfSummarizing) {
  make();
  record();
  runTask(controller->stop());
  // The block arrives after the stop has already promised a summary, so the second notice corrects
  // the first. It is expected without waiting, so it has to be emitted during the set. The detail
  // "no library" is not passed on: a missing runtime has a text of its own.
  fakes.noteUnavailable.set(LocalNoteBlock{.runtimeMissing = true, .detail = QStringLiteral("no library")});
  EXPECT_EQ(notices, (QList<Notice>{{DashboardNotice::summarizingInBackground, {}, 4000},
                                    {DashboardNotice::noteRuntimeMissing, {}, 6000}}));
  notices.clear();
  record();
  runTask(controller->stop());
  // The block still stands from before, so this stop gives the reason at once and leaves out the
  // summary notice.
  EXPECT_EQ(notices, (QList<Notice>{{DashboardNotice::noteRuntimeMissing, {}, 6000}}));
  notices.clear();
  fakes.noteUnavailable.set(LocalNoteBlock{.detail = QStringLiteral("not enough memory")});
  // Without runtimeMissing the same signal means that the model would not open, and here the
  // detail is kept for the user. The change alone brings the notice, with no new recording.
  EXPECT_EQ(notices, (QList<Notice>{{DashboardNotice::noteModelNotOpened, QStringLiteral("not enough memory"), 6000}}));
  // Said in the user's language.
  const std::unique_ptr<AppLocalizations> sv = lookupAppLocalizations(QLocale(QStringLiteral("sv")));
  // The whole Swedish sentence is compared, so a change to the translation has to be made here
  // too.
  EXPECT_EQ(DashboardPage::noticeText(DashboardNotice::noteRuntimeMissing, {}, *sv),
            QStringLiteral("Transkriptionen är sparad. Anteckning på enheten är inte tillgänglig: språkmodellens "
                           "körmiljö är inte installerad på den här datorn"));
}

TEST_F(DashboardControllerTest, ASpeechModelThatCannotBeLoadedIsSaidInTheUsersLanguage) {
  make();
  record();
  // Reported while a recording runs, so the notice does not depend on a start or a stop.
  fakes.damagedModels.add(QStringLiteral("kb-whisper-small-int8"));
  ASSERT_TRUE(spinUntil([&] { return !notices.isEmpty(); }));
  EXPECT_EQ(notices, (QList<Notice>{{DashboardNotice::speechModelDamaged, {}, 6000}}));
  const std::unique_ptr<AppLocalizations> sv = lookupAppLocalizations(QLocale(QStringLiteral("sv")));
  EXPECT_EQ(DashboardPage::noticeText(DashboardNotice::speechModelDamaged, {}, *sv),
            QStringLiteral("Taligenkänningsmodellen på den här enheten är skadad och har tagits bort. Ladda ner den "
                           "igen under Inställningar."));
}

TEST_F(DashboardControllerTest, AStopThatFailsSaysTheVisitWasNotStored) {
  make();
  record();
  // Set after the recording runs, so the failure hits the stop alone. The controller must still
  // become idle, or the button would go on acting on a recording that has ended.
  fakes.stopFails = true;
  runTask(controller->stop());
  EXPECT_EQ(notices, (QList<Notice>{{DashboardNotice::stopFailed, {}, 4000}}));
  EXPECT_FALSE(controller->isRecording());
}

// A visit the store did not take yet is not lost, and one with no words keeps its audio: each is
// said, in the user's language, instead of the summary notices.
TEST_F(DashboardControllerTest, AStopSaysWhenTheVisitIsNotSavedYetOrHasNoWords) {
  // Three flags describe the outcome of a stop. The last case sets two of them, and the account
  // outranks the missing words: the user is told whose recordings hold the visit, not that nothing
  // was recognised.
  struct Case {
    const char* name;
    bool notStored;
    bool noWords;
    bool anotherAccounts;
    DashboardNotice notice;
    const char* swedish;
  };
  const char* kept = "Besöket sparades för kontot som spelade in det. Det visas bland det kontots inspelningar.";
  for (const Case& c : {Case{"not stored", true, false, false, DashboardNotice::visitNotSavedYet,
                             "Besöket kunde inte sparas ännu. Inspelningen och transkriptionen finns kvar på den här "
                             "datorn; sparandet görs om, och nästa start tar upp besöket."},
                        Case{"no words", false, true, false, DashboardNotice::noWordsRecognised,
                             "Inga ord kändes igen i inspelningen. Ljudet sparas under Inspelningar."},
                        Case{"another account's visit", false, false, true, DashboardNotice::keptForItsRecorder, kept},
                        Case{"another account's visit with no words", false, true, true,
                             DashboardNotice::keptForItsRecorder, kept}}) {
    SCOPED_TRACE(c.name);
    // The cases share one controller, so each stop must also leave it ready to record again.
    if (!controller) make();
    notices.clear();
    record();
    fakes.stopNotStored = c.notStored;
    fakes.stopNoWords = c.noWords;
    fakes.stopForAnotherAccount = c.anotherAccounts;
    runTask(controller->stop());
    EXPECT_EQ(notices, (QList<Notice>{{c.notice, {}, 4000}}));
    EXPECT_FALSE(controller->isRecording());
    const std::unique_ptr<AppLocalizations> sv = lookupAppLocalizations(QLocale(QStringLiteral("sv")));
    EXPECT_EQ(DashboardPage::noticeText(c.notice, {}, *sv), QString::fromUtf8(c.swedish));
    // Cleared so that one case's outcome does not leak into the next recording.
    fakes.stopNotStored = fakes.stopNoWords = fakes.stopForAnotherAccount = false;
  }
}

// The mode switch is locked while recording, but the mode can change elsewhere (another device,
// the settings page): the running on-device recording must still be paused and stopped.
TEST_F(DashboardControllerTest, PauseAndStopGoToTheRecorderThatRecordsAfterAModeChange) {
  make();
  record();
  fakes.mode.set(QStringLiteral("plus"));
  // Confirms that the controller has taken in the new mode; without this the checks below could
  // pass simply because it still believed in the old one.
  EXPECT_FALSE(controller->isFreeMode());

  controller->primaryPressed();
  ASSERT_TRUE(spinUntil([&] { return controller->isPaused(); }));
  EXPECT_EQ(fakes.localPauses, 1);
  controller->primaryPressed();
  ASSERT_TRUE(spinUntil([&] { return !controller->isPaused(); }));
  EXPECT_EQ(fakes.localResumes, 1);

  runTask(controller->stop());
  EXPECT_EQ(fakes.localStops, 1);
  // The on-device session has ended as well, which the last part of this test relies on.
  EXPECT_FALSE(fakes.active.value());
  EXPECT_EQ(fakes.cloudPauses + fakes.cloudResumes + fakes.cloudStops, 0);

  // With nothing of ours recording, the mode decides as before.
  fakes.flag.set(true);
  // The shared flag is up while the on-device recorder is idle and the mode is still plus, so the
  // stop goes to the cloud recorder.
  runTask(controller->stop());
  EXPECT_EQ(fakes.cloudStops, 1);
}

TEST_F(DashboardControllerTest, TheRecordingFlagFallingElsewhereMakesThePageIdle) {
  make();
  record();
  // Paused first, so that the falling flag has two states to clear. A pause left behind would show
  // on an idle page.
  controller->primaryPressed();
  ASSERT_TRUE(spinUntil([&] { return controller->isPaused(); }));
  fakes.flag.set(false);  // the recorder pill's stop
  EXPECT_FALSE(controller->isRecording());
  EXPECT_FALSE(controller->isPaused());
}

TEST_F(DashboardControllerTest, TheStartTakesTheChosenPatientOrNoneForAWalkIn) {
  fakes.dayPatients = {bookedPatient(QStringLiteral("p1"), QStringLiteral("Anna"), QStringLiteral("10:00"), today),
                       bookedPatient(QStringLiteral("p2"), QStringLiteral("Bo"), QStringLiteral("11:00"), today)};
  make();
  fakes.signIn();
  ASSERT_TRUE(spinUntil([&] { return controller->patients().size() == 2; }));
  ASSERT_TRUE(controller->selectedPatient());
  EXPECT_EQ(controller->selectedPatient()->id, QStringLiteral("p1"));  // the next booking
  // The key identifies the booking and the patient goes along with it; the start below hands that
  // patient to the recorder.
  controller->selectPatient(fakes.dayPatients[1].bookingSelectionKey(), fakes.dayPatients[1]);
  runTask(controller->startRecording());
  runTask(controller->stop());
  // An empty choice is a choice too: although Anna's 10:00 booking is still ahead, the start must
  // not fall back to her.
  controller->selectPatient(std::nullopt, std::nullopt);
  runTask(controller->startRecording());
  ASSERT_EQ(fakes.startPatients.size(), 2);
  ASSERT_TRUE(fakes.startPatients[0]);
  EXPECT_EQ(fakes.startPatients[0]->id, QStringLiteral("p2"));
  EXPECT_FALSE(fakes.startPatients[1]);
}

TEST_F(DashboardControllerTest, ReloadingTheOwnRegisterKeepsAChoiceThatIsStillBooked) {
  const Patient early = bookedPatient(QStringLiteral("p1"), QStringLiteral("Anna"), QStringLiteral("09:00"), today);
  const Patient next = bookedPatient(QStringLiteral("p2"), QStringLiteral("Bo"), QStringLiteral("10:00"), today);
  const Patient late = bookedPatient(QStringLiteral("p3"), QStringLiteral("Cai"), QStringLiteral("11:00"), today);
  // Given out of order on purpose, so that the sorting shows in the result.
  fakes.dayPatients = {late, early, next};
  make();
  fakes.signIn();
  ASSERT_TRUE(spinUntil([&] { return controller->patients().size() == 3 && !controller->loadingPatients(); }));
  // Sorted, the next booking chosen and marked, and the list kept for the day.
  EXPECT_EQ(controller->patients()[0].id, QStringLiteral("p1"));
  EXPECT_EQ(controller->selectedKey(), next.bookingSelectionKey());
  // After sorting, index 1 is the 10:00 booking, the first one after 09:50, and index 0 is the
  // 09:00 one, already past. The cached copy must carry the mark as well.
  ASSERT_EQ(fakes.cachedWrites.size(), 1);
  EXPECT_TRUE(fakes.cachedWrites[0][1].selected);
  EXPECT_FALSE(fakes.cachedWrites[0][0].selected);

  controller->selectPatient(late.bookingSelectionKey(), late);
  controller->fetchPatients();
  // The fetch count can rise before the answer has been applied, so the wait also needs loading to
  // be over.
  ASSERT_TRUE(spinUntil([&] { return fakes.dayFetches == 2 && !controller->loadingPatients(); }));
  EXPECT_EQ(controller->selectedKey(), late.bookingSelectionKey());

  // A walk-in or a booking that went away falls back to the next booking.
  fakes.dayPatients = {early, next};
  controller->fetchPatients();
  ASSERT_TRUE(spinUntil([&] { return fakes.dayFetches == 3 && !controller->loadingPatients(); }));
  EXPECT_EQ(controller->selectedKey(), next.bookingSelectionKey());

  // A failing query keeps the list shown.
  fakes.dayFails = true;
  LogCapture logs;
  controller->fetchPatients();
  // The fake counts the failing query too, so the fourth fetch marks the end of the failed reload.
  ASSERT_TRUE(spinUntil([&] { return fakes.dayFetches == 4 && !controller->loadingPatients(); }));
  EXPECT_EQ(controller->patients().size(), 2);
  EXPECT_TRUE(!logs.startingWith(QStringLiteral("Bookings query failed: ")).isEmpty());
}

TEST_F(DashboardControllerTest, TodaysPatientsFollowTheBookingsMadeElsewhere) {
  const Patient anna = bookedPatient(QStringLiteral("p1"), QStringLiteral("Anna"), QStringLiteral("09:00"), today);
  const Patient bo = bookedPatient(QStringLiteral("p2"), QStringLiteral("Bo"), QStringLiteral("10:00"), today);
  // Builds the watch's view of a booking from the same patient that the day query returns, so that
  // both sources describe one booking.
  const auto booking = [](const Patient& p) {
    Booking b;
    b.id = p.id;
    b.start = p.nearestBookingDate.dateTime();
    b.durationMin = 30;
    b.personalId = p.personalId;
    return b;
  };
  fakes.dayPatients = {};
  make();
  fakes.signIn();
  ASSERT_TRUE(spinUntil([&] { return fakes.dayFetches == 1 && !controller->loadingPatients(); }));
  EXPECT_TRUE(controller->patients().isEmpty());

  // The watch's first answer is what was just loaded.
  fakes.bookings.add({});
  EXPECT_TRUE(holdsFor(50, [&] { return fakes.dayFetches == 1; }));

  // A booking made (here, or on another computer) reloads the list.
  fakes.dayPatients = {anna};
  // The day's patients are changed before the watch reports, because the report is just the
  // trigger: the list itself comes from a new day query.
  fakes.bookings.add({booking(anna)});
  ASSERT_TRUE(spinUntil([&] { return controller->patients().size() == 1 && !controller->loadingPatients(); }));
  // Exactly one more query, so a single change does not reload twice.
  EXPECT_EQ(fakes.dayFetches, 2);

  // The same bookings again reload nothing; a second booking does.
  fakes.bookings.add({booking(anna)});
  EXPECT_TRUE(holdsFor(50, [&] { return fakes.dayFetches == 2; }));
  fakes.dayPatients = {anna, bo};
  fakes.bookings.add({booking(anna), booking(bo)});
  ASSERT_TRUE(spinUntil([&] { return controller->patients().size() == 2 && !controller->loadingPatients(); }));

  // The journal system has its own list: the register's bookings are not followed then.
  fakes.signIn(QStringLiteral("Tolbek"));
  ASSERT_TRUE(spinUntil([&] { return fakes.journalFetches == 1 && !controller->loadingPatients(); }));
  // Taken after the switch to the journal system, so the check does not depend on how many reloads
  // came before.
  const int fetches = fakes.dayFetches;
  // Two differing lists, each of which would have caused a reload while the own register was in
  // use.
  fakes.bookings.add({booking(bo)});
  fakes.bookings.add({});
  EXPECT_TRUE(holdsFor(50, [&] { return fakes.dayFetches == fetches; }));
}

TEST_F(DashboardControllerTest, SignInStatesDecideWhereTodaysPatientsComeFrom) {
  const Patient p1 = bookedPatient(QStringLiteral("p1"), QStringLiteral("Anna"), QStringLiteral("10:00"), today);
  const Patient p2 = bookedPatient(QStringLiteral("p2"), QStringLiteral("Bo"), QStringLiteral("11:00"), today);
  fakes.dayPatients = {p1};
  // The journal system names p2 at 11:00 as its choice, although p1 at 10:00 is the next booking,
  // so the selection checked later can only come from its answer.
  fakes.journalToday = TolbekPatientsTodayResult{{p1, p2}, p2};
  make();
  EXPECT_FALSE(controller->hasUser());

  fakes.signIn();
  ASSERT_TRUE(spinUntil([&] { return fakes.dayFetches == 1 && !controller->loadingPatients(); }));
  // The same mode again reloads only an empty list.
  fakes.signIn();
  EXPECT_TRUE(holdsFor(50, [&] { return fakes.dayFetches == 1; }));

  // The journal system's own choice wins on every load.
  fakes.signIn(QStringLiteral("Tolbek"));
  ASSERT_TRUE(spinUntil([&] { return fakes.journalFetches == 1 && !controller->loadingPatients(); }));
  EXPECT_EQ(controller->patients().size(), 2);
  EXPECT_EQ(controller->selectedKey(), p2.bookingSelectionKey());

  // Signing out while recording empties the list and leaves the recording running.
  record();
  fakes.signOut();
  ASSERT_TRUE(spinUntil([&] { return !controller->hasUser(); }));
  EXPECT_TRUE(controller->patients().isEmpty());
  EXPECT_FALSE(controller->selectedPatient());
  EXPECT_TRUE(controller->isRecording());
  EXPECT_TRUE(fakes.active.value());

  // A failing stream falls back to the own register as if signed in.
  fakes.journal.addError(std::make_exception_ptr(AppException(QStringLiteral("denied"))));
  // The first query came from the first sign-in and the second from this fallback; the journal
  // load in between has its own counter.
  ASSERT_TRUE(spinUntil([&] { return controller->hasUser() && fakes.dayFetches == 2; }));
  EXPECT_EQ(controller->integrationMode(), QStringLiteral("DizoduRorari"));
}

TEST_F(DashboardControllerTest, TheModeSwitchAndTheTenthLogoTapReachTheirServices) {
  make();
  controller->setFreeMode(false);
  // The switch goes through the mode service and shows in the controller afterwards, so the first
  // change is awaited before the opposite one is asked for.
  ASSERT_TRUE(spinUntil([&] { return !controller->isFreeMode(); }));
  controller->setFreeMode(true);
  ASSERT_TRUE(spinUntil([&] { return controller->isFreeMode(); }));
  EXPECT_EQ(fakes.modeRequests, (QStringList{QStringLiteral("plus"), QStringLiteral("free")}));

  controller->logoTapped();
  EXPECT_TRUE(notices.isEmpty());
  // The counting of taps is the service's business: the fake now answers that this tap activates,
  // and the controller turns that answer into the notice.
  fakes.logoActivates = true;
  controller->logoTapped();
  EXPECT_EQ(notices, (QList<Notice>{{DashboardNotice::developerModeActivated, {}, 4000}}));
}

}  // namespace

}  // namespace dashboard_controller_test
