/*
 * Turns live dictation into findings on the chart. The recorder's audio chunks go to the
 * recognizer, which hands back its text; the part not yet committed is parsed on each change and
 * becomes an entry once the text has been still for the settle time. Entries stay in memory until
 * saveAll() has seen their writes land. Methods that suspend hold a copy of the shared _alive flag
 * and test it on resuming, before they touch a member, since the controller may have been
 * destroyed in the meantime.
 */
#include "odontogram/dictation_controller.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "base/errors/app_exception.h"
#include "base/errors/repo_failure.h"
#include "base/text/app_ids.h"
#include "base/time/app_clock.h"
#include "odontogram/findings_repository.h"
#include "odontogram/odontogram_log.h"
#include "recording/dictation_audio_repo.h"
#include "recording/pcm_recording_repo.h"
#include "recording/whisper_service.h"

namespace {

// The dictation's WAV file holds patient speech: it is created readable and writable by its owner
// only, before anything is written into it.
class OwnerOnlyWavRepo : public PcmRecordingRepo {
 public:
  Task<std::unique_ptr<PcmWavFile>> openWavFile(QByteArray header, QString path) const override {
    // The permissions passed to open() take effect only when the file is created; a file left at
    // this path would keep its old ones, so it is removed first.
    if (QFileInfo::exists(path) && !QFile::remove(path))
      throw AppException(QStringLiteral("cannot replace %1").arg(path));
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner))
      throw AppException(QStringLiteral("cannot open %1: %2").arg(path, file->errorString()));
    // A short write counts as a failure too, so a file with a cut-off header is never handed on.
    if (file->write(header) != header.size())
      throw AppException(QStringLiteral("cannot write the header of %1: %2").arg(path, file->errorString()));
    co_return std::make_unique<PcmWavFile>(path, std::unique_ptr<QIODevice>(std::move(file)));
  }
};

Task<QString> defaultWavPath() {
  const DictationAudioRepo repo;
  QString path = co_await repo.newLocalWavPath();
  co_return path;
}

// A chart that would ignore the change fails the save instead.
void requireReady(const FindingsRepository& repository) {
  if (repository.status() != RepoStatus::ready)
    throw RepoFailure(QStringLiteral("findings.add"),
                      std::make_exception_ptr(AppException(QStringLiteral("the chart is not ready"))));
}

}  // namespace

// Both the download check and the recognizer take their model from here, so they cannot disagree.
WhisperModel DictationController::dictationModel() {
  return WhisperModelRegistry::byIdOrFallback(QStringLiteral("kb-whisper-medium-int8"));
}

DictationController::DictationController(QString createdBy, QString languageCode, FindingsRepository& repository,
                                         Services services, QObject* parent)
    : QObject(parent),
      _createdBy(std::move(createdBy)),
      _languageCode(std::move(languageCode)),
      _repository(repository),
      _services(std::move(services)) {
  // Services that the caller left empty get the real implementation; those passed in, for instance
  // by a test, stay.
  if (!_services.recognizers) {
    _services.recognizers = [](QString language, WhisperModel model, StreamingRecognizer::TextCallback onText) {
      return std::make_unique<StreamingRecognizer>(std::move(language), std::move(model), std::move(onText));
    };
  }
  if (!_services.newWavPath) _services.newWavPath = &defaultWavPath;
  if (!_services.timers) _services.timers = qtPeriodicTimers();
  if (!_services.modelDownloaded) {
    _services.modelDownloaded = [](WhisperModel model) { return WhisperService::instance().isModelDownloaded(model); };
  }
}

// Clearing the flag comes first, so that coroutines and text callbacks still under way find it
// false. Starts that are waiting are released; they return without touching a member.
DictationController::~DictationController() {
  *_alive = false;
  _stableTimer.reset();
  _tickTimer.reset();
  _pcmSubscription.cancel();
  if (_recognizer) _recognizer->dispose();
  for (const auto& waiter : _startWaiters) waiter->finish();
}

qint64 DictationController::_nowMicros() { return AppClock::nowPrecise().toMicrosSinceEpoch(); }

