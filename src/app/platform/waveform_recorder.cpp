#include "platform/waveform_recorder.h"

#include "platform/method_channel.h"

Task<void> ChannelWaveformRecorder::pause() {
  co_await platform::invokeMethod(QString::fromLatin1(kChannel), QStringLiteral("pause"));
}

Task<void> ChannelWaveformRecorder::record() {
  co_await platform::invokeMethod(QString::fromLatin1(kChannel), QStringLiteral("record"));
}

Task<std::optional<QString>> ChannelWaveformRecorder::stop() {
  const QVariant path = co_await platform::invokeMethod(QString::fromLatin1(kChannel), QStringLiteral("stop"));
  if (path.typeId() != QMetaType::QString) co_return std::nullopt;
  co_return path.toString();
}
