/*
 * Asks the host for the connectivity once or follows its events, passing both kinds of answer
 * through resultsFrom() so they have the same form.
 */
#include "platform/connectivity.h"

#include <QVariantList>
#include <memory>
#include <optional>

#include "engine/plugin_channels.h"
#include "platform/method_channel.h"

QStringList Connectivity::resultsFrom(const QVariant& value) {
  QStringList results;
  // The type is tested because toString() would also turn numbers into text: ["wifi", 3] gives
  // just "wifi".
  for (const QVariant& item : value.toList())
    if (item.typeId() == QMetaType::QString) results << item.toString();
  return results;
}

Task<QStringList> Connectivity::checkConnectivity() {
  const QString method = QStringLiteral("check");
  const QVariant answer =
      co_await platform::invokeMethod(QString::fromLatin1(plugin_channels::kConnectivity), method);
  co_return resultsFrom(answer);
}

Stream<QStringList> Connectivity::onConnectivityChanged() {
  return Stream<QStringList>([](StreamListener<QStringList> listener) {
    // Starts without a value, which differs from an empty list, so a first event is passed on even
    // when its list is empty.
    auto last = std::make_shared<std::optional<QStringList>>();
    const Stream<QVariant> events =
        platform::receiveBroadcastStream(QString::fromLatin1(plugin_channels::kConnectivityEvents));
    return events.listen(StreamListener<QVariant>{
        [listener, last](const QVariant& value) {
          const QStringList results = resultsFrom(value);
          if (*last == results) return;
          *last = results;
          if (listener.onData) listener.onData(results);
        },
        listener.onError, listener.onDone});
  });
}
