/*
 * Talks to the two form services and keeps a clinic's form records. FormsRepoCloudRun builds the
 * request bodies, posts them and checks the answers; FormsRepo adds the current clinic and the
 * database and storage access. Records are written and read through either the cloud SDK or the
 * REST clients, as useCloudSdk says at each call, and both ways must reach the same documents. The
 * saved createdAt decides which form is the latest, and the saved qrStoragePath is the fallback
 * when a record has no QR address.
 */
#include "forms/forms_repo.h"

#include "accounts/json_text.h"
#include "base/errors/format_error.h"
#include "base/errors/repo_failure.h"
#include "base/errors/state_error.h"
#include "cloud/auth/cloud_auth.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/firestore/doc_value.h"
#include "cloud/firestore/firestore_path.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/http/authed_http.h"
#include "cloud/storage/storage_client.h"
#include "cloud/storage/storage_rest.h"
#include "forms/clinic_storage_paths.h"
#include "forms/forms_log.h"

using Json = nlohmann::ordered_json;
using form_json::qs;
using form_json::ss;

namespace {

// Parsing without exceptions gives a discarded value for bad text, so broken JSON and JSON of
// another kind, such as a list, end in the same FormatError.
Json parseObject(const QString& body, const char* service) {
  const Json json = Json::parse(ss(body), nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object())
    throw FormatError(QStringLiteral("The %1 answer is not a JSON object").arg(QLatin1String(service)));
  return json;
}

// Missing, null and non-text values fail alike; an empty text passes.
QString requiredText(const Json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string())
    throw TypeError(QStringLiteral("\"%1\" of the answer must be text").arg(QLatin1String(name)));
  return qs(it->get<std::string>());
}

// A form id names a document and a storage folder: it must stand as one path segment.
void checkFormId(const QString& formId) {
  if (!firestore_path::isValidSegment(formId))
    throw FormatError(QStringLiteral("The form id cannot name a document"));
}

// A text field of the form document; none when absent or null.
std::optional<QString> optionalText(const DocMap& data, const QString& field) {
  const DocValue* value = data.find(field);
  if (!value || value->isNull()) return std::nullopt;
  if (!value->isString()) throw TypeError(field + QStringLiteral(" must be text, not ") + value->typeName());
  return value->toString();
}

}  // namespace

// ---- The form services ----

QString FormsRepoCloudRun::defaultCreateFormLocaleForLanguageCode(const QString& code) {
  // Only the start of the code counts: "sv-SE" gives "sv", and both "uk_UA" and "ua" give "uk".
  // Anything else, such as "ar" or an empty code, gives "en".
  const QString c = code.trimmed().toLower();
  if (c.startsWith(QStringLiteral("sv"))) return QStringLiteral("sv");
  if (c.startsWith(QStringLiteral("uk")) || c.startsWith(QStringLiteral("ua"))) return QStringLiteral("uk");
  return QStringLiteral("en");
}

// The locale argument counts only when there is no payload. A payload decides by its own
// defaultLocale, and one without it gives "en".
QString FormsRepoCloudRun::effectiveCreateFormLocale(const QString& locale, const std::optional<Json>& payload) {
  if (!payload) return locale;
  if (const Json* given = form_json::member(*payload, "defaultLocale")) return form_json::textForm(*given);
  return QStringLiteral("en");
}

// Without a template the body holds the locale alone, for example {"locale":"sv"}. With one,
// "override" and "template" are added together; ordered_json keeps them in the order of insertion.
QString FormsRepoCloudRun::createFormPayload(const QString& locale, const std::optional<Json>& payload) {
  Json body = Json::object();
  body["locale"] = ss(effectiveCreateFormLocale(locale, payload));
  if (payload) {
    body["override"] = true;
    body["template"] = *payload;
  }
  return form_json::dumpCompact(body);
}

QString FormsRepoCloudRun::createFormPayloadForTemplate(const QString& locale,
                                                        const std::optional<HealthFormTemplate>& tmpl) {
  std::optional<Json> payload;
  if (tmpl) payload = tmpl->buildPublishedOverridePayload();
  return createFormPayload(locale, payload);
}

QString FormsRepoCloudRun::uploadQrPayload(const QString& clinicId, const QString& formId, const QByteArray& pngBytes) {
  Json body = Json::object();
  body["clinicId"] = ss(clinicId);
  body["formId"] = ss(formId);
  body["pngBase64"] = pngBytes.toBase64().toStdString();
  return form_json::dumpCompact(body);
}

