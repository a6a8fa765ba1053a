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
#include "support/emulator_client_fixture.h"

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

class UserDocFixture : public EmulatorClientFixture {
 protected:
  UsersRepo users() const { return UsersRepo(auth.usersRepoOptions(db.get(), rest.get())); }
  DocMap stored(const QString& uid) {
    return runTask(owner->getDocument("users/" + uid)).value_or(DocMap());
  }
  void writeAsOther(const QString& uid, DocMap data) {
    runTask(owner->setDocument("users/" + uid, std::move(data), /*merge=*/true));
  }

  FakeSignedInUser auth;
  MemoryPreferences prefs;
};
