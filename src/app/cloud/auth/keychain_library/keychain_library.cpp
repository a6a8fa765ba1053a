// The credential store's library (see keychain_library.h): QtKeychain's jobs behind one entry point.
#include "cloud/auth/keychain_library/keychain_library.h"

#include <QObject>
#include <qt6keychain/keychain.h>

namespace {

// Builds a job that still lacks its key and is not started. Only a write uses `secret`; the caller
// owns the job until auto-delete takes over.
QKeychain::Job* makeJob(keychain_library::Operation operation, const QString& service, const QByteArray& secret) {
  switch (operation) {
    case keychain_library::Operation::read:
      return new QKeychain::ReadPasswordJob(service);
    case keychain_library::Operation::write: {
      auto* job = new QKeychain::WritePasswordJob(service);
      job->setBinaryData(secret);
      return job;
    }
    case keychain_library::Operation::remove:
      return new QKeychain::DeletePasswordJob(service);
  }
  // Reached only when the value is none of the enumerators; the entry point turns the null into an
  // error outcome.
  return nullptr;
}

}  // namespace

// C linkage keeps the symbol unmangled, so that a lookup of kStartSymbol finds it.
extern "C" __attribute__((visibility("default"))) void app_keychain_start(keychain_library::Operation operation,
                                                                          const QString& service, const QString& key,
                                                                          const QByteArray& secret,
                                                                          keychain_library::Finished finished) {
  QKeychain::Job* job = makeJob(operation, service, secret);
  if (!job) {
    // This failure is reported inside the call, before any job exists.
    finished(keychain_library::Outcome{QKeychain::OtherError, QStringLiteral("unknown operation"), {}});
    return;
  }
  job->setKey(key);
  job->setInsecureFallback(false);
  job->setAutoDelete(true);  // the job goes once it has reported
  // Connected before start(), so that a job which ends at once is still reported.
  QObject::connect(job, &QKeychain::Job::finished, job, [finished = std::move(finished)](QKeychain::Job* done) {
    keychain_library::Outcome outcome{int(done->error()), done->errorString(), {}};
    // Only a successful read fills the secret; in every other outcome it stays empty.
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done); read && done->error() == QKeychain::NoError)
      outcome.secret = read->binaryData();
    finished(std::move(outcome));
  });
  job->start();
}