// Compares lengths only, so the new text must begin with the committed text. With "karies 16"
// committed and "karies 16 krona 21" received, the tail is " krona 21".
QString DictationController::currentPartialText() const {
  if (_fullText.size() <= _committedText.size()) return QString();
  return _fullText.mid(_committedText.size());
}

std::chrono::milliseconds DictationController::elapsed() const {
  qint64 micros = _accumulatedMicros;
  // The clock may be set back while listening; the running stretch then counts as zero instead of
  // reducing the total.
  if (_listeningSinceMicros) micros += std::max<qint64>(0, _nowMicros() - *_listeningSinceMicros);
  return std::chrono::milliseconds(micros / 1000);
}

void DictationController::_notify() {
  if (!_disposed) Q_EMIT changed();
}

// ---- Listening ----

Task<void> DictationController::start(std::optional<int> scopeToFdi) {
  // Set before the early return, so a call while already listening changes the tooth for the
  // entries that follow, and a call without a tooth lifts the restriction.
  _scopeToFdi = scopeToFdi;
  if (_disposed || _state == DictationState::listening) co_return;
  if (_starting) {
    // One preparation at a time: a second start waits for the first and shares its outcome.
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    _startWaiters.push_back(waiter);
    QFuture<void> prepared = waiter->future();
    co_await prepared;
    co_return;
  }
  const std::shared_ptr<bool> alive = _alive;
  // Set before the first suspension; otherwise a second start() could begin its own preparation.
  _starting = true;
  Task<void> preparing = _prepareAndListen();
  co_await std::move(preparing);
  if (!*alive) co_return;
  _starting = false;
  // The list is emptied before the waiters are released, so a start() made in response can add to
  // it without disturbing this loop.
  for (const auto& waiter : std::exchange(_startWaiters, {})) waiter->finish();
}

// Prepares in steps and keeps what each one produced, so a start after a pause or a failure
// repeats only what is not done yet. Recording comes last, when the recognizer is ready for audio.
// Errors are logged and lead to the idle state; they do not reach the caller of start().
Task<void> DictationController::_prepareAndListen() {
  const std::shared_ptr<bool> alive = _alive;
  try {
    // Listening without the model would show a live microphone and recognise nothing.
    Task<bool> checking = _services.modelDownloaded(dictationModel());
    const bool downloaded = co_await std::move(checking);
    if (!*alive) co_return;
    if (!downloaded) {
      qCWarning(lcOdontogram).noquote() << QStringLiteral("DictationController.start: the model %1 is not downloaded")
                                               .arg(dictationModel().id);
      if (!_disposed) Q_EMIT modelMissing();
      co_return;
    }
    if (!_recorder) {
      // Created and subscribed to once, then reused by later starts; a second subscription would
      // feed each chunk to the recognizer twice.
      _recorder = std::make_unique<PcmRecorder>(_services.microphone, std::make_shared<OwnerOnlyWavRepo>());
      _pcmSubscription = _recorder->pcmStream().listen(
          [this](const QByteArray& pcm) {
            if (_recognizer) _recognizer->addAudioChunk(pcm);
          },
          [](std::exception_ptr error) {
            qCWarning(lcOdontogram).noquote()
                << QStringLiteral("DictationController PCM stream error: ") + exceptionText(error);
          });
    }
    if (!_recognizer) {
      // The flag is captured by value because the callback may run after the controller is gone.
      _recognizer = _services.recognizers(_languageCode, dictationModel(), [this, alive](const QString& text) {
        if (*alive) _onTextChanged(text);
      });
    }
    if (!_recognizerReady) {
      Task<void> initialising = _recognizer->init();
      co_await std::move(initialising);
      if (!*alive) co_return;
      // Set only after init() has succeeded, so a failed attempt is made again on the next start
      // with the same recognizer.
      _recognizerReady = true;
    }
    if (!_wavPath) {
      Task<QString> choosing = _services.newWavPath();
      QString path = co_await std::move(choosing);
      if (!*alive) co_return;
      _wavPath = std::move(path);
    }
    Task<void> recording = _recorder->start(*_wavPath);
    co_await std::move(recording);
    if (!*alive) co_return;
  } catch (...) {
    if (!*alive) co_return;
    qCWarning(lcOdontogram).noquote()
        << QStringLiteral("DictationController.start error: ") + exceptionText(std::current_exception()) +
               QLatin1Char('\n');
    _state = DictationState::idle;
    _notify();
    co_return;
  }
  // dispose() may have run while the microphone was starting; the state must not become listening
  // after that.
  if (_disposed) co_return;
  _listeningSinceMicros = _nowMicros();
  _state = DictationState::listening;
  _tickTimer = _services.timers(kTick, [this] { _notify(); });
  _notify();
}

