// The scans repository's formats: the signed-upload request and its answer, the headers of the
// signed PUT, where that PUT may go, the ids of pending scans and the camera for document capture.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/periodic_timer.h"
#include "base/async/stream.h"
#include "base/async/task.h"
#include "base/errors/app_exception.h"
#include "cloud/firestore/fs_database.h"
#include "scans/scanned_document.h"

#include "base/time/precise_date_time.h"

// What the signed-upload service hands out: a URL that accepts one PUT and the gs:// URI under
// which the object will be stored.
struct SignedScanUpload {
  QString uploadUrl;
  QString gsUri;
};

// Which way a camera's lens faces.
enum class ScanCameraLensDirection { front, back, external };

// One available camera, as the capture page lists them.
struct ScanCamera {
  QString id;
  QString name;
  ScanCameraLensDirection lensDirection = ScanCameraLensDirection::external;
  bool operator==(const ScanCamera&) const = default;
};

// Names pending scans by the local time of the upload: 2025-03-07T14:05:09.123, with three more
// digits when the microseconds are not zero. Two uploads within one clock tick would share a name
// and the second would overwrite the first, so a time not after the last one given steps to one
// microsecond past it: no id is given twice.
class PendingScanIds {
 public:
  // The process-wide source (the pending documents of all repositories share one name space).
  static PendingScanIds& instance();

  QString next();

 private:
  std::optional<qint64> _lastMicros;  // local wall-clock microseconds of the last id
};

class AuthedHttp;
class FirestoreRestClient;
class QNetworkAccessManager;
class StorageClient;
class StorageRest;
struct FirestoreRestQuery;

// A wait ran out: "TimeoutException: <message>".
class TimeoutException : public AppException {
 public:
  explicit TimeoutException(const QString& message) : AppException(QStringLiteral("TimeoutException: ") + message) {}
};

// The scan service refused or failed a step of the upload (the signed address, the upload itself):
// the message keeps the service's status and answer for the log; the screen says the service is not
// available instead.
class ScanServiceUnavailable : public AppException {
 public:
  using AppException::AppException;
};

