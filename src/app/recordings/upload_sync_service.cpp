/*
 * Uploads the recordings that wait on this device and delivers finished summaries as journal
 * entries for their linked patients. start() fills in the collaborators and subscribes: a change
 * of connectivity or user requests an upload pass, and a periodic timer requests a journal pass.
 * Each kind of pass has its own state, so a request made during a run leads to another round and
 * not to a second run beside it. Passes are detached and may outlast the service, so they share a
 * flag that the destructor clears and test it before they touch the service again.
 */
#include "recordings/upload_sync_service.h"

#include "accounts/user_settings_service.h"
#include "base/errors/repo_failure.h"
#include "base/text/recording_name.h"
#include "jobs/recording_uploads_repo.h"
#include "platform/connectivity.h"
#include "recordings/recordings_log.h"
#include "schedule/journal_delivery_repo.h"
#include "schedule/tolbek_upload_metadata_repo.h"

namespace {

QString errorText(const std::exception_ptr& error) { return exceptionText(error); }

}  // namespace

UploadSyncService& UploadSyncService::instance() {
  static auto* service = new UploadSyncService();  // never destroyed
  return *service;
}

UploadSyncService::UploadSyncService() : UploadSyncService(Options{}) {}

UploadSyncService::UploadSyncService(Options options)
    : _options(std::move(options)), _uploadDone(StreamController<std::monostate>::asyncBroadcast()) {}

// Fills only the options that were left unset, so supplied ones are kept and a repeated start()
// replaces nothing.
void UploadSyncService::ensureDefaults() {
  // Made on the first start, not with the service: the event bridges take the service's stream
  // before the cloud clients are needed.
  if (!_options.uploads) _options.uploads = std::make_shared<RecordingUploadsRepo>();
  if (!_options.journal) _options.journal = std::make_shared<JournalDeliveryRepo>();
  if (!_options.metadata) {
    UserSettingsService* settings = _options.settings;
    _options.metadata = std::make_shared<TolbekUploadMetadataRepo>([settings]() -> Task<std::optional<QString>> {
      // The settings service is looked up when the language is asked for, not when this function
      // is made. No loaded settings means no preferred language.
      UserSettingsService& s = settings ? *settings : UserSettingsService::instance();
      const std::optional<UserSettingsData> loaded = co_await s.ensureLoaded();
      if (!loaded) co_return std::nullopt;
      co_return loaded->preferredSummaryLanguage;
    });
  }
  if (!_options.uidChanges) {
    // The function holds the repository itself and not this service, so it stays valid on its own.
    const std::shared_ptr<RecordingUploadsRepo> uploads = _options.uploads;
    _options.uidChanges = [uploads] { return uploads->currentUploadUidChanges(); };
  }
  if (!_options.checkConnectivity) _options.checkConnectivity = [] { return Connectivity::checkConnectivity(); };
  if (!_options.connectivityChanges) _options.connectivityChanges = [] { return Connectivity::onConnectivityChanged(); };
  if (!_options.timers) _options.timers = qtPeriodicTimers();
}

// A suspended pass holds its own reference to the flag, so it can still read false after the
// service is gone.
UploadSyncService::~UploadSyncService() { *_alive = false; }

// May be called again: subscriptions and timer are made once, but each call requests an upload
// pass.
void UploadSyncService::start() {
  ensureDefaults();
  if (!_connectivitySubscription)
    _connectivitySubscription = _options.connectivityChanges().listen(
        [this](const QStringList&) { requestUploadPass(); },
        [](std::exception_ptr error) {
          qCWarning(lcRecordings).noquote() << QStringLiteral("connectivity changes failed: ") + errorText(error);
        });
  if (!_userSubscription)
    _userSubscription = _options.uidChanges().listen([this](const std::optional<QString>& uid) {
      // Comes before the request, because with the default metadata source the pass reads the
      // summary language from these settings.
      _onSignedInUserChanged(uid);
      requestUploadPass();
    });
  requestUploadPass();
  // start() itself requests no journal pass; that is left to the timer.
  if (!_summaryTimer)
    _summaryTimer = _options.timers(std::chrono::duration_cast<std::chrono::milliseconds>(kJournalInterval),
                                    [this] { requestJournalPass(); });
}

