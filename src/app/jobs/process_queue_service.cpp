/*
 * Takes one queued recording at a time through download, decoding, speech segmentation,
 * recognition, correction, summary and upload. transcribeFull guards against a second run, turns
 * failures into an absent result and cleans up, while _run orders the steps and shares one Run
 * record with them. Segments gather in that record's bin, which is recognized as one piece when
 * the next segment would overfill it, and the joined texts go to the language model. The
 * recognizer is ended before the language model is acquired. A bin that fails or times out, or a
 * report or upload that fails, does not end the run.
 */
#include "jobs/process_queue_service.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QFuture>
#include <QPromise>
#include <algorithm>
#include <cmath>

#include "base/async/stream.h"
#include "jobs/gemma_engine.h"
#include "jobs/jobs_log.h"
#include "jobs/transcript_processor.h"
#include "platform/wakelock.h"
#include "recording/corrections_dictionary.h"
#include "recording/offline_vad_chunker.h"
#include "recording/whisper_service.h"

namespace {

// The index counts from zero, so index 0 of 4 shows as " (1/4)".
QString fraction(int index, int total) {
  return QStringLiteral(" (%1/%2)").arg(index + 1).arg(total);
}

// The share of parts finished before this one: index 1 of 4 gives 0.25. A single part has no
// useful share, so it gives none.
std::optional<double> stepValue(int index, int total) {
  if (total < 2) return std::nullopt;
  return double(index) / double(total);
}

// What a bin's recognition hands over: its text, or none on failure or time-out.
struct BinWait {
  // Finished exactly once, by the recognition or by the time-out, whichever comes first.
  QPromise<std::optional<QString>> promise;
  // Tells a time-out from a failed recognition, since both hand over none.
  bool timedOut = false;
  // The first call wins. A later one returns at the test, because a finished promise takes no
  // further result.
  void settle(std::optional<QString> text) {
    if (promise.future().isFinished()) return;
    promise.addResult(std::move(text));
    promise.finish();
  }
};

// Shares ownership of the wait, so a recognition that ends after the time-out still has a valid
// place to report to. settle runs on success and failure alike; without it the waiter would sit
// until the time-out.
Task<void> deliver(std::shared_ptr<BinWait> wait, Task<std::optional<QString>> recognition) {
  std::optional<QString> text;
  try {
    text = co_await std::move(recognition);
  } catch (...) {
    // The recognizer reports its own failures; a bin that fails only loses its text.
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [phase2] bin recognition failed: ") +
                                       describeError(std::current_exception());
  }
  wait->settle(std::move(text));
}

}  // namespace

// The state of one run. transcribeFull holds it outside _run, so the chunker and the downloaded
// copy can still be cleaned up after a step has thrown.
struct ProcessQueueService::Run {
  ProcessQueueItem item;
  QString languageTag;
  // Must be set before _transcribe starts, as _flushBin dereferences it.
  std::optional<WhisperModel> model;
  std::unique_ptr<OfflineVadChunker> chunker;
  std::optional<ProcessQueueLocalFile> local;
  QElapsedTimer stopwatch;
  // Segments waiting to be recognized together; binSamples is the sum of their lengths and has to
  // change along with them.
  std::vector<std::vector<float>> bin;
  qsizetype binSamples = 0;
  // One trimmed, non-empty text per bin that gave one, in the order of the recording.
  QStringList binTexts;
  // Counts segments put into a bin, including those whose bin later yields no text.
  int segmentCount = 0;
};

ProcessQueueService& ProcessQueueService::instance() {
  // Allocated once and not deleted, so no destructor runs for it at program exit.
  static ProcessQueueService* service = new ProcessQueueService(Options{});
  return *service;
}

