/*
 * Splits the mixed events of a platform channel into decoded bytes for the stream and frame counts
 * for two callbacks. The "done" event only reports a count; the stream itself ends when the
 * channel's stream does.
 */
#include "platform/audio_decoder.h"

#include <QVariantMap>

#include "base/errors/app_exception.h"
#include "platform/method_channel.h"

namespace {
// Gives 0 when the count is missing, null, text or not convertible, so callers cannot tell that
// from a real 0. Text is refused even if numeric, and fractions are cut: 480.9 gives 480.
qint64 totalFrames(const QVariantMap& event) {
  const QVariant v = event.value(QStringLiteral("totalFrames"));
  if (!v.isValid() || v.isNull() || v.typeId() == QMetaType::QString) return 0;
  bool ok = false;
  const double frames = v.toDouble(&ok);
  return ok ? static_cast<qint64>(frames) : 0;
}

}  // namespace

Stream<QByteArray> AudioDecoder::decodeToStream16kMono(const QString& path, std::function<void(qint64)> onStart,
                                                       std::function<void(qint64)> onDone) {
  const Stream<QVariant> events = platform::receiveBroadcastStream(QString::fromLatin1(kChannel), path);
  // The channel's stream is listened to only once the returned stream has a listener.
  return Stream<QByteArray>([events, onStart, onDone](StreamListener<QByteArray> out) {
    return events.listen(
        [out, onStart, onDone](const QVariant& event) {
          if (event.typeId() == QMetaType::QByteArray) {
            if (out.onData) out.onData(event.toByteArray());
            return;
          }
          if (event.typeId() == QMetaType::QVariantMap || event.typeId() == QMetaType::QVariantHash) {
            const QVariantMap map = event.toMap();
            const QString kind = map.value(QStringLiteral("event")).toString();
            if (kind == QLatin1String("start")) {
              if (onStart) onStart(totalFrames(map));
            } else if (kind == QLatin1String("done")) {
              if (onDone) onDone(totalFrames(map));
            }
            // Maps of another kind are ignored without an error.
            return;
          }
          if (out.onError)
            out.onError(std::make_exception_ptr(AppException(
                QStringLiteral("decoder: unexpected event ") + platform::eventTypeName(event))));
        },
        out.onError, out.onDone);
  });
}