CreatedClinicForm FormsRepoCloudRun::parseCreateFormResponse(const QString& body) {
  const Json json = parseObject(body, "createform");
  CreatedClinicForm created{requiredText(json, "formId"), QStringLiteral("https://") + requiredText(json, "formUrl")};
  checkFormId(created.formId);
  return created;
}

QString FormsRepoCloudRun::parseUploadQrResponse(const QString& body) {
  return requiredText(parseObject(body, "uploadqr"), "qrCodeUrl");
}

Task<CreatedClinicForm> FormsRepoCloudRun::createForm(QString locale, std::optional<HealthFormTemplate> tmpl) {
  const QString body = createFormPayloadForTemplate(locale, tmpl);
  const HttpResponse response = co_await _http->post(_createFormUrl, body);
  if (response.statusCode != 200)
    throw AppException(QStringLiteral("Cloud Run returned ") + QString::number(response.statusCode) +
                       QStringLiteral(": ") + response.body());
  co_return parseCreateFormResponse(response.body());
}

Task<QString> FormsRepoCloudRun::uploadQr(QString clinicId, QString formId, QByteArray pngBytes) {
  const QString body = uploadQrPayload(clinicId, formId, pngBytes);
  const HttpResponse response = co_await _http->post(_uploadQrUrl, body);
  if (response.statusCode != 200)
    throw AppException(QStringLiteral("uploadQr failed: ") + QString::number(response.statusCode) +
                       QLatin1Char(' ') + response.body());
  co_return parseUploadQrResponse(response.body());
}

// ---- The repository ----

namespace {

// Fills only what the caller left unset, so a substitute passed in the options stays. The default
// clinic id is the uid of the signed-in user. It is a function that looks the user up at each
// call, so a later sign-in or sign-out is noticed without a new repository.
FormsRepo::Options withDefaults(FormsRepo::Options o) {
  if (!o.http) o.http = &AuthedHttp::instance();
  if (!o.currentClinicId)
    o.currentClinicId = []() -> std::optional<QString> {
      const auto user = CloudAuth::currentUser();
      if (!user) return std::nullopt;
      return user->uid;
    };
  if (!o.useCloudSdk) o.useCloudSdk = [] { return true; };
  if (!o.cloudDataAvailable) o.cloudDataAvailable = [] { return true; };
  if (o.createFormUrl.isEmpty()) o.createFormUrl = CloudEndpoints::instance().cloudRunServiceUrl(QStringLiteral("createform"));
  if (o.uploadQrUrl.isEmpty()) o.uploadQrUrl = CloudEndpoints::instance().cloudRunServiceUrl(QStringLiteral("uploadqr"));
  return o;
}

}  // namespace

FormsRepo::FormsRepo() : FormsRepo(Options{}) {}

// _cloudRun is built from _options after the defaults are filled in. Members are initialised in
// the order of their declaration, so _options must stay declared before _cloudRun.
FormsRepo::FormsRepo(Options options)
    : _options(withDefaults(std::move(options))),
      _cloudRun(*_options.http, _options.createFormUrl, _options.uploadQrUrl) {}

QString FormsRepo::qrStoragePathFor(const QString& clinicId, const QString& formId) {
  return ClinicStoragePaths(clinicId).formQrPng(formId);
}

Task<CreatedClinicForm> FormsRepo::createFormForTemplate(QString locale, std::optional<HealthFormTemplate> tmpl) {
  CreatedClinicForm created = co_await _cloudRun.createForm(std::move(locale), std::move(tmpl));
  co_return created;
}

// Without a clinic this throws, unlike saving and fetching, which then return false and nothing.
// The id is checked before the request is sent.
Task<QString> FormsRepo::uploadQrForCurrentClinic(QString formId, QByteArray pngBytes) {
  const auto clinicId = _options.currentClinicId();
  if (!clinicId) throw StateError(QStringLiteral("A signed-in clinic is required to upload a QR code."));
  checkFormId(formId);
  QString address = co_await _cloudRun.uploadQr(*clinicId, std::move(formId), std::move(pngBytes));
  co_return address;
}

