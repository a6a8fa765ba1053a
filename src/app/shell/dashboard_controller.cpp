/*
 * Drives the recording and the patient list of one tab over injected collaborators and reports
 * back through two signals, changed() and notice(). The constructor fills empty collaborators with
 * the product's own, copies the current notifier values and then listens to them. Work that waits
 * runs in static coroutines that hold a QPointer to the controller: what they need after a wait is
 * copied first, and the pointer is tested again before the object is touched. Patients come from
 * one of two sources, chosen by the integration mode, with one load at a time. A start runs from
 * primaryPressed through _primary and startRecording to _startFree; a stop splits into _stopFree
 * and _stopPlus.
 */
#include "shell/dashboard_controller.h"

#include <QPointer>

#include "accounts/developer_mode_service.h"
#include "accounts/plan_mode_service.h"
#include "accounts/plan_preferences_repo.h"
#include "accounts/user_settings_service.h"
#include "accounts/users_repo.h"
#include "base/errors/repo_failure.h"
#include "base/prefs/preferences.h"
#include "base/time/app_clock.h"
#include "jobs/local_pipeline_service.h"
#include "jobs/recording_uploads_repo.h"
#include "recording/recording_manager.h"
#include "recording/recording_state.h"
#include "recording/whisper_service.h"
#include "schedule/tolbek_upload_metadata_repo.h"
#include "shell/dashboard_rules.h"
#include "shell/shell_log.h"

namespace {

// The mode when the user state names none, and after a listen error. The header starts
// _integrationMode with the same text, so the two must stay equal: otherwise the first user state
// would count as a mode change.
const QString kOwnRegister = QStringLiteral("DizoduRorari");
// The one mode that loads from the journal. Every other text, known or not, goes the way of the
// own register.
const QString kJournal = QStringLiteral("Tolbek");

void logLine(const QString& text) { qCWarning(lcShell).noquote() << text; }

// The user's preferred summary language once the settings are loaded; none without one.
Task<std::optional<QString>> preferredSummaryLanguage() {
  Task<std::optional<UserSettingsData>> loading = UserSettingsService::instance().ensureLoaded();
  const std::optional<UserSettingsData> settings = co_await std::move(loading);
  if (!settings) co_return std::nullopt;
  co_return settings->preferredSummaryLanguage;
}

// Uploads a cloud-mode recording for the signed-in user with its prompt and target language, and
// links the patient when one was chosen. Failures are logged, never passed on.
Task<void> uploadCloudRecording(QString path, std::optional<Patient> patient) {
  // Kept outside the try block because the linking step below needs it after the upload has ended.
  std::optional<QString> fileName;
  try {
    TolbekUploadMetadataRepo metadata(&preferredSummaryLanguage);
    Task<std::optional<QString>> prompting = metadata.resolvePrePrompt();
    const std::optional<QString> prompt = co_await std::move(prompting);
    Task<QString> resolving = metadata.resolveTargetLanguageOrDeviceFallback([](std::exception_ptr error) {
      logLine(QStringLiteral("resolve targetLanguage failed: ") + describeError(error));
    });
    const QString language = co_await std::move(resolving);
    RecordingUploadsRepo uploads;
    Task<std::optional<QString>> uploading =
        uploads.uploadRecordedAudioForCurrentUser(RecordingUploadsRepo::audioUploadMetadata(prompt, language), path);
    fileName = co_await std::move(uploading);
    if (fileName)
      qCInfo(lcShell).noquote() << QStringLiteral("🌐 Upload targetLanguage for ") + *fileName + QStringLiteral(": ") +
                                       language;
  } catch (...) {
    logLine(QStringLiteral("Upload failed: ") + describeError(std::current_exception()));
    // An empty name is what keeps the linking step from running after a failure.
    fileName.reset();
  }
  // A link needs both the name the upload gave back and a patient; without either the work is
  // done.
  if (!fileName || !patient) co_return;
  // Tried apart from the upload, so that a failed link is logged as such and leaves the finished
  // upload alone.
  try {
    RecordingUploadsRepo uploads;
    Task<bool> linking = uploads.savePatientLinkForCurrentUser(*fileName, *patient);
    co_await std::move(linking);
  } catch (...) {
    logLine(QStringLiteral("Failed saving patient link: ") + describeError(std::current_exception()));
  }
}

}  // namespace

