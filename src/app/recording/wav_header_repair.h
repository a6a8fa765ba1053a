// The header of a WAV file the recorder left behind. The recorder writes a header of 0 samples
// when it opens the file and patches the lengths every few seconds and at its stop: a process
// killed before its first patch leaves a file full of audio that says it holds none. The repair
// sets both lengths from the file's size.
#pragma once

#include <QString>

namespace wav_header_repair {

enum class Outcome {
  unchanged,  // the header's lengths already match the file
  repaired,   // the lengths were set from the file's size
  notOurs,    // no 44-byte PCM header of the recorder's format: left alone
  failed,     // the file could not be read or written (logged)
};

Outcome repair(const QString& path);

}  // namespace wav_header_repair