Task<void> DictationController::pause() {
  // The state stays listening until the recorder has stopped, so _pausing is what keeps a second
  // call from stopping it again.
  if (_state != DictationState::listening || _pausing) co_return;
  const std::shared_ptr<bool> alive = _alive;
  _pausing = true;
  try {
    Task<std::optional<QString>> stopping = _recorder->stop();
    co_await std::move(stopping);
  } catch (...) {
    if (*alive) {
      qCWarning(lcOdontogram).noquote()
          << QStringLiteral("DictationController.pause stop error: ") + exceptionText(std::current_exception());
    }
  }
  if (!*alive) co_return;
  _pausing = false;
  // Moves the finished stretch into the total and then clears its start, or elapsed() would count
  // it twice. This happens even if stopping failed.
  if (_listeningSinceMicros) _accumulatedMicros += std::max<qint64>(0, _nowMicros() - *_listeningSinceMicros);
  _listeningSinceMicros.reset();
  _state = DictationState::paused;
  // A tail that has not settled stays: the next text after resuming continues it.
  _stableTimer.reset();
  _tickTimer.reset();
  _notify();
}

// pause() returns at once when nothing is being recorded, so review can also be entered from idle
// or paused.
Task<void> DictationController::review() {
  const std::shared_ptr<bool> alive = _alive;
  Task<void> pausing = pause();
  co_await std::move(pausing);
  if (!*alive || _disposed) co_return;
  _state = DictationState::review;
  _notify();
}

// ---- Text ----

void DictationController::_onTextChanged(const QString& text) {
  if (_disposed) return;
  // The recognizer passes the whole text so far, not an addition to it.
  _fullText = text;
  const QString tail = currentPartialText().trimmed();
  if (tail.isEmpty())
    _liveParse.reset();
  else
    _liveParse = parseDentalUtterance(tail);
  // Replacing the timer restarts the wait, so only a pause in the text commits an entry.
  _stableTimer = _services.timers(kSettleWait, [this] { _onStable(); });
  _notify();
}

void DictationController::_onStable() {
  // One-shot: dropping the timer from inside its own tick is allowed.
  _stableTimer.reset();
  // An incomplete tail is kept, not discarded: "karies" without a tooth waits, and "karies 16" can
  // complete it.
  if (!_liveParse || !_isCommittable(*_liveParse)) return;
  _appendEntry(*_liveParse);
  _committedText = _fullText;
  _liveParse.reset();
  _notify();
}

// A type is required because _appendEntry() and saveAll() dereference it. The tooth may be absent
// only when the scope will supply it.
bool DictationController::_isCommittable(const ParsedFinding& parse) const {
  if (!parse.type) return false;
  if (_scopeToFdi) return true;
  return parse.fdi && isValidFdi(*parse.fdi);
}

void DictationController::_appendEntry(const ParsedFinding& parse) {
  ParsedFinding parsed = parse;
  // The scope overrides a spoken tooth: with scope 16, "karies 17" is entered on 16.
  if (_scopeToFdi && parse.fdi != _scopeToFdi) parsed = parse.copyWith(_scopeToFdi);
  _entries.push_back(DictationEntry{AppIds::uuidV4(), parsed, AppClock::nowPrecise(), elapsed()});
  qCInfo(lcOdontogram).noquote() << QStringLiteral("DictationController: entry %1 committed (tooth %2, %3)")
                                        .arg(_entries.back().id)
                                        .arg(parsed.fdi.value_or(0))
                                        .arg(parsed.type->name());
}