// The result holds pointers and references into the service, and copies of it live on in running
// coroutines. The service must therefore outlive the controller and every such copy.
DashboardRecorder DashboardRecorder::of(LocalRecordingService& service) {
  DashboardRecorder r;
  r.active = &service.activeNotifier;
  r.paused = &service.pausedNotifier;
  r.liveText = &service.liveText;
  // Captures nothing, so its coroutine needs nothing from the closure once it has been suspended.
  r.modelDownloaded = []() -> Task<bool> {
    Task<WhisperModel> resolving = LocalRecordingService::resolveActiveModel();
    const WhisperModel model = co_await std::move(resolving);
    Task<bool> asking = WhisperService::instance().isModelDownloaded(model);
    const bool downloaded = co_await std::move(asking);
    co_return downloaded;
  };
  r.start = [&service](QString language, std::optional<Patient> patient) {
    return service.start(std::move(language), std::move(patient));
  };
  r.stop = [&service](std::optional<QDateTime> next) { return service.stop(std::move(next)); };
  r.pause = [&service] { return service.pause(); };
  r.resume = [&service] { return service.resume(); };
  r.clearLiveText = [&service] { service.clearLiveText(); };
  r.elapsed = [&service] { return service.elapsed(); };
  r.patient = [&service] { return service.patientForSignedInAccount(); };
  // Asks for a running recording first: with none the answer is false, whoever is signed in.
  r.ofAnotherAccount = [&service] { return service.isActive() && !service.recordsForSignedInAccount(); };
  r.watchAccount = [&service](std::function<void()> changed) { return service.watchAccount(std::move(changed)); };
  r.pcmStream = [&service] { return service.pcmStream(); };
  r.failures = [&service] { return service.failures(); };
  r.damagedModels = [] { return WhisperService::instance().damagedModels(); };
  return r;
}

// The calls hold the manager by reference, so it must outlive every copy of the result.
DashboardCloudRecorder DashboardCloudRecorder::of(RecordingManager& manager) {
  DashboardCloudRecorder c;
  c.pause = [&manager] { return manager.pause(); };
  c.resume = [&manager] { return manager.resume(); };
  c.stopRecording = [&manager] { return manager.stopRecording(); };
  return c;
}

DashboardPatientSources DashboardPatientSources::defaults() {
  DashboardPatientSources s;
  s.cachedDay = [](const QDateTime& moment) { return BookingsRepo().cachedDayPatientsForCurrentClinic(moment); };
  s.fetchDay = [](QDateTime moment, BookingsRepo::BadDocumentHandler onBad) -> Task<std::optional<QList<Patient>>> {
    // The repository is a local of the coroutine so that it stays alive until the fetch has ended.
    BookingsRepo repo;
    Task<std::optional<QList<Patient>>> fetching = repo.fetchDayPatientsForCurrentClinic(moment, std::move(onBad));
    std::optional<QList<Patient>> patients = co_await std::move(fetching);
    co_return patients;
  };
  s.cacheDay = [](const QDateTime& moment, const QList<Patient>& patients) {
    BookingsRepo().cacheDayPatientsForCurrentClinic(moment, patients);
  };
  s.fetchJournalToday = []() -> Task<std::optional<TolbekPatientsTodayResult>> {
    TolbekRepo repo;
    Task<std::optional<TolbekPatientsTodayResult>> fetching = repo.fetchPatientsTodayForCurrentUser();
    std::optional<TolbekPatientsTodayResult> result = co_await std::move(fetching);
    co_return result;
  };
  s.watchDay = [](const QDateTime& moment) { return BookingsRepo().watchDay(moment); };
  return s;
}

