/*
 * Recognises speech twice: each segment soon after it was spoken, then joined runs of segments,
 * whose text is kept. Samples pass from _buffer through the detector to detached _decodeSegment
 * coroutines, which fill _pending; _runCalibration moves runs from its front into _windows and
 * _turns, and the display text is _turns followed by _pending. finalize shuts out new chunks and
 * passes, waits for running ones, then empties _pending itself. Flags and counters have no locks,
 * so the coroutines must resume on one thread. Since they can outlive the recognizer, they keep a
 * share of _alive and check it before using members after a wait.
 */
#include "recording/streaming_recognizer.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <algorithm>
#include <cmath>

#include "base/async/on_worker.h"
#include "base/async/stream.h"
#include "base/time/app_clock.h"
#include "platform/speech/sherpa_onnx_library.h"
#include "recording/corrections_dictionary.h"
#include "recording/vad_runtime_repo.h"
#include "recording/whisper_service.h"

Q_LOGGING_CATEGORY(lcStreamingRecognizer, "app.recording")

namespace {

constexpr double kRecognizerSampleRate = VadRuntimeRepo::kSampleRate;

// Rounded to the nearest millisecond: 512 samples give 32, and 100 samples (6.25 ms) give 6.
qint64 millisecondsOf(qsizetype samples) { return qint64(std::llround(double(samples) * 1000.0 / kRecognizerSampleRate)); }

// Takes the place of the tagger's task when there is no tagger, so that callers await a speaker
// the same way in both cases.
Task<qint64> unknownSpeaker() { co_return -1; }

// What was recognised, described without its words.
QString describeText(const std::optional<QString>& text) {
  if (!text) return QStringLiteral("<null>");
  if (text->isEmpty()) return QStringLiteral("<empty>");
  return QStringLiteral("%1 chars").arg(text->size());
}

// One recognition raced against its time-out: whichever comes first settles it.
struct Race {
  // Whoever makes the race must start the promise before either side can settle it. The flag is a
  // plain bool, so both sides have to run on one thread; the later call does nothing.
  std::shared_ptr<QPromise<std::optional<QString>>> promise = std::make_shared<QPromise<std::optional<QString>>>();
  bool settled = false;
  void settle(const std::optional<QString>& text) {
    if (settled) return;
    settled = true;
    promise->addResult(text);
    promise->finish();
  }
};

// A recognition's text; a failed request is logged and counts as nothing recognised.
Task<std::optional<QString>> textOrNothing(Task<std::optional<QString>> recognizing) {
  std::optional<QString> text;
  try {
    text = co_await std::move(recognizing);
  } catch (...) {
    qCDebug(lcStreamingRecognizer).noquote() << QStringLiteral("Whisper request failed: ") +
                                                    describeError(std::current_exception());
  }
  co_return text;
}

// Holds a share of the race, so that an answer coming after the time-out still finds it and is
// dropped by settle. The time-out ends the waiting, not the recognition.
Task<void> runRace(Task<std::optional<QString>> recognizing, std::shared_ptr<Race> race) {
  Task<std::optional<QString>> recognized = textOrNothing(std::move(recognizing));
  const std::optional<QString> text = co_await std::move(recognized);
  race->settle(text);
}

}  // namespace

StreamingRecognizer::Services StreamingRecognizer::defaultServices() {
  return Services{
      .recognize = [](std::vector<float> samples, QString language, WhisperModel model) {
        return WhisperService::instance().recognizeSamples(std::move(samples), std::move(language), std::move(model));
      },
      .vadModels = VadModelRepo(),
      .detectors =
          [](const VadSettings& settings, const QString& modelPath) -> std::unique_ptr<VoiceActivityDetector> {
        return SherpaVoiceActivityDetector::create(SherpaOnnxLibrary::instance(), settings, modelPath,
                                                   VadModelRepo::kModelBytes);
      },
      .timers = qtPeriodicTimers(),
      .correct = [](const QString& text) { return CorrectionsDictionary::instance().apply(text); },
  };
}