ProcessQueueService::ProcessQueueService(Options options) : _options(std::move(options)) {
  if (!_options.repo) _options.repo = std::make_shared<ProcessQueueRepo>();
  // The engine, dictionary and recognizer are kept as plain pointers and not owned, so whatever is
  // passed in must outlive the service.
  if (!_options.engine) _options.engine = &GemmaEngine::instance();
  if (!_options.dictionary) _options.dictionary = &CorrectionsDictionary::instance();
  if (!_options.whisper) _options.whisper = &WhisperService::instance();
  if (!_options.syncCorrections) {
    _options.syncCorrections = [](std::function<void(const QString&)> log) -> Task<void> {
      Task<void> sync = CorrectionsDictionary::instance().sync(std::move(log));
      co_await std::move(sync);
    };
  }
  if (!_options.wakelock) _options.wakelock = [](bool on) { return Wakelock::set(on); };
  if (!_options.newChunker) _options.newChunker = [] { return std::make_unique<OfflineVadChunker>(); };
  if (!_options.decode) _options.decode = process_queue_audio::hostOrWavDecoder();
  if (!_options.timers) _options.timers = qtPeriodicTimers();
}

ProcessQueueService::~ProcessQueueService() = default;

void ProcessQueueService::_log(const QString& line) { qCInfo(lcJobs).noquote() << line; }

// Sets both values each time, so a step without a measurable share clears the share of the step
// before.
void ProcessQueueService::_step(const QString& label, std::optional<double> value) {
  progressLabel.set(label);
  progressValue.set(value);
}

Task<QList<ProcessQueueItem>> ProcessQueueService::list() {
  // An absent path only leaves a gap in the log line; the listing below is then empty.
  const QString path = _options.repo->currentQueuePath().value_or(QString());
  _log(QStringLiteral("📂 [process-queue] reading gs://…/") + path + QStringLiteral("  (upload your test audio here)"));
  Task<QList<ProcessQueueItem>> listing = _options.repo->listCurrentQueueItems();
  QList<ProcessQueueItem> items = co_await std::move(listing);
  _log(QStringLiteral("📂 [process-queue] found %1 file(s)").arg(items.size()));
  co_return items;
}

Task<std::optional<ProcessQueueResult>> ProcessQueueService::transcribeFull(ProcessQueueItem item, QString languageTag,
                                                                            int maxSeconds) {
  // No suspension lies between the test and the set, so a call made while a run is suspended is
  // turned away. The caller gets none, the same as for a failed run.
  if (_busy) co_return std::nullopt;
  _busy = true;
  auto run = std::make_shared<Run>();
  run->item = item;
  run->languageTag = languageTag;
  run->stopwatch.start();
  std::optional<ProcessQueueResult> result;
  // Failures stop here, so the clean-up below runs on both paths. It stands after the handler
  // because co_await is not allowed inside one.
  try {
    Task<ProcessQueueResult> steps = _run(item, languageTag, maxSeconds, run);
    ProcessQueueResult done = co_await std::move(steps);
    result = std::move(done);
  } catch (...) {
    _log(QStringLiteral("❌ [phase2] error: ") + describeError(std::current_exception()));
  }
  _step(QString());
  try {
    Task<void> unlock = _options.wakelock(false);
    co_await std::move(unlock);
  } catch (...) {
    qCDebug(lcJobs).noquote() << QStringLiteral("[phase2] wake lock release failed: ") +
                                     describeError(std::current_exception());
  }
  // A successful run has already ended the recognizer in _run; this call covers runs that threw
  // before that point.
  try {
    Task<void> dispose = _options.whisper->disposeIsolate();
    co_await std::move(dispose);
  } catch (...) {
    qCDebug(lcJobs).noquote() << QStringLiteral("[phase2] ending the recognizer failed: ") +
                                     describeError(std::current_exception());
  }
  // Null when the run failed before the chunker was made.
  if (run->chunker) run->chunker->dispose();
  // Cleared after the awaited clean-up, so no new run can start while the wake lock or recognizer
  // of this one is being let go.
  _busy = false;
  ProcessQueueRepo::deleteLocalFile(run->local);
  run->local.reset();
  co_return result;
}