class ScansRepo {
 public:
  struct Options {
    // Lets the signed PUT go to plain http on a loopback address (tests' upload targets). Always
    // allowed when the default signed-upload service is a local functions emulator, whose upload
    // addresses are such.
    bool allowLoopbackHttpUploads = false;
    AuthedHttp* http = nullptr;  // default: AuthedHttp::instance()
    FsDatabase* db = nullptr;    // default: FsDatabase::instance()
    StorageClient* storage = nullptr;  // default: the project's storage client
    // The signed-in user's id; default: the identity client's current user.
    std::function<std::optional<QString>()> currentUid;
    // Default: the service "getSignedUploadUrl" of the project's endpoints.
    std::optional<QUrl> signedUploadServiceUrl;
    PendingScanIds* ids = nullptr;  // default: PendingScanIds::instance()
    // Transfer time-outs (without a byte moving) of the signed-upload request and of the PUT.
    std::chrono::milliseconds signedUploadTimeout{std::chrono::seconds(30)};
    std::chrono::milliseconds putTimeout{std::chrono::seconds(60)};
    // Of the wait for one result and of the REST paths' polls; default: the event loop's timers.
    PeriodicTimerFactory timers;
    // The stopwatch of the wait for one result; default: the steady clock.
    std::function<std::chrono::milliseconds()> monotonicNow;
    // Use the database and storage clients (default); else their REST interfaces.
    std::function<bool()> useCloudSdk;
    // The cloud is reachable for this build (default: true).
    std::function<bool()> cloudAvailable;
    FirestoreRestClient* rest = nullptr;  // default: FirestoreRestClient::instance()
    StorageRest* storageRest = nullptr;   // default: StorageRest::instance()
  };
  // How long waitForOcrForFile waits for the result of one upload.
  static constexpr std::chrono::milliseconds kOcrWaitLimit{45'000};
  // The REST path fetches the owner's results again at this rhythm.
  static constexpr std::chrono::milliseconds kRestResultsPollInterval{15'000};
  // The wait for one result asks again at this rhythm, on both paths.
  static constexpr std::chrono::milliseconds kOcrPollInterval{3'000};
  // Gives the picture's bytes.
  using JpegSource = std::function<Task<QByteArray>()>;

  ScansRepo();
  explicit ScansRepo(Options options);
  ~ScansRepo();
  ScansRepo(const ScansRepo&) = delete;
  ScansRepo& operator=(const ScansRepo&) = delete;

  // None when neither the clients nor the cloud are in use, or when nobody is signed in.
  std::optional<QString> currentOwnerUid() const;

  // "extractedText" of the owner, newest detection first (only results with "metadata.detectedAt").
  FsQuery ocrForOwner(const QString& uid) const;
  // "extractedText" whose "file" is the URI, at most one.
  FsQuery ocrForFile(const QString& gsUri) const;
  // The REST forms of the two queries.
  static FirestoreRestQuery _restOcrForOwner(const QString& uid);
  static FirestoreRestQuery _restOcrForFile(const QString& gsUri);
  // The owner's results now and after every change; query errors reach the listener. On the REST
  // path: fetched every 15 s and at once after this client writes a pending scan of the owner.
  Stream<ScannedDocumentList> watchOcrForOwner(const QString& uid) const;
  // None when nobody is signed in.
  std::optional<Stream<ScannedDocumentList>> watchOcrForCurrentOwner() const;
  // The first result for the upload; "TimeoutException: OCR timed out" when none came within 45 s.
  // Asks at once and then every 3 s (its own reads, not the snapshot watch's slower polls), and
  // gives up after the answer of the last ask that falls within 45 s.
  Task<ScannedDocumentRef> waitForOcrForFile(QString gsUri) const;
  // A download URL for a gs:// URI; the storage client's error when it cannot resolve it.
  Task<QString> downloadUrlForGsUri(QString gsUri) const;

  // Uploads the picture for the signed-in user and records it as a pending scan; gives its gs://
  // URI. None, without calling the source or sending anything, when nobody is signed in.
  Task<std::optional<QString>> uploadCapturedJpegForCurrentUser(JpegSource source);
  Task<QString> uploadCapturedJpegAndCreatePendingScan(JpegSource source, QString uid);
  Task<QString> uploadJpegWithSignedUrl(QByteArray bytes, QString uid);
  // The signed-upload request; "Exception: getSignedUploadUrl failed: <status> <body>" unless 200.
  Task<SignedScanUpload> createSignedUpload();
  // The PUT; "Exception: Signed PUT failed: <status> <body>" unless 200 or 201.
  Task<void> putSignedUpload(QByteArray bytes, QString uploadUrl, QString uid);
  // users/{uid}/scans/{id}: "file", the server's "uploadedAt" and "ocrStatus" "pending", merged.
  Task<void> createPendingScan(QString gsUri, QString documentId, QString uid);

  // {"contentType":"image/jpeg","ext":"jpg"}, the keys in this order.
  static QByteArray signedUploadPayload();
  // The service's answer: a JSON object with the texts "uploadUrl" and "gsUri"; FormatError
  // otherwise.
  static SignedScanUpload parseSignedUploadResponse(const QByteArray& body);
  // Exactly the three headers of the PUT, in this order.
  static QList<QPair<QByteArray, QByteArray>> signedPutHeaders(const QString& uid);
  // The upload URL the PUT may be sent to: https only (plain http to a loopback address when the
  // options allow it). Anything else fails with ArgumentError before a byte is sent; the message
  // never holds the URL, which carries a signature.
  static QUrl checkedUploadUrl(const QString& uploadUrl, const Options& options);
  // None for no cameras; else the first one facing back; else the first one.
  static std::optional<ScanCamera> preferredDocumentCamera(const QList<ScanCamera>& cameras);

 private:
  FsDatabase& database() const;
  bool usesCloudSdk() const;
  FirestoreRestClient& restClient() const;

  Options _options;
  std::unique_ptr<QNetworkAccessManager> _network;  // plain client of the PUT: no tokens
};
