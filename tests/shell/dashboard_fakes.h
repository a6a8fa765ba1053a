// Stand-ins for what the Home tab reaches: a scripted on-device recorder and cloud recorder, the
// recording flag, the processing mode, the device preferences, the user settings, the sign-in
// stream, today's patients and bookings, and the job list. A gate holds the one-time notice or a
// start open until the test lets it go.
#pragma once

#include <QDateTime>
#include <QList>
#include <QPromise>
#include <QCoroFuture>
#include <memory>
#include <optional>

#include "base/errors/app_exception.h"
#include "base/errors/repo_failure.h"
#include "base/prefs/preferences.h"
#include "base/time/app_clock.h"
#include "jobs/local_pipeline.h"
#include "shell/dashboard_controller.h"
#include "shell/dashboard_desktop_home.h"
#include "shell/dashboard_page.h"

// Callbacks built here read a test's settings at the time they are called, and log what they were
// asked into lists and counters. One `DashboardFakes` holds all that state; `page()` bundles what
// `controller()`, `layout()` and `processQueue()` build, and these hand out pointers to its
// notifiers and lambdas that capture it. A test can therefore change a field after the page is
// built, and code on both sides of the page sees the same bookings and notifiers. A
// `DashboardGate` that was never closed lets callers straight through; `close()` makes later
// `pass()` calls wait, and `open()` releases them.
struct DashboardGate {
  std::shared_ptr<QPromise<void>> promise;
  void close() {
    promise = std::make_shared<QPromise<void>>();
    promise->start();
  }
  void open() {
    // Opening a gate that was never closed, or opening it twice, does nothing. The finished
    // promise stays in place, so later passes go through until the next `close()`.
    if (promise && !promise->future().isFinished()) promise->finish();
  }
  Task<void> pass() {
    if (!promise) co_return;
    // The local future keeps its own hold on the shared state, so the wait does not read the
    // member again after `close()` has replaced it.
    QFuture<void> waiting = promise->future();
    co_await waiting;
  }
};

// Must outlive the page and every service built from it, and must stay at one address: the
// services keep raw pointers to the notifiers, and their lambdas capture `this`.
struct DashboardFakes {
  // The on-device recorder.
  ValueNotifier<bool> active{false};
  ValueNotifier<bool> paused{false};
  ValueNotifier<QString> liveText;
  StreamController<QString> damagedModels;
  bool modelDownloaded = true;
  bool startFails = false;
  bool stopFails = false;
  bool stopNotStored = false;  // the store did not take the visit
  bool stopNoWords = false;    // the visit became a job with no words
  bool stopForAnotherAccount = false;  // the visit stopped is another account's
  // Independent of `stopForAnotherAccount`: this one governs what the recorder reports while a
  // visit runs, the other only the result of the stop.
  ValueNotifier<bool> ofAnotherAccount{false};  // the visit being recorded is another account's
  bool emptyTranscript = false;
  DashboardGate startGate;
  QStringList languages;
  // Grows only when a start succeeds, in step with `languages`; a failed or still held start
  // leaves both as they were.
  QList<std::optional<Patient>> startPatients;
  // Written before the failure switches are read, so a stop that throws is logged here and in
  // `localStops` too.
  QList<std::optional<QDateTime>> stopBookings;
  int localPauses = 0, localResumes = 0, localStops = 0;
  // The cloud-mode recorder.
  int cloudPauses = 0, cloudResumes = 0, cloudStops = 0;
  // The recording flag and the processing mode.
  ValueNotifier<bool> flag{false};
  ValueNotifier<QString> mode{QStringLiteral("free")};
  ValueNotifier<std::optional<LocalNoteBlock>> noteUnavailable;
  QStringList modeRequests;
  MemoryPreferences prefs;
  std::optional<UserSettingsData> settings;
  int consentShown = 0;
  DashboardGate consentGate;
  StreamController<JournalIntegrationState> journal = StreamController<JournalIntegrationState>::asyncBroadcast();
  // Today's patients.
  QList<Patient> dayPatients;
  std::optional<QList<Patient>> cached;
  QList<QList<Patient>> cachedWrites;
  std::optional<TolbekPatientsTodayResult> journalToday;
  bool dayFails = false;
  int dayFetches = 0, journalFetches = 0;
  StreamController<QList<Booking>> bookings = StreamController<QList<Booking>>::asyncBroadcast();
  ValueNotifier<QList<LocalRecordingJob>> jobs;
  ValueNotifier<std::optional<QString>> storeUnwritable;
  ValueNotifier<std::optional<PreferencesProblem>> preferencesProblem;
  ValueNotifier<QStringList> keptRecordings;
  ValueNotifier<QStringList> filesNotRemoved;
  ValueNotifier<QStringList> removalsRefused;
  ValueNotifier<QStringList> visitsForNoAccount;
  ValueNotifier<QStringList> recordsForNoAccount;
  ValueNotifier<QList<set_aside::Copy>> keptCopies;
  std::optional<QString> account;
  ValueNotifier<std::optional<LocalJobStore::Unreadable>> unreadableJobs;
  bool logoActivates = false;