// _services is declared first in the class and so is filled first; the initialisers after it read
// the member, since the parameter has been moved from by then.
DashboardController::DashboardController(Services services, QObject* parent)
    : QObject(parent),
      _services(std::move(services)),
      _recorder(_services.recorder ? *_services.recorder : DashboardRecorder::of(LocalRecordingService::instance())),
      _cloud(_services.cloud ? *_services.cloud : DashboardCloudRecorder::of(RecordingManager::instance())),
      _sources(_services.patients ? *_services.patients : DashboardPatientSources::defaults()),
      _recordingFlag(_services.recordingFlag ? _services.recordingFlag : &RecordingState::isRecordingNotifier()),
      _planModeNotifier(_services.planMode ? _services.planMode : &PlanModeService::instance().mode()),
      _noteUnavailable(_services.noteUnavailable ? _services.noteUnavailable
                                                 : &LocalPipelineService::instance().noteUnavailable) {
  // These defaults are written back into _services because later calls go through it.
  // showConsentNotice gets none and may stay empty; _startFree tests it before the call.
  if (!_services.setRecordingFlag) _services.setRecordingFlag = &RecordingState::setRecording;
  if (!_services.setPlanMode)
    _services.setPlanMode = [](QString mode) { return PlanModeService::instance().setPlanMode(std::move(mode)); };
  if (!_services.preferences) _services.preferences = &Preferences::instance();
  if (!_services.userSettings) _services.userSettings = [] { return UserSettingsService::instance().ensureLoaded(); };
  if (!_services.journalIntegration)
    _services.journalIntegration = [] { return UsersRepo().watchJournalIntegrationStateForCurrentUser(); };
  if (!_services.registerLogoTap) _services.registerLogoTap = [] { return DeveloperModeService::instance().registerLogoTap(); };

  // The current values are copied by hand so that the getters answer correctly before any notifier
  // has changed.
  _planMode = _planModeNotifier->value();
  _liveText = _recorder.liveText->value();

  _userStateSub = _services.journalIntegration().listen(
      [this](const JournalIntegrationState& state) { _onIntegration(state); },
      [this](std::exception_ptr error) { _onIntegrationError(error); });

  _isRecording = _recordingFlag->value();
  _isPaused = _recorder.paused->value();
  _recordingListener = _recordingFlag->listen([this](const bool& recording) {
    _isRecording = recording;
    // Whoever ends the recording, the pause ends with it; otherwise the next recording would be
    // shown as paused.
    if (!recording) _isPaused = false;
    Q_EMIT changed();
  });
  _planModeListener = _planModeNotifier->listen([this](const QString& mode) {
    if (mode != _planMode) _planMode = mode;
    Q_EMIT changed();
  });
  _liveTextListener = _recorder.liveText->listen([this](const QString& text) {
    _liveText = text;
    Q_EMIT changed();
  });
  // The layout picks up the recorder's PCM stream on the rebuild.
  _localActiveListener = _recorder.active->listen([this](const bool&) { Q_EMIT changed(); });
  _localPausedListener = _recorder.paused->listen([this](const bool& paused) {
    _isPaused = paused;
    Q_EMIT changed();
  });
  // Whose visit is being recorded may change with the account: the card shows it anew.
  if (_recorder.watchAccount) _accountListener = _recorder.watchAccount([this] { Q_EMIT changed(); });
  // Found out by a drain this tab may have announced as "summarizing": the notice corrects it.
  if (_recorder.failures) {
    // Only the pause is cleared here. Whether a recording runs is told by the recording flag's own
    // listener.
    _failuresListener = _recorder.failures().listen([this](const QString& reason) {
      _isPaused = false;
      Q_EMIT notice(DashboardNotice::recordingStopped, reason, kStartRefusedMs);
      Q_EMIT changed();
    });
  }
  if (_recorder.damagedModels) {
    _damagedModelsListener = _recorder.damagedModels().listen([this](const QString&) {
      Q_EMIT notice(DashboardNotice::speechModelDamaged, {}, kStartRefusedMs);
    });
  }
  _noteUnavailableListener = _noteUnavailable->listen([this](const std::optional<LocalNoteBlock>& block) {
    if (block) _noticeNoteBlocked(*block);
  });
}

