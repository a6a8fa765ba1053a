// The Home tab's controller of a visit recording: it starts, pauses, resumes and stops the
// recording, keeps today's booked patients from which the dentist picks the patient of the visit,
// and holds everything the Home tab shows. It works without views: the page turns its notices
// into snack bars and shows the one-time notice about on-device recording for it.
//
// A stop says the summary is being written only while the on-device model can write it; when
// it cannot, and whenever the pipeline finds that out, the notice says why and that the
// transcript is kept. A stop of another account's visit says only that the visit was kept for the
// account that recorded it.
//
// A visit being recorded on this device shows its patient and live text only to the account that
// records it (LocalRecordingService): for another account signed in meanwhile, or nobody, the tab
// shows that a visit is being recorded and offers only its stop. What it shows follows each
// sign-in and sign-out.
//
// A start checks that the speech model is on the device (else only a notice), shows the one-time
// notice once per device, reads the transcription language from the user settings ("sv" without
// settings) and starts the on-device recording with the chosen patient; the cloud mode refuses
// with a notice. A second press while a start runs does nothing. Pause, resume and stop go to the
// recorder that is recording, whatever the processing mode says by then. A stop passes the start
// of the next booking of the day, so that the pipeline can wait until after a visit that is about
// to begin.
//
// Everything runs on the UI thread. Work that outlives the controller ends quietly at its next
// step; the recording flag and the services still receive the calls already made. No log line
// carries a patient's name or what was said.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "accounts/current_user_document.h"
#include "accounts/user_settings_data.h"
#include "base/async/stream.h"
#include "base/async/subscription.h"
#include "base/async/task.h"
#include "base/async/value_notifier.h"
#include "jobs/local_note_block.h"
#include "jobs/local_recording_service.h"
#include "schedule/bookings_repo.h"
#include "schedule/patient.h"
#include "schedule/tolbek_repo.h"

class Preferences;
class RecordingManager;

// The recording on this device as the Home tab uses it.
struct DashboardRecorder {
  ValueNotifier<bool>* active = nullptr;
  ValueNotifier<bool>* paused = nullptr;
  ValueNotifier<QString>* liveText = nullptr;
  // Whether the active speech model is on the device.
  std::function<Task<bool>()> modelDownloaded;
  std::function<Task<void>(QString language, std::optional<Patient> patient)> start;
  std::function<Task<LocalStopResult>(std::optional<QDateTime> nextBookingStart)> stop;
  std::function<Task<void>()> pause;
  std::function<Task<void>()> resume;
  std::function<void()> clearLiveText;
  std::function<std::chrono::milliseconds()> elapsed;
  // The running recording's patient as the signed-in account may see it (none for another
  // account's); empty: none.
  std::function<std::optional<Patient>()> patient;
  // Whether the running recording is another account's than the one signed in; empty: never.
  std::function<bool()> ofAnotherAccount;
  // Calls back after each sign-in and sign-out; empty: never.
  std::function<Subscription(std::function<void()>)> watchAccount;
  std::function<std::optional<Stream<QByteArray>>()> pcmStream;
  // Why a recording ended on its own (the microphone or its file failed); none: never.
  std::function<Stream<QString>()> failures;
  // The ids of speech models deleted because they could not be loaded; none: never.
  std::function<Stream<QString>()> damagedModels;

  static DashboardRecorder of(LocalRecordingService& service);
};

// The cloud-mode recorder (never started on the desktop).
struct DashboardCloudRecorder {
  std::function<Task<void>()> pause;
  std::function<Task<void>()> resume;
  std::function<Task<std::optional<QString>>()> stopRecording;

  static DashboardCloudRecorder of(RecordingManager& manager);
};

// Today's patients and bookings from the clinic's own register and the outside journal system.
struct DashboardPatientSources {
  std::function<std::optional<QList<Patient>>(const QDateTime& moment)> cachedDay;
  std::function<Task<std::optional<QList<Patient>>>(QDateTime moment, BookingsRepo::BadDocumentHandler onBad)> fetchDay;
  std::function<void(const QDateTime& moment, const QList<Patient>& patients)> cacheDay;
  std::function<Task<std::optional<TolbekPatientsTodayResult>>()> fetchJournalToday;
  std::function<Stream<QList<Booking>>(const QDateTime& moment)> watchDay;

  // A bookings repository and a journal repository of the signed-in user, made for each use.
  static DashboardPatientSources defaults();
};

enum class DashboardNotice {
  couldNotStart,         // the error's text follows
  cloudUnavailable,      // a start in the cloud mode
  modelMissing,          // the speech model is not on the device
  summarizingInBackground,
  summaryQueued,         // the next booking starts soon
  developerModeActivated,
  stopFailed,            // the visit was not stored
  noteRuntimeMissing,    // the transcript is kept; no runtime writes its note on this computer
  noteModelNotOpened,    // the transcript is kept; the model failed to open (its words follow)
  recordingStopped,      // the microphone or the audio file failed; the error's text follows
  speechModelDamaged,    // the speech model could not be loaded and was removed
  noWordsRecognised,     // the visit became a job with no words that keeps its audio
  visitNotSavedYet,      // the store did not take the visit; its files stay and saving is tried again
  keptForItsRecorder,    // the visit stopped is another account's: kept for it, not listed here
};

class DashboardController : public QObject {
  Q_OBJECT
 public:
  static constexpr int kModelMissingMs = 5000;
  static constexpr int kStartRefusedMs = 6000;
  static constexpr int kNoticeMs = 4000;

