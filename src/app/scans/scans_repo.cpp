#include "scans/scans_repo.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <nlohmann/json.hpp>

#include "base/errors/argument_error.h"
#include "base/errors/format_error.h"
#include "base/time/app_clock.h"
#include "cloud/auth/cloud_auth.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/firestore/firestore_path.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_paths.h"
#include "cloud/firestore/polled_stream.h"
#include "cloud/http/authed_http.h"
#include "cloud/http/http_exchange.h"
#include "cloud/storage/storage_refs.h"
#include "cloud/storage/storage_rest.h"

namespace {

// The wall-clock reading of a local time in microseconds, so that ids compare as their text does.
qint64 wallMicros(const PreciseDateTime& local) {
  // The local date and time are reread as if they were UTC: 14:05 on a clock two hours ahead
  // counts as 14:05 UTC, not 12:05. idText() turns the number back into the same wall-clock text.
  const QDateTime wall = local.dateTime();
  const QDateTime asUtc(wall.date(), wall.time(), Qt::UTC);
  // QDateTime holds whole milliseconds, so the microseconds within the last one are added
  // separately.
  return asUtc.toMSecsSinceEpoch() * 1000 + local.microsWithinMilli();
}

QString idText(qint64 micros) {
  const PreciseDateTime wall = PreciseDateTime::fromMicrosSinceEpoch(micros, Qt::UTC);
  QString text = wall.toIsoString();
  text.chop(1);  // the "Z" of the UTC form: the fields are the local wall clock's
  return text;
}

bool isLoopbackHost(const QString& host) {
  // A name is not an IP literal, so "localhost" needs its own test. Other names are not resolved:
  // setAddress only parses literals, so a name that merely points to this machine does not count.
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress address;
  return address.setAddress(host) && address.isLoopback();
}

}  // namespace

PendingScanIds& PendingScanIds::instance() {
  // Shared by the repositories that get no ids of their own, so that their ids form one rising
  // series; never deleted.
  static PendingScanIds* ids = new PendingScanIds();
  return *ids;
}

QString PendingScanIds::next() {
  qint64 micros = wallMicros(AppClock::nowPrecise().toLocalTime());
  // Keeps ids unique and rising when two fall in the same microsecond or the wall clock goes back,
  // as at the end of summer time: after 1000, a reading of 1000 or 400 gives 1001.
  if (_lastMicros && micros <= *_lastMicros) micros = *_lastMicros + 1;
  _lastMicros = micros;
  return idText(micros);
}

ScansRepo::ScansRepo(Options options)
    : _options(std::move(options)), _network(std::make_unique<QNetworkAccessManager>()) {
  // The functions emulator may hand out plain http upload addresses on this machine. With a
  // service URL of the caller's own, the option stays as the caller set it.
  if (!_options.signedUploadServiceUrl && CloudEndpoints::instance().emulators().functions)
    _options.allowLoopbackHttpUploads = true;
}

ScansRepo::ScansRepo() : ScansRepo(Options{}) {}

// Defined here, where QNetworkAccessManager is a complete type, as deleting it through the
// unique_ptr requires.
ScansRepo::~ScansRepo() = default;

// An empty callback means the SDK is used.
bool ScansRepo::usesCloudSdk() const { return !_options.useCloudSdk || _options.useCloudSdk(); }

FirestoreRestClient& ScansRepo::restClient() const {
  return _options.rest != nullptr ? *_options.rest : FirestoreRestClient::instance();
}

std::optional<QString> ScansRepo::currentOwnerUid() const {
  const bool cloudAvailable = !_options.cloudAvailable || _options.cloudAvailable();
  // Over REST an unavailable cloud means no owner, even when currentUid would give one. With the
  // SDK the availability makes no difference.
  if (!usesCloudSdk() && !cloudAvailable) return std::nullopt;
  if (_options.currentUid) return _options.currentUid();
  const std::optional<CloudUser> user = CloudAuth::currentUser();
  if (!user) return std::nullopt;
  return user->uid;
}

FsDatabase& ScansRepo::database() const {
  return _options.db != nullptr ? *_options.db : FsDatabase::instance();
}

FsQuery ScansRepo::ocrForOwner(const QString& uid) const {
  // Firestore leaves documents without the ordering field out of the result, so one that lacks
  // "metadata.detectedAt" does not appear in this list. Keep in step with _restOcrForOwner.
  return FsPaths::extractedText(database())
      .whereEqualTo(QStringLiteral("metadata.ownerUid"), uid)
      .orderBy(QStringLiteral("metadata.detectedAt"), true);
}

FsQuery ScansRepo::ocrForFile(const QString& gsUri) const {
  // One match is enough, since the wait for a result ends at the first document found. Keep in
  // step with _restOcrForFile.
  return FsPaths::extractedText(database()).whereEqualTo(QStringLiteral("file"), gsUri).limit(1);
}

