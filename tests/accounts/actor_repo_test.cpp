/*
 * Checks how ActorRepo picks the name of the acting user, and that it yields no actor when nobody
 * is signed in. The account source and the signature loader are lambdas handed to the repo, so no
 * real account or settings are needed. Each test runs the asynchronous current() to its end with
 * runTask and compares the result.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "accounts/actor_repo.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace actor_repo_test {

namespace {

using Account = ActorRepo::Account;

// The counter is raised when the task's body runs; it is held by pointer and must outlive the
// loader.
ActorRepo::SignatureNameLoader loaderGiving(std::optional<QString> name, int* calls = nullptr) {
  return [name, calls]() -> Task<std::optional<QString>> {
    if (calls) ++*calls;
    co_return name;
  };
}

ActorRepo::SignatureNameLoader failingLoader() {
  return []() -> Task<std::optional<QString>> {
    // The co_return after the throw is never reached, but it makes the lambda a coroutine, so the
    // exception arises inside the Task's body.
    throw std::runtime_error("settings load failed");
    co_return std::nullopt;
  };
}

}  // namespace

TEST(ActorRepo, NameIsSignatureElseDisplayNameElseEmailElseId) {
  struct Case {
    const char* name;
    Account account;
    ActorRepo::SignatureNameLoader loader;
    QString expected;
  };
  // The spaces around both values make the cases below check trimming as well as the order of
  // choice.
  const Account full{"u1", QStringLiteral(" anna@clinic.se "), QStringLiteral("  Anna Berg ")};
  const Case cases[] = {
      {"signature name, trimmed", full, loaderGiving(QStringLiteral("  Dr. Anna Berg  ")), "Dr. Anna Berg"},
      {"blank signature: display name", full, loaderGiving(QStringLiteral("   ")), "Anna Berg"},
      {"no signature: display name", full, loaderGiving(std::nullopt), "Anna Berg"},
      {"failing loader counts as none", full, failingLoader(), "Anna Berg"},
      {"blank display name: e-mail", {"u1", QStringLiteral(" anna@clinic.se "), QStringLiteral(" ")}, loaderGiving(std::nullopt),
       "anna@clinic.se"},
      {"nothing else: the id", {"u1", std::nullopt, std::nullopt}, loaderGiving(std::nullopt), "u1"},
      {"blank e-mail: the id", {"u1", QStringLiteral("  "), std::nullopt}, failingLoader(), "u1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A local copy that the account lambda captures by value.
    const Account account = c.account;
    ActorRepo repo([account] { return std::optional<Account>(account); }, c.loader);
    EXPECT_EQ(runTask(repo.current()), (ActorRef{"u1", c.expected}));
  }
}

TEST(ActorRepo, SignedOutGivesNoneWithoutCallingTheLoader) {
  int calls = 0;
  ActorRepo repo([] { return std::optional<Account>(); }, loaderGiving(QStringLiteral("X"), &calls));
  EXPECT_EQ(runTask(repo.current()), std::nullopt);
  EXPECT_EQ(calls, 0);
  // Compares the dumped text, so the order of the two members matters too.
  EXPECT_EQ(ActorRef({"u1", "Anna"}).toJson().dump(), R"({"actorUid":"u1","actorName":"Anna"})");
}

}  // namespace actor_repo_test
