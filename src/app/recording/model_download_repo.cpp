/*
 * Downloads a list of files one after another and reports a single overall fraction. downloadAll
 * adds up the expected sizes, compares them with the free space where that is known, skips files
 * whose length already fits and passes the others to downloadFile. That method follows redirects,
 * streams the body into a ".part" file and renames it once its length is accepted. A failure
 * removes the part file and ends the list, while files already in place stay and are skipped by a
 * later call without force.
 */
#include "recording/model_download_repo.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <algorithm>
#include <cmath>

#include "base/errors/argument_error.h"

Q_LOGGING_CATEGORY(lcModelDownload, "app.recording")

namespace {

// The most written to disk in one go; the reply buffers little more than this ahead.
constexpr qint64 kPieceBytes = 256 * 1024;
constexpr qint64 kMiB = 1048576;
constexpr qint64 kGiB = 1073741824;

double clampedFraction(double value) {
  // std::clamp would hand NaN through, as its comparisons are false for it.
  if (std::isnan(value)) return 0.0;
  return std::clamp(value, 0.0, 1.0);
}

// `part` of `whole`, within 0 and 1; an empty whole counts as done once anything arrived.
double fractionOf(double part, double whole) {
  if (whole <= 0) return part > 0 ? 1.0 : 0.0;
  return clampedFraction(part / whole);
}

void report(const ModelDownloadProgress& onProgress, double fraction) {
  if (onProgress) onProgress(clampedFraction(fraction));
}

// Halves round up: 1,572,864 bytes are 1.5 and give 2.
qint64 roundedMiB(qint64 bytes) { return std::llround(static_cast<double>(bytes) / kMiB); }

// The address without its query, for messages: signed redirect targets carry their signature there.
QString withoutQuery(const QUrl& url) {
  return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

QUrl originOf(const QUrl& url) {
  QUrl origin;
  origin.setScheme(url.scheme().toLower());
  origin.setHost(url.host().toLower());
  // Filling in the default port makes an address without a port equal to one that names 80 (or 443
  // for https).
  origin.setPort(url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80));
  return origin;
}

bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// Without a slash lastIndexOf gives -1, so the whole path is returned.
QString fileNameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// Moves the finished ".part" file to its final name, replacing what lies there.
void moveIntoPlace(const QString& partPath, const QString& path) {
  // QFile::rename does not overwrite, so the old file has to go first.
  QFile existing(path);
  if (existing.exists() && !existing.remove())
    throw FileSystemError(QStringLiteral("Delete"), path, 0, existing.errorString());
  QFile part(partPath);
  if (!part.rename(path)) throw FileSystemError(QStringLiteral("Rename"), partPath, 0, part.errorString());
}

void deletePartFile(const QString& partPath) {
  // Only logged, so that a failed deletion does not replace the error that the caller is passing
  // on.
  if (QFile::exists(partPath) && !QFile::remove(partPath))
    qCWarning(lcModelDownload).noquote() << QStringLiteral("Could not delete ") + partPath;
}

}  // namespace

// The base class is built first and members follow, so the label is still whole for the message
// when it is moved at the end.
NotEnoughStorageException::NotEnoughStorageException(qint64 neededBytes, qint64 freeBytes, QString label)
    : AppException(QStringLiteral("Not enough storage to download %1 - needs ~%2 MB, only %3 MB free.")
                       .arg(label)
                       .arg(roundedMiB(neededBytes))
                       .arg(roundedMiB(freeBytes))),
      _neededBytes(neededBytes),
      _freeBytes(freeBytes),
      _label(std::move(label)) {}

QString modelDownloadSizeLabel(qint64 bytes) {
  // The switch comes at 1000 MiB, not 1024: 500 MiB reads "500 MB", 1000 MiB reads "0.98 GB" and
  // 1536 MiB reads "1.50 GB".
  if (bytes < 1000 * kMiB) return QString::number(roundedMiB(bytes)) + QStringLiteral(" MB");
  return QString::number(static_cast<double>(bytes) / kGiB, 'f', 2) + QStringLiteral(" GB");
}

bool modelFileLengthFits(qint64 length, qint64 expectedBytes) {
  // Exact integer bounds: floor(expected × 0.99) and floor(expected × 1.05).
  const qint64 lower = expectedBytes * 99 / 100;
  // For 1001 expected bytes the bounds are 990 and 1051, both included.
  const qint64 upper = expectedBytes * 105 / 100;
  return length >= lower && length <= upper;
}

ModelDownloadRepo::ModelDownloadRepo() : ModelDownloadRepo(Options{}) {}