StreamingRecognizer::StreamingRecognizer(QString language, WhisperModel model, TextCallback onText, Options options,
                                         Services services)
    : _onText(std::move(onText)),
      _language(std::move(language)),
      _model(std::move(model)),
      _tagger(std::move(options.tagger)),
      _labelFor(std::move(options.labelFor)),
      _services(std::move(services)),
      _lastSegmentAt(AppClock::now()),
      _diagLastLog(AppClock::now()) {}

// The flag goes first: coroutines still waiting hold a share of it and must find it false when
// they resume, because the members are gone by then.
StreamingRecognizer::~StreamingRecognizer() {
  *_alive = false;
  dispose();
  // A finalize waiting for work in flight wakes up, sees the recognizer gone and ends.
  for (auto& waiter : std::exchange(_idleWaiters, {})) waiter->finish();
}

// ---- life cycle ----

Task<void> StreamingRecognizer::init() {
  const std::shared_ptr<bool> alive = _alive;
  // Copied out of the members so that the worker's lambda does not use the recognizer, which may
  // be destroyed while the detector is being made.
  const DetectorFactory factory = _services.detectors;
  Task<QString> modelLookup = _services.vadModels.ensureLocalModelPath();
  const QString modelPath = co_await std::move(modelLookup);
  if (!*alive) co_return;
  const VadSettings settings = VadRuntimeRepo::streamingRecognizerSettings();
  Task<std::shared_ptr<VoiceActivityDetector>> creating = onWorker([factory, settings, modelPath] {
    return std::shared_ptr<VoiceActivityDetector>(factory(settings, modelPath));
  });
  std::shared_ptr<VoiceActivityDetector> detector = co_await std::move(creating);
  if (!*alive) co_return;

  // State changes only after the last wait, so a failure above leaves _initialised as it was. A
  // second init starts with empty texts.
  _detector = std::move(detector);
  _initialised = true;
  _finalizing = false;
  _turns.clear();
  _windows.clear();
  _pending.clear();
  _lastSegmentAt = AppClock::now();
  _calibrationTimer = _services.timers(std::chrono::seconds(1), [this] { _onTick(); });
  qCInfo(lcStreamingRecognizer).noquote()
      << QStringLiteral("🎙️ Streaming recognizer ready: model=%1, language=%2, speakers=%3")
             .arg(_model.id, _language.isEmpty() ? QStringLiteral("auto") : _language,
                  _tagger ? QStringLiteral("on") : QStringLiteral("off"));
}

// Leaves _decodesInFlight and _calibrating alone: the coroutines behind them are still running and
// take them back when they end, which also wakes a waiting finalize. Clearing _initialised is what
// keeps their late texts out.
void StreamingRecognizer::dispose() {
  _initialised = false;
  _calibrationTimer.reset();
  _detector.reset();
  _buffer.clear();
  _pending.clear();
  _turns.clear();
  _windows.clear();
}

QList<TranscriptTurn> StreamingRecognizer::turns() const {
  return TranscriptTurn::hasSpeakers(_turns) ? _turns : QList<TranscriptTurn>();
}

// ---- audio ----

void StreamingRecognizer::addAudioChunk(const QByteArray& pcm) {
  if (!_initialised || _finalizing || !_detector || pcm.isEmpty()) return;
  const auto samples = VadRuntimeRepo::floatSamplesFromPcm16(pcm);
  const qsizetype count = qsizetype(std::ranges::size(samples));
  _buffer.reserve(_buffer.size() + size_t(count));
  for (const float sample : samples) {
    _buffer.push_back(sample);
    _statsPeak = std::max(_statsPeak, std::abs(sample));
  }
  _statsSamples += count;

  constexpr size_t kWindow = VadRuntimeRepo::kWindowSamples;
  size_t fed = 0;
  // Whole windows are fed and the rest waits for the next chunk: with 200 samples left over and
  // 1600 new ones, three windows (1536) go in and 264 stay. The front is erased once afterwards,
  // not per window.
  while (_buffer.size() - fed >= kWindow) {
    _detector->acceptWaveform(std::span<const float>(_buffer.data() + fed, kWindow));
    fed += kWindow;
  }
  _buffer.erase(_buffer.begin(), _buffer.begin() + qsizetype(fed));

  // A decode may call back into the owner, which may dispose the detector meanwhile.
  while (_detector && !_detector->isEmpty()) {
    VadSegment segment = _detector->front();
    _detector->pop();
    ++_segmentCount;
    const qsizetype n = qsizetype(segment.samples.size());
    qCDebug(lcStreamingRecognizer).noquote()
        << QStringLiteral("🎙️  VAD segment: %1 samples (%2 ms)").arg(n).arg(millisecondsOf(n));
    detach(_decodeSegment(std::move(segment)), "streaming recognizer: segment decode");
  }

  const QDateTime now = AppClock::now();
  // Samples and peak cover the time since the last such line, while the segment count runs on and
  // is not reset.
  if (_diagLastLog.msecsTo(now) > 999) {
    qCDebug(lcStreamingRecognizer).noquote()
        << QStringLiteral("🎤 PCM stats: %1 samples (%2 ms), peak=%3, segments=%4")
               .arg(_statsSamples)
               .arg(millisecondsOf(_statsSamples))
               .arg(double(_statsPeak), 0, 'f', 3)
               .arg(_segmentCount);
    _statsSamples = 0;
    _statsPeak = 0.0f;
    _diagLastLog = now;
  }
}

