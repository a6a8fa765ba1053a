/*
 * Builds the addresses of the cloud services from the project options, the configured hosts and
 * the emulators, and decides which addresses may receive tokens. Emulator variables are parsed
 * into loopback hosts first; a builder whose service has an emulator then returns an http address
 * there, otherwise the https one. mayCarryTokens judges a finished URL by itself, without knowing
 * which builder made it, so a change to the shape of an address has to be matched there. The
 * options and emulators are set at construction and only read afterwards.
 */
#include "cloud/cloud_endpoints.h"

#include <QDebug>
#include <QHostAddress>
#include <QRegularExpression>
#include <algorithm>

#include "cloud_project_config.h"
#include "base/errors/app_exception.h"
#include "cloud/cloud_log.h"

namespace {

QString str(const char* s) { return QString::fromUtf8(s); }

bool isLoopbackHost(const QString& host) {
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress address;
  return address.setAddress(host) && address.isLoopback();
}

// "https://host/…" with the default port, no user info and no dot segments in the path.
bool isPlainHttps(const QUrl& url) {
  // QUrl gives -1 when the address names no port, which for https means 443.
  return url.scheme() == QStringLiteral("https") && (url.port() == -1 || url.port() == 443) &&
         url.userInfo().isEmpty();
}

// Works on the decoded path, so "%2e%2e" counts as "..". Without this check "/v0/b/mine/../other"
// would pass the prefix test of pathUnder and still lead to another bucket.
bool hasDotSegments(const QUrl& url) {
  const QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'));
  return segments.contains(QStringLiteral("..")) || segments.contains(QStringLiteral("."));
}

// The prefix must end at a segment boundary: "/v0/b/app" covers "/v0/b/app/o" but not
// "/v0/b/app2/o".
bool pathUnder(const QUrl& url, const QString& prefix) {
  const QString path = url.path(QUrl::FullyDecoded);
  return path == prefix || path.startsWith(prefix + QLatin1Char('/'));
}

// A configured address (the gateway, the query endpoint) over plain http names this loopback host
// and port.
bool configuredLoopback(const QString& configured, const QUrl& url) {
  if (configured.isEmpty()) return false;
  const QUrl address(configured);
  // Ports are compared as written, so an address without one (-1) does not match the same host
  // with ":80". That the host is a loopback one is checked by mayCarryTokens before.
  return address.scheme() == QStringLiteral("http") && address.host().toLower() == url.host().toLower() &&
         address.port() == url.port();
}

// A configured https address names this host.
bool configuredHttpsHost(const QString& configured, const QString& host) {
  if (configured.isEmpty()) return false;
  const QUrl address(configured);
  // `host` must already be in lower case; only the configured side is lowered here.
  return isPlainHttps(address) && address.host().toLower() == host;
}

// An unset or blank variable gives none silently. A value that cannot be used is logged and also
// gives none, so that service is then reached at its https host.
std::optional<EmulatorHost> emulatorFrom(const std::function<QString(const char*)>& lookup, const char* variable) {
  const QString value = lookup(variable).trimmed();
  if (value.isEmpty()) return std::nullopt;
  auto host = EmulatorHost::parse(value);
  if (!host) {
    qCWarning(lcCloud).noquote() << QStringLiteral("Ignoring %1: an emulator must be a loopback host:port, got \"%2\"")
                                .arg(str(variable), value);
  }
  return host;
}

}  // namespace

// QUrl::host() drops the brackets of an IPv6 address, so they are put back: "::1" with port 8080
// becomes "[::1]:8080".
QString EmulatorHost::authority() const {
  const QString h = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
  return QStringLiteral("%1:%2").arg(h).arg(port);
}

std::optional<EmulatorHost> EmulatorHost::parse(const QString& value) {
  // QUrl does the splitting of "host:port" and "[v6]:port".
  const QUrl url(QStringLiteral("http://") + value.trimmed(), QUrl::StrictMode);
  // Anything beyond host and port is refused, even a trailing slash: "localhost:8080/" has the
  // path "/".
  if (!url.isValid() || !url.userInfo().isEmpty() || !url.path().isEmpty() || url.hasQuery() || url.hasFragment())
    return std::nullopt;
  const int port = url.port();
  // The port is required: for "localhost" alone QUrl reports -1.
  if (port <= 0 || port > 65535) return std::nullopt;
  const QString host = url.host();
  if (!isLoopbackHost(host)) return std::nullopt;
  return EmulatorHost{host, port};
}