ModelDownloadRepo::ModelDownloadRepo(Options options)
    : _inactivityTimeout(options.inactivityTimeout),
      _files(options.files ? std::move(options.files) : std::make_shared<NativePartFileOpener>()),
      _networkOverride(options.network) {
  for (const QUrl& origin : options.plainHttpLoopbackOrigins) {
    if (origin.scheme() != QLatin1String("http") || !isLoopbackHost(origin.host())) {
      throw ArgumentError(QStringLiteral("plainHttpLoopbackOrigins"), QStringLiteral("not a loopback http origin"),
                          origin.toString());
    }
    // Stored in the same normal form that _mayFetch compares with.
    _plainHttpOrigins.append(originOf(origin));
  }
}

QNetworkAccessManager& ModelDownloadRepo::_network() const {
  if (_networkOverride) return *_networkOverride;
  // Qt ties a network manager to the thread that creates it, so the first call here decides which
  // thread the downloads must run on.
  static auto* network = new QNetworkAccessManager();  // the process's own; never destroyed
  return *network;
}

bool ModelDownloadRepo::_mayFetch(const QUrl& url) const {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) return true;
  // Scheme, host and port must all match: allowing port 8080 of a loopback host does not allow
  // port 9090.
  return _plainHttpOrigins.contains(originOf(url));
}

Task<std::optional<qint64>> ModelDownloadRepo::availableBytes(QString path) {
  Q_UNUSED(path);
  co_return std::nullopt;
}

Task<void> ModelDownloadRepo::downloadAll(QList<ModelDownloadTask> tasks, QString label,
                                          ModelDownloadProgress onProgress) {
  const DownloadAllFlags flags{};
  co_await downloadAll(std::move(tasks), std::move(label), std::move(onProgress), flags);
}

Task<void> ModelDownloadRepo::downloadAll(QList<ModelDownloadTask> tasks, QString label,
                                          ModelDownloadProgress onProgress, DownloadAllFlags flags) {
  qint64 total = 0;
  for (const ModelDownloadTask& task : tasks) total += task.expectedBytes;

  if (flags.checkFreeSpace && !tasks.isEmpty()) {
    // The 5 percent on top matches the largest length accepted per file: 200,000,000 bytes need
    // 210,000,000. Files already in place are included in the sum.
    const qint64 needed = static_cast<qint64>(static_cast<double>(total) * 1.05);
    const QString folder = QFileInfo(tasks.first().path).absolutePath();
    const std::optional<qint64> available = co_await availableBytes(folder);
    // With no figure for the free space the download simply goes ahead.
    if (available && *available < needed) throw NotEnoughStorageException(needed, *available, label);
  }

  qint64 done = 0;
  for (const ModelDownloadTask& task : tasks) {
    const QFileInfo existing(task.path);
    // A missing file, or a folder of that name, counts as length 0.
    const qint64 length = existing.isFile() ? existing.size() : 0;
    if (!flags.force && modelFileLengthFits(length, task.expectedBytes)) {
      // The expected size is added, not the real length, so that done ends exactly at total.
      done += task.expectedBytes;
      report(onProgress, fractionOf(static_cast<double>(done), static_cast<double>(total)));
      continue;
    }
    const qint64 before = done;
    const qint64 expected = task.expectedBytes;
    // Maps the file's own fraction onto the whole: with files of 100 and 300 bytes, half of the
    // second gives (100 + 150) / 400 = 0.625.
    const ModelDownloadProgress fileProgress = [&onProgress, before, expected, total](double own) {
      report(onProgress, fractionOf(static_cast<double>(before) + static_cast<double>(expected) * own,
                                    static_cast<double>(total)));
    };
    co_await downloadFile(task.url, task.path, task.expectedBytes, fileProgress);
    done += task.expectedBytes;
  }
  // Also gives an empty list its report, since the loop makes none for it.
  if (flags.emitFinalProgress) report(onProgress, 1.0);
}

