// Which addresses of a hosted form or its QR image the app may load or open. They come from the
// form services' answers and from a document the client itself writes, so they are checked before
// use: https with a host, or plain http only to a configured loopback emulator (the local cloud's
// stand-ins and storage fake). No other scheme (file, data, javascript, …) is ever accepted.
#pragma once

#include <QString>

#include "cloud/cloud_endpoints.h"

struct FormAddressPolicy {
  static bool allows(const QString& address, const CloudEndpoints::Emulators& emulators);
  // With the emulators this process was started with.
  static bool allows(const QString& address);
};
