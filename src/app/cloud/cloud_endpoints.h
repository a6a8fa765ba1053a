// The cloud project the module talks to, and where each of its services is reached.
//
// The six project options and the production hosts are build settings (cloud_project_config.h).
// At run time the emulator variables point a service at a local emulator: plain HTTP to a loopback
// address only; a variable naming any other host is ignored with a warning. Without them every
// service is reached over https at its configured host.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

struct CloudProjectOptions {
  QString apiKey;
  QString appId;
  QString messagingSenderId;
  QString projectId;
  QString authDomain;
  QString storageBucket;

  // The options this build was configured with.
  static CloudProjectOptions fromBuild();
  // Throws AppException naming the first option that is empty or malformed.
  void validate() const;
};

// A local emulator's address: a loopback host and a port.
struct EmulatorHost {
  QString host;  // "127.0.0.1", "localhost" or "::1"
  int port = 0;

  // "host:port" ("[::1]:port" for IPv6), as it appears in a URL.
  QString authority() const;
  bool operator==(const EmulatorHost&) const = default;

  // Parses "host:port"; none unless the host is a loopback address and the port is valid.
  static std::optional<EmulatorHost> parse(const QString& value);
};

class CloudEndpoints {
 public:
  static constexpr const char* kAuthEmulatorVariable = "FIREBASE_AUTH_EMULATOR_HOST";
  static constexpr const char* kFirestoreEmulatorVariable = "FIRESTORE_EMULATOR_HOST";
  static constexpr const char* kStorageEmulatorVariable = "FIREBASE_STORAGE_EMULATOR_HOST";
  static constexpr const char* kFunctionsEmulatorVariable = "DIZODU_FUNCTIONS_EMULATOR_HOST";

  static constexpr const char* kRegionEuropeWest1 = "europe-west1";
  static constexpr const char* kRegionEuropeWest3 = "europe-west3";

  struct Emulators {
    std::optional<EmulatorHost> auth;
    std::optional<EmulatorHost> firestore;
    std::optional<EmulatorHost> storage;
    std::optional<EmulatorHost> functions;
  };

  CloudEndpoints(CloudProjectOptions options, Emulators emulators);

  // The build's options with the emulators named by the process environment, read once.
  static const CloudEndpoints& instance();
  // The emulators named by an environment (a lookup of a variable's value; empty when unset).
  static Emulators emulatorsFrom(const std::function<QString(const char*)>& lookup);

  const CloudProjectOptions& options() const { return _options; }
  const Emulators& emulators() const { return _emulators; }

  // Identity service: a method of the accounts API ("accounts:signUp", …), with the API key.
  QUrl identityUrl(const QString& method) const;
  // Token refresh endpoint, with the API key.
  QUrl tokenRefreshUrl() const;
  // Document database: "<scheme>://<host>/v1/" and the documents root of the project's default
  // database ("projects/<project>/databases/(default)/documents").
  QString firestoreBaseUrl() const;
  QString firestoreDocumentsRoot() const;
  // Object storage: "<scheme>://<host>/v0/b/<bucket>".
  QString storageBucketUrl() const;
  // Callable and HTTP functions of a region: "https://<region>-<project>.<suffix>", or
  // "http://<emulator>/<project>/<region>".
  QString functionsBaseUrl(const QString& region) const;
  QUrl functionUrl(const QString& region, const QString& name) const;
  // An HTTP service on Cloud Run: "https://<service>-<suffix>/" (Cloud Run names are lower case),
  // or the function of that name in europe-west1 of the functions emulator.
  QUrl cloudRunServiceUrl(const QString& service) const;
  // The analytics query gateway: the configured address, else "/mcp" of the functions host of
  // europe-west3.
  QUrl analyticsGatewayUrl() const;
  // The development analytics query endpoint (the setting `analyticsQueryEndpoint`): its base
  // address as configured; empty when none is configured.
  QUrl analyticsQueryEndpoint() const;

  // Whether a request to this URL may carry the user's ID token or the App Check token: only the
  // project's own endpoints over https (the database and storage paths of this project, the
  // functions of the two regions, the Cloud Run services, the gateway, the analytics query endpoint)
  // and the configured emulators over plain http (and the gateway or the query endpoint when
  // configured on a loopback host).
  bool mayCarryTokens(const QUrl& url) const;

 private:
  CloudProjectOptions _options;
  Emulators _emulators;
};
