// The one audio format of the system: PCM, 16000 Hz, one channel, signed 16-bit little-endian,
// in a 44-byte WAV header, plus the sample and time conversions the recording code shares.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <span>

class PcmAudioFormatRepo {
 public:
  static constexpr int kSampleRate = 16000;
  static constexpr int kChannels = 1;
  static constexpr int kBitsPerSample = 16;
  static constexpr int kBytesPerFrame = 2;
  static constexpr int kBytesPerSecond = kSampleRate * kBytesPerFrame;
  static constexpr int kHeaderBytes = 44;

  // The 44 header bytes for `dataLength` bytes of samples; both length fields hold the low 32 bits.
  static QByteArray wavHeader(qint64 dataLength);
  // The header for `pcm` followed by its bytes.
  static QByteArray wavFromPcmBytes(const QByteArray& pcm);
  // A complete WAV file of the samples: each clamped to [-1, 1] (not-a-number counts as 1),
  // scaled by 32767 and rounded half away from zero.
  static QByteArray float32ToPcm16Wav(std::span<const float> samples);

  // seconds × 16000, rounded half away from zero.
  static qint64 secondsToSamples(double seconds);
  // samples ÷ 16000 × 1000, rounded half away from zero.
  static qint64 samplesToMilliseconds(qint64 samples);
  // Whole samples in `bytes` (rounded down) in whole milliseconds (rounded down).
  static qint64 pcm16ByteLengthToMilliseconds(qint64 bytes);
};
