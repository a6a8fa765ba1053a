#include "cloud/auth/credential_store.h"
#include "cloud/cloud_log.h"

#include <QCoroFuture>
#include <QDebug>
#include <QPromise>
#include <dlfcn.h>
#include <memory>
#include <utility>
#include <qt6keychain/keychain.h>

#include "cloud/auth/keychain_library/keychain_library.h"
#include "engine/channels.h"

namespace {

using keychain_library::Operation;
using keychain_library::Outcome;

// The store's library, loaded at the first request and kept for the rest of the process. It lies
// beside the module's code, where the module's own search path finds it. Null when it cannot be
// loaded, with the reason in `problem`.
keychain_library::StartFunction keychainStart(QString& problem) {
  static keychain_library::StartFunction start = nullptr;
  static QString failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    if (void* handle = dlopen(keychain_library::kLibraryFile, RTLD_NOW | RTLD_LOCAL))
      start = reinterpret_cast<keychain_library::StartFunction>(dlsym(handle, keychain_library::kStartSymbol));
    if (!start) {
      const char* reason = dlerror();
      failure = reason ? QString::fromLocal8Bit(reason) : QStringLiteral("the credential store's library has no entry point");
    }
  }
  problem = failure;
  return start;
}

// Runs a keychain job to its end. Until the window has drawn its first frame, a job waits for it:
// the store is reached over the session bus, with a connection and a thread of its own that the
// first screen does not need (the stored sign-in is read at start-up, and the shell shows its
// loading page until it is).
Task<Outcome> runJob(Operation operation, QString service, QString key, QByteArray secret) {
  auto promise = std::make_shared<QPromise<Outcome>>();
  promise->start();
  const QFuture<Outcome> done = promise->future();
  const keychain_library::Finished finished = [promise](Outcome outcome) {
    promise->addResult(std::move(outcome));
    promise->finish();
  };
  engine::afterFirstFrame([operation, service, key, secret, finished] {
    QString problem;
    if (const keychain_library::StartFunction start = keychainStart(problem))
      start(operation, service, key, secret, finished);
    else
      finished(Outcome{QKeychain::NoBackendAvailable, problem, {}});
  });
  Outcome outcome = co_await done;
  co_return outcome;
}

void warnUnavailable(const Outcome& outcome, const char* what) {
  // Once per process: a machine without a store would otherwise repeat it on every sign-in.
  static bool warned = false;
  if (std::exchange(warned, true)) return;
  // The job's error text describes the store, never the secret.
  qCWarning(lcCloud).noquote() << QStringLiteral("Credential store unavailable (%1): %2").arg(QString::fromUtf8(what), outcome.errorText);
}

}  // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service) : _service(std::move(service)) {}

Task<std::optional<QByteArray>> KeychainCredentialStore::read(QString key) {
  Task<Outcome> job = runJob(Operation::read, _service, key, QByteArray());
  const Outcome outcome = co_await std::move(job);
  if (outcome.error == QKeychain::NoError) co_return outcome.secret;
  if (outcome.error != QKeychain::EntryNotFound) warnUnavailable(outcome, "read");
  co_return std::nullopt;
}

Task<bool> KeychainCredentialStore::write(QString key, QByteArray secret) {
  Task<Outcome> job = runJob(Operation::write, _service, key, secret);
  const Outcome outcome = co_await std::move(job);
  if (outcome.error == QKeychain::NoError) co_return true;
  warnUnavailable(outcome, "write");
  co_return false;
}

Task<void> KeychainCredentialStore::remove(QString key) {
  Task<Outcome> job = runJob(Operation::remove, _service, key, QByteArray());
  const Outcome outcome = co_await std::move(job);
  if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound) warnUnavailable(outcome, "delete");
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
