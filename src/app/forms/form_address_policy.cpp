/*
 * Decides by scheme, host and port whether a form or QR address may be used; the one-argument
 * overload supplies the process's own emulators.
 */
#include "forms/form_address_policy.h"

#include <QUrl>

bool FormAddressPolicy::allows(const QString& address, const CloudEndpoints::Emulators& emulators) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QStringLiteral("https")) return true;
  if (scheme != QStringLiteral("http")) return false;
  const QString host = url.host().toLower();
  for (const auto* emulator : {&emulators.auth, &emulators.firestore, &emulators.storage, &emulators.functions}) {
    // QUrl::port() is -1 when the address names no port, so such an http address doesn't match an
    // emulator on, say, 8080.
    if (*emulator && (*emulator)->host.toLower() == host && (*emulator)->port == url.port()) return true;
  }
  return false;
}

bool FormAddressPolicy::allows(const QString& address) {
  return allows(address, CloudEndpoints::instance().emulators());
}