CloudEndpoints::CloudEndpoints(CloudProjectOptions options, Emulators emulators)
    : _options(std::move(options)), _emulators(std::move(emulators)) {}

const CloudEndpoints& CloudEndpoints::instance() {
  // Allocated and never deleted, so the reference stays valid while other static objects are
  // destroyed at exit.
  static const CloudEndpoints* endpoints = new CloudEndpoints(
      CloudProjectOptions::fromBuild(),
      emulatorsFrom([](const char* name) { return qEnvironmentVariable(name); }));
  return *endpoints;
}

CloudEndpoints::Emulators CloudEndpoints::emulatorsFrom(const std::function<QString(const char*)>& lookup) {
  // Filled by position, in the order in which Emulators declares its members. All four have the
  // same type, so a swapped pair would compile and send services to the wrong emulator.
  return Emulators{emulatorFrom(lookup, kAuthEmulatorVariable), emulatorFrom(lookup, kFirestoreEmulatorVariable),
                   emulatorFrom(lookup, kStorageEmulatorVariable), emulatorFrom(lookup, kFunctionsEmulatorVariable)};
}

QUrl CloudEndpoints::identityUrl(const QString& method) const {
  const QString base = _emulators.auth
                           ? QStringLiteral("http://%1/%2").arg(_emulators.auth->authority(), str(build_config::kIdentityHost))
                           : QStringLiteral("https://%1").arg(str(build_config::kIdentityHost));
  // One arg() call with all values replaces the markers in a single pass. Chained calls could take
  // a "%2B" in the encoded key for a marker.
  QUrl url(QStringLiteral("%1/v1/%2?key=%3")
               .arg(base, method, QString::fromLatin1(QUrl::toPercentEncoding(_options.apiKey))));
  return url;
}

QUrl CloudEndpoints::tokenRefreshUrl() const {
  const QString base = _emulators.auth ? QStringLiteral("http://%1/%2").arg(_emulators.auth->authority(),
                                                                           str(build_config::kSecureTokenHost))
                                       : QStringLiteral("https://%1").arg(str(build_config::kSecureTokenHost));
  return QUrl(QStringLiteral("%1/v1/token?key=%2")
                  .arg(base, QString::fromLatin1(QUrl::toPercentEncoding(_options.apiKey))));
}

// Ends with a slash, while firestoreDocumentsRoot() starts without one, so the two can be joined
// directly.
QString CloudEndpoints::firestoreBaseUrl() const {
  if (_emulators.firestore) return QStringLiteral("http://%1/v1/").arg(_emulators.firestore->authority());
  return QStringLiteral("https://%1/v1/").arg(str(build_config::kFirestoreHost));
}

QString CloudEndpoints::firestoreDocumentsRoot() const {
  return QStringLiteral("projects/%1/databases/(default)/documents").arg(_options.projectId);
}

QString CloudEndpoints::storageBucketUrl() const {
  // Encoded so that the bucket stays one path segment.
  const QString bucket = QString::fromLatin1(QUrl::toPercentEncoding(_options.storageBucket));
  if (_emulators.storage) return QStringLiteral("http://%1/v0/b/%2").arg(_emulators.storage->authority(), bucket);
  return QStringLiteral("https://%1/v0/b/%2").arg(str(build_config::kStorageHost), bucket);
}

QString CloudEndpoints::functionsBaseUrl(const QString& region) const {
  if (_emulators.functions)
    return QStringLiteral("http://%1/%2/%3").arg(_emulators.functions->authority(), _options.projectId, region);
  return QStringLiteral("https://%1-%2.%3").arg(region, _options.projectId, str(build_config::kFunctionsHostSuffix));
}

// The name is encoded as a single segment: "a/b" becomes "a%2Fb".
QUrl CloudEndpoints::functionUrl(const QString& region, const QString& name) const {
  return QUrl(functionsBaseUrl(region) + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(name)));
}

QUrl CloudEndpoints::cloudRunServiceUrl(const QString& service) const {
  // The emulator gets the service name in its own case; only the https host name is lowered.
  if (_emulators.functions) return functionUrl(str(kRegionEuropeWest1), service);
  return QUrl(QStringLiteral("https://%1-%2/").arg(service.toLower(), str(build_config::kCloudRunHostSuffix)));
}

QUrl CloudEndpoints::analyticsGatewayUrl() const {
  const QString configured = str(build_config::kAnalyticsGatewayUrl);
  // A functions emulator wins over a configured gateway address.
  if (!configured.isEmpty() && !_emulators.functions) return QUrl(configured);
  return functionUrl(str(kRegionEuropeWest3), QStringLiteral("mcp"));
}