FirestoreRestQuery ScansRepo::_restOcrForOwner(const QString& uid) {
  FirestoreRestQuery query;
  query.collectionId = QStringLiteral("extractedText");
  query.filters.push_back(FirestoreRestFilter{QStringLiteral("metadata.ownerUid"), DocValue(uid), QStringLiteral("EQUAL")});
  query.orderBy.push_back(FirestoreRestOrderBy{QStringLiteral("metadata.detectedAt"), /*descending=*/true});
  return query;
}

FirestoreRestQuery ScansRepo::_restOcrForFile(const QString& gsUri) {
  FirestoreRestQuery query;
  query.collectionId = QStringLiteral("extractedText");
  query.filters.push_back(FirestoreRestFilter{QStringLiteral("file"), DocValue(gsUri), QStringLiteral("EQUAL")});
  query.limit = 1;
  return query;
}

namespace {

ScannedDocumentRef documentOf(const FirestoreRestDocument& row) {
  return std::make_shared<const ScannedDocument>(row.id, row.data);
}

// Emits once when the time has passed on the given timers.
Stream<bool> after(std::chrono::milliseconds wait, const PeriodicTimerFactory& timers) {
  return Stream<bool>([wait, timers](StreamListener<bool> l) {
    auto timer = std::make_shared<std::unique_ptr<PeriodicTimer>>();
    // The callback holds the timer's box only weakly; a strong reference would make the timer own
    // itself and outlive the subscription.
    std::weak_ptr<std::unique_ptr<PeriodicTimer>> weak = timer;
    *timer = timers(wait, [l, weak] {
      if (auto t = weak.lock()) t->reset();  // once
      if (l.onData) l.onData(true);
    });
    // Ending the subscription early destroys the timer; the captured box also keeps it alive until
    // then.
    return Subscription([timer] { timer->reset(); });
  });
}

// The wait for one result: the first ask at once, then one every 3 s while the next one would
// still fall within the limit, so that the last ask falls at the limit and the time-out comes only
// after its answer. Takes what it needs by value: the repository may go first.
Task<ScannedDocumentRef> pollForOcr(std::function<Task<std::optional<ScannedDocumentRef>>()> ask,
                                    PeriodicTimerFactory timers,
                                    std::function<std::chrono::milliseconds()> monotonicNow) {
  // Measured on a monotonic clock, so a change of the system time neither shortens nor stretches
  // the wait. The time the asks themselves take counts too.
  const std::chrono::milliseconds start = monotonicNow();
  for (;;) {
    // An ask that throws ends the whole wait with that error; only an empty answer leads to
    // another try.
    std::optional<ScannedDocumentRef> found = co_await ask();
    if (found) co_return *found;
    // Looks one interval ahead: with 3 s left there is exactly room for another ask and the loop
    // goes on, with 2.9 s left it times out now instead of sleeping past the limit.
    if (monotonicNow() - start + ScansRepo::kOcrPollInterval > ScansRepo::kOcrWaitLimit) {
      throw TimeoutException(QStringLiteral("OCR timed out"));
    }
    const bool waited = co_await firstValue(after(ScansRepo::kOcrPollInterval, timers));
    Q_UNUSED(waited);
  }
}

std::chrono::milliseconds steadyNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

ScannedDocumentRef documentOf(const FsDocumentSnapshot& snapshot) {
  return std::make_shared<const ScannedDocument>(snapshot.id(), snapshot.data());
}

// The query is taken by value, so the coroutine keeps its own copy; the client is a bare pointer
// and must live until the answer is in.
Task<std::optional<ScannedDocumentRef>> askRest(FirestoreRestClient* rest, FirestoreRestQuery query) {
  const std::vector<FirestoreRestDocument> rows = co_await rest->runQuery(query);
  if (rows.empty()) co_return std::nullopt;
  co_return documentOf(rows.front());
}

Task<std::optional<ScannedDocumentRef>> askDatabase(FsQuery query) {
  const FsQuerySnapshot snapshot = co_await query.get();
  if (snapshot.isEmpty()) co_return std::nullopt;
  co_return documentOf(snapshot.docs.front());
}

}  // namespace

