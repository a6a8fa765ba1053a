/*
 * Builds WAV headers and files for 16-bit mono samples and converts between seconds, samples,
 * bytes and milliseconds. The functions keep no state; both file builders start from `wavHeader`,
 * and the numbers go out byte by byte, lowest first, whatever the host's own byte order.
 */
#include "recording/pcm_audio_format_repo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
void putU32(QByteArray& out, qint64 value) {
  const auto v = static_cast<uint32_t>(static_cast<uint64_t>(value) & 0xffffffffu);
  for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xff));
}

void putU16(QByteArray& out, int value) {
  out.append(static_cast<char>(value & 0xff));
  out.append(static_cast<char>((value >> 8) & 0xff));
}

// C++ division cuts toward zero; this rounds down for negatives too: -1 / 2 gives -1, not 0.
qint64 floorDiv(qint64 a, qint64 b) {
  const qint64 q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
}  // namespace

QByteArray PcmAudioFormatRepo::wavHeader(qint64 dataLength) {
  QByteArray h;
  h.reserve(kHeaderBytes);
  h.append("RIFF", 4);
  // The RIFF length leaves out its own tag and length field, 8 of the 44 header bytes: 32000 data
  // bytes give 32036.
  putU32(h, dataLength + 36);
  h.append("WAVE", 4);
  h.append("fmt ", 4);
  putU32(h, 16);
  putU16(h, 1);
  putU16(h, kChannels);
  putU32(h, kSampleRate);
  putU32(h, kBytesPerSecond);
  putU16(h, kBytesPerFrame);
  putU16(h, kBitsPerSample);
  h.append("data", 4);
  putU32(h, dataLength);
  return h;
}

QByteArray PcmAudioFormatRepo::wavFromPcmBytes(const QByteArray& pcm) { return wavHeader(pcm.size()) + pcm; }

QByteArray PcmAudioFormatRepo::float32ToPcm16Wav(std::span<const float> samples) {
  const auto dataLength = static_cast<qint64>(samples.size()) * kBytesPerFrame;
  QByteArray out = wavHeader(dataLength);
  out.reserve(static_cast<qsizetype>(kHeaderBytes + dataLength));
  for (float s : samples) {
    // std::clamp would pass not-a-number through, and std::lround has no defined result for it.
    double v = std::isnan(s) ? 1.0 : std::clamp(static_cast<double>(s), -1.0, 1.0);
    const auto q = static_cast<int16_t>(std::lround(v * 32767.0));
    // The unsigned cast keeps the bit pattern: -1.0 becomes -32767, 0x8001, stored as 01 80.
    putU16(out, static_cast<uint16_t>(q));
  }
  return out;
}

qint64 PcmAudioFormatRepo::secondsToSamples(double seconds) { return std::llround(seconds * kSampleRate); }

qint64 PcmAudioFormatRepo::samplesToMilliseconds(qint64 samples) {
  return std::llround(static_cast<double>(samples) / kSampleRate * 1000.0);
}

qint64 PcmAudioFormatRepo::pcm16ByteLengthToMilliseconds(qint64 bytes) {
  // An odd last byte is dropped, and multiplying first keeps the precision: 33 bytes are 16
  // samples, 16000 / 16000 = 1 ms.
  return floorDiv(floorDiv(bytes, 2) * 1000, kSampleRate);
}