Task<ProcessQueueResult> ProcessQueueService::_run(ProcessQueueItem item, QString languageTag, int maxSeconds,
                                                   std::shared_ptr<Run> run) {
  Task<void> lock = _options.wakelock(true);
  co_await std::move(lock);

  _step(QStringLiteral("Synkar korrigeringslista…"));
  _log(QStringLiteral("🔤 [phase2] syncing corrections dictionary…"));
  Task<void> sync = _options.syncCorrections(&ProcessQueueService::_log);
  co_await std::move(sync);

  _step(QStringLiteral("Laddar ner ljud…"));
  _log(QStringLiteral("📥 [process-queue] downloading ") + item.fileName + QStringLiteral("…"));
  Task<ProcessQueueLocalFile> download = _options.repo->downloadToTempFile(item);
  ProcessQueueLocalFile local = co_await std::move(download);
  // Recorded at once, so transcribeFull deletes the copy even if a later step throws.
  run->local = local;

  _step(QStringLiteral("Förbereder transkribering…"));
  _log(QStringLiteral("🧩 [phase2] init VAD chunker…"));
  // Stored before init is awaited, so a chunker whose init fails is still disposed.
  run->chunker = _options.newChunker();
  Task<void> init = run->chunker->init();
  co_await std::move(init);

  Task<WhisperModel> picking = _pickRightSizedModel();
  const WhisperModel model = co_await std::move(picking);
  run->model = model;
  // A maxSeconds of zero or less means the whole file is read.
  const QString cap = maxSeconds > 0 ? QStringLiteral(" (first %1s test cap)").arg(maxSeconds) : QString();
  _log(QStringLiteral("🗣️ [phase2] model=") + model.id + QStringLiteral("; decode→VAD→whisper") + cap +
       QStringLiteral("…"));

  Task<void> transcribing = _transcribe(run, maxSeconds);
  co_await std::move(transcribing);
  const QString raw = run->binTexts.join(QLatin1Char(' ')).trimmed();

  // Ends the recognizer and waits kSettleDelay before _correctAndSummarize acquires the language
  // model; keep this order.
  Task<void> dispose = _options.whisper->disposeIsolate();
  co_await std::move(dispose);
  Task<void> settle = _waitSettle();
  co_await std::move(settle);

  // The transcript is patient speech: only its size goes to the log.
  _log(QStringLiteral("🗣️ [phase2] transcript: %1 chars, %2 segments (+%3ms)")
           .arg(raw.size())
           .arg(run->segmentCount)
           .arg(run->stopwatch.elapsed()));
  if (raw.isEmpty()) {
    _log(QStringLiteral("❌ [phase2] empty transcript (no speech detected?)"));
    // An empty transcript returns a result with default fields, not none, and skips the language
    // model, the report and the upload.
    ProcessQueueResult nothing;
    co_return nothing;
  }

  Task<ProcessQueueResult> language = _correctAndSummarize(run, raw);
  ProcessQueueResult result = co_await std::move(language);
  _log(QStringLiteral("✅ [phase2] done (") + item.fileName + QStringLiteral(") in %1ms").arg(run->stopwatch.elapsed()));
  co_return result;
}

