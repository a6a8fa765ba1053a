// Decoding of a local audio file to 16 kHz mono 16-bit little-endian PCM by the host.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "base/async/stream.h"

class AudioDecoder {
 public:
  static constexpr const char* kChannel = "notara/audio_decoder_stream";

  // The PCM chunks of the file. `onStart` hears the "totalFrames" of the start event, `onDone` that
  // of the done event (0 when absent). An event of an unexpected type gives a stream error and the
  // stream goes on; errors of the channel pass through; the stream ends when the channel's does.
  // A host without a decoder fails the stream and ends it.
  static Stream<QByteArray> decodeToStream16kMono(const QString& path, std::function<void(qint64)> onStart,
                                                  std::function<void(qint64)> onDone = {});
};
