// The clinic's hosted health forms: the form services `createform` (makes a hosted form from a
// template) and `uploadqr` (stores the form's QR image), and the clinic's record of them in
// clinics/{clinicId}/forms/{formId} (formUrl, qrStoragePath, qrCodeUrl, createdAt, updatedAt; the
// clinic id is the signed-in user's id).
//
// The form id a service answers becomes a document id and a storage path: an id that could not
// stand as one path segment is refused before anything is uploaded or written. Nothing is retried
// here; every call of createFormForTemplate makes a new hosted form on the backend.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "accounts/health_form_template.h"
#include "base/async/task.h"

class AuthedHttp;
class FsDatabase;
class FirestoreRestClient;
class StorageClient;
class StorageRest;

struct CreatedClinicForm {
  QString formId;
  QString formUrl;  // "https://" + the service's address
  bool operator==(const CreatedClinicForm&) const = default;
};

struct ClinicFormRecord {
  std::optional<QString> formUrl;
  std::optional<QString> qrCodeUrl;
  bool operator==(const ClinicFormRecord&) const = default;
};

// The two form services: their requests, answers and failures.
class FormsRepoCloudRun {
 public:
  FormsRepoCloudRun(AuthedHttp& http, QUrl createFormUrl, QUrl uploadQrUrl)
      : _http(&http), _createFormUrl(std::move(createFormUrl)), _uploadQrUrl(std::move(uploadQrUrl)) {}

  // POST to createform; another status than 200 fails with "Cloud Run returned <status>: <body>".
  Task<CreatedClinicForm> createForm(QString locale, std::optional<HealthFormTemplate> tmpl);
  // POST to uploadqr; another status than 200 fails with "uploadQr failed: <status> <body>".
  Task<QString> uploadQr(QString clinicId, QString formId, QByteArray pngBytes);

  // "sv", "uk" (also for "ua") or "en" from a device language code.
  static QString defaultCreateFormLocaleForLanguageCode(const QString& code);
  // The request body: "locale", then with a template "override" true and "template".
  static QString createFormPayloadForTemplate(const QString& locale, const std::optional<HealthFormTemplate>& tmpl);
  static QString createFormPayload(const QString& locale, const std::optional<nlohmann::ordered_json>& payload);
  // With a payload its "defaultLocale" ("en" when absent), else the locale given.
  static QString effectiveCreateFormLocale(const QString& locale, const std::optional<nlohmann::ordered_json>& payload);
  static QString uploadQrPayload(const QString& clinicId, const QString& formId, const QByteArray& pngBytes);
  // FormatError for an answer that is not a JSON object, TypeError for a member that is not text,
  // FormatError for a form id that cannot name a document.
  static CreatedClinicForm parseCreateFormResponse(const QString& body);
  static QString parseUploadQrResponse(const QString& body);

 private:
  AuthedHttp* _http;
  QUrl _createFormUrl;
  QUrl _uploadQrUrl;
};

class FormsRepo {
 public:
  struct Options {
    AuthedHttp* http = nullptr;                              // default: AuthedHttp::instance()
    std::function<std::optional<QString>()> currentClinicId;  // default: the signed-in user's id
    std::function<bool()> useCloudSdk;                       // default: true (the database client)
    std::function<bool()> cloudDataAvailable;                // default: true
    FsDatabase* database = nullptr;                          // default: FsDatabase::instance()
    FirestoreRestClient* rest = nullptr;                     // default: FirestoreRestClient::instance()
    StorageClient* storage = nullptr;                        // default: StorageClient::instance()
    StorageRest* storageRest = nullptr;                      // default: StorageRest::instance()
    QUrl createFormUrl;                                      // default: the build's createform service
    QUrl uploadQrUrl;                                        // default: the build's uploadqr service
  };

  FormsRepo();
  explicit FormsRepo(Options options);

  Task<CreatedClinicForm> createFormForTemplate(QString locale, std::optional<HealthFormTemplate> tmpl = std::nullopt);
  // StateError "A signed-in clinic is required to upload a QR code." while nobody is signed in.
  Task<QString> uploadQrForCurrentClinic(QString formId, QByteArray pngBytes);
  // Writes the clinic's form document (merged, server times); false signed out or without cloud
  // data, nothing written.
  Task<bool> saveGeneratedFormForCurrentClinic(QString formId, QString formUrl, QString qrCodeUrl);
  // The newest form by createdAt; none signed out, without cloud data or without any form. A
  // record without a QR address gets one from its storage path when storage can give it. Any
  // other failure is RepoFailure "forms.fetchLatestForm".
  Task<std::optional<ClinicFormRecord>> fetchLatestFormForCurrentClinic();

  static QString qrStoragePathFor(const QString& clinicId, const QString& formId);

 private:
  bool usesCloudData() const { return _options.useCloudSdk() || _options.cloudDataAvailable(); }

  Options _options;
  FormsRepoCloudRun _cloudRun;
};
