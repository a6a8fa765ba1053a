// Downloads of recognition and speaker models: a list of files, each to its final path, with one
// progress value (0 to 1) for the whole list. A file is written to "<path>.part" as its body
// arrives and moved to its final name only when its length equals the content length that the
// server stated, or, when the server stated none, when it fits the expected size (a file cut
// short never takes its final name); on any failure the ".part" file is deleted and files
// completed earlier stay. Files already on disk within 99–105 % of their
// expected size are skipped. A full disk while writing becomes NotEnoughStorageException.
//
// Requests go through one plain HTTP client of the process: no credentials, no cookies of the
// cloud clients. Redirects are followed by the repository itself, at most five, and only to https
// addresses; every address fetched must be https, except the plain-http loopback origins that a
// test configures. A transfer that receives nothing for the inactivity time-out fails, since a
// download cannot be cancelled otherwise. Everything runs on the event loop: the body is written
// piece by piece as it arrives, never held whole in memory.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/task.h"
#include "base/errors/app_exception.h"
#include "recording/part_file_writer.h"
#include "recording/streamed_http_response.h"

class QNetworkAccessManager;

struct ModelDownloadTask {
  QString url;
  QString path;
  qint64 expectedBytes = 0;
};

// Receives fractions from 0 to 1.
using ModelDownloadProgress = std::function<void(double)>;

// A download does not fit on the disk.
class NotEnoughStorageException : public AppException {
 public:
  NotEnoughStorageException(qint64 neededBytes, qint64 freeBytes, QString label);
  qint64 neededBytes() const { return _neededBytes; }
  qint64 freeBytes() const { return _freeBytes; }
  const QString& label() const { return _label; }

 private:
  qint64 _neededBytes;
  qint64 _freeBytes;
  QString _label;
};

// A download cannot go on: the server refused it (an HTTP status other than 200, too many
// redirects, an address that is not https), or what arrived is incomplete (a body of the wrong
// length, files missing or cut short after a download; those files are deleted).
class ModelDownloadError : public AppException {
 public:
  enum class Kind { refused, incomplete };
  ModelDownloadError(Kind kind, QString message) : AppException(std::move(message)), _kind(kind) {}
  Kind kind() const { return _kind; }

 private:
  Kind _kind;
};

// A downloaded model the speech library could not load. Its files have been deleted, so the model
// counts as not downloaded and its download is offered again; the message keeps the library's
// words for the log, the user is told in their language.
class DamagedModelError : public AppException {
 public:
  using AppException::AppException;
};

// "358 MB" below 1000 MB (whole MB of 1,048,576 bytes), "1.65 GB" from there on (GB of 2^30 bytes,
// two decimals).
QString modelDownloadSizeLabel(qint64 bytes);

// Whether a file of `length` bytes counts as complete for `expectedBytes`: within 99 % and 105 %
// of it, both bounds rounded down and included.
bool modelFileLengthFits(qint64 length, qint64 expectedBytes);

class ModelDownloadRepo {
 public:
  struct Options {
    // Plain-http origins (scheme, host and port) that may be fetched besides https addresses:
    // loopback servers of tests only; any other host is refused when the repository is made.
    QList<QUrl> plainHttpLoopbackOrigins;
    std::chrono::milliseconds inactivityTimeout{std::chrono::seconds(60)};
    // The file system the ".part" files are written to; none: the real one.
    std::shared_ptr<PartFileOpener> files;
    // The HTTP client; none: the process-wide client of model downloads.
    QNetworkAccessManager* network = nullptr;
  };

  struct DownloadAllFlags {
    bool checkFreeSpace = true;
    bool emitFinalProgress = true;
    bool force = false;
  };

  static constexpr int kMaxRedirects = 5;

  ModelDownloadRepo();
  // ArgumentError for a plain-http origin that is not a loopback address.
  explicit ModelDownloadRepo(Options options);

  // Completes when every file is in place; fails with the first failure.
  Task<void> downloadAll(QList<ModelDownloadTask> tasks, QString label, ModelDownloadProgress onProgress,
                         DownloadAllFlags flags);
  Task<void> downloadAll(QList<ModelDownloadTask> tasks, QString label, ModelDownloadProgress onProgress);
  // Downloads one file; the progress is that file's own.
  Task<void> downloadFile(QString url, QString path, qint64 expectedBytes, ModelDownloadProgress onProgress);
  // The response of the final address, its body not yet read.
  Task<std::unique_ptr<StreamedHttpResponse>> getFollowingRedirects(QUrl url);
  // Free bytes on the volume of `path`; not known in this system (none), so the free-space checks
  // that rely on it never fail.
  Task<std::optional<qint64>> availableBytes(QString path);

 private:
  bool _mayFetch(const QUrl& url) const;
  QNetworkAccessManager& _network() const;

  QList<QUrl> _plainHttpOrigins;
  std::chrono::milliseconds _inactivityTimeout;
  std::shared_ptr<PartFileOpener> _files;
  QNetworkAccessManager* _networkOverride;
};