Task<std::unique_ptr<StreamedHttpResponse>> ModelDownloadRepo::getFollowingRedirects(QUrl url) {
  QUrl current = url;
  for (int request = 1;; ++request) {
    // Checked before each request, so a redirect to a forbidden address is never fetched.
    if (!_mayFetch(current)) {
      if (request == 1)
        throw ModelDownloadError(ModelDownloadError::Kind::refused,
                                 QStringLiteral("Download %1 refused: only https addresses are fetched")
                                     .arg(withoutQuery(url)));
      throw ModelDownloadError(ModelDownloadError::Kind::refused,
                               QStringLiteral("Download %1 refused a redirect to %2: only https addresses are fetched")
                                   .arg(withoutQuery(url), withoutQuery(current)));
    }
    std::unique_ptr<StreamedHttpResponse> response =
        co_await StreamedHttpResponse::get(_network(), current, _inactivityTimeout);
    const int status = response->statusCode();
    const QByteArray location = response->header("Location");
    // A 3xx answer without a Location is returned as it is; downloadFile then refuses it for not
    // being 200.
    if (status < 300 || status > 399 || location.isEmpty()) co_return response;
    // Requests count from 1, so a limit of 5 would allow five redirects and refuse the one in the
    // sixth answer.
    if (request > kMaxRedirects)
      throw ModelDownloadError(ModelDownloadError::Kind::refused,
                               QStringLiteral("Too many redirects for %1").arg(withoutQuery(url)));
    co_await response->discard();
    // A relative Location is resolved against the address that sent it, not against the first one.
    current = current.resolved(QUrl::fromEncoded(location.trimmed()));
  }
}

Task<void> ModelDownloadRepo::downloadFile(QString url, QString path, qint64 expectedBytes,
                                           ModelDownloadProgress onProgress) {
  const QUrl source(url);
  std::unique_ptr<StreamedHttpResponse> response = co_await getFollowingRedirects(source);
  // Checked before the part file is touched, so an error page never reaches the disk.
  if (response->statusCode() != 200)
    throw ModelDownloadError(ModelDownloadError::Kind::refused,
                             QStringLiteral("Download %1 failed: HTTP %2").arg(withoutQuery(source)).arg(response->statusCode()));

  const std::optional<qint64> contentLength = response->contentLength();
  // The server's length serves the progress better than the caller's estimate, which steps in when
  // none is stated.
  const qint64 expected = contentLength.value_or(expectedBytes);
  const QString partPath = path + QStringLiteral(".part");
  std::unique_ptr<PartFileWriter> file;
  try {
    // Each download starts from the first byte; what an earlier one left behind is not continued.
    deletePartFile(partPath);
    file = _files->open(partPath);
    for (;;) {
      // An empty piece marks the end of the body.
      const QByteArray piece = co_await response->read(kPieceBytes);
      if (piece.isEmpty()) break;
      file->write(piece);
      report(onProgress, fractionOf(static_cast<double>(file->bytesWritten()), static_cast<double>(expected)));
    }
    // Closed inside the try and before the rename, so a failure to close also leads to the
    // clean-up.
    file->close();
    const qint64 written = file->bytesWritten();
    // A stated length must match exactly: 990 of 1000 bytes fail here, although
    // modelFileLengthFits would accept them.
    if (contentLength && written != *contentLength) {
      throw ModelDownloadError(
          ModelDownloadError::Kind::incomplete,
          QStringLiteral("Download %1 ended at %2 of %3 bytes").arg(withoutQuery(source)).arg(written).arg(*contentLength));
    }
    // The expected size decides as well (the only check when the server stated no length): a file
    // outside it would count as not downloaded, so it never takes its final name.
    if (expectedBytes > 0 && !modelFileLengthFits(written, expectedBytes)) {
      throw ModelDownloadError(ModelDownloadError::Kind::incomplete,
                               QStringLiteral("Download %1 ended at %2 of about %3 bytes")
                                   .arg(withoutQuery(source))
                                   .arg(written)
                                   .arg(expectedBytes));
    }
    // Still inside the try, so a failed move deletes the part file too.
    moveIntoPlace(partPath, path);
  } catch (const FileSystemError& error) {
    const qint64 written = file ? file->bytesWritten() : 0;
    // The writer is null when opening it was what failed.
    if (file) {
      try {
        file->close();
      } catch (const FileSystemError& closing) {
        // Logged only, so that the first error is the one the caller gets.
        qCDebug(lcModelDownload).noquote() << QStringLiteral("Closing after a failed download: ") + closing.message();
      }
    }
    deletePartFile(partPath);
    // Gives a disk that fills up midway the same exception type as the check in downloadAll.
    if (error.isDiskFull()) throw NotEnoughStorageException(expected, written, fileNameOf(path));
    throw;
  } catch (...) {
    // Reached by the length errors above, a broken connection or an exception from the progress
    // callback; closing comes before the deletion, since Windows may refuse to delete an open
    // file.
    if (file) {
      try {
        file->close();
      } catch (const FileSystemError& closing) {
        qCDebug(lcModelDownload).noquote() << QStringLiteral("Closing after a failed download: ") + closing.message();
      }
    }
    deletePartFile(partPath);
    // Rethrown unchanged, so modelDownloadFailureOf can still tell the type.
    throw;
  }
}
