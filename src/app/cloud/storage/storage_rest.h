// Object storage over the REST v0 interface, through AuthedHttp (so signed with the user's ID
// token and App Check, with the one retry after 401/403): an object's bytes (at most 1 MiB),
// its metadata resource and its download URL.
#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/task.h"
#include "base/errors/app_exception.h"

class AuthedHttp;

class StorageRestException : public AppException {
 public:
  explicit StorageRestException(QString message, std::optional<int> statusCode = std::nullopt);
  // The text without the type and status.
  const QString& detail() const { return _detail; }
  std::optional<int> statusCode() const { return _statusCode; }

 private:
  QString _detail;
  std::optional<int> _statusCode;
};

class StorageRest {
 public:
  static constexpr qint64 kDownloadCap = 1048576;

  using BucketSource = std::function<QString()>;

  // `origin` is the scheme and host of the REST interface (FirebaseProjectConfig::storageRestOrigin).
  StorageRest(AuthedHttp& http, QString origin, BucketSource bucket);
  StorageRest(const StorageRest&) = delete;
  StorageRest& operator=(const StorageRest&) = delete;

  // The process-wide client over AuthedHttp::instance and the project's bucket.
  static StorageRest& instance();

  // The object's bytes. Fails when the answer is not 2xx, and as soon as the body passes
  // kDownloadCap: the transfer is aborted there rather than read to its end.
  Task<QByteArray> getData(QString path);
  // The object's metadata resource ("generation", "updated", "size", "downloadTokens", …).
  Task<QVariantMap> objectMetadata(QString path, std::optional<QString> bucket = std::nullopt);
  // "<object URI>?alt=media&token=<the first download token>".
  Task<QString> downloadUrl(QString path, std::optional<QString> bucket = std::nullopt);
  // The download URL of the object that gs://<bucket>/<object path> names.
  Task<QString> downloadUrlForGsUri(QString gsUri);

  // (bucket, object path) of a gs:// address; ArgumentError ("gsUri") when it is not one.
  static QPair<QString, QString> parseGsUri(const QString& gsUri);

  // "<origin>/v0/b/<bucket>/o/<path as one encoded URI component>" (a "/" of the path is %2F).
  QString _objectUri(const QString& path, std::optional<QString> bucket = std::nullopt) const;
  // The JSON object of a text, or none when the text is not JSON or not an object.
  static std::optional<QVariantMap> _decodeJsonMap(const QString& text);

 private:
  AuthedHttp& _http;
  QString _origin;
  BucketSource _bucket;
  std::unique_ptr<QNetworkAccessManager> _network;
};
