/*
 * Forwards each recorder call to the host over one method channel; failures of the channel pass
 * through to the awaiting caller.
 */
#include "platform/waveform_recorder.h"

#include "platform/method_channel.h"

Task<void> ChannelWaveformRecorder::pause() {
  const QString method = QStringLiteral("pause");
  co_await platform::invokeMethod(QString::fromLatin1(kChannel), method);
}

Task<void> ChannelWaveformRecorder::record() {
  const QString method = QStringLiteral("record");
  co_await platform::invokeMethod(QString::fromLatin1(kChannel), method);
}

Task<std::optional<QString>> ChannelWaveformRecorder::stop() {
  const QString method = QStringLiteral("stop");
  const QVariant path = co_await platform::invokeMethod(QString::fromLatin1(kChannel), method);
  // The type is tested instead of converted: null becomes nullopt, while an empty string would
  // still come back as a path.
  if (path.typeId() != QMetaType::QString) co_return std::nullopt;
  co_return path.toString();
}
