#include "scans/scans_repo.h"

#include <QHostAddress>
#include <nlohmann/json.hpp>

#include "base/errors/argument_error.h"
#include "base/errors/format_error.h"
#include "base/time/app_clock.h"

namespace {

// The wall-clock reading of a local time in microseconds, so that ids compare as their text does.
qint64 wallMicros(const PreciseDateTime& local) {
  const QDateTime wall = local.dateTime();
  const QDateTime asUtc(wall.date(), wall.time(), Qt::UTC);
  return asUtc.toMSecsSinceEpoch() * 1000 + local.microsWithinMilli();
}

QString idText(qint64 micros) {
  const PreciseDateTime wall = PreciseDateTime::fromMicrosSinceEpoch(micros, Qt::UTC);
  QString text = wall.toIsoString();
  text.chop(1);  // the "Z" of the UTC form: the fields are the local wall clock's
  return text;
}

bool isLoopbackHost(const QString& host) {
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress address;
  return address.setAddress(host) && address.isLoopback();
}

}  // namespace

PendingScanIds& PendingScanIds::instance() {
  static PendingScanIds* ids = new PendingScanIds();
  return *ids;
}

QString PendingScanIds::next() {
  qint64 micros = wallMicros(AppClock::nowPrecise().toLocalTime());
  if (_lastMicros && micros <= *_lastMicros) micros = *_lastMicros + 1;
  _lastMicros = micros;
  return idText(micros);
}

QByteArray ScansRepo::signedUploadPayload() {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["contentType"] = "image/jpeg";
  body["ext"] = "jpg";
  return QByteArray::fromStdString(body.dump());
}

SignedScanUpload ScansRepo::parseSignedUploadResponse(const QByteArray& body) {
  const nlohmann::json json = nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    throw FormatError(QStringLiteral("the signed-upload answer is not a JSON object"));
  }
  const auto text = [&](const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) {
      throw FormatError(QStringLiteral("the signed-upload answer has no text \"%1\"").arg(QLatin1String(key)));
    }
    return QString::fromStdString(it->get<std::string>());
  };
  SignedScanUpload upload;
  upload.uploadUrl = text("uploadUrl");
  upload.gsUri = text("gsUri");
  return upload;
}

QList<QPair<QByteArray, QByteArray>> ScansRepo::signedPutHeaders(const QString& uid) {
  return {{"Content-Type", "image/jpeg"}, {"x-goog-meta-uploadedBy", uid.toUtf8()}, {"x-goog-meta-source", "camera"}};
}

QUrl ScansRepo::checkedUploadUrl(const QString& uploadUrl, const Options& options) {
  const QUrl url(uploadUrl, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  const bool https = scheme == QStringLiteral("https");
  const bool loopbackHttp = options.allowLoopbackHttpUploads && scheme == QStringLiteral("http") &&
                            isLoopbackHost(url.host());
  if (!url.isValid() || url.host().isEmpty() || !(https || loopbackHttp)) {
    throw ArgumentError(QStringLiteral("uploadUrl"), QStringLiteral("not an https address"), url.scheme());
  }
  return url;
}

std::optional<ScanCamera> ScansRepo::preferredDocumentCamera(const QList<ScanCamera>& cameras) {
  if (cameras.isEmpty()) return std::nullopt;
  for (const ScanCamera& camera : cameras) {
    if (camera.lensDirection == ScanCameraLensDirection::back) return camera;
  }
  return cameras.front();
}
