/*
 * Controls a microphone recorder on the host by sending it channel messages; no audio is captured
 * here. Single requests go through call(), which adds the recorder id, and startStream sends the
 * same id with its listen, so both channels address one recorder.
 */
#include "platform/microphone_recorder.h"

#include <QUuid>

#include "base/errors/app_exception.h"
#include "engine/plugin_channels.h"
#include "platform/method_channel.h"

QVariantMap RecordConfig::toMap() const {
  return QVariantMap{
      {QStringLiteral("encoder"), encoder},
      {QStringLiteral("sampleRate"), sampleRate},
      {QStringLiteral("numChannels"), numChannels},
      {QStringLiteral("bitRate"), bitRate},
      {QStringLiteral("autoGain"), autoGain},
      {QStringLiteral("echoCancel"), echoCancel},
      {QStringLiteral("noiseSuppress"), noiseSuppress},
      {QStringLiteral("device"), deviceId},
      {QStringLiteral("audioInterruption"), pauseOnInterruption ? QStringLiteral("pause") : QStringLiteral("none")},
  };
}

ChannelMicrophoneRecorder::ChannelMicrophoneRecorder()
    : _recorderId(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

// The method name is taken by reference, so callers keep it in a local of their own coroutine
// until the await ends.
Task<QVariant> ChannelMicrophoneRecorder::call(const QString& method) {
  const QVariantMap args{{QStringLiteral("recorderId"), _recorderId}};
  const QVariant answer = co_await platform::invokeMethod(QString::fromLatin1(plugin_channels::kRecord), method, args);
  co_return answer;
}

Task<bool> ChannelMicrophoneRecorder::hasPermission() {
  const QString method = QStringLiteral("hasPermission");
  const QVariant answer = co_await call(method);
  // An answer of another type, null included, counts as no permission.
  co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

Stream<QByteArray> ChannelMicrophoneRecorder::startStream(const RecordConfig& config) {
  // The config is turned into a map now, so later changes to the caller's object do not reach the
  // stream.
  const QVariantMap args{{QStringLiteral("recorderId"), _recorderId}, {QStringLiteral("config"), config.toMap()}};
  const Stream<QVariant> events =
      platform::receiveBroadcastStream(QString::fromLatin1(plugin_channels::kRecordStream), args);
  return Stream<QByteArray>([events](StreamListener<QByteArray> out) {
    return events.listen(
        [out](const QVariant& event) {
          if (event.typeId() == QMetaType::QByteArray) {
            if (out.onData) out.onData(event.toByteArray());
          } else if (out.onError) {
            // A stray event is reported as an error, but nothing here cancels the listen, so later
            // chunks still get through.
            out.onError(std::make_exception_ptr(
                AppException(QStringLiteral("record: unexpected event ") + platform::eventTypeName(event))));
          }
        },
        out.onError, out.onDone);
  });
}

Task<void> ChannelMicrophoneRecorder::pause() {
  const QString method = QStringLiteral("pause");
  co_await call(method);
}
Task<void> ChannelMicrophoneRecorder::resume() {
  const QString method = QStringLiteral("resume");
  co_await call(method);
}
Task<void> ChannelMicrophoneRecorder::stop() {
  const QString method = QStringLiteral("stop");
  co_await call(method);
}
Task<void> ChannelMicrophoneRecorder::dispose() {
  const QString method = QStringLiteral("dispose");
  co_await call(method);
}