// ---- Entries ----

Task<int> DictationController::saveAll() {
  const std::shared_ptr<bool> alive = _alive;
  // A copy, because entries can be committed or undone while the loop below is suspended.
  const QList<DictationEntry> toSave = _entries;
  requireReady(_repository);
  for (const DictationEntry& entry : toSave) {
    // Checked again before each add, since the chart may have changed state during the previous
    // one.
    requireReady(_repository);
    Finding finding;
    // The entry's own id is used, so a retry sends the same finding ids instead of new ones.
    finding.id = entry.id;
    finding.fdi = entry.parsed.fdi.value_or(0);
    finding.type = *entry.parsed.type;
    finding.surfaces = entry.parsed.surfaces;
    finding.createdAt = entry.at;
    finding.createdBy = _createdBy;
    finding.source = FindingSource::voice;
    finding.flagFollowUp = entry.parsed.flagFollowUp;
    finding.utterance = entry.parsed.text;
    finding.deleted = false;
    finding.revision = 1;
    Task<void> adding = _repository.add(finding);
    co_await std::move(adding);
    if (!*alive) co_return 0;
  }
  // Saved means written: a change the chart dropped or a write that failed keeps the entries.
  std::exception_ptr failure;
  try {
    Task<void> landing = _repository.writesLanded();
    co_await std::move(landing);
  } catch (...) {
    // Stored and handled below, because co_await is not allowed inside a catch block.
    failure = std::current_exception();
  }
  if (!*alive) co_return 0;
  if (failure) {
    // The other writes of this save settle first, so that a retry hears only of its own writes.
    for (qsizetype left = toSave.size(); left > 0; --left) {
      try {
        Task<void> settling = _repository.writesLanded();
        co_await std::move(settling);
        break;
      } catch (...) {
      }
      if (!*alive) co_return 0;
    }
    if (!*alive) co_return 0;
    qCWarning(lcOdontogram).noquote() << QStringLiteral("DictationController.saveAll error: ") + exceptionText(failure);
    std::rethrow_exception(failure);
  }

  // Entries committed while the writes ran stay for the next save.
  QSet<QString> saved;
  for (const DictationEntry& entry : toSave) saved.insert(entry.id);
  // Removed by id, so an entry undone during the save is simply not found.
  _entries.removeIf([&](const DictationEntry& e) { return saved.contains(e.id); });
  _state = DictationState::idle;
  _notify();
  co_return static_cast<int>(toSave.size());
}

// Leaves the committed text as it is, so the undone words are not parsed again.
void DictationController::undoEntry(const QString& entryId) {
  const qsizetype removed = _entries.removeIf([&](const DictationEntry& e) { return e.id == entryId; });
  if (removed > 0) _notify();
}

Task<void> DictationController::dispose() {
  if (_disposed) co_return;
  // Set before anything is awaited: from here on text is ignored, no change is signalled and a
  // second dispose() returns at once.
  _disposed = true;
  const std::shared_ptr<bool> alive = _alive;
  _stableTimer.reset();
  _tickTimer.reset();
  _pcmSubscription.cancel();
  if (_recorder) {
    try {
      // The recorder is shut down before the recognizer is disposed of and the audio file deleted,
      // as it works with both. An error is logged and the rest of the cleanup still runs.
      Task<void> disposing = _recorder->dispose();
      co_await std::move(disposing);
    } catch (...) {
      qCWarning(lcOdontogram).noquote()
          << QStringLiteral("DictationController.dispose recorder error: ") + exceptionText(std::current_exception());
    }
    if (!*alive) co_return;
  }
  if (_recognizer) _recognizer->dispose();
  if (_wavPath && QFileInfo::exists(*_wavPath) && !QFile::remove(*_wavPath))
    qCWarning(lcOdontogram).noquote() << QStringLiteral("DictationController: the dictation audio was not deleted");
  for (const auto& waiter : std::exchange(_startWaiters, {})) waiter->finish();
}