  // The collaborators; an empty member takes the product's.
  struct Services {
    std::optional<DashboardRecorder> recorder;      // LocalRecordingService::instance()
    std::optional<DashboardCloudRecorder> cloud;    // RecordingManager::instance()
    ValueNotifier<bool>* recordingFlag = nullptr;   // RecordingState's recording flag
    std::function<void(bool)> setRecordingFlag;     // RecordingState::setRecording
    ValueNotifier<QString>* planMode = nullptr;     // PlanModeService's mode
    std::function<Task<void>(QString mode)> setPlanMode;
    Preferences* preferences = nullptr;             // the device's: the one-time notice's flag
    std::function<Task<std::optional<UserSettingsData>>()> userSettings;  // UserSettingsService::ensureLoaded
    std::function<Stream<JournalIntegrationState>()> journalIntegration;  // of the signed-in user
    std::optional<DashboardPatientSources> patients;
    std::function<bool()> registerLogoTap;          // DeveloperModeService
    // Why on-device notes cannot be written now; LocalPipelineService's.
    ValueNotifier<std::optional<LocalNoteBlock>>* noteUnavailable = nullptr;
    // Shows the one-time notice; completes when it was closed in any way. Set by the page.
    std::function<Task<void>()> showConsentNotice;
  };

  explicit DashboardController(Services services, QObject* parent = nullptr);
  ~DashboardController() override;

  // ---- What the Home tab shows ----
  bool isRecording() const { return _isRecording; }
  bool isPaused() const { return _isPaused; }
  bool isStarting() const { return _isStarting; }
  bool isFreeMode() const { return _planMode == QLatin1String("free"); }
  const QString& planMode() const { return _planMode; }
  // What was recognised so far; empty while another account's visit is being recorded.
  QString liveText() const { return recordsAnotherAccountsVisit() ? QString() : _liveText; }
  // While recording: whether the on-device visit is another account's than the one signed in.
  bool recordsAnotherAccountsVisit() const;
  // The patient of the visit being recorded as the signed-in account may see it: the on-device
  // recorder's (none for another account's visit), else the one chosen on this tab.
  std::optional<Patient> recordingPatient() const;
  bool hasUser() const { return _hasUser; }
  const QString& integrationMode() const { return _integrationMode; }
  bool loadingPatients() const { return _loadingPatients; }
  const QList<Patient>& patients() const { return _patients; }
  const std::optional<Patient>& selectedPatient() const { return _selectedPatient; }
  const std::optional<QString>& selectedKey() const { return _selectedBookingKey; }
  const DashboardRecorder& recorder() const { return _recorder; }
  const DashboardPatientSources& sources() const { return _sources; }

  // ---- What the Home tab calls ----
  // The mic button: start when idle, else pause or resume; nothing while a start runs or while
  // another account's visit is being recorded.
  void primaryPressed();
  // The stop button. The returned task completes when the stop has ended (tests await it).
  Task<void> stop();
  void fetchPatients();
  void selectPatient(std::optional<QString> key, std::optional<Patient> patient);
  void setFreeMode(bool free);
  void logoTapped();

  // The start of a recording (for tests; the mic button reaches it through primaryPressed).
  Task<void> startRecording();

 Q_SIGNALS:
  void changed();
  void notice(DashboardNotice kind, const QString& detail, int durationMs);

 private:
  static Task<void> _primary(QPointer<DashboardController> self);
  static Task<bool> _startFree(QPointer<DashboardController> self);
  static Task<void> _pauseOrResume(QPointer<DashboardController> self, bool pause);
  static Task<void> _stopFree(QPointer<DashboardController> self);
  static Task<void> _stopPlus(QPointer<DashboardController> self);
  static Task<void> _fetch(QPointer<DashboardController> self);
  static Task<void> _fetchOwnRegister(QPointer<DashboardController> self);
  static Task<void> _fetchJournal(QPointer<DashboardController> self);
  void _onIntegration(const JournalIntegrationState& state);
  void _onIntegrationError(std::exception_ptr error);
  void _applyDayList(const QList<Patient>& list, const std::optional<Patient>& fallback);
  void _clearPatients();
  // Follows today's bookings of the own register: a booking made, moved or cancelled anywhere
  // reloads today's patients (and the count in the header).
  void _watchToday();
  void _onTodaysBookings(const QList<Booking>& bookings);
  void _noticeNoteBlocked(const LocalNoteBlock& block);
  // Whether the on-device recorder is the one recording now.
  bool _onDeviceRecording() const;

  Services _services;
  DashboardRecorder _recorder;
  DashboardCloudRecorder _cloud;
  DashboardPatientSources _sources;
  ValueNotifier<bool>* _recordingFlag;
  ValueNotifier<QString>* _planModeNotifier;

  bool _isRecording = false;
  bool _isPaused = false;
  bool _isStarting = false;
  bool _loadingPatients = false;
  QString _planMode;
  QString _liveText;
  QString _integrationMode = QStringLiteral("DizoduRorari");
  bool _hasUser = false;
  QList<Patient> _patients;
  std::optional<Patient> _selectedPatient;
  std::optional<QString> _selectedBookingKey;

  Subscription _userStateSub;
  Subscription _todaySub;
  std::optional<QStringList> _todaySeen;  // the bookings of the last answer, none before the first
  bool _reloadAfterFetch = false;
  Subscription _recordingListener;
  Subscription _planModeListener;
  Subscription _liveTextListener;
  Subscription _localActiveListener;
  Subscription _localPausedListener;
  Subscription _accountListener;
  ValueNotifier<std::optional<LocalNoteBlock>>* _noteUnavailable;
  Subscription _noteUnavailableListener;
  Subscription _failuresListener;
  Subscription _damagedModelsListener;
};
