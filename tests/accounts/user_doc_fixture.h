// A fixture over a fresh project of the document-database emulator: a database client that counts
// its requests, another writer of the user documents, a fake signed-in user and device
// preferences in memory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

#include "cloud/http/authed_http.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_database.h"
#include "accounts/users_repo.h"
#include "accounts/whisper_preferences_repo.h"
#include "support/async_test.h"
#include "support/fake_signed_in_user.h"
#include "support/fake_timers.h"
#include "support/firestore_emulator.h"

// Runs a task in the background and keeps its outcome, so that several can be in flight at once.
template <typename T>
struct Started {
  bool done = false;
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
  std::exception_ptr error;
};

template <typename T>
std::shared_ptr<Started<T>> start(Task<T> task) {
  auto state = std::make_shared<Started<T>>();
  [](Task<T> t, std::shared_ptr<Started<T>> s) -> Task<void> {
    try {
      if constexpr (std::is_void_v<T>)
        co_await std::move(t);
      else
        s->value.emplace(co_await std::move(t));
    } catch (...) {
      s->error = std::current_exception();
    }
    s->done = true;
  }(std::move(task), state);
  return state;
}

class UserDocFixture : public ::testing::Test {
 protected:
  static constexpr const char* kDenyAll =
      "rules_version = '2';\n"
      "service cloud.firestore { match /databases/{db}/documents { match /{d=**} { allow read, write: if false; } } }";
  static constexpr const char* kAllowAll =
      "rules_version = '2';\n"
      "service cloud.firestore { match /databases/{db}/documents { match /{d=**} { allow read, write: if true; } } }";

  void SetUp() override {
    if (auto why = FirestoreEmulator::missingReason()) FAIL() << why->toStdString();
    emulator = std::make_unique<FirestoreEmulator>();
    // Requests carry no token: the project's rules decide (allow all unless a test denies).
    http = std::make_unique<AuthedHttp>(AuthedHttp::Options{
        [this](bool) -> Task<std::optional<QString>> {
          ++requests;
          co_return std::nullopt;
        },
        [] () -> Task<std::optional<QString>> { co_return std::nullopt; }, {}, std::chrono::seconds(30)});
    FirestoreRestClient::Options restOptions;
    restOptions.http = http.get();
    restOptions.projectId = [project = emulator->projectId()] { return project; };
    rest = std::make_unique<FirestoreRestClient>(std::move(restOptions));
    otherWriter = emulator->makeClient();
    db = std::make_unique<FsDatabase>(FsDatabase::Options{rest.get(), std::chrono::seconds(30), timers.factory()});
    runTask(emulator->setRules(kAllowAll));
  }
  void TearDown() override {
    if (emulator) runTask(emulator->reset());
  }

  UsersRepo users() const { return UsersRepo(auth.usersRepoOptions(db.get(), rest.get())); }
  DocMap stored(const QString& uid) {
    return runTask(otherWriter->getDocument("users/" + uid)).value_or(DocMap());
  }
  void writeAsOther(const QString& uid, DocMap data) {
    runTask(otherWriter->setDocument("users/" + uid, std::move(data), /*merge=*/true));
  }

  int requests = 0;
  FakeTimers timers;
  FakeSignedInUser auth;
  MemoryPreferences prefs;
  std::unique_ptr<FirestoreEmulator> emulator;
  std::unique_ptr<AuthedHttp> http;
  std::unique_ptr<FirestoreRestClient> rest;
  std::unique_ptr<FirestoreRestClient> otherWriter;
  std::unique_ptr<FsDatabase> db;
};