// A missing runtime is named first and carries no detail; the block's own words go out only when
// the model did not open.
void DashboardController::_noticeNoteBlocked(const LocalNoteBlock& block) {
  if (block.runtimeMissing) Q_EMIT notice(DashboardNotice::noteRuntimeMissing, {}, kStartRefusedMs);
  else Q_EMIT notice(DashboardNotice::noteModelNotOpened, block.detail, kStartRefusedMs);
}

// A running recording is not touched.
DashboardController::~DashboardController() = default;

// ---- Sign-in and today's patients ----

void DashboardController::_onIntegration(const JournalIntegrationState& state) {
  const QString mode = state.journalIntegration.isEmpty() ? kOwnRegister : state.journalIntegration;
  if (!state.hasCurrentFirebaseUser) {
    _integrationMode = mode;
    _hasUser = false;
    // Signed out: the watch ends before the list is cleared, so that no late booking change asks
    // for another load.
    _todaySub.cancel();
    _clearPatients();
    Q_EMIT changed();
    return;
  }
  // Compared before the new mode is stored; after the assignment the two would always be equal.
  const bool modeChanged = mode != _integrationMode;
  _integrationMode = mode;
  _hasUser = true;
  Q_EMIT changed();
  // The user state may arrive again without a change of mode. With patients loaded it then loads
  // nothing; with an empty list it tries once more.
  if (modeChanged || _patients.isEmpty()) fetchPatients();
  _watchToday();
}

void DashboardController::_watchToday() {
  // The old watch goes first, and the remembered bookings with it, so that the first answer of the
  // new watch is taken as the baseline and not as a change.
  _todaySub.cancel();
  _todaySeen.reset();
  if (!_hasUser || _integrationMode == kJournal || !_sources.watchDay) return;
  // A clinic that cannot be watched (none yet for this user) leaves the list as loaded.
  try {
    _todaySub = _sources.watchDay(BookingsRepo::localDayStart(AppClock::now()))
                    .listen([this](const QList<Booking>& bookings) { _onTodaysBookings(bookings); },
                            [](std::exception_ptr error) {
                              logLine(QStringLiteral("Today's bookings watch failed: ") + describeError(error));
                            });
  } catch (...) {
    logLine(QStringLiteral("Today's bookings watch failed: ") + describeError(std::current_exception()));
  }
}

// Turns each booking into one text of id, start, length and person, and compares the sorted texts
// with those of the last answer. A booking moved from 09:00 to 09:30 changes its text and a
// cancelled one shortens the list, so both reload. A change to any other field of a booking does
// not.
void DashboardController::_onTodaysBookings(const QList<Booking>& bookings) {
  QStringList seen;
  for (const Booking& b : bookings)
    seen << b.id + QLatin1Char('@') + b.start.toString(Qt::ISODate) + QLatin1Char('/') + QString::number(b.durationMin) +
                QLatin1Char('/') + b.personalId;
  // The same bookings in another order must compare as equal.
  seen.sort();
  // The first answer is what the list was loaded from; a later change reloads it.
  const bool changedSinceLoad = _todaySeen && *_todaySeen != seen;
  // Stored whether or not a reload follows, so that each answer is compared with the one just
  // before it.
  _todaySeen = std::move(seen);
  if (!changedSinceLoad) return;
  // _fetch returns at once while a load runs, so a call now would be lost. The flag makes the
  // running load start another at its end; several changes in the meantime lead to a single
  // reload.
  if (_loadingPatients) {
    _reloadAfterFetch = true;
    return;
  }
  fetchPatients();
}

// Without a user state the tab goes on with the own register. _hasUser has to be set before the
// load, as _fetch does nothing without a user.
void DashboardController::_onIntegrationError(std::exception_ptr error) {
  logLine(QStringLiteral("user doc listen error: ") + describeError(error));
  _integrationMode = kOwnRegister;
  _hasUser = true;
  _clearPatients();
  Q_EMIT changed();
  fetchPatients();
  _watchToday();
}

