// The host's microphone recorder, reached over its channels: a permission check, a stream of PCM
// byte chunks from the default input device, pause, resume, stop and release.
//
// Channel protocol (the audio-recorder plugin answers it):
//   method channel "plugins/record", every argument a map with "recorderId":
//     "hasPermission" → bool: an input device exists and the format can be captured
//     "pause", "resume", "stop" → null; "stop" ends the recorder's event stream
//     "dispose" → null: releases whatever the recorder holds on the host
//   event channel "plugins/record/stream", listen argument {"recorderId", "config": RecordConfig}:
//     starts capturing; every event is a byte array of whole 16-bit samples, the first one (empty)
//     as soon as the device is open; a refused start (no device, the device failed to open) is
//     an error event and the end of the stream.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include "base/async/stream.h"
#include "base/async/task.h"

struct RecordConfig {
  QString encoder = QStringLiteral("pcm16bits");
  int sampleRate = 16000;
  int numChannels = 1;
  int bitRate = 128000;
  bool autoGain = true;
  bool echoCancel = true;
  bool noiseSuppress = true;
  QString deviceId;  // empty: the system's default input
  bool pauseOnInterruption = true;

  QVariantMap toMap() const;
};

class MicrophoneRecorder {
 public:
  virtual ~MicrophoneRecorder() = default;
  virtual Task<bool> hasPermission() = 0;
  // The capture's chunks; capturing starts when the stream is listened to and ends at stop.
  virtual Stream<QByteArray> startStream(const RecordConfig& config) = 0;
  virtual Task<void> pause() = 0;
  virtual Task<void> resume() = 0;
  virtual Task<void> stop() = 0;
  virtual Task<void> dispose() = 0;
};

class ChannelMicrophoneRecorder : public MicrophoneRecorder {
 public:
  ChannelMicrophoneRecorder();

  Task<bool> hasPermission() override;
  Stream<QByteArray> startStream(const RecordConfig& config) override;
  Task<void> pause() override;
  Task<void> resume() override;
  Task<void> stop() override;
  Task<void> dispose() override;

  const QString& recorderId() const { return _recorderId; }

 private:
  Task<QVariant> call(const QString& method);
  QString _recorderId;
};
