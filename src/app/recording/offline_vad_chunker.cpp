/*
 * Buffers audio samples into detector windows and collects the speech segments that come out. init
 * builds the detector on a worker and installs it in the shared State, acceptChunk and flush feed
 * it, and both empty its queue through drain. A generation number decides whether a finished init
 * may still install its detector.
 */
#include "recording/offline_vad_chunker.h"

#include "base/async/on_worker.h"
#include "platform/speech/sherpa_onnx_library.h"
#include "recording/vad_runtime_repo.h"

// Shared with a running `init`, which must not touch the chunker after its waits (the chunker may
// be gone by then).
struct OfflineVadChunker::State {
  std::shared_ptr<VoiceActivityDetector> detector;
  std::vector<float> pending;  // samples that do not fill a window yet
  quint64 generation = 0;      // raised by every init and dispose: an older init drops its detector
};

OfflineVadChunker::OfflineVadChunker()
    : OfflineVadChunker(VadModelRepo(), [](const VadSettings& settings, const QString& modelPath) {
        return std::unique_ptr<VoiceActivityDetector>(SherpaVoiceActivityDetector::create(
            SherpaOnnxLibrary::instance(), settings, modelPath, VadModelRepo::kModelBytes));
      }) {}

OfflineVadChunker::OfflineVadChunker(VadModelRepo modelRepo, DetectorFactory factory)
    : _modelRepo(std::move(modelRepo)), _factory(std::move(factory)), _state(std::make_shared<State>()) {}

OfflineVadChunker::~OfflineVadChunker() { dispose(); }

Task<void> OfflineVadChunker::init() {
  const std::shared_ptr<State> state = _state;
  const DetectorFactory factory = _factory;
  const VadModelRepo modelRepo = _modelRepo;
  const quint64 generation = ++state->generation;

  Task<QString> modelLookup = modelRepo.ensureLocalModelPath();
  const QString modelPath = co_await std::move(modelLookup);
  const VadSettings settings = VadRuntimeRepo::offlineChunkerSettings();
  Task<std::shared_ptr<VoiceActivityDetector>> creating = onWorker([factory, settings, modelPath] {
    return std::shared_ptr<VoiceActivityDetector>(factory(settings, modelPath));
  });
  const std::shared_ptr<VoiceActivityDetector> created = co_await std::move(creating);
  // Suppose this init raised the generation to 1 and dispose then made it 2: the numbers differ,
  // and the new detector is freed with `created`. Of two overlapping inits only the later one
  // installs its detector. Until then an earlier detector stays in use.
  if (state->generation != generation) co_return;  // disposed, or initialised again, meanwhile
  state->detector = created;
  // Samples buffered for the previous detector must not lead the new one's audio.
  state->pending.clear();
}

std::vector<OfflineVadChunker::Segment> OfflineVadChunker::acceptChunk(const QByteArray& pcm) {
  State& state = *_state;
  if (!state.detector || pcm.isEmpty()) return {};
  const auto samples = VadRuntimeRepo::floatSamplesFromPcm16(pcm);
  state.pending.reserve(state.pending.size() + size_t(std::ranges::size(samples)));
  for (const float sample : samples) state.pending.push_back(sample);

  // Whole windows straight from the buffer, then the remainder moves to its front.
  constexpr size_t kWindow = VadRuntimeRepo::kWindowSamples;
  // With 300 samples pending and 1000 arriving, 1300 are buffered: two windows take 1024 and 276
  // stay for the next chunk. Erasing once after the loop moves the remainder a single time.
  size_t fed = 0;
  while (state.pending.size() - fed >= kWindow) {
    state.detector->acceptWaveform(std::span<const float>(state.pending.data() + fed, kWindow));
    fed += kWindow;
  }
  state.pending.erase(state.pending.begin(), state.pending.begin() + qsizetype(fed));
  return drain(*state.detector);
}

std::vector<OfflineVadChunker::Segment> OfflineVadChunker::flush() {
  State& state = *_state;
  if (!state.detector) return {};
  // The tail must go in before the detector's flush, or its speech would miss the last segment. A
  // tail of 276 samples is padded with 236 zeros.
  if (!state.pending.empty()) state.detector->acceptWaveform(VadRuntimeRepo::paddedWindow(state.pending));
  state.detector->flush();
  return drain(*state.detector);
}

void OfflineVadChunker::dispose() {
  ++_state->generation;
  _state->detector.reset();
  _state->pending.clear();
}

bool OfflineVadChunker::hasDetector() const { return _state->detector != nullptr; }

std::vector<OfflineVadChunker::Segment> OfflineVadChunker::drain(VoiceActivityDetector& detector) {
  std::vector<Segment> segments;
  while (!detector.isEmpty()) {
    // The samples are taken before pop, which removes the front segment.
    segments.push_back(detector.front().samples);
    detector.pop();
  }
  return segments;
}
