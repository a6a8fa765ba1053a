/*
 * Keeps a state per model id and works out which model is in use and which is recommended. Disk
 * checks, downloads and deletions write into those states and signal a change; a disk check, a
 * successful download and a deletion also end by resolving the selection anew. Coroutines that
 * touch members after a wait first copy the shared alive flag and leave when the destructor has
 * cleared it. Download progress takes a separate, throttled signal, so that frequent reports do
 * not cause full updates.
 */
#include "onboarding/local_model_download_controller.h"

#include <QLoggingCategory>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "base/async/stream.h"
#include "recording/whisper_service.h"

namespace {
Q_LOGGING_CATEGORY(lcModelCard, "app.onboarding")

// What a model takes on disk, or nothing when it is not downloaded.
Task<std::optional<qint64>> modelBytesOnDisk(LocalModelDownloadController::Services services, WhisperModel model) {
  Task<bool> checking = services.isModelDownloaded(model);
  const bool downloaded = co_await std::move(checking);
  // No value means not downloaded. A downloaded model measured at 0 bytes still returns a value,
  // and callers depend on that difference.
  if (!downloaded) co_return std::nullopt;
  Task<qint64> measuring = services.diskBytes(model);
  const qint64 bytes = co_await std::move(measuring);
  co_return bytes;
}
}  // namespace

// The clock is left unset here, so now() falls back to the steady clock.
LocalModelDownloadController::Services LocalModelDownloadController::defaultServices() {
  return Services{
      .isModelDownloaded = [](WhisperModel m) { return WhisperService::instance().isModelDownloaded(std::move(m)); },
      .diskBytes = [](WhisperModel m) { return WhisperService::instance().diskBytes(std::move(m)); },
      .downloadModel =
          [](WhisperModel m, ModelDownloadProgress progress, bool force) {
            return WhisperService::instance().downloadModel(std::move(m), std::move(progress), force);
          },
      .deleteDownloadedModel = [](WhisperModel m) { return WhisperService::instance().deleteDownloadedModel(std::move(m)); },
      .resolveForLanguage =
          [](std::optional<QString> language) {
            return WhisperModelSetupService::instance().resolveForLanguage(std::move(language));
          },
      .selectManually = [](WhisperModel m) { return WhisperModelSetupService::instance().selectManually(std::move(m)); },
      .handleDeletedModel =
          [](WhisperModel m) { return WhisperModelSetupService::instance().handleDeletedModel(std::move(m)); },
  };
}

LocalModelDownloadController::LocalModelDownloadController(std::optional<QString> language, Services services,
                                                           QObject* parent)
    : QObject(parent), _language(std::move(language)), _services(std::move(services)), _progressTimer(new QTimer(this)) {
  for (const WhisperModel& m : WhisperModelRegistry::all()) _rows.insert(m.id, ModelRowState{});
  _progressTimer->setSingleShot(true);
  connect(_progressTimer, &QTimer::timeout, this, &LocalModelDownloadController::flushProgress);
}