// The selected patient and the key belong to the list and go with it; a key left behind could
// select a patient in the next list.
void DashboardController::_clearPatients() {
  _patients.clear();
  _selectedPatient.reset();
  _selectedBookingKey.reset();
}

void DashboardController::fetchPatients() { detach(_fetch(QPointer<DashboardController>(this)), "home: today's patients"); }

// One load at a time, guarded by _loadingPatients. The controller may be destroyed during any
// wait, hence the static method and the repeated test of self.
Task<void> DashboardController::_fetch(QPointer<DashboardController> self) {
  if (!self || !self->_hasUser || self->_loadingPatients) co_return;
  self->_loadingPatients = true;
  Q_EMIT self->changed();
  // Read once before the first wait: this load keeps to its source even if the mode changes
  // meanwhile.
  const bool journal = self->_integrationMode == kJournal;
  try {
    if (journal) {
      Task<void> loading = _fetchJournal(self);
      co_await std::move(loading);
    } else {
      Task<void> loading = _fetchOwnRegister(self);
      co_await std::move(loading);
    }
  } catch (...) {
    // The flag has to fall on a failure too, or the guard at the top would refuse every later
    // load. The error then goes on to the detached caller.
    if (self) {
      self->_loadingPatients = false;
      Q_EMIT self->changed();
    }
    throw;
  }
  if (self) {
    // Cleared before the follow-up load below, which would otherwise be refused by the guard. The
    // exchange clears the reload mark in the same step, so one mark gives one extra load.
    self->_loadingPatients = false;
    Q_EMIT self->changed();
    // Bookings that changed while loading are loaded now.
    if (std::exchange(self->_reloadAfterFetch, false)) self->fetchPatients();
  }
}

// Replaces the list but keeps the user's choice when its booking is still there. If B was selected
// and the new list is A, B, C, B stays selected with the data of the new list; if B is gone, the
// fallback is selected, or nobody when there is none.
void DashboardController::_applyDayList(const QList<Patient>& list, const std::optional<Patient>& fallback) {
  _patients = list;
  if (std::optional<Patient> kept = Patient::findByBookingSelectionKey(list, _selectedBookingKey)) {
    _selectedPatient = std::move(kept);
  } else {
    _selectedPatient = fallback;
    // The key is set together with the patient, so that the next list is searched for the one now
    // shown.
    _selectedBookingKey = fallback ? std::optional<QString>(fallback->bookingSelectionKey()) : std::nullopt;
  }
  Q_EMIT changed();
}

// Fills the list up to twice: at once from the cache, then from the fetched answer. A choice made
// between the two survives through _applyDayList.
Task<void> DashboardController::_fetchOwnRegister(QPointer<DashboardController> self) {
  // A copy, because the sources are still called after the wait, when the controller may be gone.
  const DashboardPatientSources sources = self->_sources;
  const QDateTime now = AppClock::now();
  const PreciseDateTime nowPrecise(now);
  // Nothing has been awaited since _fetch tested self, so it is used here without another test.
  if (std::optional<QList<Patient>> cached = sources.cachedDay(BookingsRepo::localDayStart(now))) {
    self->_applyDayList(*cached, Patient::defaultForBookingTime(*cached, nowPrecise));
  }
  std::optional<QList<Patient>> answer;
  try {
    Task<std::optional<QList<Patient>>> fetching =
        sources.fetchDay(now, [](const QString& bookingId, std::exception_ptr error) {
          logLine(QStringLiteral("Failed to parse patient from booking ") + bookingId + QStringLiteral(": ") +
                  describeError(error));
        });
    answer = co_await std::move(fetching);
  } catch (const RepoFailure& failure) {
    // The underlying error says more than the failure wrapped around it, so it is logged when
    // there is one.
    logLine(QStringLiteral("Bookings query failed: ") +
            (failure.cause() ? describeError(failure.cause()) : failure.message()));
    // The cached list stays on the tab. Errors of other types are not caught here and pass through
    // _fetch.
    co_return;
  }
  // No answer differs from an empty day: an empty list is applied and cached, a missing one
  // changes nothing.
  if (!answer) co_return;
  const QList<Patient> sorted = Patient::sortedByBookingTime(*answer);
  const std::optional<Patient> preferred = Patient::defaultForBookingTime(sorted, nowPrecise);
  const QList<Patient> marked = Patient::withSelectedBooking(sorted, preferred);
  // The cache gets the sorted and marked list even when the controller has gone during the fetch;
  // only the tab's own state needs self.
  sources.cacheDay(now, marked);
  if (self) self->_applyDayList(marked, preferred);
}

