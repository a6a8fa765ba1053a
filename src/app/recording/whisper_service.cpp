#include "recording/whisper_service.h"

#include <QLoggingCategory>
#include <QThread>

#include "base/errors/state_error.h"
#include "platform/speech/speech_library_error.h"

Q_LOGGING_CATEGORY(lcWhisperService, "app.recording")

namespace {

QString languageLabel(const QString& language) { return language.isEmpty() ? QStringLiteral("auto") : language; }

QString orNull(const std::optional<QString>& value) { return value ? *value : QStringLiteral("<null>"); }

}  // namespace

WhisperService& WhisperService::instance() {
  static auto* service = new WhisperService(Options{
      .models = std::make_shared<WhisperModelRepo>(),
      .recognizers = TranscriptionIsolate::sherpaRecognizers(),
      .logicalProcessors = [] { return QThread::idealThreadCount(); },
  });  // never destroyed
  return *service;
}

WhisperService::WhisperService(Options options) : _options(std::move(options)) {}

WhisperService::~WhisperService() { _endIsolate(); }

Task<std::optional<QString>> WhisperService::recognizeSamples(std::vector<float> samples, QString language,
                                                              WhisperModel model) {
  if (samples.empty()) co_return std::nullopt;
  try {
    const std::shared_ptr<TranscriptionIsolate> isolate = co_await _ensureIsolate(language, model);
    if (!isolate) co_return std::nullopt;  // ended while this request waited for its start
    std::optional<QString> text = co_await isolate->recognize(std::move(samples));
    co_return text;
  } catch (const std::exception& error) {
    qCDebug(lcWhisperService).noquote() << QStringLiteral("Whisper recognition failed: ") +
                                               QString::fromUtf8(error.what());
  }
  co_return std::nullopt;
}

bool WhisperService::_runs(const QString& language, const QString& modelId) const {
  return _isolate && _isolate->isReady() && _language == language && _modelId == modelId;
}

Task<std::shared_ptr<TranscriptionIsolate>> WhisperService::_ensureIsolate(QString language, WhisperModel model) {
  // Repeated until this request either finds its worker or starts it itself: several requests may
  // have waited for the same start, and only the first of them that wants another worker may
  // start one.
  // (`co_return` of a member would move it out: the handle is copied to a local first.)
  for (;;) {
    if (_runs(language, model.id)) {
      std::shared_ptr<TranscriptionIsolate> running = _isolate;
      co_return running;
    }
    if (_isolate) {
      qCInfo(lcWhisperService).noquote()
          << QStringLiteral("🔄 Whisper isolate change (%1 → %2, %3 → %4). Respawning.")
                 .arg(orNull(_modelId), model.id, orNull(_language), languageLabel(language));
      _endIsolate();
    }
    if (!_startInFlight.isValid() || _startInFlight.isFinished()) break;
    const SharedOperation<void> inFlight = _startInFlight;
    co_await inFlight.wait();  // its failure is this request's failure too
    if (_runs(language, model.id)) {
      std::shared_ptr<TranscriptionIsolate> started = _isolate;
      co_return started;
    }
    if (_isolate) {
      qCInfo(lcWhisperService).noquote()
          << QStringLiteral("🔄 Whisper isolate (in-flight) language/model change. Respawning.");
      _endIsolate();
    }
  }

  const SharedOperation<void> start = SharedOperation<void>::start(_startIsolate(model, language));
  _startInFlight = start;
  try {
    co_await start.wait();
  } catch (...) {
    if (_startInFlight == start) _startInFlight = SharedOperation<void>();
    throw;
  }
  if (_startInFlight == start) _startInFlight = SharedOperation<void>();
  // None when `disposeIsolate` ran between the start and this turn.
  std::shared_ptr<TranscriptionIsolate> isolate = _isolate;
  co_return isolate;
}

Task<void> WhisperService::_startIsolate(WhisperModel model, QString language) {
  const bool downloaded = co_await isModelDownloaded(model);
  if (!downloaded) throw StateError(QStringLiteral("Whisper model %1 is not downloaded").arg(model.id));
  const WhisperModelPaths paths = co_await _options.models->modelPaths(model);

  auto isolate = std::make_shared<TranscriptionIsolate>(_options.recognizers, _options.logicalProcessors());
  std::optional<QString> loadError;
  try {
    co_await isolate->start(paths.encoder, paths.decoder, language, paths.tokens);
  } catch (const SpeechLibraryError& error) {
    loadError = error.message();
  }
  if (loadError) {
    // The files were complete by their sizes, yet the library cannot load them: they would fail
    // every later start too, so they go and the model counts as not downloaded.
    qCWarning(lcWhisperService).noquote()
        << QStringLiteral("❌ Whisper model %1 unusable, removed: %2").arg(model.id, *loadError);
    bool removed = true;
    try {
      co_await _options.models->deleteDownloadedModel(model);
    } catch (...) {
      removed = false;
      qCWarning(lcWhisperService).noquote() << QStringLiteral("Whisper model %1 could not be removed: %2")
                                                   .arg(model.id, describeError(std::current_exception()));
    }
    if (removed) _damagedModels.add(model.id);
    throw DamagedModelError(*loadError);
  }

  _endIsolate();  // none runs while a start is in flight; kept so that never two could
  _isolate = isolate;
  _modelId = model.id;
  _language = language;
  qCInfo(lcWhisperService).noquote()
      << QStringLiteral("🌐 Whisper isolate ready (model=%1, lang=\"%2\")").arg(model.id, languageLabel(language));
}

void WhisperService::_endIsolate() {
  if (_isolate) _isolate->dispose();
  _isolate.reset();
  _modelId.reset();
  _language.reset();
}

Task<void> WhisperService::disposeIsolate() {
  _endIsolate();
  co_return;
}

Task<bool> WhisperService::isModelDownloaded(WhisperModel model) {
  const bool downloaded = co_await _options.models->isDownloaded(std::move(model));
  co_return downloaded;
}

Task<void> WhisperService::downloadModel(WhisperModel model, ModelDownloadProgress onProgress, bool force) {
  co_await _options.models->downloadModel(std::move(model), force, std::move(onProgress));
}

Task<void> WhisperService::deleteDownloadedModel(WhisperModel model) {
  if (_isolate && _modelId == model.id) co_await disposeIsolate();
  co_await _options.models->deleteDownloadedModel(std::move(model));
}

Task<qint64> WhisperService::diskBytes(WhisperModel model) {
  const qint64 bytes = co_await _options.models->diskBytes(std::move(model));
  co_return bytes;
}
