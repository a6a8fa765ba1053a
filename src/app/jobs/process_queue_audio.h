// The decoded audio of a queued file for the developer process-queue tool: 16 kHz mono signed
// 16-bit little-endian PCM, read chunk by chunk so that the tool takes the next chunk only when it
// has dealt with the last one. Destroying a source stops the decoding (the host's stream is
// cancelled, the file closed).
//
// The host's decoder channel ("notara/audio_decoder_stream") is asked first. When nobody answers
// it (the desktop host registers no decoder), the module reads WAV files itself: 16-bit PCM or
// 32-bit float samples, any number of channels (mixed down) and any sample rate (resampled
// linearly to 16 kHz). Anything else fails with a message that names the file and says what this
// host can decode.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/stream.h"
#include "base/async/task.h"

class PcmChunkSource {
 public:
  virtual ~PcmChunkSource() = default;
  // The next chunk, none at the end; fails with the decoder's failure.
  virtual Task<std::optional<QByteArray>> next() = 0;
};

// Starts decoding the file at `path`; `onStart` hears the total number of 16 kHz frames before
// the first chunk is given (0 when the decoder does not tell).
using PcmDecoder =
    std::function<std::unique_ptr<PcmChunkSource>(const QString& path, std::function<void(qint64 totalFrames)> onStart)>;

namespace process_queue_audio {

// The host's decoder, and the WAV reader when the host has none.
PcmDecoder hostOrWavDecoder();
// The chunks of a stream, kept until read; an error of the stream fails the read that reaches it.
std::unique_ptr<PcmChunkSource> fromStream(const Stream<QByteArray>& chunks);
// The WAV reader alone.
std::unique_ptr<PcmChunkSource> wavFile(const QString& path, std::function<void(qint64 totalFrames)> onStart);

}  // namespace process_queue_audio
