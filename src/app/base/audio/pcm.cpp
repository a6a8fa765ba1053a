/*
 * Decodes PCM bytes to floats, building each sample from single bytes so that the host's byte
 * order and the buffer's alignment do not matter.
 */
#include "base/audio/pcm.h"

#include <cstdint>

namespace pcm {

std::vector<float> pcm16ToFloat32(const QByteArray& bytes) {
  const qsizetype count = bytes.size() / 2;
  std::vector<float> out(static_cast<size_t>(count));
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
  for (qsizetype i = 0; i < count; ++i) {
    // Bytes 00 80 form 0x8000, which as int16_t is -32768 and becomes -1.0.
    const auto sample = static_cast<int16_t>(static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
    out[static_cast<size_t>(i)] = static_cast<float>(sample) / 32768.0f;
  }
  return out;
}

}  // namespace pcm
