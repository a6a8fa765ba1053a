// Tests of the sign-in: an identity client over an in-memory credential store, installed behind
// CloudAuth for the life of the harness, and helpers for the Auth emulator (a real peer started by
// scripts/test or scripts/lib/with_peers.sh, found through FIREBASE_AUTH_EMULATOR_HOST).
#pragma once

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QString>
#include <memory>
#include <optional>

#include "cloud/auth/credential_store.h"
#include "cloud/http/http_exchange.h"
#include "cloud/auth/identity_client.h"

class IdentityHarness {
 public:
  // `authority`: the identity service's host:port (the emulator or a loopback fake).
  explicit IdentityHarness(const QString& authority, std::shared_ptr<MemoryCredentialStore> store = nullptr);
  ~IdentityHarness();

  IdentityClient& client() { return *_client; }
  MemoryCredentialStore& store() { return *_store; }
  std::shared_ptr<MemoryCredentialStore> sharedStore() const { return _store; }
  bool hasStoredSession() const { return _store->entries().contains(_client->storeKey()); }
  QByteArray storedSession() const { return _store->entries().value(_client->storeKey()); }

  // The Auth emulator's host:port from FIREBASE_AUTH_EMULATOR_HOST, or none.
  static std::optional<QString> emulatorAuthority();
  static QString missingEmulatorMessage();
  // A fresh address for this test run.
  static QString uniqueEmail();

  // Emulator helpers (plain HTTP to the emulator's own endpoints).
  QJsonArray oobCodes(const QString& email);  // the codes sent to that address
  void verifyEmail(const QString& email);      // follows its latest verification link
  void disableUser(const QString& uid);
  // Creates an account with a verified address and leaves nobody signed in.
  QString createVerifiedUser(const QString& email, const QString& password);

 private:
  HttpResponse send(const QUrl& url, const QByteArray& verb, const QByteArray& body = {});

  QString _authority;
  std::shared_ptr<MemoryCredentialStore> _store;
  std::unique_ptr<IdentityClient> _client;
  QNetworkAccessManager _network;
};
