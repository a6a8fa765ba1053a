// Which kinds of network link the device is on now (Wi-Fi, Ethernet, …), and a signal when that
// may have changed. Work that may only run on an unmetered link asks it before it starts.
#pragma once

#include <QList>
#include <QObject>

enum class NetworkTransport { none, wifi, ethernet, cellular, bluetooth, other };

class NetworkTransportSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The links in use now; an empty list or `none` when offline. Throws AppException when the
  // platform cannot tell.
  virtual QList<NetworkTransport> current() const = 0;

 Q_SIGNALS:
  // The links may have changed; ask current().
  void changed();
};

// The platform's network information (QNetworkInformation with a backend that knows the
// transport medium). Without such a backend current() throws.
class SystemNetworkTransportSource : public NetworkTransportSource {
  Q_OBJECT
 public:
  explicit SystemNetworkTransportSource(QObject* parent = nullptr);
  QList<NetworkTransport> current() const override;

  static SystemNetworkTransportSource& instance();
};
