// Live dictation of chart findings: the microphone is recorded, the on-device recognizer turns it
// into text as it is spoken, and each finished phrase ("karies 16 mesialt") is parsed and, once the
// recognized text has not changed for 1500 ms, committed as an entry. The dentist reviews the
// entries and saves them to the patient's chart in one step (`saveAll`).
//
// idle → start → listening ⇄ pause → paused; listening or paused → review → review; review or
// paused → start → listening; any → saveAll (all written) → idle; a failed start → idle. Entries
// survive pausing and review until they are saved or undone. The recorder and the recognizer are
// made at the first start and live until `dispose`; pausing stops only the recorder, so the
// recognizer keeps its text and the committed position stays a prefix of it.
//
// Saving hands every entry to the chart under the entry's id and waits until the writes have
// landed. A chart that is not ready, or a write that fails, fails the save: the entries stay and
// the state does not change, and a retry writes the same ids again.
//
// The audio file holds patient speech and is never read: it is readable by its owner only and
// deleted on `dispose`. No recognized text reaches the log.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/async/periodic_timer.h"
#include "base/async/subscription.h"
#include "base/async/task.h"
#include "base/time/precise_date_time.h"
#include "odontogram/dental_utterance_parser.h"
#include "recording/pcm_recorder.h"
#include "recording/streaming_recognizer.h"
#include "recording/whisper_model.h"

class FindingsRepository;

enum class DictationState { idle, listening, paused, review };

// One committed phrase.
struct DictationEntry {
  QString id;  // a new UUID; the id of the finding it becomes
  ParsedFinding parsed;
  PreciseDateTime at;  // commit time (application clock)
  std::chrono::milliseconds elapsed{0};  // listening time at the commit
};

class DictationController : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kSettleWait{1500};
  static constexpr std::chrono::milliseconds kTick{1000};

  using RecognizerFactory = std::function<std::unique_ptr<StreamingRecognizer>(
      QString languageCode, WhisperModel model, StreamingRecognizer::TextCallback onText)>;

  // The collaborators; an empty member takes the product's.
  struct Services {
    PcmRecorder::MicrophoneFactory microphone;  // default: the host's microphone
    RecognizerFactory recognizers;               // default: a StreamingRecognizer without a tagger
    std::function<Task<QString>()> newWavPath;   // default: DictationAudioRepo
    PeriodicTimerFactory timers;                 // default: the event loop's timers
    // Whether the model's files are on disk; default: the speech service's answer.
    std::function<Task<bool>(WhisperModel)> modelDownloaded;
  };

  // The model every dictation listens with, whatever model the user chose for recordings.
  static WhisperModel dictationModel();

  DictationController(QString createdBy, QString languageCode, FindingsRepository& repository,
                      Services services = {}, QObject* parent = nullptr);
  ~DictationController() override;

  DictationState state() const { return _state; }
  QList<DictationEntry> entries() const { return _entries; }
  const std::optional<ParsedFinding>& liveParse() const { return _liveParse; }
  const QString& fullText() const { return _fullText; }
  // `fullText` after the committed part; empty when it is not longer.
  QString currentPartialText() const;
  // Listening time so far, paused time left out.
  std::chrono::milliseconds elapsed() const;
  const std::optional<int>& scopeToFdi() const { return _scopeToFdi; }
  // The audio file of this dictation, once chosen.
  const std::optional<QString>& audioPath() const { return _wavPath; }

  // Begins or resumes listening, every entry forced to `scopeToFdi` when one is given. While
  // listening it only sets the scope; a start while another prepares shares that preparation. A
  // failure (a refused microphone, say) is logged and leaves the controller idle. Without the
  // dictation model on disk nothing starts: the controller stays idle and says `modelMissing`.
  Task<void> start(std::optional<int> scopeToFdi = std::nullopt);
  // Stops listening (only while listening), keeps everything.
  Task<void> pause();
  Task<void> review();
  // Writes every entry to the chart and gives how many; fails with RepoFailure when the chart is
  // not ready or a write failed, and then keeps the entries and the state.
  Task<int> saveAll();
  void undoEntry(const QString& entryId);
  // Releases the timers, the audio (deleting its file) and the recognizer; ends the notifications.
  Task<void> dispose();

 Q_SIGNALS:
  // State, text, parse or entries changed, or a second of listening passed.
  void changed();
  // A start found the dictation model not downloaded; nothing listens.
  void modelMissing();

 private:
  Task<void> _prepareAndListen();
  void _onTextChanged(const QString& text);
  void _onStable();
  bool _isCommittable(const ParsedFinding& parse) const;
  void _appendEntry(const ParsedFinding& parse);
  void _notify();
  static qint64 _nowMicros();

  QString _createdBy;
  QString _languageCode;
  FindingsRepository& _repository;
  Services _services;

  DictationState _state = DictationState::idle;
  QString _fullText;
  QString _committedText;
  std::optional<ParsedFinding> _liveParse;
  QList<DictationEntry> _entries;
  qint64 _accumulatedMicros = 0;
  std::optional<qint64> _listeningSinceMicros;
  std::optional<int> _scopeToFdi;

  std::unique_ptr<PcmRecorder> _recorder;
  std::unique_ptr<StreamingRecognizer> _recognizer;
  bool _recognizerReady = false;
  Subscription _pcmSubscription;
  std::optional<QString> _wavPath;
  std::unique_ptr<PeriodicTimer> _stableTimer;
  std::unique_ptr<PeriodicTimer> _tickTimer;

  bool _starting = false;
  bool _pausing = false;
  bool _disposed = false;
  std::vector<std::shared_ptr<QPromise<void>>> _startWaiters;
  // Cleared when the controller is gone: coroutines check it after every wait.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
