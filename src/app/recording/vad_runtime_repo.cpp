/*
 * Fills up the last detector window, converts seconds to samples and holds the detector settings,
 * which share everything but two durations.
 */
#include "recording/vad_runtime_repo.h"

#include <algorithm>
#include <cmath>

std::vector<float> VadRuntimeRepo::paddedWindow(std::vector<float>& pending) {
  std::vector<float> window(kWindowSamples, 0.0f);
  const size_t taken = std::min(pending.size(), size_t(kWindowSamples));
  std::copy_n(pending.begin(), taken, window.begin());
  // Samples past the first window go too: of 600 pending, 512 are returned and 88 dropped.
  pending.clear();
  return window;
}

// llround rounds halves away from zero.
qint64 VadRuntimeRepo::secondsToSamples(double seconds) { return std::llround(seconds * kSampleRate); }

namespace {
VadSettings settings(float minSilenceSeconds, float maxSpeechSeconds) {
  VadSettings s;
  s.threshold = 0.45f;
  s.minSilenceSeconds = minSilenceSeconds;
  s.minSpeechSeconds = 0.25f;
  s.windowSize = VadRuntimeRepo::kWindowSamples;
  s.maxSpeechSeconds = maxSpeechSeconds;
  s.sampleRate = VadRuntimeRepo::kSampleRate;
  s.numThreads = 1;
  s.provider = QStringLiteral("cpu");
  s.debug = false;
  s.bufferSeconds = 30.0f;
  return s;
}
}  // namespace

VadSettings VadRuntimeRepo::streamingRecognizerSettings() { return settings(0.5f, 8.0f); }

VadSettings VadRuntimeRepo::enrolmentRecorderSettings() { return settings(0.5f, 8.0f); }

// Shorter limits than the other two users: 0.4 s of silence and 5 s of speech instead of 0.5 s and
// 8 s.
VadSettings VadRuntimeRepo::offlineChunkerSettings() { return settings(0.4f, 5.0f); }
