// The connectivity plugin over the platform's network information (QNetworkInformation). Method
// "check" answers the connection results now; the status channel sends them at every change the
// platform reports. Results: "none" while the platform says the device is disconnected, else the
// transport medium ("wifi", "ethernet", "mobile", "bluetooth", "other"). Without a backend that
// knows reachability the device counts as connected ("other"): the callers' network requests then
// fail by themselves when there is no network, while a wrong "none" would stop all their work.
#include <QNetworkInformation>
#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

#include "engine/channels.h"
#include "engine/plugin_channels.h"
#include "plugins.h"

namespace {

QNetworkInformation* information() {
  if (!QNetworkInformation::instance()) QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
  QNetworkInformation* info = QNetworkInformation::instance();
  if (!info || !info->supports(QNetworkInformation::Feature::Reachability)) return nullptr;
  return info;
}

QStringList connectionResults() {
  QNetworkInformation* info = information();
  if (!info) return {QStringLiteral("other")};
  if (info->reachability() == QNetworkInformation::Reachability::Disconnected) return {QStringLiteral("none")};
  switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi:
      return {QStringLiteral("wifi")};
    case QNetworkInformation::TransportMedium::Ethernet:
      return {QStringLiteral("ethernet")};
    case QNetworkInformation::TransportMedium::Cellular:
      return {QStringLiteral("mobile")};
    case QNetworkInformation::TransportMedium::Bluetooth:
      return {QStringLiteral("bluetooth")};
    case QNetworkInformation::TransportMedium::Unknown:
      break;
  }
  return {QStringLiteral("other")};
}

struct ConnectivityState {
  QObject context;
  // A cancelled listen's sink drops what it is sent.
  std::vector<std::shared_ptr<engine::EventSink>> sinks;
  bool connected = false;

  void follow() {
    if (connected) return;
    QNetworkInformation* info = information();
    if (!info) return;
    connected = true;
    const auto send = [this] {
      const QVariant results = connectionResults();
      for (const auto& sink : sinks)
        if (sink->success) sink->success(results);
    };
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, &context, send);
    QObject::connect(info, &QNetworkInformation::transportMediumChanged, &context, send);
  }
};

}  // namespace

void ConnectivityPluginRegister(engine::PluginRegistrar* registrar) {
  auto state = std::make_shared<ConnectivityState>();
  registrar->channels().setMethodHandler(
      QString::fromLatin1(plugin_channels::kConnectivity),
      [](const QString& method, const QVariant&, engine::MethodReply reply) {
        if (method == QLatin1String("check")) {
          reply(engine::MethodResult::success(connectionResults()));
        } else {
          reply(engine::MethodResult::notImplemented());
        }
      });
  engine::EventHandler events;
  events.onListen = [state](const QVariant&, std::shared_ptr<engine::EventSink> sink) {
    state->sinks.push_back(std::move(sink));
    state->follow();
    return engine::MethodResult::success();
  };
  events.onCancel = [](const QVariant&) {};
  registrar->channels().setEventHandler(QString::fromLatin1(plugin_channels::kConnectivityEvents), events);
}