Task<void> StreamingRecognizer::_decodeSegment(VadSegment segment) {
  if (segment.samples.empty()) co_return;
  const std::shared_ptr<bool> alive = _alive;
  // Raised before the first wait, so that finalize and the silence check see this decode from its
  // beginning. The empty segment above leaves before this, which keeps the count balanced.
  ++_decodesInFlight;
  QElapsedTimer elapsed;
  elapsed.start();

  // Recognition and classification start together; the worker and the tagger each keep the order
  // of their requests, so segments join pending in the order they were spoken.
  const std::vector<float>& samples = segment.samples;
  Task<std::optional<QString>> recognizing = _services.recognize(samples, _language, _model);
  Task<qint64> classifying =
      _tagger ? _tagger->classify(samples, double(segment.start) / kRecognizerSampleRate) : unknownSpeaker();

  Task<std::optional<QString>> recognized = textOrNothing(std::move(recognizing));
  const std::optional<QString> text = co_await std::move(recognized);
  // A segment whose speaker cannot be told keeps its words, without a speaker.
  std::optional<qint64> speaker;
  try {
    speaker = co_await std::move(classifying);
  } catch (...) {
    speaker = -1;
    qCWarning(lcStreamingRecognizer).noquote() << QStringLiteral("Speaker classification failed: ") +
                                                      describeError(std::current_exception());
  }
  // Ending without _decodeFinished is right here: the counter belonged to the recognizer that is
  // gone.
  if (!*alive) co_return;

  const qsizetype n = qsizetype(samples.size());
  QString timing = QStringLiteral("✋ segment %1ms → %2ms").arg(millisecondsOf(n)).arg(elapsed.elapsed());
  if (_tagger) timing += QStringLiteral(" (speaker=%1)").arg(speaker.value_or(-1));
  qCDebug(lcStreamingRecognizer).noquote() << timing;
  qCDebug(lcStreamingRecognizer).noquote() << QStringLiteral("📝 Whisper segment result: ") + describeText(text);

  // An unknown speaker (-1) passes, since the optional holds a value on both paths above. A
  // running finalize does not keep the text out: it waits for this decode and confirms the segment
  // afterwards.
  if (text && !text->isEmpty() && speaker && _initialised) {
    _pending.push_back(Segment{std::move(segment.samples), *text, *speaker, segment.start});
    _lastSegmentAt = AppClock::now();
    _emitDisplayText();
    _checkSizeCalibration();
  }
  // Reached after an empty or failed recognition too; otherwise finalize would go on waiting for
  // this decode.
  _decodeFinished();
}

void StreamingRecognizer::_decodeFinished() {
  --_decodesInFlight;
  _notifyIfIdle();
}

// ---- calibration ----

void StreamingRecognizer::_onTick() {
  if (!_initialised || _finalizing || _calibrating || _pending.empty() || _decodesInFlight > 0) return;
  // The time counts from when the last text arrived, not from when it was spoken, and a pass does
  // not change it. With pending speakers 0, 0, 1 one pass confirms the first two and, if nothing
  // new comes, a later tick takes the third.
  if (_lastSegmentAt.msecsTo(AppClock::now()) < kSilenceTriggerMs) return;
  detach(_runCalibration(), "streaming recognizer: calibration");
}