// Takes list and selection as the journal gives them: unlike the own register it reads no cache
// and does not keep the user's earlier choice. An error or a missing result leaves the shown list
// as it was.
Task<void> DashboardController::_fetchJournal(QPointer<DashboardController> self) {
  const DashboardPatientSources sources = self->_sources;
  std::optional<TolbekPatientsTodayResult> result;
  try {
    Task<std::optional<TolbekPatientsTodayResult>> fetching = sources.fetchJournalToday();
    result = co_await std::move(fetching);
  } catch (...) {
    logLine(QStringLiteral("Tolbek fetch error: ") + describeError(std::current_exception()));
    co_return;
  }
  if (!result || !self) co_return;
  self->_patients = result->patients;
  self->_selectedPatient = result->selectedPatient;
  self->_selectedBookingKey = result->selectedPatient
                                  ? std::optional<QString>(result->selectedPatient->bookingSelectionKey())
                                  : std::nullopt;
  Q_EMIT self->changed();
}

// Takes the pair as given, without looking it up in the list. The key is what the next
// own-register load searches by, so it must belong to the patient.
void DashboardController::selectPatient(std::optional<QString> key, std::optional<Patient> patient) {
  _selectedBookingKey = std::move(key);
  _selectedPatient = std::move(patient);
  Q_EMIT changed();
}

// Does not touch _planMode: the tab shows the new mode only when the notifier reports it.
void DashboardController::setFreeMode(bool free) {
  detach(_services.setPlanMode(free ? QStringLiteral("free") : QStringLiteral("plus")), "home: processing mode");
}

// The taps are counted by the service; the notice goes out only for a tap it answers with true.
void DashboardController::logoTapped() {
  if (_services.registerLogoTap()) Q_EMIT notice(DashboardNotice::developerModeActivated, {}, kNoticeMs);
}

// ---- Start ----

void DashboardController::primaryPressed() {
  if (_isStarting) return;
  if (_isRecording && recordsAnotherAccountsVisit()) return;
  const QPointer<DashboardController> self(this);
  // The action is the opposite of the state shown: running asks for a pause, paused asks for a
  // resume.
  if (!_isRecording) detach(_primary(self), "home: start");
  else detach(_pauseOrResume(self, !_isPaused), "home: pause or resume");
}

// The end of the line for a failed start: startRecording passes its errors on, and here they
// become a notice instead of leaving the detached task.
Task<void> DashboardController::_primary(QPointer<DashboardController> self) {
  try {
    Task<void> starting = self->startRecording();
    co_await std::move(starting);
  } catch (...) {
    const QString error = describeError(std::current_exception());
    logLine(QStringLiteral("❌ Could not start recording: ") + error);
    if (self) Q_EMIT self->notice(DashboardNotice::couldNotStart, error, kStartRefusedMs);
  }
}

Task<void> DashboardController::startRecording() {
  const QPointer<DashboardController> self(this);
  if (_isStarting || _isRecording) co_return;
  // Set before the first wait, so that a second call made while this one is suspended returns at
  // the guard above.
  _isStarting = true;
  Q_EMIT changed();
  // Copied because the shared flag must be reset after a failure even if the controller no longer
  // exists.
  const std::function<void(bool)> setFlag = _services.setRecordingFlag;
  bool started = false;
  try {
    if (!isFreeMode()) {
      // A refusal is no error: started stays false and the code below ends the starting state as
      // usual.
      Q_EMIT notice(DashboardNotice::cloudUnavailable, {}, kStartRefusedMs);
    } else {
      Task<bool> starting = _startFree(self);
      started = co_await std::move(starting);
    }
  } catch (...) {
    logLine(QStringLiteral("Failed to start recording: ") + describeError(std::current_exception()));
    setFlag(false);
    if (self) {
      self->_isStarting = false;
      Q_EMIT self->changed();
    }
    throw;
  }
  if (!self) co_return;
  self->_isStarting = false;
  // A start that was refused or lacks the model returns false and leaves the recording state
  // untouched.
  if (started) {
    self->_isRecording = true;
    self->_isPaused = false;
  }
  Q_EMIT self->changed();
}

