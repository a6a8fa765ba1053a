// Reads from the outside journal system through the clinic's backend, which bridges to it: the
// patients booked today and all journal patients (HTTPS services "getpatientstoday" and
// "getallpatients"), the note templates and the clinics (callables "getTolbekTemplates" and
// "getTolbekClinics" in europe-west1). No journal credential is ever sent: the services get the
// signed-in user's id with the signing client's tokens, the callables an empty payload.
//
// Request frame of the services: the root of the service's address with its parameters in the
// query; the signing client adds the tokens it can get and retries once after 401 or 403. There
// is no time-out of our own, no further retry and no cache. The user id travels percent-encoded
// (an ordinary uid is sent unchanged), so no id can add or change a parameter.
//
// Each page builds its own repository; it keeps nothing between calls. The two services live in
// tolbek_repo_patients.cpp, the two callables in tolbek_repo_functions.cpp, the request builders
// and answer parsers in tolbek_repo.cpp. No answer body is logged.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <optional>

#include "accounts/tolbek_records.h"
#include "base/async/task.h"
#include "base/errors/app_exception.h"
#include "base/time/precise_date_time.h"
#include "cloud/firestore/doc_value.h"
#include "schedule/patient.h"
#include "schedule/patient_picker_records.h"

class AuthedHttp;

struct TolbekPatientsTodayResult {
  QList<Patient> patients;                 // in the order of the answer
  std::optional<Patient> selectedPatient;  // none for an empty list
};

// A service answered with a status other than 200.
class TolbekHttpStatusException : public AppException {
 public:
  TolbekHttpStatusException(int statusCode, QString body);
  int statusCode() const { return _statusCode; }
  const QString& body() const { return _body; }

 private:
  int _statusCode;
  QString _body;
};

class TolbekRepo {
 public:
  // Construction seams; an empty member takes its default.
  struct Options {
    AuthedHttp* http = nullptr;                          // default: AuthedHttp::instance()
    std::function<std::optional<QString>()> currentUid;  // default: the signed-in user's id
    QUrl patientsTodayUrl;                               // default: the "getpatientstoday" service
    QUrl allPatientsUrl;                                 // default: the "getallpatients" service
  };

  TolbekRepo();
  explicit TolbekRepo(Options options);

  // ---- The two services ----
  // None, without a request, when nobody is signed in.
  Task<std::optional<TolbekPatientsTodayResult>> fetchPatientsTodayForCurrentUser();
  // Any failure is RepoFailure "tolbek.fetchPatientsToday"; a status other than 200 has the cause
  // "<status>: <body>".
  Task<TolbekPatientsTodayResult> fetchPatientsToday(PreciseDateTime time, QString userId);
  // None, without a request, when nobody is signed in.
  Task<std::optional<QList<PatientSelectionRecord>>> fetchAllPatientsForCurrentUser();
  // A status other than 200 is TolbekHttpStatusException; a refusal after the retry is
  // BackendFailure "tolbek.fetchAllPatients" "auth-rejected" "Session expired"; other errors
  // pass unchanged.
  Task<QList<PatientSelectionRecord>> fetchAllPatients(QString userId);

  // ---- The two callables ----
  // A failure is RepoFailure "tolbek.fetchTemplates" / "tolbek.fetchClinics" whose cause is the
  // callable error's message (its code when it has none), or the error itself.
  Task<QList<TolbekTemplate>> fetchTemplates();
  Task<QList<TolbekClinic>> fetchClinics();

  // ---- Request builders and answer parsers ----
  QUrl patientsTodayUri(const PreciseDateTime& time, const QString& userId) const;
  QUrl allPatientsUri(const QString& userId) const;
  // Local date and time with milliseconds (and microseconds when not zero) and the zone offset
  // "±hh:mm": 2025-03-14T09:05:07.123+01:00. Not encoded.
  static QString isoWithOffset(const PreciseDateTime& time);
  // The answers' bodies as they came (UTF-8). Plain functions of the bytes: the services run them
  // on a worker, since a large answer (the journal's whole patient list) takes long to read.
  // Throws FormatError for a body that is not JSON.
  static TolbekPatientsTodayResult parsePatientsTodayResponse(const QByteArray& body);
  static TolbekPatientsTodayResult parsePatientsTodayPayload(const DocValue& payload);
  // Throws FormatError for a body that is not JSON or holds no "data" list.
  static QList<PatientSelectionRecord> parseAllPatientsResponse(const QByteArray& body);
  // Records with an empty id are dropped; the order is that of the answer.
  static QList<TolbekTemplate> parseTemplatesPayload(const QVariant& data);
  static QList<TolbekClinic> parseClinicsPayload(const QVariant& data);
  // The list under `key` of a map; empty when the value is no map or the entry no list.
  static QVariantList _payloadList(const QVariant& value, const QString& key);

 private:
  std::optional<QString> currentUid() const { return _options.currentUid(); }
  static QUrl withQuery(QUrl root, const QList<std::pair<QString, QString>>& parameters);

  Options _options;
};

// Choosing among the journal's templates.
namespace TolbekTemplateSelection {
// The first template with that id, or none.
std::optional<TolbekTemplate> byId(const QList<TolbekTemplate>& templates, const QString& id);
// The id of the template named by the first candidate that names one (exact match); else, with
// `fallbackToFirst`, the first template's id; else none.
std::optional<QString> preferredId(const QList<std::optional<QString>>& candidateIds,
                                   const QList<TolbekTemplate>& templates, bool fallbackToFirst = false);
// The none label without a selection; the selected template's name (even empty) when it is in the
// list; else the select label.
QString labelFor(const QString& selectLabel, const QString& noneLabel, const std::optional<QString>& selectedId,
                 const QList<TolbekTemplate>& templates);
}  // namespace TolbekTemplateSelection

namespace TolbekClinicSelection {
// The label of the clinic with that id; else the fallback label.
QString labelFor(const QList<TolbekClinic>& clinics, const QString& fallbackLabel,
                 const std::optional<QString>& selectedId);
}  // namespace TolbekClinicSelection