void UploadSyncService::_onSignedInUserChanged(const std::optional<QString>& uid) {
  UserSettingsService& settings = _options.settings ? *_options.settings : UserSettingsService::instance();
  if (!uid) {
    settings.clear();
  } else {
    // Another account signed in without a sign-out in between: the cache belongs to the previous one.
    if (_lastUid && *_lastUid != *uid) settings.clear();
    // Not awaited, so the upload pass requested next may begin while the settings are still
    // loading.
    detach(settings.ensureLoaded(), "settings");
  }
  // Stored for a sign-out too. For user A, sign-out, then user B, the cache is cleared once at the
  // sign-out; for A directly followed by B, it is cleared when B arrives.
  _lastUid = uid;
}

Stream<std::monostate> UploadSyncService::onUploadDone() const { return _uploadDone.stream(); }

// ---- Running the passes one at a time ----

void UploadSyncService::requestUploadPass() {
  // The flag is set, not counted: five requests during one run lead to one further round.
  if (_upload.running) {
    _upload.again = true;
    return;
  }
  detach(runPasses(&_upload, [this] { return _attemptSync(); }), "recordings.uploadPass");
}

void UploadSyncService::requestJournalPass() {
  // Kept apart from the upload state, so a long upload does not hold up the journal.
  if (_journal.running) {
    _journal.again = true;
    return;
  }
  detach(runPasses(&_journal, [this] { return _attemptJournalSync(); }), "recordings.journalPass");
}

// Repeats the pass for as long as requests came in during the last round. The state is a plain
// pointer into the service, so it may be used only while the service lives.
Task<void> UploadSyncService::runPasses(PassState* state, std::function<Task<void>()> pass) {
  // Copied before the first wait, since the member cannot be read once the service is destroyed.
  const std::shared_ptr<bool> alive = _alive;
  state->running = true;
  do {
    // Cleared before the pass and not after it, or a request that arrives during the pass would be
    // lost.
    state->again = false;
    try {
      co_await pass();
    } catch (...) {
      // An error ends this round only; without the catch, running would stay true and later
      // requests would never start a pass.
      qCWarning(lcRecordings).noquote() << QStringLiteral("sync pass failed: ") + errorText(std::current_exception());
    }
    // Must stand before the loop condition and the reset below, as both reach into the service.
    if (!*alive) co_return;
  } while (state->again);
  state->running = false;
}

// ---- Connectivity ----

Task<bool> UploadSyncService::_isConnected() {
  // A copy, so the function object lasts through the call even if the service is destroyed
  // meanwhile.
  const auto check = _options.checkConnectivity;
  try {
    const QStringList results = co_await check();
    // Only an explicit "none" means offline; an empty list counts as connected.
    co_return !results.contains(QStringLiteral("none"));
  } catch (...) {
    // A host that cannot tell: try, and let the storage calls fail when there is no network.
    qCDebug(lcRecordings).noquote() << QStringLiteral("connectivity unknown: ") + errorText(std::current_exception());
  }
  co_return true;
}

// ---- Upload pass ----