// A steady clock is needed because the throttle subtracts two readings, and a changed system time
// would upset a wall clock's difference.
std::chrono::milliseconds LocalModelDownloadController::now() const {
  if (_services.monotonicNow) return _services.monotonicNow();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// The fraction is stored at once and only the signal is held back, so a late signal still shows
// the newest value. If the interval were 100 ms, a report 30 ms after the last one shown would
// start the timer for the remaining 70 ms. One timer serves all models and is not restarted while
// it runs, so a second model's pending report may go out with the first one's.
void LocalModelDownloadController::reportProgress(const QString& id, double fraction) {
  _rows[id].progress = fraction;
  const std::chrono::milliseconds at = now();
  const auto shown = _progressShownAt.constFind(id);
  if (shown == _progressShownAt.cend() || at - *shown >= kProgressInterval) {
    _progressShownAt.insert(id, at);
    _progressPending.remove(id);
    Q_EMIT progressChanged(id);
    return;
  }
  _progressPending.insert(id);
  if (!_progressTimer->isActive()) {
    _progressTimer->start(std::max(std::chrono::milliseconds(1), kProgressInterval - (at - *shown)));
  }
}

void LocalModelDownloadController::flushProgress() {
  // The set is emptied before any signal goes out, so a report made by a listener lands in the new
  // set and is not lost.
  const QSet<QString> pending = std::exchange(_progressPending, {});
  const std::chrono::milliseconds at = now();
  for (const QString& id : pending) {
    // A download that ended meanwhile has already been announced by changed().
    if (!_rows.value(id).downloading) continue;
    _progressShownAt.insert(id, at);
    Q_EMIT progressChanged(id);
  }
}

// The flag is shared with the suspended coroutines and the progress callbacks, so they can still
// read it after this object has gone.
LocalModelDownloadController::~LocalModelDownloadController() { *_alive = false; }

// The first signal lists the new language's models with what is already known of them, and the
// disk check then corrects the rows.
void LocalModelDownloadController::setLanguage(std::optional<QString> language) {
  if (language == _language) return;
  _language = std::move(language);
  Q_EMIT changed();
  detach(refreshDiskState(), "model card: language changed");
}

// The model in use is put first when the language's own list lacks it, so that it can still be
// seen and managed.
QList<WhisperModel> LocalModelDownloadController::visibleModels() const {
  QList<WhisperModel> models = WhisperModelRegistry::modelsForLanguage(_language);
  if (const std::optional<WhisperModel> active = WhisperModelRegistry::tryById(_activeId)) {
    const bool listed = std::any_of(models.begin(), models.end(), [&](const WhisperModel& m) { return m.id == active->id; });
    if (!listed) models.prepend(*active);
  }
  return models;
}

bool LocalModelDownloadController::isDownloaded(const WhisperModel& model) const {
  // The state is unknown until a disk check has run. Unknown counts as not downloaded, the same as
  // a plain no.
  return _rows.value(model.id).downloaded == std::optional<bool>(true);
}

// A chosen model whose files are missing does not count as in use.
bool LocalModelDownloadController::isActive(const WhisperModel& model) const {
  return _activeId == model.id && isDownloaded(model);
}

bool LocalModelDownloadController::isRecommended(const WhisperModel& model) const {
  return _recommended && _recommended->id == model.id;
}

qint64 LocalModelDownloadController::sizeBytes(const WhisperModel& model) const {
  const ModelRowState r = _rows.value(model.id);
  // The measured size is used only from 1 byte up. Otherwise the size is the sum of the model's
  // parts, which is also what is shown before a download.
  if (isDownloaded(model) && r.diskBytes >= 1) return r.diskBytes;
  return model.encoderBytes + model.decoderBytes + kTokensBytes;
}

QString LocalModelDownloadController::title(const WhisperModel& model) {
  return (model.swedishTuned ? QStringLiteral("KB ") : QStringLiteral("Whisper ")) + model.label;
}

Task<void> LocalModelDownloadController::bootstrap() {
  Task<void> refreshing = refreshDiskState();
  co_await std::move(refreshing);
}

// Works on a copy of the list, because the language or the selection may change during the waits.
// Each model is signalled as soon as it is measured, so the rows fill in one by one.
Task<void> LocalModelDownloadController::refreshDiskState() {
  const std::shared_ptr<bool> alive = _alive;
  const Services services = _services;
  const QList<WhisperModel> models = visibleModels();
  for (const WhisperModel& model : models) {
    if (_rows.value(model.id).downloading) continue;
    Task<std::optional<qint64>> measuring = modelBytesOnDisk(services, model);
    const std::optional<qint64> onDisk = co_await std::move(measuring);
    if (!*alive) co_return;
    // Looked up only after the wait, as a reference held across it could be invalidated by other
    // code changing the rows.
    ModelRowState& r = _rows[model.id];
    if (r.downloading) continue;  // a download started meanwhile owns the row
    r.downloaded = onDisk.has_value();
    r.diskBytes = onDisk.value_or(0);
    Q_EMIT changed();
  }
  Task<void> selecting = refreshActiveSelection();
  co_await std::move(selecting);
}

// Both the recommendation and the model in use are replaced by the answer. Without a session
// model, none is in use.
Task<void> LocalModelDownloadController::refreshActiveSelection() {
  const std::shared_ptr<bool> alive = _alive;
  const Services services = _services;
  Task<WhisperModelSetup> resolving = services.resolveForLanguage(_language);
  const WhisperModelSetup setup = co_await std::move(resolving);
  if (!*alive) co_return;
  _recommended = setup.recommended;
  _activeId = setup.hasSessionModel() ? std::optional<QString>(setup.sessionModel.id) : std::nullopt;
  Q_EMIT changed();
}

Task<void> LocalModelDownloadController::download(WhisperModel model, bool force) {
  // The row is marked as downloading before the first wait, so a second call for the same model
  // ends here.
  if (_rows.value(model.id).downloading) co_return;
  const std::shared_ptr<bool> alive = _alive;
  const Services services = _services;
  {
    ModelRowState& r = _rows[model.id];
    r.downloading = true;
    r.progress = 0;
    r.failure.reset();
  }
  Q_EMIT changed();

  const QString id = model.id;
  // The service may still report after the controller has gone, so the flag is tested before
  // anything of this object is touched.
  ModelDownloadProgress onProgress = [this, alive, id](double fraction) {
    if (!*alive) return;
    reportProgress(id, fraction);
  };
  std::optional<ModelDownloadFailure> error;
  try {
    Task<void> downloading = services.downloadModel(model, std::move(onProgress), force);
    co_await std::move(downloading);
  } catch (...) {
    // The exception's words (and the address) go to the log; the user is told the kind.
    error = modelDownloadFailureOf(std::current_exception());
    qCWarning(lcModelCard).noquote() << QStringLiteral("❌ Whisper download failed (") + id + QStringLiteral("): ") +
                                            describeError(std::current_exception());
  }
  // Measured after a failure too, since the disk and not the outcome decides whether the model is
  // there. It stands outside the handler because C++ allows no co_await inside a catch block.
  Task<std::optional<qint64>> measuring = modelBytesOnDisk(services, model);
  const std::optional<qint64> onDisk = co_await std::move(measuring);
  if (!*alive) co_return;
  // Forgetting the last shown time lets the first report of the next download through at once.
  _progressShownAt.remove(id);
  _progressPending.remove(id);
  ModelRowState& r = _rows[id];
  r.downloaded = onDisk.has_value();
  r.diskBytes = onDisk.value_or(0);
  r.downloading = false;
  r.failure = error;
  r.failedForced = error && force;
  Q_EMIT changed();
  // Only a success can bring a new model into use, so only then is the selection resolved. On
  // failure the row is complete before the failure signal goes out.
  if (!error) {
    Task<void> selecting = refreshActiveSelection();
    co_await std::move(selecting);
    co_return;
  }
  Q_EMIT downloadFailed(model, force, *error);
}

Task<void> LocalModelDownloadController::useModel(WhisperModel model) {
  const Services services = _services;
  // Set before the choice is stored, so the row reacts at once. After the wait only local copies
  // are used, which is why no alive flag is needed.
  _activeId = model.id;
  Q_EMIT changed();
  try {
    Task<void> selecting = services.selectManually(model);
    co_await std::move(selecting);
  } catch (...) {
    qCWarning(lcModelCard).noquote() << QStringLiteral("Manual model selection failed for ") + model.id +
                                            QStringLiteral(": ") + describeError(std::current_exception());
  }
}

// The files go first, then the setup service is told, and only then is the disk read again. The
// first two steps run to their end even if the controller has gone meanwhile. An exception from
// either passes to the caller and skips the rest.
Task<void> LocalModelDownloadController::deleteModel(WhisperModel model) {
  const std::shared_ptr<bool> alive = _alive;
  const Services services = _services;
  Task<void> deleting = services.deleteDownloadedModel(model);
  co_await std::move(deleting);
  Task<void> handing = services.handleDeletedModel(model);
  co_await std::move(handing);
  if (!*alive) co_return;
  Task<void> refreshing = refreshDiskState();
  co_await std::move(refreshing);
}