Task<bool> FormsRepo::saveGeneratedFormForCurrentClinic(QString formId, QString formUrl, QString qrCodeUrl) {
  const auto clinicId = _options.currentClinicId();
  if (!clinicId || !usesCloudData()) co_return false;
  checkFormId(formId);
  const QString path = firestore_path::join({QStringLiteral("clinics"), *clinicId, QStringLiteral("forms"), formId});
  // The storage path is saved beside the QR address so that fetching can look the address up again
  // if it is missing. Both times are set by the server, so the order of forms doesn't depend on a
  // device's clock.
  DocMap data{{QStringLiteral("formUrl"), formUrl},
              {QStringLiteral("qrStoragePath"), qrStoragePathFor(*clinicId, formId)},
              {QStringLiteral("qrCodeUrl"), qrCodeUrl},
              {QStringLiteral("createdAt"), DocValue(FirestoreRestServerTimestamp{})},
              {QStringLiteral("updatedAt"), DocValue(FirestoreRestServerTimestamp{})}};
  // Both branches write to clinics/<clinic>/forms/<form> and merge, so fields of an existing
  // document that aren't named in the data stay.
  if (_options.useCloudSdk()) {
    FsDatabase& db = _options.database ? *_options.database : FsDatabase::instance();
    const FsDocumentRef ref = db.collection(QStringLiteral("clinics")).doc(*clinicId).collection(QStringLiteral("forms")).doc(formId);
    co_await ref.set(std::move(data), /*merge=*/true);
  } else {
    FirestoreRestClient& rest = _options.rest ? *_options.rest : FirestoreRestClient::instance();
    co_await rest.setDocument(path, std::move(data), /*merge=*/true);
  }
  co_return true;
}

// Reads at most one document, the one with the newest createdAt. Firestore leaves documents
// without the ordering field out of such a query, so a form that lacks createdAt is not found. No
// clinic, no cloud data and no form give the same empty result.
Task<std::optional<ClinicFormRecord>> FormsRepo::fetchLatestFormForCurrentClinic() {
  const auto clinicId = _options.currentClinicId();
  if (!clinicId || !usesCloudData()) co_return std::nullopt;
  std::exception_ptr failure;
  try {
    std::optional<DocMap> latest;
    if (_options.useCloudSdk()) {
      FsDatabase& db = _options.database ? *_options.database : FsDatabase::instance();
      const FsQuery query = db.collection(QStringLiteral("clinics"))
                                .doc(*clinicId)
                                .collection(QStringLiteral("forms"))
                                .orderBy(QStringLiteral("createdAt"), /*descending=*/true)
                                .limit(1);
      const FsQuerySnapshot snapshot = co_await query.get();
      if (!snapshot.isEmpty()) latest = snapshot.docs.front().data();
    } else {
      FirestoreRestClient& rest = _options.rest ? *_options.rest : FirestoreRestClient::instance();
      FirestoreRestQuery query;
      query.parentPath = firestore_path::join({QStringLiteral("clinics"), *clinicId});
      query.collectionId = QStringLiteral("forms");
      query.orderBy.push_back(FirestoreRestOrderBy{QStringLiteral("createdAt"), /*descending=*/true});
      query.limit = 1;
      const auto rows = co_await rest.runQuery(std::move(query));
      if (!rows.empty()) latest = rows.front().data;
    }
    if (!latest) co_return std::nullopt;

    ClinicFormRecord record{optionalText(*latest, QStringLiteral("formUrl")),
                            optionalText(*latest, QStringLiteral("qrCodeUrl"))};
    const auto storagePath = optionalText(*latest, QStringLiteral("qrStoragePath"));
    // Absent and null both count as missing, but an empty text counts as an address and prevents
    // the lookup.
    if (!record.qrCodeUrl && storagePath) {
      // The lookup has a try of its own so that its failure costs only the QR address: it is
      // logged, and the record still goes out with its formUrl.
      std::exception_ptr lookupFailure;
      try {
        if (_options.useCloudSdk()) {
          StorageClient& storage = _options.storage ? *_options.storage : StorageClient::instance();
          const StorageReference ref = storage.ref(*storagePath);
          record.qrCodeUrl = co_await ref.getDownloadURL();
        } else {
          StorageRest& storage = _options.storageRest ? *_options.storageRest : StorageRest::instance();
          record.qrCodeUrl = co_await storage.downloadUrl(*storagePath);
        }
      } catch (...) {
        lookupFailure = std::current_exception();
      }
      if (lookupFailure)
        qCInfo(lcForms).noquote() << "No download address for the form's QR image:" << exceptionText(lookupFailure);
    }
    co_return record;
  } catch (...) {
    failure = std::current_exception();
  }
  // Reached only through the catch above, since the try block otherwise ends in a co_return. A
  // field of the wrong type also lands here, because optionalText throws inside that block.
  throw RepoFailure(QStringLiteral("forms.fetchLatestForm"), failure);
}