Stream<ScannedDocumentList> ScansRepo::watchOcrForOwner(const QString& uid) const {
  // Without the SDK there is no snapshot listener, so the query is repeated on an interval. The
  // poller also gets the write events below users/<uid>/scans, where createPendingScan writes.
  if (!usesCloudSdk()) {
    FirestoreRestClient* rest = &restClient();
    // Copied into the lambda below, which is called long after this method has returned.
    const FirestoreRestQuery query = _restOcrForOwner(uid);
    const QString scansPrefix = firestore_path::join({QStringLiteral("users"), uid, QStringLiteral("scans")});
    return polledStream<std::vector<FirestoreRestDocument>, QString>(
               [rest, query] { return rest->runQuery(query); }, kRestResultsPollInterval,
               rest->writeEventsFor(scansPrefix), _options.timers)
        .map([](const std::vector<FirestoreRestDocument>& rows) {
          ScannedDocumentList documents;
          documents.reserve(static_cast<qsizetype>(rows.size()));
          for (const FirestoreRestDocument& row : rows) documents.append(documentOf(row));
          return documents;
        });
  }
  return ocrForOwner(uid).snapshots().map([](const FsQuerySnapshot& snapshot) {
    ScannedDocumentList documents;
    documents.reserve(snapshot.size());
    for (const FsDocumentSnapshot& doc : snapshot.docs) documents.append(documentOf(doc));
    return documents;
  });
}

std::optional<Stream<ScannedDocumentList>> ScansRepo::watchOcrForCurrentOwner() const {
  // The owner is read once, at the call. The stream stays with that user, so after a change of
  // user the caller must ask for a new one.
  const std::optional<QString> uid = currentOwnerUid();
  if (!uid) return std::nullopt;
  return watchOcrForOwner(*uid);
}

Task<ScannedDocumentRef> ScansRepo::waitForOcrForFile(QString gsUri) const {
  // What the wait needs is copied out of the options before the first co_await, and no member is
  // touched after it, so the repository may be destroyed meanwhile.
  PeriodicTimerFactory timers = _options.timers ? _options.timers : qtPeriodicTimers();
  std::function<std::chrono::milliseconds()> clock =
      _options.monotonicNow ? _options.monotonicNow : std::function<std::chrono::milliseconds()>(steadyNow);
  std::function<Task<std::optional<ScannedDocumentRef>>()> ask;
  if (!usesCloudSdk()) {
    // Each call starts a new task with its own copy of the query, so one closure serves all the
    // asks.
    ask = [rest = &restClient(), query = _restOcrForFile(gsUri)] { return askRest(rest, query); };
  } else {
    ask = [query = ocrForFile(gsUri)] { return askDatabase(query); };
  }
  ScannedDocumentRef document = co_await pollForOcr(std::move(ask), std::move(timers), std::move(clock));
  co_return document;
}

Task<QString> ScansRepo::downloadUrlForGsUri(QString gsUri) const {
  if (!usesCloudSdk()) {
    StorageRest& storage = _options.storageRest != nullptr ? *_options.storageRest : StorageRest::instance();
    QString url = co_await storage.downloadUrlForGsUri(std::move(gsUri));
    co_return url;
  }
  const StorageReference ref =
      _options.storage != nullptr ? _options.storage->refFromURL(gsUri) : StorageRefs::refFromURL(gsUri);
  QString url = co_await ref.getDownloadURL();
  co_return url;
}

Task<std::optional<QString>> ScansRepo::uploadCapturedJpegForCurrentUser(JpegSource source) {
  const std::optional<QString> uid = currentOwnerUid();
  // Without a signed-in user the source is never called, so no picture is fetched. The uid found
  // here is passed through every later step, which keeps the upload and its record with one user.
  if (!uid) co_return std::nullopt;
  QString gsUri = co_await uploadCapturedJpegAndCreatePendingScan(std::move(source), *uid);
  co_return gsUri;
}

Task<QString> ScansRepo::uploadCapturedJpegAndCreatePendingScan(JpegSource source, QString uid) {
  // The steps run strictly in this order, and an exception in one skips the rest: a pending scan
  // is written only for a picture whose upload has succeeded.
  QByteArray bytes = co_await source();
  QString gsUri = co_await uploadJpegWithSignedUrl(std::move(bytes), uid);
  PendingScanIds& ids = _options.ids != nullptr ? *_options.ids : PendingScanIds::instance();
  // Taken after the upload, so ids follow the order in which uploads finish, not the order in
  // which they start.
  const QString documentId = ids.next();
  co_await createPendingScan(gsUri, documentId, uid);
  co_return gsUri;
}

Task<QString> ScansRepo::uploadJpegWithSignedUrl(QByteArray bytes, QString uid) {
  const SignedScanUpload upload = co_await createSignedUpload();
  co_await putSignedUpload(std::move(bytes), upload.uploadUrl, uid);
  co_return upload.gsUri;
}

Task<SignedScanUpload> ScansRepo::createSignedUpload() {
  AuthedHttp& http = _options.http != nullptr ? *_options.http : AuthedHttp::instance();
  QUrl service = _options.signedUploadServiceUrl
                     ? *_options.signedUploadServiceUrl
                     : CloudEndpoints::instance().cloudRunServiceUrl(QStringLiteral("getSignedUploadUrl"));
  QString body = QString::fromUtf8(signedUploadPayload());
  const HttpResponse response = co_await http.post(std::move(service), std::move(body), _options.signedUploadTimeout);
  // Any other status, other 2xx ones included, counts as the service being unavailable.
  if (response.statusCode != 200) {
    throw ScanServiceUnavailable(QStringLiteral("Exception: getSignedUploadUrl failed: %1 %2")
                           .arg(QString::number(response.statusCode), response.body()));
  }
  co_return parseSignedUploadResponse(response.bodyBytes);
}

