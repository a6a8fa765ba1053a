// The conversions between the recorder's PCM and the voice-activity detector's input, and the
// detector settings of each of its users. Audio is 16000 samples a second, mono; PCM samples are
// signed 16-bit little-endian; the detector takes 32-bit floats (each sample ÷ 32768) in windows
// of exactly 512 samples (32 ms).
#pragma once

#include <QByteArray>
#include <QtEndian>
#include <ranges>
#include <vector>

#include "platform/speech/voice_activity_detector.h"

class VadRuntimeRepo {
 public:
  static constexpr int kSampleRate = 16000;
  static constexpr int kWindowSamples = 512;

  // The samples of `bytes` as floats, produced one by one as they are read: each little-endian
  // 16-bit sample ÷ 32768. An odd last byte is ignored; fewer than 2 bytes give none.
  static auto floatSamplesFromPcm16(QByteArray bytes) {
    const qsizetype count = bytes.size() / 2;
    return std::views::iota(qsizetype(0), count) | std::views::transform([bytes = std::move(bytes)](qsizetype i) {
             return float(qFromLittleEndian<qint16>(bytes.constData() + 2 * i)) / 32768.0f;
           });
  }

  // One window: the first pending samples (at most 512) followed by zeros. Empties `pending`.
  static std::vector<float> paddedWindow(std::vector<float>& pending);

  // seconds × 16000, rounded to a whole sample (20 s → 320000).
  static qint64 secondsToSamples(double seconds);

  // The detector settings of the live recognizer of recordings and dictation, of the voice
  // enrolment recorder, and of `OfflineVadChunker`.
  static VadSettings streamingRecognizerSettings();
  static VadSettings enrolmentRecorderSettings();
  static VadSettings offlineChunkerSettings();
};