Task<void> ProcessQueueService::_transcribe(std::shared_ptr<Run> run, int maxSeconds) {
  // Captured by reference in the decoder's callback. Declared before source, it is destroyed after
  // it, and it keeps its address across suspensions because it lives in the coroutine frame.
  qint64 totalFrames = 0;
  std::unique_ptr<PcmChunkSource> source =
      _options.decode(run->local->path, [&totalFrames](qint64 frames) { totalFrames = frames; });
  // Widened to 64 bits before multiplying: 30 seconds give 480000 samples. Zero stands for no cap.
  const qint64 capSamples = maxSeconds > 0 ? qint64(maxSeconds) * 16000 : 0;
  qint64 samplesRead = 0;
  for (;;) {
    Task<std::optional<QByteArray>> reading = source->next();
    const std::optional<QByteArray> chunk = co_await std::move(reading);
    if (!chunk) break;
    // Two bytes make one sample, so a chunk of 3200 bytes adds 1600 samples, or 0.1 s.
    samplesRead += chunk->size() / 2;
    std::optional<double> value;
    // A total of 0 means unknown and leaves the share unset. The clamp keeps the bar within range
    // when more frames arrive than were announced.
    if (totalFrames >= 1) value = std::clamp(double(samplesRead) / double(totalFrames), 0.0, 1.0);
    _step(QStringLiteral("Transkriberar… (%1 avsnitt)").arg(run->segmentCount), value);
    std::vector<std::vector<float>> segments = run->chunker->acceptChunk(*chunk);
    // Each segment is awaited in turn, which keeps the texts in spoken order and asks the decoder
    // for nothing more while a bin is being recognized.
    for (std::vector<float>& segment : segments) {
      Task<void> adding = _addSegment(run, std::move(segment));
      co_await std::move(adding);
    }
    // Tested after the chunk has been used, so the cap can be overrun by part of a chunk: with a
    // cap of 160000 samples and chunks of 48000, reading stops at 192000.
    if (capSamples > 0 && samplesRead >= capSamples) {
      _log(QStringLiteral("⏹️ [phase2] hit %1s test cap — stopping decode").arg(maxSeconds));
      break;
    }
  }
  source.reset();  // stops a decoder that is still going
  // Collects the speech the chunker still holds, both at the end of the file and after the cap.
  std::vector<std::vector<float>> rest = run->chunker->flush();
  for (std::vector<float>& segment : rest) {
    Task<void> adding = _addSegment(run, std::move(segment));
    co_await std::move(adding);
  }
  // The last bin has no following segment to push it out, so it is flushed here; otherwise its
  // text would be lost.
  Task<void> flushing = _flushBin(run);
  co_await std::move(flushing);
}

Task<void> ProcessQueueService::_addSegment(std::shared_ptr<Run> run, std::vector<float> segment) {
  // Flushes before adding, and never splits a segment. If the capacity were 100 with 60 in the
  // bin, a segment of 40 would fit exactly and one of 50 would flush first. A segment larger than
  // the capacity goes alone into an empty bin.
  if (!run->bin.empty() && run->binSamples + qsizetype(segment.size()) > kBinCapacity) {
    Task<void> flushing = _flushBin(run);
    co_await std::move(flushing);
  }
  run->binSamples += qsizetype(segment.size());
  run->bin.push_back(std::move(segment));
  ++run->segmentCount;
}

Task<void> ProcessQueueService::_flushBin(std::shared_ptr<Run> run) {
  if (run->bin.empty()) co_return;
  std::vector<float> samples;
  samples.reserve(size_t(run->binSamples));
  for (const std::vector<float>& segment : run->bin) samples.insert(samples.end(), segment.begin(), segment.end());
  // Copied for the log line, since the run's counter is reset before recognition. The bin is
  // emptied up front, so a bin that fails is not tried again.
  const qsizetype binSamples = run->binSamples;
  run->bin.clear();
  run->binSamples = 0;
  QElapsedTimer took;
  took.start();
  Task<std::optional<QString>> recognizing = _recognizeWithin(std::move(samples), run->languageTag, *run->model);
  const std::optional<QString> text = co_await std::move(recognizing);
  const QString trimmed = text ? text->trimmed() : QString();
  // Failure, time-out and blank text end alike: nothing is added, so the join in _run gets no
  // empty pieces.
  if (trimmed.isEmpty()) co_return;
  run->binTexts.append(trimmed);
  // The length is in seconds of audio: 400000 samples print as 25.0.
  _log(QStringLiteral("📝 [phase2] bin %1s → %2 chars (+%3ms)")
           .arg(double(binSamples) / 16000.0, 0, 'f', 1)
           .arg(trimmed.size())
           .arg(took.elapsed()));
}

