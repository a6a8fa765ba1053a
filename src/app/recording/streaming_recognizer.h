// The live recognizer of one on-device recording. PCM chunks go through voice-activity detection
// in windows of exactly 512 samples; each speech segment is recognised by the Whisper worker and,
// when speakers are told apart, classified by the speaker tagger, and its text is shown at once
// (pending). Runs of pending segments of one speaker are later decoded again as one piece
// ("calibration"): once no segment has come for 4 s and no decode is in flight, or once more than
// one segment is pending and they add up to at least 10 s. A pass covers at most 20 s. Its text
// replaces the segments' first texts and is confirmed: it becomes a window and part of a turn.
//
// `finalize` closes the detector, decodes what is left, confirms every pending segment and gives
// the transcript: the confirmed texts only, without labels, i.e. TranscriptTurn::plainText of the
// turns. Calibration and final passes give up on the worker after 30 s and keep the first texts.
//
// Everything runs on the UI thread and nothing here waits for recognition on the live path.
// `dispose` drops all state; a decode that finishes after it, or after the recognizer is gone,
// adds nothing. What was said is never written to the log: lines carry lengths and timings only.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QPromise>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/async/periodic_timer.h"
#include "base/async/task.h"
#include "platform/speech/voice_activity_detector.h"
#include "recording/speaker_classifier.h"
#include "recording/transcript_turn.h"
#include "recording/vad_model_repo.h"
#include "recording/whisper_model.h"

class StreamingRecognizer {
 public:
  using TextCallback = std::function<void(const QString& text)>;
  using LabelFunction = std::function<QString(int speaker)>;
  // The text of 16 kHz mono samples; none when nothing was recognised or the request failed.
  using RecognizeFunction =
      std::function<Task<std::optional<QString>>(std::vector<float> samples, QString language, WhisperModel model)>;
  // Makes the detector; runs on a worker thread.
  using DetectorFactory =
      std::function<std::unique_ptr<VoiceActivityDetector>(const VadSettings& settings, const QString& modelPath)>;

  struct Options {
    // None: every segment's speaker is unknown (-1) and the display text has no labels.
    std::shared_ptr<SpeakerClassifier> tagger;
    // The shown label of a speaker number; none: "S" and the number.
    LabelFunction labelFor;
  };

  // What the recognizer works with; by default the process-wide Whisper service, the shipped
  // Silero model in the speech library, the event loop's timers and the corrections dictionary.
  struct Services {
    RecognizeFunction recognize;
    VadModelRepo vadModels;
    DetectorFactory detectors;
    PeriodicTimerFactory timers;
    std::function<QString(const QString&)> correct;
  };
  static Services defaultServices();

  static constexpr qint64 kMaxCalibrationSamples = 320000;  // 20 s
  static constexpr double kSizeTriggerSeconds = 10.0;
  static constexpr qint64 kSilenceTriggerMs = 4000;
  static constexpr std::chrono::seconds kDecodeTimeout{30};

  StreamingRecognizer(QString language, WhisperModel model, TextCallback onText, Options options = {},
                      Services services = defaultServices());
  ~StreamingRecognizer();
  StreamingRecognizer(const StreamingRecognizer&) = delete;
  StreamingRecognizer& operator=(const StreamingRecognizer&) = delete;

  // Creates the detector and starts the 1 s calibration check. Fails when the detector cannot be
  // made (the speech library is missing, the model file is bad).
  Task<void> init();
  // One chunk of 16 kHz mono PCM16; ignored unless initialised and not finalizing.
  void addAudioChunk(const QByteArray& pcm);
  // The final transcript, trimmed; "" when nothing was said.
  Task<QString> finalize();
  void dispose();

  // The turns when at least one of them has a known speaker, else none.
  QList<TranscriptTurn> turns() const;
  // Every confirmed window, unmerged.
  QList<TranscriptTurn> asrWindows() const { return _windows; }

  // How many segments of the pending runs (front first) one calibration pass takes: the first
  // always, then further ones of the first one's speaker while the total stays within 20 s.
  struct SegmentSpan {
    qsizetype samples = 0;
    qint64 speaker = -1;
  };
  static qsizetype calibrationSnapshotCount(const QList<SegmentSpan>& pending);

 private:
  struct Segment {
    std::vector<float> samples;
    QString text;  // the first recognition, never empty
    qint64 speaker = -1;
    qint64 start = 0;  // first sample, counted from the first sample the detector received
  };
  using Snapshot = std::vector<Segment>;

  Task<void> _decodeSegment(VadSegment segment);
  Task<void> _runCalibration();
  Task<std::optional<QString>> _recognizeWithTimeout(std::vector<float> samples);
  Task<void> _waitUntilIdle();
  Task<QString> _finalizeSteps(std::vector<VadSegment> remaining);
  Snapshot _takeCalibrationSnapshot();
  void _checkSizeCalibration();
  void _onTick();
  void _appendSnapshotConfirmed(const Snapshot& snapshot, const QString& text);
  void _appendConfirmed(qint64 speaker, const QString& text, double start, double end);
  void _confirmEachPending();
  void _decodeFinished();
  void _notifyIfIdle();
  void _emitDisplayText();
  QString _displayText() const;
  QString _label(qint64 speaker) const;
  static QString _joinedTexts(const Snapshot& snapshot);

  TextCallback _onText;
  QString _language;
  WhisperModel _model;
  std::shared_ptr<SpeakerClassifier> _tagger;
  LabelFunction _labelFor;
  Services _services;
  std::shared_ptr<VoiceActivityDetector> _detector;
  bool _initialised = false;
  bool _finalizing = false;
  std::vector<float> _buffer;
  QList<TranscriptTurn> _turns;
  QList<TranscriptTurn> _windows;
  std::vector<Segment> _pending;
  bool _calibrating = false;
  int _decodesInFlight = 0;
  QDateTime _lastSegmentAt;
  std::unique_ptr<PeriodicTimer> _calibrationTimer;
  qint64 _statsSamples = 0;
  qint64 _segmentCount = 0;
  float _statsPeak = 0.0f;
  QDateTime _diagLastLog;
  std::vector<std::shared_ptr<QPromise<void>>> _idleWaiters;
  // False once the recognizer is gone: coroutines check it after every wait.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