// Returns true only when the recorder runs and the shared flag is set. False means that a step
// ended the start without an error; failures are thrown to startRecording.
Task<bool> DashboardController::_startFree(QPointer<DashboardController> self) {
  const DashboardRecorder recorder = self->_recorder;
  const Services services = self->_services;
  Task<bool> asking = recorder.modelDownloaded();
  const bool downloaded = co_await std::move(asking);
  if (!downloaded) {
    if (self) Q_EMIT self->notice(DashboardNotice::modelMissing, {}, kModelMissingMs);
    co_return false;
  }
  PlanPreferencesRepo consent(*services.preferences);
  Task<bool> reading = consent.hasShownLocalTranscriptionConsent();
  const bool shown = co_await std::move(reading);
  // The notice returns no answer, so the start goes on however it was closed. It is marked as
  // shown only after it has closed; if showing it throws, the mark is not written and the next
  // start shows it again.
  if (!shown) {
    if (self && services.showConsentNotice) {
      Task<void> showing = services.showConsentNotice();
      co_await std::move(showing);
    }
    Task<void> marking = consent.markLocalTranscriptionConsentShown();
    co_await std::move(marking);
  }
  // The last point where a vanished controller stops the start. Beyond it the recording begins all
  // the same, with no patient if the controller goes while the settings load.
  if (!self) co_return false;
  Task<std::optional<UserSettingsData>> loading = services.userSettings();
  const std::optional<UserSettingsData> settings = co_await std::move(loading);
  // Cleared before the recorder starts, so that no words of the new visit can be wiped.
  recorder.clearLiveText();
  const QString language = settings ? settings->whisperTranscriptionLanguageTag() : QStringLiteral("sv");
  // Read after the waits: a patient picked while the notice was open is the one recorded.
  const std::optional<Patient> patient = self ? self->_selectedPatient : std::nullopt;
  Task<void> starting = recorder.start(language, patient);
  co_await std::move(starting);
  // Set only after the recorder has started without an error, since the flag's other readers take
  // it as a running recording.
  services.setRecordingFlag(true);
  co_return true;
}

// ---- Pause, resume and stop ----

bool DashboardController::recordsAnotherAccountsVisit() const {
  return _recorder.active->value() && _recorder.ofAnotherAccount && _recorder.ofAnotherAccount();
}

// With an active recorder this never falls back to the tab's selection: none from the recorder
// stays none, so that a visit is not shown under a patient who was merely picked here.
std::optional<Patient> DashboardController::recordingPatient() const {
  if (!_recorder.active->value()) return _selectedPatient;
  return _recorder.patient ? _recorder.patient() : std::nullopt;
}

// A recording started in free mode stays on-device when the mode is switched to "plus" halfway,
// because the active recorder is asked first.
bool DashboardController::_onDeviceRecording() const {
  // The recorder that runs decides; the processing mode only when none of ours runs.
  return _recorder.active->value() || isFreeMode();
}

Task<void> DashboardController::_pauseOrResume(QPointer<DashboardController> self, bool pause) {
  if (self->_onDeviceRecording()) {
    const DashboardRecorder recorder = self->_recorder;
    Task<void> call = pause ? recorder.pause() : recorder.resume();
    co_await std::move(call);
    if (!self) co_return;
    // Takes the recorder's own state and not the request, so a pause that did not take effect is
    // not shown as one.
    self->_isPaused = recorder.paused->value();
  } else {
    const DashboardCloudRecorder cloud = self->_cloud;
    Task<void> call = pause ? cloud.pause() : cloud.resume();
    co_await std::move(call);
    if (!self) co_return;
    // The cloud recorder offers no paused state here, so the request counts once its call has
    // ended without an error.
    self->_isPaused = pause;
  }
  Q_EMIT self->changed();
}