Task<std::optional<QString>> ProcessQueueService::_recognizeWithin(std::vector<float> samples, QString languageTag,
                                                                   WhisperModel model) {
  auto wait = std::make_shared<BinWait>();
  wait->promise.start();
  const auto timeout = _options.timers(kBinTimeout, [wait] {
    // Tested before timedOut is set, so a tick that comes after the text but before the waiter
    // resumes cannot turn a good bin into a time-out.
    if (wait->promise.future().isFinished()) return;
    wait->timedOut = true;
    wait->settle(std::nullopt);
  });
  // Detached, so the wait below can end without the recognition. A text that arrives after the
  // time-out is dropped by settle.
  detach(deliver(wait, _options.whisper->recognizeSamples(std::move(samples), languageTag, model)),
         "phase2: bin recognition");
  QFuture<std::optional<QString>> settled = wait->promise.future();
  std::optional<QString> text = co_await settled;
  if (wait->timedOut) {
    _log(QStringLiteral("⏰ [phase2] bin transcription timed out (180s)"));
    co_return std::nullopt;
  }
  co_return text;
}

Task<WhisperModel> ProcessQueueService::_pickRightSizedModel() {
  // The order is the preference: medium if it is downloaded, then small. An id the registry does
  // not know is skipped.
  for (const char* id : {kMediumModelId, kSmallModelId}) {
    const std::optional<WhisperModel> entry = WhisperModelRegistry::tryById(QString::fromLatin1(id));
    if (!entry) continue;
    Task<bool> checking = _options.whisper->isModelDownloaded(*entry);
    const bool downloaded = co_await std::move(checking);
    if (downloaded) {
      WhisperModel found = *entry;
      co_return found;
    }
  }
  // kSmallModelId must stay in the registry, because this lookup is dereferenced directly.
  const WhisperModel small = *WhisperModelRegistry::tryById(QString::fromLatin1(kSmallModelId));
  _log(QStringLiteral("⬇️ no medium/small model present — downloading small (~111 MB) once…"));
  // Starts at -1 so that 0% is logged too; shared so that copies of the callback see the same last
  // value.
  auto lastLogged = std::make_shared<int>(-1);
  ModelDownloadProgress progress = [lastLogged](double fraction) {
    const int percent = int(std::lround(std::clamp(fraction, 0.0, 1.0) * 100));
    // Logs each multiple of ten once in a row: 0.104 rounds to 10 and is logged, 0.106 rounds to
    // 11 and is not. A jump from 9 to 11 skips the line for 10.
    if (percent % 10 != 0 || percent == *lastLogged) return;
    *lastLogged = percent;
    _log(QStringLiteral("⬇️ model dl %1%").arg(percent));
  };
  Task<void> download = _options.whisper->downloadModel(small, progress);
  co_await std::move(download);
  co_return small;
}

