// A store for secrets (the sign-in session). In the product it is the operating system's
// credential store; where none is available, nothing is kept and the session lasts for the
// process only. Secrets are never written to preferences, plain files or log lines.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

#include "base/async/task.h"

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The secret under `key`, or none (also when the store cannot be reached).
  virtual Task<std::optional<QByteArray>> read(QString key) = 0;
  // Keeps `secret` under `key`; false when no store is available.
  virtual Task<bool> write(QString key, QByteArray secret) = 0;
  // Forgets `key` (nothing happens when it is not there).
  virtual Task<void> remove(QString key) = 0;
};

// The operating system's credential store (Secret Service, Keychain, Credential Manager). While the
// window has not drawn its first frame, a request waits for it (see engine::afterFirstFrame).
class KeychainCredentialStore : public CredentialStore {
 public:
  explicit KeychainCredentialStore(QString service);

  Task<std::optional<QByteArray>> read(QString key) override;
  Task<bool> write(QString key, QByteArray secret) override;
  Task<void> remove(QString key) override;

 private:
  QString _service;
};

// In memory, for tests; `available = false` behaves like a machine without a credential store.
class MemoryCredentialStore : public CredentialStore {
 public:
  explicit MemoryCredentialStore(bool available = true) : _available(available) {}

  Task<std::optional<QByteArray>> read(QString key) override;
  Task<bool> write(QString key, QByteArray secret) override;
  Task<void> remove(QString key) override;

  const QMap<QString, QByteArray>& entries() const { return _entries; }

 private:
  bool _available;
  QMap<QString, QByteArray> _entries;
};
