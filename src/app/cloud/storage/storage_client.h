// The cloud storage client: references to objects of a bucket and their operations (metadata,
// download into memory or to a file, upload of bytes, text or a file with metadata, listing,
// deletion, download URL). It speaks the storage REST v0 interface through AuthedHttp, so its
// requests carry the user's ID token and App Check token (only to the project's own endpoints)
// and are retried once after 401/403. Failures of the storage service are StorageClientException
// with a code ("object-not-found" for a missing object); transport failures pass unchanged.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/task.h"
#include "base/errors/app_exception.h"

class AuthedHttp;
class StorageClient;

class StorageClientException : public AppException {
 public:
  StorageClientException(QString code, QString message);
  // "object-not-found", "unauthenticated", "unauthorized", "quota-exceeded",
  // "download-size-exceeded", "no-download-url", "invalid-url" or "unknown".
  const QString& code() const { return _code; }
  const QString& detail() const { return _detail; }

 private:
  QString _code;
  QString _detail;
};

// Metadata given with an upload.
struct SettableMetadata {
  std::optional<QString> contentType;
  QList<QPair<QString, QString>> customMetadata;  // sent in this order
};

// An object's metadata as the service keeps it.
struct FullMetadata {
  QString bucket;
  QString fullPath;
  QString name;
  QString generation;
  QString metageneration;
  std::optional<qint64> size;
  QString contentType;
  QString md5Hash;
  QDateTime timeCreated;
  QDateTime updated;
  QMap<QString, QString> customMetadata;
};

class StorageReference;

struct ListResult {
  QList<StorageReference> items;
  QList<StorageReference> prefixes;
};

// An object path in a bucket; made without network access. Cheap to copy; valid while its client
// lives (the process-wide client lives for the whole process).
class StorageReference {
 public:
  static constexpr qint64 kDefaultMaxDownloadSize = 10 * 1024 * 1024;

  StorageReference(const StorageClient* client, QString bucket, QString fullPath);

  const QString& bucket() const { return _bucket; }
  // The object path without leading or trailing "/" (empty for the bucket's root).
  const QString& fullPath() const { return _fullPath; }
  // The last segment of the path.
  QString name() const;
  std::optional<StorageReference> parent() const;
  StorageReference root() const;
  StorageReference child(const QString& path) const;
  bool operator==(const StorageReference& other) const {
    return _client == other._client && _bucket == other._bucket && _fullPath == other._fullPath;
  }

  Task<FullMetadata> getMetadata() const;
  // The object's bytes; fails with "download-size-exceeded" as soon as the object proves larger
  // than maxSize (the transfer stops there).
  Task<std::optional<QByteArray>> getData(qint64 maxSize = kDefaultMaxDownloadSize) const;
  // Downloads into `localPath`: the bytes go to "<localPath>.part", which replaces the file only
  // once complete (its length equal to the length the server stated, when it stated one).
  // `onProgress` hears the bytes written so far and the total the server stated (-1 when it
  // stated none) after every piece.
  using Progress = std::function<void(qint64 transferred, qint64 total)>;
  Task<void> writeToFile(QString localPath, Progress onProgress = {}) const;
  Task<FullMetadata> putData(QByteArray data, SettableMetadata metadata = {}) const;
  // The text as UTF-8.
  Task<FullMetadata> putString(QString text, SettableMetadata metadata = {}) const;
  // The file is read while it is sent, never whole into memory.
  Task<FullMetadata> putFile(QString localPath, SettableMetadata metadata = {}) const;
  // Every object and sub-folder directly under this path, over all pages.
  Task<ListResult> listAll() const;
  Task<void> deleteObject() const;
  // "<object URI>?alt=media&token=<first download token>"; "no-download-url" without a token.
  Task<QString> getDownloadURL() const;

 private:
  const StorageClient* _client;
  QString _bucket;
  QString _fullPath;
};

class StorageClient {
 public:
  // `origin`: scheme and host of the REST interface (FirebaseProjectConfig::storageRestOrigin).
  StorageClient(AuthedHttp& http, QString origin, QString bucket);
  StorageClient(const StorageClient&) = delete;
  StorageClient& operator=(const StorageClient&) = delete;

  // The process-wide client of the project's default bucket.
  static StorageClient& instance();

  const QString& bucket() const { return _bucket; }
  const QString& origin() const { return _origin; }
  // A reference to `path` in the default bucket (the root for an empty path).
  StorageReference ref(const QString& path = {}) const;
  // A reference for "gs://<bucket>/<path>" or a download URL "http(s)://<host>/v0/b/<bucket>/o/
  // <encoded path>[?…]"; "invalid-url" otherwise. Requests still go to this client's origin.
  StorageReference refFromURL(const QString& url) const;

 private:
  friend class StorageReference;

  AuthedHttp& _http;
  QString _origin;
  QString _bucket;
  std::unique_ptr<QNetworkAccessManager> _network;
};