Task<void> UploadSyncService::_attemptSync() {
  // These copies keep the repositories alive across the waits below, whatever happens to the
  // service.
  const std::shared_ptr<bool> alive = _alive;
  const std::shared_ptr<RecordingUploadsRepo> uploads = _options.uploads;
  const std::shared_ptr<TolbekUploadMetadataRepo> metadata = _options.metadata;
  const bool connected = co_await _isConnected();
  // The user is asked for after the wait, so a sign-out during the connectivity check ends the
  // pass here.
  if (!*alive || !connected || !uploads->currentUploadUid()) co_return;
  qCInfo(lcRecordings).noquote() << QStringLiteral("🔄 UploadSyncService: scanning local audio files…");

  QList<PendingLocalAudioRecording> pending;
  try {
    QList<PendingLocalAudioRecording> listed = co_await uploads->listPendingLocalAudioRecordingsForCurrentPlatform();
    pending = std::move(listed);
  } catch (...) {
    qCWarning(lcRecordings).noquote() << QStringLiteral("⚠️  Could not list local audio files: ") +
                                             errorText(std::current_exception());
    co_return;
  }

  for (const PendingLocalAudioRecording& recording : pending) {
    // Tested for each file, since uploads take time and the service may go between two of them.
    if (!*alive) co_return;
    std::optional<bool> exists;
    try {
      std::optional<bool> answer = co_await uploads->audioExistsForCurrentUser(recording.fileName);
      if (!answer) co_return;  // signed out meanwhile
      exists = answer;
    } catch (...) {
      qCWarning(lcRecordings).noquote() << QStringLiteral("⚠️  Metadata error for %1: %2")
                                               .arg(recording.fileName, errorText(std::current_exception()));
      // Without an answer the file is neither uploaded nor deleted, and the pass goes on to the
      // next one.
      continue;
    }
    if (*exists) {
      // Uploaded by an earlier pass that could not delete the file: only the local copy goes.
      try {
        co_await RecordingUploadsRepo::deleteLocalPath(recording.path);
      } catch (...) {
        qCWarning(lcRecordings).noquote() << QStringLiteral("⚠️  Could not delete %1: %2")
                                                 .arg(recording.fileName, errorText(std::current_exception()));
        // Ends the whole pass, unlike a failed upload, which only moves on to the next file.
        co_return;
      }
      continue;
    }
    try {
      // Read anew for each recording, so a changed setting applies from the next file on. Being
      // inside the try, a failure here costs this one recording and not the pass.
      const std::optional<QString> prePrompt = co_await metadata->resolvePrePrompt();
      const QString targetLanguage = co_await metadata->resolveTargetLanguage();
      const AudioUploadMetadata meta = RecordingUploadsRepo::audioUploadMetadata(prePrompt, targetLanguage);
      qCInfo(lcRecordings).noquote() << QStringLiteral("🌐 Upload targetLanguage for %1: %2")
                                            .arg(recording.fileName, targetLanguage);
      const bool uploaded = co_await uploads->uploadPendingLocalAudioRecordingAndDeleteForCurrentUser(meta, recording);
      if (!uploaded) co_return;  // signed out meanwhile
      bool withPrompt = false;
      // Looks at the metadata really sent, so the log tells whether a prompt was included without
      // showing its text.
      for (const auto& entry : meta) withPrompt = withPrompt || entry.first == QLatin1String("prePrompt");
      qCInfo(lcRecordings).noquote() << QStringLiteral("✅ Uploaded %1 (meta: %2)")
                                            .arg(recording.fileName, withPrompt ? QStringLiteral("prePrompt included")
                                                                                : QStringLiteral("no prePrompt"));
      // Listeners hear of each uploaded file, not of the end of the pass. The controller is a
      // member, hence the test.
      if (*alive) _uploadDone.add({});
    } catch (...) {
      qCWarning(lcRecordings).noquote() << QStringLiteral("❌ Failed to upload %1: %2")
                                               .arg(recording.fileName, errorText(std::current_exception()));
    }
  }
}

// ---- Journal pass ----

Task<void> UploadSyncService::_attemptJournalSync() {
  const std::shared_ptr<bool> alive = _alive;
  const std::shared_ptr<RecordingUploadsRepo> uploads = _options.uploads;
  const bool connected = co_await _isConnected();
  if (!*alive || !connected || !uploads->currentUploadUid()) co_return;
  qCInfo(lcRecordings).noquote() << QStringLiteral("🔄 UploadSyncService: polling summaries…");

  QStringList names;
  try {
    std::optional<QStringList> listed = co_await uploads->listSummaryFileNamesForCurrentUser();
    // No list means signed out; the names then stay empty and the loop below does nothing.
    if (listed) names = std::move(*listed);
  } catch (...) {
    qCWarning(lcRecordings).noquote() << QStringLiteral("⚠️  Could not list summaries: ") +
                                             errorText(std::current_exception());
    co_return;
  }
  for (const QString& name : names) {
    if (!*alive) co_return;
    // Awaited one by one, so there is a single delivery under way at a time. Its failures are
    // logged inside, and the next summary still gets its turn.
    co_await _processSummaryFile(name);
  }
}