void StreamingRecognizer::_checkSizeCalibration() {
  // Segments of 6 s and 3 s (144000 samples, 9 s) wait; 6 s and 5 s (176000 samples, 11 s) start a
  // pass. One segment alone, however long, is left to the silence check.
  if (_calibrating || _finalizing || _pending.size() < 2) return;
  qint64 samples = 0;
  for (const Segment& s : _pending) samples += qint64(s.samples.size());
  if (double(samples) / kRecognizerSampleRate < kSizeTriggerSeconds) return;
  detach(_runCalibration(), "streaming recognizer: calibration");
}

qsizetype StreamingRecognizer::calibrationSnapshotCount(const QList<SegmentSpan>& pending) {
  if (pending.isEmpty()) return 0;
  // With 12 s, 6 s and 3 s from one speaker the total grows from 192000 to 288000; another 48000
  // would make 336000, above 320000, so the count is 2. Unknown speakers (-1) count as the same
  // one.
  qint64 total = pending.front().samples;
  qsizetype count = 1;
  for (; count < pending.size(); ++count) {
    const SegmentSpan& next = pending[count];
    if (total + next.samples > kMaxCalibrationSamples || next.speaker != pending.front().speaker) break;
    total += next.samples;
  }
  return count;
}

StreamingRecognizer::Snapshot StreamingRecognizer::_takeCalibrationSnapshot() {
  QList<SegmentSpan> spans;
  spans.reserve(qsizetype(_pending.size()));
  for (const Segment& s : _pending) spans.append({qsizetype(s.samples.size()), s.speaker});
  const auto count = std::ptrdiff_t(calibrationSnapshotCount(spans));
  // Segments are moved out with their audio and the emptied ones erased at once, so that none is
  // in _pending and in a snapshot together.
  Snapshot snapshot(std::make_move_iterator(_pending.begin()), std::make_move_iterator(_pending.begin() + count));
  _pending.erase(_pending.begin(), _pending.begin() + count);
  return snapshot;
}

QString StreamingRecognizer::_joinedTexts(const Snapshot& snapshot) {
  QStringList texts;
  for (const Segment& s : snapshot) texts << s.text;
  return texts.join(QLatin1Char(' '));
}

Task<void> StreamingRecognizer::_runCalibration() {
  if (_calibrating || _pending.empty()) co_return;
  const std::shared_ptr<bool> alive = _alive;
  // Set before the first wait: the timer and the size check can both ask for a pass, and two at
  // once could confirm their runs out of order.
  _calibrating = true;
  const Snapshot snapshot = _takeCalibrationSnapshot();
  try {
    QString text;
    if (snapshot.size() == 1) {
      text = snapshot.front().text;
    } else {
      std::vector<float> joined;
      for (const Segment& s : snapshot) joined.insert(joined.end(), s.samples.begin(), s.samples.end());
      const qsizetype n = qsizetype(joined.size());
      QElapsedTimer elapsed;
      elapsed.start();
      Task<std::optional<QString>> recognizing = _recognizeWithTimeout(std::move(joined));
      const std::optional<QString> redecoded = co_await std::move(recognizing);
      if (!*alive) co_return;
      qCDebug(lcStreamingRecognizer).noquote()
          << QStringLiteral("🎯 calibration %1ms → %2ms").arg(millisecondsOf(n)).arg(elapsed.elapsed());
      // No value means a time-out or a failed request and brings back the first texts; an empty
      // string is an answer and is kept as such.
      text = redecoded ? *redecoded : _joinedTexts(snapshot);
    }
    // An empty re-decode confirms nothing: the snapshot's first texts go with it.
    if (!text.isEmpty()) {
      _appendSnapshotConfirmed(snapshot, text);
      _emitDisplayText();
    }
  } catch (...) {
    qCDebug(lcStreamingRecognizer).noquote() << QStringLiteral("Calibration failed: ") +
                                                    describeError(std::current_exception());
    _appendSnapshotConfirmed(snapshot, _joinedTexts(snapshot));
    _emitDisplayText();
  }
  // Must be cleared before _notifyIfIdle, which does nothing while it is set. The size check then
  // looks at segments that came in during the pass.
  _calibrating = false;
  _notifyIfIdle();
  _checkSizeCalibration();
}