Task<ProcessQueueResult> ProcessQueueService::_correctAndSummarize(std::shared_ptr<Run> run, QString raw) {
  GemmaEngine& engine = *_options.engine;
  // The full recognition pass is kept before the model is asked for: a model that cannot be opened
  // must not throw the transcript away.
  try {
    // The two absent texts show as "(none)" in this first report, which _uploadResult later
    // overwrites with the full one.
    Task<void> keeping = _options.repo->writePhase2ResultText(std::nullopt, raw, std::nullopt);
    co_await std::move(keeping);
  } catch (...) {
    qCDebug(lcJobs).noquote() << QStringLiteral("[phase2] raw transcript not written: ") +
                                     describeError(std::current_exception());
  }
  // Outside the try below: if acquiring throws, the release is not reached and the failure goes up
  // to transcribeFull.
  Task<void> acquiring = engine.acquire(&ProcessQueueService::_log);
  co_await std::move(acquiring);
  std::optional<QString> corrected;
  std::optional<QString> summary;
  // Holds a failure until the engine has been released, then it is thrown on.
  std::exception_ptr failure;
  try {
    // Scoped to the try block, so the processor is gone before the engine it uses is released.
    TranscriptProcessor processor(engine, *_options.dictionary);
    _step(QStringLiteral("Korrigerar transkription…"));
    _log(QStringLiteral("🩹 [phase2] correcting transcript with Gemma E2B…"));
    TranscriptProcessor::Progress correcting = [this](PipelinePhase, int index, int total) {
      _step(QStringLiteral("Korrigerar transkription…") + fraction(index, total), stepValue(index, total));
    };
    Task<std::optional<QString>> correction = processor.correct(raw, correcting);
    corrected = co_await std::move(correction);
    // The raw text is summarized when the correction is none or empty; the returned transcript
    // follows the same rule.
    QString toSummarize = raw;
    if (corrected && !corrected->isEmpty()) {
      _log(QStringLiteral("🩹 [phase2] corrected %1 → %2 chars").arg(raw.size()).arg(corrected->size()));
      toSummarize = *corrected;
    } else {
      _log(QStringLiteral("⚠️ [phase2] correction failed/empty — summarizing raw transcript"));
    }
    _step(QStringLiteral("Sammanfattar…"));
    _log(QStringLiteral("🩺 [phase2] summarizing with Gemma E2B…"));
    TranscriptProcessor::Progress summarizing = [this](PipelinePhase phase, int index, int total) {
      const QString label = phase == PipelinePhase::merging ? QStringLiteral("Slår ihop sammanfattningar…")
                                                            : QStringLiteral("Sammanfattar…");
      _step(label + fraction(index, total), stepValue(index, total));
    };
    Task<std::optional<QString>> summarization = processor.summarize(toSummarize, summarizing);
    summary = co_await std::move(summarization);
  } catch (...) {
    failure = std::current_exception();
  }
  // Reached on success and failure alike, pairing with the acquire above, and done before the
  // upload, which does not need the model.
  engine.release();
  if (failure) std::rethrow_exception(failure);

  _step(QStringLiteral("Laddar upp resultat…"));
  Task<void> outputs = _uploadResult(run->item.fileName, run->model->id, raw, corrected, summary);
  co_await std::move(outputs);
  ProcessQueueResult result;
  result.summary = summary;
  result.transcript = corrected && !corrected->isEmpty() ? *corrected : raw;
  co_return result;
}

Task<void> ProcessQueueService::_uploadResult(QString fileName, QString modelId, QString raw,
                                              std::optional<QString> corrected, std::optional<QString> summary) {
  // The report and the upload are tried separately, so a failed local write does not keep the
  // result from being uploaded.
  try {
    Task<void> writing = _options.repo->writePhase2ResultText(corrected, raw, summary);
    co_await std::move(writing);
  } catch (...) {
    qCDebug(lcJobs).noquote() << QStringLiteral("[phase2] local report not written: ") +
                                     describeError(std::current_exception());
  }
  std::optional<QString> path;
  QString uploadError;
  try {
    Task<std::optional<QString>> upload =
        _options.repo->uploadCurrentUserPhase2ResultJson(fileName, corrected, modelId, raw, summary);
    path = co_await std::move(upload);
    // None here means there is no current user, which is logged as a skipped upload and not as a
    // failure.
    if (!path) {
      _log(QStringLiteral("⚠️ [phase2] no cloud queue user — skipping result upload"));
      co_return;
    }
  } catch (...) {
    uploadError = describeError(std::current_exception());
  }
  if (!uploadError.isEmpty()) {
    _log(QStringLiteral("⚠️ [phase2] result upload failed: ") + uploadError);
    co_return;
  }
  _log(QStringLiteral("☁️ [phase2] uploaded result → ") + *path);
}

Task<void> ProcessQueueService::_waitSettle() {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  const auto timer = _options.timers(kSettleDelay, [done] {
    // The test makes a second tick harmless, so a repeating timer can serve as a single delay.
    if (!done->future().isFinished()) done->finish();
  });
  QFuture<void> due = done->future();
  co_await due;
}
