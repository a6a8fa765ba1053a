// The two callables of the journal bridge: note templates and clinics. On the desktop host the
// callable client has no native side, so both fail there with the client's own error.
#include "base/errors/repo_failure.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/functions/functions_refs.h"
#include "schedule/tolbek_repo.h"

namespace {

// Calls `name` in europe-west1 with an empty payload and gives its data. A callable error becomes
// RepoFailure `operation` whose cause is the error's message, or its code when it has none; any
// other error is the cause itself.
Task<QVariant> callBridge(QString name, QString operation) {
  try {
    const HttpsCallable callable =
        FunctionsRefs::callable(name, QString::fromLatin1(CloudEndpoints::kRegionEuropeWest1));
    const QVariant payload = QVariantMap();
    const HttpsCallableResult result = co_await callable.call(payload);
    co_return result.data;
  } catch (const FirebaseFunctionsException& e) {
    const QString cause = e.detail().isEmpty() ? e.code() : e.detail();
    throw RepoFailure(operation, std::make_exception_ptr(AppException(cause)));
  } catch (...) {
    throw RepoFailure(operation, std::current_exception());
  }
}

}  // namespace

Task<QList<TolbekTemplate>> TolbekRepo::fetchTemplates() {
  const QString function = QStringLiteral("getTolbekTemplates");
  const QString operation = QStringLiteral("tolbek.fetchTemplates");
  const QVariant data = co_await callBridge(function, operation);
  co_return parseTemplatesPayload(data);
}

Task<QList<TolbekClinic>> TolbekRepo::fetchClinics() {
  const QString function = QStringLiteral("getTolbekClinics");
  const QString operation = QStringLiteral("tolbek.fetchClinics");
  const QVariant data = co_await callBridge(function, operation);
  co_return parseClinicsPayload(data);
}
