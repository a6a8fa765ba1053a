// PCM sample conversions.
#pragma once

#include <QByteArray>
#include <vector>

namespace pcm {

// 16-bit signed little-endian samples as floats in [-1, 1): each sample divided by 32768. A
// trailing odd byte is dropped.
std::vector<float> pcm16ToFloat32(const QByteArray& bytes);

}  // namespace pcm