Task<std::optional<QString>> StreamingRecognizer::_recognizeWithTimeout(std::vector<float> samples) {
  auto race = std::make_shared<Race>();
  race->promise->start();
  QFuture<std::optional<QString>> outcome = race->promise->future();
  // The callback holds the race, not the recognizer, and the timer lives in the coroutine until
  // the outcome is there. No member is used after the wait, so the recognizer may be gone by then.
  const std::unique_ptr<PeriodicTimer> timeout =
      _services.timers(kDecodeTimeout, [race] { race->settle(std::nullopt); });
  detach(runRace(_services.recognize(std::move(samples), _language, _model), race),
         "streaming recognizer: recognition");
  co_await outcome;
  co_return outcome.result();
}

// ---- confirmed text ----

void StreamingRecognizer::_appendSnapshotConfirmed(const Snapshot& snapshot, const QString& text) {
  if (snapshot.empty()) return;
  const Segment& first = snapshot.front();
  const Segment& last = snapshot.back();
  // The span includes the pauses between segments: starts of 32000 and 64000 with 16000 samples in
  // the last give 2.0 s to 5.0 s. A snapshot has one speaker, so the first segment's speaker
  // stands for the run.
  _appendConfirmed(first.speaker, text, double(first.start) / kRecognizerSampleRate,
                   double(last.start + qint64(last.samples.size())) / kRecognizerSampleRate);
}

void StreamingRecognizer::_appendConfirmed(qint64 speaker, const QString& text, double start, double end) {
  if (!_initialised) return;  // disposed meanwhile
  const QString corrected = _services.correct(text.trimmed());
  if (corrected.isEmpty()) return;
  const TranscriptTurn window{int(speaker), corrected, start, end};
  _windows.append(window);
  // Unknown speech joins the turn before it, whoever spoke: speakers 0, -1, 1 give two turns, the
  // first with two texts. A turn with speaker -1 can therefore only be the first one.
  if (_turns.isEmpty() || (speaker >= 0 && speaker != _turns.last().speaker)) {
    _turns.append(window);
  } else {
    TranscriptTurn& lastTurn = _turns.last();
    lastTurn = lastTurn.copyWith(lastTurn.text + QLatin1Char(' ') + corrected, end);
  }
}

// ---- display ----

void StreamingRecognizer::_emitDisplayText() {
  if (_onText) _onText(_displayText());
}

QString StreamingRecognizer::_label(qint64 speaker) const {
  return _labelFor ? _labelFor(int(speaker)) : QStringLiteral("S") + QString::number(speaker);
}

QString StreamingRecognizer::_displayText() const {
  QStringList parts;
  std::optional<qint64> lastLabelled;
  const auto add = [&](qint64 speaker, const QString& text) {
    if (text.isEmpty()) return;
    // A label is put where the known speaker changes, and unknown speech in between does not bring
    // it back: 0 a, -1 b, 0 c, 1 d gives "S0: a b c S1: d" with the default labels.
    if (speaker >= 0 && speaker != lastLabelled) {
      parts << _label(speaker) + QStringLiteral(": ") + text;
      lastLabelled = speaker;
    } else {
      parts << text;
    }
  };
  for (const TranscriptTurn& t : _turns) add(t.speaker, t.text);
  for (const Segment& s : _pending) add(s.speaker, s.text);
  return parts.join(QLatin1Char(' '));
}

// ---- finishing ----

void StreamingRecognizer::_notifyIfIdle() {
  // The same condition as in _waitUntilIdle; the two must stay alike, or a waiter could be left
  // unfinished. The list is emptied before its waiters are finished, so that none is finished
  // twice.
  if (_decodesInFlight > 0 || _calibrating) return;
  for (auto& waiter : std::exchange(_idleWaiters, {})) waiter->finish();
}

Task<void> StreamingRecognizer::_waitUntilIdle() {
  if (_decodesInFlight == 0 && !_calibrating) co_return;
  auto waiter = std::make_shared<QPromise<void>>();
  waiter->start();
  _idleWaiters.push_back(waiter);
  QFuture<void> idle = waiter->future();
  // The destructor ends this wait too, so no member may be used after it.
  co_await idle;
}