// The recorder is chosen once, before anything changes the state. On-device stop errors end as
// notices in _stopFree, while an error from the cloud recorder's stop reaches the caller.
Task<void> DashboardController::stop() {
  const QPointer<DashboardController> self(this);
  if (_onDeviceRecording()) {
    Task<void> stopping = _stopFree(self);
    co_await std::move(stopping);
  } else {
    Task<void> stopping = _stopPlus(self);
    co_await std::move(stopping);
  }
}

Task<void> DashboardController::_stopFree(QPointer<DashboardController> self) {
  const DashboardRecorder recorder = self->_recorder;
  // The tab turns idle before the recorder has finished, so the outcome can reach the user only
  // through the notices below.
  self->_services.setRecordingFlag(false);
  self->_isRecording = false;
  self->_isPaused = false;
  Q_EMIT self->changed();
  // Worked out before the wait, while the patient list is certain to exist.
  const std::optional<QDateTime> next = dashboard_rules::nextUpcomingBookingStart(self->_patients, AppClock::now());
  LocalStopResult result;
  try {
    Task<LocalStopResult> stopping = recorder.stop(next);
    result = co_await std::move(stopping);
  } catch (const JobNotStoredError& notStored) {
    // The visit's files stay on the disk and the store is written again: nothing is lost yet.
    logLine(QStringLiteral("The stopped visit is not stored yet: ") + notStored.message());
    if (self) Q_EMIT self->notice(DashboardNotice::visitNotSavedYet, {}, kNoticeMs);
    co_return;
  } catch (...) {
    // The card is idle already: without a word the user would take the visit for saved.
    logLine(QStringLiteral("Stopping the recording failed: ") + describeError(std::current_exception()));
    if (self) Q_EMIT self->notice(DashboardNotice::stopFailed, {}, kNoticeMs);
    co_return;
  }
  // Without a job there is nothing to announce.
  if (!self || !result.job) co_return;
  // Neither listed nor summarised for the account signed in now.
  if (result.forAnotherAccount) {
    Q_EMIT self->notice(DashboardNotice::keptForItsRecorder, {}, kNoticeMs);
    co_return;
  }
  // Tested before the note block: a visit without words has nothing to summarise, so why notes
  // cannot be written does not matter for it.
  if (result.job->status == LocalJobStatus::noWords) {
    Q_EMIT self->notice(DashboardNotice::noWordsRecognised, {}, kNoticeMs);
    co_return;
  }
  // Asked after the stop, so a block found while it ran is already seen and no summary is
  // promised.
  if (const std::optional<LocalNoteBlock> block = self->_noteUnavailable->value()) {
    self->_noticeNoteBlocked(*block);
    co_return;
  }
  Q_EMIT self->notice(result.processingStarted ? DashboardNotice::summarizingInBackground
                                               : DashboardNotice::summaryQueued,
                      {}, kNoticeMs);
}

Task<void> DashboardController::_stopPlus(QPointer<DashboardController> self) {
  const DashboardCloudRecorder cloud = self->_cloud;
  Task<std::optional<QString>> stopping = cloud.stopRecording();
  const std::optional<QString> path = co_await std::move(stopping);
  // Set before self is tested, as it is shared state that must change even without this tab.
  RecordingState::setHasRecentlyRecorded(true);
  if (!self) co_return;
  self->_isRecording = false;
  self->_isPaused = false;
  Q_EMIT self->changed();
  if (!path) co_return;
  // Copied before the upload, so that picking another patient meanwhile does not change whom the
  // recording is linked to.
  const std::optional<Patient> patient = self->_selectedPatient;
  Task<void> uploading = uploadCloudRecording(*path, patient);
  co_await std::move(uploading);
  // Reached after a failed upload as well, because uploadCloudRecording logs its errors and does
  // not throw them.
  if (self) self->fetchPatients();
}
