// The developer process-queue tool: runs the whole on-device chain on one long test recording from
// the signed-in user's cloud queue folder. A run downloads the file, decodes it to 16 kHz mono,
// cuts speech out of it with voice-activity detection, recognises the speech with the on-device
// Whisper model in bins of at most 20 s (each waiting at most 180 s for its text), ends the
// recognizer, corrects and summarises the transcript with the on-device language model, writes
// "phase2_result.txt" and uploads the result object. Log lines and texts call such a run phase 2.
//
// Runs are exclusive: a run asked for while one goes on gives nothing at once. Every failure
// inside a run is logged and gives nothing; the wake lock, the recognizer, the voice-activity
// detector and the downloaded copy are given back at the end of every run. Neither the
// transcript nor the summary is written to the log, only their lengths.
//
// Everything runs on the UI thread's event loop; recognition runs in the Whisper worker and
// generation inside the language-model runtime.
#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/async/periodic_timer.h"
#include "base/async/task.h"
#include "base/async/value_notifier.h"
#include "jobs/process_queue.h"
#include "jobs/process_queue_audio.h"
#include "jobs/process_queue_repo.h"
#include "recording/whisper_model.h"

class CorrectionsDictionary;
class GemmaEngine;
class OfflineVadChunker;
class TranscriptProcessor;
class WhisperService;

class ProcessQueueService {
 public:
  // Samples of one bin for the recognizer: 20 s at 16 kHz.
  static constexpr qsizetype kBinCapacity = 320000;
  static constexpr std::chrono::seconds kBinTimeout{180};
  // Between ending the recognizer and opening the language model.
  static constexpr std::chrono::milliseconds kSettleDelay{500};
  static constexpr const char* kMediumModelId = "kb-whisper-medium-int8";
  static constexpr const char* kSmallModelId = "kb-whisper-small-int8";

  // The collaborators; each left empty is the process-wide one.
  struct Options {
    std::shared_ptr<ProcessQueueRepo> repo;
    GemmaEngine* engine = nullptr;
    const CorrectionsDictionary* dictionary = nullptr;
    WhisperService* whisper = nullptr;
    std::function<Task<void>(std::function<void(const QString&)> log)> syncCorrections;  // CorrectionsDictionary::sync
    std::function<Task<void>(bool on)> wakelock;                                        // Wakelock::set
    std::function<std::unique_ptr<OfflineVadChunker>()> newChunker;  // the speech library's detector
    PcmDecoder decode;                                               // the host's decoder, else WAV files
    PeriodicTimerFactory timers;                                     // the event loop's timers
  };

  static ProcessQueueService& instance();
  explicit ProcessQueueService(Options options);
  ~ProcessQueueService();
  ProcessQueueService(const ProcessQueueService&) = delete;
  ProcessQueueService& operator=(const ProcessQueueService&) = delete;

  // The step of the running run; empty while none runs.
  ValueNotifier<QString> progressLabel;
  // The fraction done of the step, none for an indeterminate bar.
  ValueNotifier<std::optional<double>> progressValue;

  bool supportsCloudQueue() const { return _options.repo->supportsCloudQueueForCurrentPlatform(); }
  bool busy() const { return _busy; }
  ProcessQueueRepo& repo() const { return *_options.repo; }

  // The files of the signed-in user's queue folder, in listing order; empty when signed out.
  // Failures of the listing pass on.
  Task<QList<ProcessQueueItem>> list();

  // Runs one file; none when the run failed or another run was going on. An empty language tag
  // lets the recognizer detect the language; `maxSeconds` of 1 or more stops decoding after that
  // much audio.
  Task<std::optional<ProcessQueueResult>> transcribeFull(ProcessQueueItem item, QString languageTag = {},
                                                         int maxSeconds = 0);

 private:
  struct Run;

  Task<ProcessQueueResult> _run(ProcessQueueItem item, QString languageTag, int maxSeconds, std::shared_ptr<Run> run);
  Task<void> _transcribe(std::shared_ptr<Run> run, int maxSeconds);
  Task<void> _addSegment(std::shared_ptr<Run> run, std::vector<float> segment);
  Task<void> _flushBin(std::shared_ptr<Run> run);
  Task<std::optional<QString>> _recognizeWithin(std::vector<float> samples, QString languageTag, WhisperModel model);
  Task<WhisperModel> _pickRightSizedModel();
  Task<ProcessQueueResult> _correctAndSummarize(std::shared_ptr<Run> run, QString raw);
  Task<void> _uploadResult(QString fileName, QString modelId, QString raw, std::optional<QString> corrected,
                           std::optional<QString> summary);
  Task<void> _waitSettle();
  void _step(const QString& label, std::optional<double> value = std::nullopt);
  static void _log(const QString& line);

  Options _options;
  bool _busy = false;
};