Task<QString> StreamingRecognizer::finalize() {
  if (!_detector) co_return _displayText().trimmed();
  const std::shared_ptr<bool> alive = _alive;
  // Set before anything else: from here no chunk is accepted and no new calibration starts, so the
  // idle state that _finalizeSteps waits for is not left again.
  _finalizing = true;
  _calibrationTimer.reset();

  std::optional<QString> failure;
  try {
    if (!_buffer.empty()) _detector->acceptWaveform(VadRuntimeRepo::paddedWindow(_buffer));
    _detector->flush();
    // Collected now but decoded after the wait in _finalizeSteps: earlier decodes must reach
    // _pending first to keep the spoken order.
    std::vector<VadSegment> remaining;
    while (!_detector->isEmpty()) {
      remaining.push_back(_detector->front());
      _detector->pop();
    }
    Task<QString> finishing = _finalizeSteps(std::move(remaining));
    QString transcript = co_await std::move(finishing);
    co_return transcript;
  } catch (...) {
    failure = describeError(std::current_exception());
  }
  if (!*alive) co_return QString();
  qCWarning(lcStreamingRecognizer).noquote() << QStringLiteral("❌ finalize failed: ") + *failure;
  try {
    _confirmEachPending();
  } catch (...) {
    _finalizing = false;
    throw;
  }
  _finalizing = false;
  co_return TranscriptTurn::plainText(_turns).trimmed();
}

Task<QString> StreamingRecognizer::_finalizeSteps(std::vector<VadSegment> remaining) {
  const std::shared_ptr<bool> alive = _alive;
  Task<void> settling = _waitUntilIdle();
  co_await std::move(settling);
  if (!*alive) co_return QString();

  // One segment at a time, so that _pending keeps the spoken order. The recognizer gets a copy of
  // the samples, because the segment's own are moved into _pending afterwards. A segment that
  // times out has no first text to fall back on and is left out.
  for (VadSegment& segment : remaining) {
    Task<std::optional<QString>> recognizing = _recognizeWithTimeout(segment.samples);
    Task<qint64> classifying =
        _tagger ? _tagger->classify(segment.samples, double(segment.start) / kRecognizerSampleRate) : unknownSpeaker();
    const std::optional<QString> text = co_await std::move(recognizing);
    qint64 speaker = -1;
    try {
      speaker = co_await std::move(classifying);
    } catch (...) {
      qCWarning(lcStreamingRecognizer).noquote() << QStringLiteral("Speaker classification failed: ") +
                                                        describeError(std::current_exception());
    }
    if (!*alive) co_return QString();
    if (text && !text->isEmpty()) _pending.push_back(Segment{std::move(segment.samples), *text, speaker, segment.start});
  }

  // Neither the size nor the silence condition applies now. A snapshot takes at least one segment
  // from a filled list, so the loop ends.
  while (!_pending.empty()) {
    const Snapshot snapshot = _takeCalibrationSnapshot();
    QString text;
    if (snapshot.size() == 1) {
      text = snapshot.front().text;
    } else {
      std::vector<float> joined;
      for (const Segment& s : snapshot) joined.insert(joined.end(), s.samples.begin(), s.samples.end());
      Task<std::optional<QString>> recognizing = _recognizeWithTimeout(std::move(joined));
      const std::optional<QString> redecoded = co_await std::move(recognizing);
      if (!*alive) co_return QString();
      text = redecoded ? *redecoded : _joinedTexts(snapshot);
    }
    if (!text.isEmpty()) _appendSnapshotConfirmed(snapshot, text);
  }

  _emitDisplayText();
  _finalizing = false;
  co_return TranscriptTurn::plainText(_turns).trimmed();
}

void StreamingRecognizer::_confirmEachPending() {
  // Emptied first, so that nothing is pending and confirmed together. The first texts are
  // confirmed one by one, without asking the worker again.
  const std::vector<Segment> pending = std::exchange(_pending, {});
  for (const Segment& s : pending) {
    _appendConfirmed(s.speaker, s.text, double(s.start) / kRecognizerSampleRate,
                     double(s.start + qint64(s.samples.size())) / kRecognizerSampleRate);
  }
}
