// The two HTTPS services of the journal bridge: today's patients and all patients.
#include "base/async/on_worker.h"
#include "base/errors/backend_failure.h"
#include "base/errors/repo_failure.h"
#include "base/time/app_clock.h"
#include "cloud/http/authed_http.h"
#include "schedule/tolbek_repo.h"

namespace {
const QString kFetchPatientsToday = QStringLiteral("tolbek.fetchPatientsToday");
const QString kFetchAllPatients = QStringLiteral("tolbek.fetchAllPatients");
}  // namespace

// No signed-in user gives nullopt rather than an exception, so a caller can tell "nobody to ask
// for" from a failed request. The id is read once, before the first suspension, so a later account
// change does not alter a running request.
Task<std::optional<TolbekPatientsTodayResult>> TolbekRepo::fetchPatientsTodayForCurrentUser() {
  const std::optional<QString> uid = currentUid();
  if (!uid) co_return std::nullopt;
  TolbekPatientsTodayResult result = co_await fetchPatientsToday(AppClock::nowPrecise(), *uid);
  co_return result;
}

Task<TolbekPatientsTodayResult> TolbekRepo::fetchPatientsToday(PreciseDateTime time, QString userId) {
  try {
    // Building the address sits inside the try as well, so a failure there also surfaces as
    // RepoFailure.
    const QUrl uri = patientsTodayUri(time, userId);
    const HttpResponse response = co_await _options.http->get(uri);
    if (response.statusCode != 200) {
      // A status of 503 with the body "down" gives the cause "503: down". The body is filled in
      // last, so a percent sign in it is not taken for a placeholder.
      const QString cause = QStringLiteral("%1: %2").arg(response.statusCode).arg(response.body());
      throw RepoFailure(kFetchPatientsToday, std::make_exception_ptr(AppException(cause)));
    }
    // Nothing of the repository is used once the answer is read: it may be gone by then.
    Task<TolbekPatientsTodayResult> parsing =
        onWorker([body = response.bodyBytes] { return parsePatientsTodayResponse(body); });
    TolbekPatientsTodayResult result = co_await std::move(parsing);
    co_return result;
  } catch (const RepoFailure&) {
    // The status failure thrown above is already a RepoFailure; without this clause the one below
    // would wrap it a second time.
    throw;
  } catch (...) {
    throw RepoFailure(kFetchPatientsToday, std::current_exception());
  }
}

Task<std::optional<QList<PatientSelectionRecord>>> TolbekRepo::fetchAllPatientsForCurrentUser() {
  const std::optional<QString> uid = currentUid();
  if (!uid) co_return std::nullopt;
  QList<PatientSelectionRecord> records = co_await fetchAllPatients(*uid);
  co_return records;
}

Task<QList<PatientSelectionRecord>> TolbekRepo::fetchAllPatients(QString userId) {
  try {
    const QUrl uri = allPatientsUri(userId);
    const HttpResponse response = co_await _options.http->get(uri);
    // Unlike today's patients, this status error is thrown with its own type and is not wrapped as
    // RepoFailure. The catch below translates AuthRejectedException alone; parse errors also reach
    // the caller as they are.
    if (response.statusCode != 200) throw TolbekHttpStatusException(response.statusCode, response.body());
    // Nothing of the repository is used once the answer is read: it may be gone by then.
    Task<QList<PatientSelectionRecord>> parsing =
        onWorker([body = response.bodyBytes] { return parseAllPatientsResponse(body); });
    QList<PatientSelectionRecord> records = co_await std::move(parsing);
    co_return records;
  } catch (const AuthRejectedException&) {
    throw BackendFailure(kFetchAllPatients, QStringLiteral("auth-rejected"), QStringLiteral("Session expired"));
  }
}
