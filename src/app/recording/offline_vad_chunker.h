// Cuts a whole decoded audio file into speech segments with its own voice-activity detector:
// created empty, `init`, any number of `acceptChunk` with 16 kHz mono PCM16 chunks of any size,
// one `flush` at the end, `dispose`. Chunks are buffered and handed to the detector in windows of
// exactly 512 samples. A segment is the float samples of one stretch of speech, oldest first.
// Feeding or flushing a chunker without a detector (before `init`, after `dispose`) gives nothing.
// Used on one thread; the detector is created on a worker and called on the owner's thread.
#pragma once

#include <QByteArray>
#include <functional>
#include <memory>
#include <vector>

#include "base/async/task.h"
#include "platform/speech/voice_activity_detector.h"
#include "recording/vad_model_repo.h"

class OfflineVadChunker {
 public:
  using Segment = std::vector<float>;
  // Makes a detector from the settings and the model file's path; runs on a worker thread.
  using DetectorFactory =
      std::function<std::unique_ptr<VoiceActivityDetector>(const VadSettings& settings, const QString& modelPath)>;

  // The speech library's Silero detector with the shipped model.
  OfflineVadChunker();
  OfflineVadChunker(VadModelRepo modelRepo, DetectorFactory factory);
  ~OfflineVadChunker();
  OfflineVadChunker(const OfflineVadChunker&) = delete;
  OfflineVadChunker& operator=(const OfflineVadChunker&) = delete;

  // Loads the speech library, ensures the model file and creates the detector with the chunker's
  // settings; empties the pending samples. Throws `SpeechLibraryError` when the detector cannot
  // be made, and the copy's error when the model file cannot be written.
  Task<void> init();

  // The segments completed by this chunk, possibly none.
  std::vector<Segment> acceptChunk(const QByteArray& pcm);

  // The remaining segments at the end of the audio: the pending samples go in as one last window
  // padded with zeros, then the detector closes any open segment.
  std::vector<Segment> flush();

  // Frees the detector and empties the pending samples. An `init` still running ends without one.
  void dispose();

  bool hasDetector() const;

 private:
  struct State;
  static std::vector<Segment> drain(VoiceActivityDetector& detector);

  VadModelRepo _modelRepo;
  DetectorFactory _factory;
  std::shared_ptr<State> _state;
};