// Takes one summary through fixed steps: read the patient link, fetch the text, send the entry,
// read the link again, mark it, write the receipt. Stopping before the mark leaves the link as it
// was, so a later poll takes the summary up again.
Task<void> UploadSyncService::_processSummaryFile(QString summaryFileName) {
  const std::shared_ptr<bool> alive = _alive;
  const std::shared_ptr<RecordingUploadsRepo> uploads = _options.uploads;
  const std::shared_ptr<JournalDeliveryRepo> journal = _options.journal;
  const QString base = RecordingName::parse(summaryFileName);

  std::optional<PendingJournalPatientLink> link;
  try {
    std::optional<PendingJournalPatientLink> read = co_await uploads->fetchPendingJournalPatientLinkForCurrentUserBase(base);
    link = std::move(read);
  } catch (...) {
    qCWarning(lcRecordings).noquote() << QStringLiteral("⚠️  Error reading patient link %1.json: %2")
                                             .arg(base, errorText(std::current_exception()));
    co_return;
  }
  // This test keeps the repeated polls from sending a marked summary again, and it comes before
  // the download so that finished ones cost only the link read.
  if (!link || link->isJournalUploaded()) co_return;

  QString summary;
  try {
    std::optional<QString> fetched = co_await uploads->fetchSummaryTextForCurrentUser(summaryFileName);
    if (!fetched) co_return;  // signed out meanwhile
    summary = std::move(*fetched);
  } catch (...) {
    qCWarning(lcRecordings).noquote() << QStringLiteral("⚠️  Could not download/parse %1: %2")
                                             .arg(summaryFileName, errorText(std::current_exception()));
    co_return;
  }
  // A text of blanks alone counts as empty too. The link is not marked, so text that appears later
  // is still delivered.
  if (summary.trimmed().isEmpty()) {
    qCInfo(lcRecordings).noquote() << QStringLiteral("ℹ️  Empty summary in %1 – skipping").arg(summaryFileName);
    co_return;
  }

  int status = 0;
  QString body;
  try {
    const JournalEntryResult answer =
        co_await journal->createJournalEntry(link->patientId, summary, link->journalUserId);
    status = answer.statusCode;
    body = answer.body;
    // Only 200 counts as delivered; any other status leaves the link unmarked. The log gets the
    // length of the answer, not its content.
    if (status != 200) {
      qCWarning(lcRecordings).noquote()
          << QStringLiteral("⚠️  Journal entry failed (%1): answer of %2 characters").arg(status).arg(body.size());
      co_return;
    }
    qCInfo(lcRecordings).noquote() << QStringLiteral("📓 Journal entry uploaded for %1").arg(base);
    // The link may have changed while the entry was on its way (another patient linked): marking
    // that one "Uploaded" would keep its summary from ever reaching the new patient.
    const std::optional<PendingJournalPatientLink> now =
        co_await uploads->fetchPendingJournalPatientLinkForCurrentUserBase(base);
    // The whole link object is compared, not just the patient, so a change in any field counts.
    if (!now || now->linkObject != link->linkObject) {
      qCWarning(lcRecordings).noquote()
          << QStringLiteral("⚠️  Patient link %1.json changed during delivery – left pending").arg(base);
      co_return;
    }
    // Passes the link as just read, not the copy from before the delivery.
    const bool marked = co_await uploads->markPatientLinkJournalUploadedForCurrentUser(*now, base);
    // An unmarked link gets no receipt.
    if (!marked) co_return;
  } catch (...) {
    qCWarning(lcRecordings).noquote() << QStringLiteral("⚠️  HTTP error for %1: %2")
                                             .arg(base, errorText(std::current_exception()));
    co_return;
  }
  // The receipt method reads the service's options, so it must not be called once the service is
  // gone.
  if (!*alive) co_return;
  co_await _writeDeliveryReceipt(base, status, body);
}

// Runs after the link is marked, so a failure is only logged: the delivery stands and is not
// repeated for want of a receipt.
Task<void> UploadSyncService::_writeDeliveryReceipt(QString base, int statusCode, QString body) {
  const std::shared_ptr<JournalDeliveryRepo> journal = _options.journal;
  try {
    co_await journal->writeCurrentUserDeliveryReceipt(statusCode, base, body);
  } catch (...) {
    qCWarning(lcRecordings).noquote() << QStringLiteral("⚠️  journalDeliveries receipt failed for %1: %2")
                                             .arg(base, errorText(std::current_exception()));
  }
}
