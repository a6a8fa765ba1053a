// The cloud project's addresses as the cloud clients use them (from CloudEndpoints: the build's
// settings, or the local emulators named by the environment).
#pragma once

#include <QString>
#include <QUrl>

class FirebaseProjectConfig {
 public:
  // The region of the callable functions that FunctionsRest calls.
  static constexpr const char* kCallableRegion = "europe-west3";

  // The callable function `name` of europe-west3: https://<functions host of the region>/<name>.
  static QUrl cloudFunctionsCallableUri(const QString& name);
  // The project's storage bucket.
  static QString storageBucket();
  // Scheme and host of the storage REST v0 interface ("https://<storage host>", or
  // "http://<emulator host:port>"); object addresses continue with "/v0/b/<bucket>/o/…".
  static QString storageRestOrigin();
};