// Emulators play no part here. The empty URL of a missing setting is invalid, so mayCarryTokens
// refuses it.
QUrl CloudEndpoints::analyticsQueryEndpoint() const { return QUrl(str(build_config::kAnalyticsQueryEndpoint)); }

// Refuses unless a rule matches. The http branch returns on its own, so a plain http URL never
// reaches the https rules below it.
bool CloudEndpoints::mayCarryTokens(const QUrl& url) const {
  if (!url.isValid() || hasDotSegments(url) || !url.userInfo().isEmpty()) return false;
  const QString host = url.host().toLower();

  if (url.scheme() == QStringLiteral("http")) {
    if (!isLoopbackHost(host)) return false;
    for (const auto* emulator : {&_emulators.auth, &_emulators.firestore, &_emulators.storage, &_emulators.functions}) {
      if (*emulator && (*emulator)->host.toLower() == host && (*emulator)->port == url.port()) return true;
    }
    return configuredLoopback(str(build_config::kAnalyticsGatewayUrl), url) ||
           configuredLoopback(str(build_config::kAnalyticsQueryEndpoint), url);
  }
  if (!isPlainHttps(url)) return false;

  // The path is checked along with the host, so that another project's databases on the same host
  // get no token.
  if (host == str(build_config::kFirestoreHost).toLower())
    return pathUnder(url, QStringLiteral("/v1/projects/%1/databases").arg(_options.projectId));
  if (host == str(build_config::kStorageHost).toLower())
    return pathUnder(url, QStringLiteral("/v0/b/%1").arg(_options.storageBucket));
  for (const char* region : {kRegionEuropeWest1, kRegionEuropeWest3}) {
    if (host == QStringLiteral("%1-%2.%3")
                    .arg(str(region), _options.projectId, str(build_config::kFunctionsHostSuffix))
                    .toLower())
      return true;
  }
  // The dash belongs to the suffix, so what is left of the host is the bare service name.
  const QString runSuffix = QLatin1Char('-') + str(build_config::kCloudRunHostSuffix).toLower();
  if (host.endsWith(runSuffix)) {
    // Allows no dot, so the name must be a single label: "api" passes, "x.api" and an empty name
    // do not. \z, unlike $, also refuses a trailing newline.
    static const QRegularExpression serviceName(QStringLiteral("\\A[a-z][a-z0-9-]*\\z"));
    if (serviceName.match(host.chopped(runSuffix.size())).hasMatch()) return true;
  }
  return configuredHttpsHost(str(build_config::kAnalyticsGatewayUrl), host) ||
         configuredHttpsHost(str(build_config::kAnalyticsQueryEndpoint), host);
}

CloudProjectOptions CloudProjectOptions::fromBuild() {
  // Filled by position: the order must follow the member declarations, since all six are strings.
  return {QString::fromUtf8(build_config::kApiKey),      QString::fromUtf8(build_config::kAppId),
          QString::fromUtf8(build_config::kMessagingSenderId), QString::fromUtf8(build_config::kProjectId),
          QString::fromUtf8(build_config::kAuthDomain),  QString::fromUtf8(build_config::kStorageBucket)};
}

void CloudProjectOptions::validate() const {
  // Checked in this order, and the first empty field throws; a value of spaces counts as empty.
  const std::pair<const char*, const QString*> fields[] = {
      {"apiKey", &apiKey},         {"appId", &appId},           {"messagingSenderId", &messagingSenderId},
      {"projectId", &projectId},   {"authDomain", &authDomain}, {"storageBucket", &storageBucket}};
  for (const auto& [name, value] : fields) {
    if (value->trimmed().isEmpty())
      throw AppException(QStringLiteral("cloud project option \"%1\" is empty").arg(QLatin1String(name)));
  }
  // Checked by hand rather than with a pattern: this runs at every start, before the first frame,
  // and would load the pattern engine for nothing else.
  const auto keyCharacter = [](QChar c) {
    // Explicit ASCII ranges, because QChar's own letter test would also accept letters such as
    // "é".
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
  };
  if (apiKey.size() != 39 || !std::all_of(apiKey.begin(), apiKey.end(), keyCharacter))
    throw AppException(QStringLiteral(
        "cloud project option \"apiKey\" must be 39 characters of letters, digits, '-' and '_'"));
}
