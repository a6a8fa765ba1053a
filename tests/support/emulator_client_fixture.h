// A fixture over a fresh project of the document-database emulator: a database client whose
// requests carry no token (the project's rules decide: allow all unless a test says otherwise) and
// count themselves, fake poll timers (watches refresh through the write events of their own client,
// or when a test advances the timers), and a client of the project's owner that writes and reads
// past the rules without waking the watches of `db`.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/http/authed_http.h"
#include "support/async_test.h"
#include "support/fake_timers.h"
#include "support/firestore_emulator.h"

class EmulatorClientFixture : public ::testing::Test {
 protected:
  static constexpr const char* kDenyAll =
      "rules_version = '2';\n"
      "service cloud.firestore { match /databases/{db}/documents { match /{d=**} { allow read, write: if false; } } }";
  static constexpr const char* kAllowAll =
      "rules_version = '2';\n"
      "service cloud.firestore { match /databases/{db}/documents { match /{d=**} { allow read, write: if true; } } }";

  // A fixture that adds to this calls it first and returns when it failed (HasFatalFailure()).
  void SetUp() override {
    if (auto why = FirestoreEmulator::missingReason()) FAIL() << why->toStdString();
    emulator = std::make_unique<FirestoreEmulator>();
    http = std::make_unique<AuthedHttp>(AuthedHttp::Options{
        [this](bool) -> Task<std::optional<QString>> {
          ++requests;
          co_return std::nullopt;
        },
        []() -> Task<std::optional<QString>> { co_return std::nullopt; }, {}, std::chrono::seconds(30)});
    rest = clientWithoutToken();
    owner = emulator->makeClient();
    db = std::make_unique<FsDatabase>(FsDatabase::Options{rest.get(), std::chrono::seconds(30), timers.factory()});
    runTask(emulator->setRules(kAllowAll));
  }
  void TearDown() override {
    if (emulator) runTask(emulator->reset());
  }

  // Another client like `rest`: its own connection, the same counted, token-less requests.
  std::unique_ptr<FirestoreRestClient> clientWithoutToken() {
    FirestoreRestClient::Options options;
    options.http = http.get();
    options.projectId = [project = emulator->projectId()] { return project; };
    return std::make_unique<FirestoreRestClient>(std::move(options));
  }

  int requests = 0;
  FakeTimers timers;
  std::unique_ptr<FirestoreEmulator> emulator;
  std::unique_ptr<AuthedHttp> http;
  std::unique_ptr<FirestoreRestClient> rest;
  std::unique_ptr<FirestoreRestClient> owner;
  std::unique_ptr<FsDatabase> db;
};
