/*
 * Answers which kind of link the device uses by asking Qt's QNetworkInformation afresh on each
 * call, so no state is kept here. The constructor forwards Qt's medium and reachability signals to
 * changed(), and listeners then call current() for the new value.
 */
#include "platform/network_transport.h"

#include <QNetworkInformation>

#include "base/errors/state_error.h"

namespace {

QNetworkInformation* loadedInformation() {
  // instance() is null until a backend has been loaded, so a failed load is tried again on the
  // next call.
  if (!QNetworkInformation::instance())
    QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::TransportMedium |
                                               QNetworkInformation::Feature::Reachability);
  QNetworkInformation* info = QNetworkInformation::instance();
  if (!info || !info->supports(QNetworkInformation::Feature::TransportMedium)) return nullptr;
  return info;
}

}  // namespace

SystemNetworkTransportSource::SystemNetworkTransportSource(QObject* parent) : NetworkTransportSource(parent) {
  if (QNetworkInformation* info = loadedInformation()) {
    connect(info, &QNetworkInformation::transportMediumChanged, this, &NetworkTransportSource::changed);
    connect(info, &QNetworkInformation::reachabilityChanged, this, &NetworkTransportSource::changed);
  }
}

SystemNetworkTransportSource& SystemNetworkTransportSource::instance() {
  static auto* source = new SystemNetworkTransportSource();
  return *source;
}

QList<NetworkTransport> SystemNetworkTransportSource::current() const {
  QNetworkInformation* info = loadedInformation();
  if (!info) throw StateError(QStringLiteral("the platform does not report the network transport"));
  // Reachability comes first: a disconnected device answers none whatever medium the backend still
  // names.
  if (info->reachability() == QNetworkInformation::Reachability::Disconnected) return {NetworkTransport::none};
  switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi:
      return {NetworkTransport::wifi};
    case QNetworkInformation::TransportMedium::Ethernet:
      return {NetworkTransport::ethernet};
    case QNetworkInformation::TransportMedium::Cellular:
      return {NetworkTransport::cellular};
    case QNetworkInformation::TransportMedium::Bluetooth:
      return {NetworkTransport::bluetooth};
    case QNetworkInformation::TransportMedium::Unknown:
      // An unknown medium on a device not reported as disconnected becomes other, not none,
      // because it may well be online.
      break;
  }
  return {NetworkTransport::other};
}
