/*
 * Forwards both operations to the host's printing plugin over one method channel: the arguments
 * travel as a named map, and the awaited reply is reduced to a bool.
 */
#include "platform/printing.h"

#include <QVariantMap>

#include "engine/plugin_channels.h"
#include "platform/method_channel.h"

namespace printing {

Task<bool> sharePdf(QByteArray bytes, QString fileName) {
  const QVariantMap args{{QStringLiteral("bytes"), bytes}, {QStringLiteral("name"), fileName}};
  Task<QVariant> call = platform::invokeMethod(QString::fromLatin1(plugin_channels::kPrinting),
                                               QString::fromLatin1(kShareMethod), args);
  const QVariant answer = co_await std::move(call);
  // An empty or invalid reply converts to false, so it reads the same as a cancelled dialog.
  co_return answer.toBool();
}

Task<bool> printDocument(QByteArray picture, QString name) {
  const QVariantMap args{{QStringLiteral("picture"), picture}, {QStringLiteral("name"), name}};
  Task<QVariant> call = platform::invokeMethod(QString::fromLatin1(plugin_channels::kPrinting),
                                               QString::fromLatin1(kPrintMethod), args);
  const QVariant answer = co_await std::move(call);
  co_return answer.toBool();
}

}  // namespace printing