Task<void> ScansRepo::putSignedUpload(QByteArray bytes, QString uploadUrl, QString uid) {
  // Checked before the request is made, so the picture is never sent to a refused address.
  const QUrl url = checkedUploadUrl(uploadUrl, _options);
  QNetworkRequest request(url);
  for (const auto& [name, value] : signedPutHeaders(uid)) request.setRawHeader(name, value);
  const QByteArray verb = QByteArrayLiteral("PUT");
  const HttpResponse response =
      co_await http_exchange::send(*_network, request, verb, std::move(bytes), _options.putTimeout);
  // Both mean that the object was stored; any other status throws, and no pending scan is then
  // written.
  if (response.statusCode != 200 && response.statusCode != 201) {
    throw ScanServiceUnavailable(
        QStringLiteral("Exception: Signed PUT failed: %1 %2").arg(QString::number(response.statusCode), response.body()));
  }
}

Task<void> ScansRepo::createPendingScan(QString gsUri, QString documentId, QString uid) {
  DocMap fields;
  fields.insert(QStringLiteral("file"), gsUri);
  // A placeholder that the server replaces with its own time, so a wrong device clock does not
  // matter.
  fields.insert(QStringLiteral("uploadedAt"), FirestoreRestServerTimestamp{});
  fields.insert(QStringLiteral("ocrStatus"), QStringLiteral("pending"));
  if (!usesCloudSdk()) {
    const QString path = firestore_path::join({QStringLiteral("users"), uid, QStringLiteral("scans"), documentId});
    // With merge, a document that already exists under this id keeps the fields not named here.
    // The SDK write below passes the same flag.
    co_await restClient().setDocument(path, std::move(fields), /*merge=*/true);
    co_return;
  }
  FsDatabase& db = database();
  const FsDocumentRef ref = FsPaths::scans(uid, db).doc(documentId);
  co_await ref.set(std::move(fields), true);
}

QByteArray ScansRepo::signedUploadPayload() {
  // The ordered form keeps the keys as inserted, giving {"contentType":"image/jpeg","ext":"jpg"};
  // the plain json type would sort them.
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["contentType"] = "image/jpeg";
  body["ext"] = "jpg";
  return QByteArray::fromStdString(body.dump());
}

SignedScanUpload ScansRepo::parseSignedUploadResponse(const QByteArray& body) {
  // The final false turns parse exceptions off: broken JSON gives a discarded value, so the caller
  // sees a FormatError and not the library's own exception.
  const nlohmann::json json = nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    throw FormatError(QStringLiteral("the signed-upload answer is not a JSON object"));
  }
  const auto text = [&](const char* key) {
    const auto it = json.find(key);
    // Both keys are required and must be strings; other keys are ignored. The error names the key
    // but not the value found.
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
  // The content type must agree with the one requested in signedUploadPayload(), because a
  // signature can cover it. The x-goog-meta- headers are stored with the object as its metadata.
  return {{"Content-Type", "image/jpeg"}, {"x-goog-meta-uploadedBy", uid.toUtf8()}, {"x-goog-meta-source", "camera"}};
}

QUrl ScansRepo::checkedUploadUrl(const QString& uploadUrl, const Options& options) {
  const QUrl url(uploadUrl, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  const bool https = scheme == QStringLiteral("https");
  // Plain http needs both the option and a loopback host: http to localhost passes with the option
  // set, while http to another host is refused either way.
  const bool loopbackHttp = options.allowLoopbackHttpUploads && scheme == QStringLiteral("http") &&
                            isLoopbackHost(url.host());
  // The host is tested as well, since a URL can be valid without one; an empty address is refused
  // here too.
  if (!url.isValid() || url.host().isEmpty() || !(https || loopbackHttp)) {
    // Only the scheme goes into the error, because the full address is signed and would give
    // access to whoever reads it.
    throw ArgumentError(QStringLiteral("uploadUrl"), QStringLiteral("not an https address"), url.scheme());
  }
  return url;
}

std::optional<ScanCamera> ScansRepo::preferredDocumentCamera(const QList<ScanCamera>& cameras) {
  // Must come first: front() below is undefined on an empty list.
  if (cameras.isEmpty()) return std::nullopt;
  for (const ScanCamera& camera : cameras) {
    if (camera.lensDirection == ScanCameraLensDirection::back) return camera;
  }
  // With no back camera the first one in the list is used, whatever its direction.
  return cameras.front();
}
