#include "cloud/auth/credential_store.h"
#include "cloud/cloud_log.h"

#include <QCoroSignal>
#include <QDebug>
#include <QPointer>
#include <utility>
#include <qt6keychain/keychain.h>

#include "engine/channels.h"

namespace {

// Runs a keychain job to its end. The job is never asked to fall back to a plain-text file.
// Until the window has drawn its first frame, a job waits for it: the store is reached over the
// session bus, with a connection and a thread of its own that the first screen does not need (the
// stored sign-in is read at start-up, and the shell shows its loading page until it is).
template <typename Job>
Task<void> runJob(Job& job) {
  job.setAutoDelete(false);
  job.setInsecureFallback(false);
  bool finished = false;  // a job may finish inside start()
  QObject::connect(&job, &QKeychain::Job::finished, &job, [&finished] { finished = true; });
  engine::afterFirstFrame([started = QPointer<Job>(&job)] {
    if (started) started->start();
  });
  if (!finished) co_await qCoro(&job, &QKeychain::Job::finished);
}

void warnUnavailable(const QKeychain::Job& job, const char* what) {
  // Once per process: a machine without a store would otherwise repeat it on every sign-in.
  static bool warned = false;
  if (std::exchange(warned, true)) return;
  // The job's error text describes the store, never the secret.
  qCWarning(lcCloud).noquote() << QStringLiteral("Credential store unavailable (%1): %2").arg(QString::fromUtf8(what), job.errorString());
}

}  // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service) : _service(std::move(service)) {}

Task<std::optional<QByteArray>> KeychainCredentialStore::read(QString key) {
  QKeychain::ReadPasswordJob job(_service);
  job.setKey(key);
  co_await runJob(job);
  if (job.error() == QKeychain::NoError) co_return job.binaryData();
  if (job.error() != QKeychain::EntryNotFound) warnUnavailable(job, "read");
  co_return std::nullopt;
}

Task<bool> KeychainCredentialStore::write(QString key, QByteArray secret) {
  QKeychain::WritePasswordJob job(_service);
  job.setKey(key);
  job.setBinaryData(secret);
  co_await runJob(job);
  if (job.error() == QKeychain::NoError) co_return true;
  warnUnavailable(job, "write");
  co_return false;
}

Task<void> KeychainCredentialStore::remove(QString key) {
  QKeychain::DeletePasswordJob job(_service);
  job.setKey(key);
  co_await runJob(job);
  if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound) warnUnavailable(job, "delete");
}

Task<std::optional<QByteArray>> MemoryCredentialStore::read(QString key) {
  if (!_available || !_entries.contains(key)) co_return std::nullopt;
  co_return _entries.value(key);
}

Task<bool> MemoryCredentialStore::write(QString key, QByteArray secret) {
  if (!_available) co_return false;
  _entries.insert(key, secret);
  co_return true;
}

Task<void> MemoryCredentialStore::remove(QString key) {
  _entries.remove(key);
  co_return;
}