  // Each call returns new closures over the same state, so two recorders taken from one object
  // start and stop together.
  DashboardRecorder recorder() {
    DashboardRecorder r;
    r.active = &active;
    r.paused = &paused;
    r.liveText = &liveText;
    r.damagedModels = [this] { return damagedModels.stream(); };
    r.modelDownloaded = [this]() -> Task<bool> { const bool downloaded = modelDownloaded;
      co_return downloaded; };
    r.start = [this](QString language, std::optional<Patient> patient) -> Task<void> {
      Task<void> waiting = startGate.pass();
      co_await std::move(waiting);
      // Read after the gate, so a test can hold a start open and decide only then whether it
      // fails.
      if (startFails) throw AppException(QStringLiteral("microphone permission denied"));
      languages << language;
      startPatients << patient;
      active.set(true);
      flag.set(true);
    };
    r.stop = [this](std::optional<QDateTime> next) -> Task<LocalStopResult> {
      ++localStops;
      stopBookings << next;
      // Throws before any notifier changes: the recorder still counts as active afterwards, as if
      // the stop had never taken hold.
      if (stopFails) throw AppException(QStringLiteral("store unavailable"));
      if (stopNotStored) {
        // Unlike `stopFails`, the recording has ended here although the call throws. `paused` and
        // `flag` keep their values.
        active.set(false);
        throw JobNotStoredError(QStringLiteral("job-1"), QStringLiteral("disk full"));
      }
      active.set(false);
      paused.set(false);
      flag.set(false);
      LocalStopResult result;
      // Returns a result in which no job was set, after the recorder has gone idle in the normal
      // way.
      if (emptyTranscript) co_return result;
      LocalRecordingJob job;
      job.id = QStringLiteral("job-1");
      if (stopNoWords) job.status = LocalJobStatus::noWords;
      result.job = job;
      result.forAnotherAccount = stopForAnotherAccount;
      // False for another account's visit, and false when the pipeline's own rule defers the note
      // for the next booking; that rule is asked with `AppClock`, so a test clock decides the
      // outcome.
      result.processingStarted = !stopForAnotherAccount && !LocalPipeline::defersFor(next, AppClock::now());
      co_return result;
    };
    r.pause = [this]() -> Task<void> {
      ++localPauses;
      paused.set(true);
      co_return;
    };
    r.resume = [this]() -> Task<void> {
      ++localResumes;
      paused.set(false);
      co_return;
    };
    r.clearLiveText = [this] { liveText.set(QString()); };
    // A fixed 1 min 23 s, whatever the clock or the pauses.
    r.elapsed = [] { return std::chrono::milliseconds(83'000); };
    r.patient = [this] {
      // The patient of the latest successful start. The empty check covers a test that sets
      // `active` directly without going through `start`, where `last()` would have nothing to
      // return.
      return active.value() && !ofAnotherAccount.value() && !startPatients.isEmpty() ? startPatients.last() : std::nullopt;
    };
    r.ofAnotherAccount = [this] { return active.value() && ofAnotherAccount.value(); };
    r.watchAccount = [this](std::function<void()> changed) {
      return ofAnotherAccount.listen([changed](const bool&) { changed(); });
    };
    r.pcmStream = [] { return std::optional<Stream<QByteArray>>(); };
    return r;
  }

  DashboardController::Services controller() {
    DashboardController::Services s;
    s.recorder = recorder();
    DashboardCloudRecorder cloud;
    cloud.pause = [this]() -> Task<void> {
      ++cloudPauses;
      co_return;
    };
    cloud.resume = [this]() -> Task<void> {
      ++cloudResumes;
      co_return;
    };
    cloud.stopRecording = [this]() -> Task<std::optional<QString>> {
      ++cloudStops;
      // The cloud stop clears the flag, while the cloud pause and resume only count.
      flag.set(false);
      co_return std::nullopt;
    };
    s.cloud = cloud;
    s.recordingFlag = &flag;
    s.setRecordingFlag = [this](bool on) { flag.set(on); };
    s.planMode = &mode;
    s.setPlanMode = [this](QString m) -> Task<void> {
      // Logged before the notifier fires, so a listener on `mode` already finds the request in the
      // list.
      modeRequests << m;
      mode.set(m);
      co_return;
    };
    s.preferences = &prefs;
    s.userSettings = [this]() -> Task<std::optional<UserSettingsData>> {
      // Copies: co_return of a member moves out of it.
      std::optional<UserSettingsData> copy = settings;
      co_return copy;
    };
    s.journalIntegration = [this] { return journal.stream(); };
    s.patients = sources();
    s.registerLogoTap = [this] { return logoActivates; };
    s.noteUnavailable = &noteUnavailable;
    s.showConsentNotice = [this]() -> Task<void> {
      // Counted before the gate, so a test sees that the notice is up while it is still held open.
      ++consentShown;
      Task<void> waiting = consentGate.pass();
      co_await std::move(waiting);
    };
    return s;
  }

  DashboardPatientSources sources() {
    DashboardPatientSources p;
    // The day asked for is ignored: the same list comes back for any date.
    p.cachedDay = [this](const QDateTime&) { return cached; };
    p.fetchDay = [this](QDateTime, BookingsRepo::BadDocumentHandler) -> Task<std::optional<QList<Patient>>> {
      // Failed fetches count as well.
      ++dayFetches;
      if (dayFails) throw RepoFailure(QStringLiteral("bookings.fetchDayPatientsForClinic"),
                                      std::make_exception_ptr(AppException(QStringLiteral("offline"))));
      QList<Patient> copy = dayPatients;
      co_return copy;
    };
    // Goes to the log only; `cached` stays as the test set it, so a write never changes what
    // `cachedDay` returns.
    p.cacheDay = [this](const QDateTime&, const QList<Patient>& list) { cachedWrites << list; };
    p.fetchJournalToday = [this]() -> Task<std::optional<TolbekPatientsTodayResult>> {
      ++journalFetches;
      std::optional<TolbekPatientsTodayResult> copy = journalToday;
      co_return copy;
    };
    p.watchDay = [this](const QDateTime&) { return bookings.stream(); };
    return p;
  }

  DashboardDesktopHome::Services layout() {
    DashboardDesktopHome::Services s;
    s.jobs = &jobs;
    // Loads nothing: the list shows what the test puts into `jobs`, unless it points the services
    // at a real pipeline.
    s.ensureJobsLoaded = [] {};
    s.storeUnwritable = &storeUnwritable;
    s.preferencesProblem = &preferencesProblem;
    s.keptRecordings = &keptRecordings;
    s.filesNotRemoved = &filesNotRemoved;
    s.removalsRefused = &removalsRefused;
    s.visitsForNoAccount = &visitsForNoAccount;
    s.recordsForNoAccount = &recordsForNoAccount;
    s.unreadableJobs = &unreadableJobs;
    s.keptCopies = &keptCopies;
    s.refreshKeptCopies = [] {};
    s.accountUid = [this] { return account; };
    // The same stream as the one in `sources()`, so a single `bookings.add` reaches the
    // controller's listeners and the layout's.
    s.watchDay = [this](const QDateTime&) { return bookings.stream(); };
    s.shellUser = [] { return Stream<ShellUserState>::empty(); };
    s.organizationAccess = [] { return Stream<UserOrganizationAccess>::empty(); };
    return s;
  }

  // The developer process-queue tool with an empty queue.
  ValueNotifier<QString> queueLabel;
  ValueNotifier<std::optional<double>> queueValue;
  DashboardProcessQueueActions processQueue() {
    DashboardProcessQueueActions a;
    a.progressLabel = &queueLabel;
    a.progressValue = &queueValue;
    a.list = []() -> Task<QList<ProcessQueueItem>> { co_return QList<ProcessQueueItem>{}; };
    a.transcribeFull = [](ProcessQueueItem) -> Task<std::optional<ProcessQueueResult>> { co_return std::nullopt; };
    return a;
  }

  DashboardPage::Services page() { return {controller(), layout(), processQueue()}; }

  void signIn(const QString& integration = QStringLiteral("DizoduRorari")) { journal.add({true, integration}); }
  void signOut() { journal.add({false, QStringLiteral("DizoduRorari")}); }
};

// A booked patient of today at `hhmm` local time.
inline Patient bookedPatient(const QString& id, const QString& first, const QString& hhmm, const QDate& day) {
  Patient p;
  p.id = id;
  p.firstName = first;
  p.lastName = QStringLiteral("Berg");
  // The last four characters of the id, padded with zeros on the left: `p1` gives `19800101-00p1`.
  // Ids that share their last four characters get the same number.
  p.personalId = QStringLiteral("19800101-") + id.right(4).rightJustified(4, QLatin1Char('0'));
  // `11:00` on 2 March 2026 becomes that day at 11:00 local time. Text that does not parse yields
  // an invalid time, which `QDateTime` turns into midnight.
  p.nearestBookingDate = PreciseDateTime(QDateTime(day, QTime::fromString(hhmm, QStringLiteral("HH:mm"))));
  return p;
}
