// A fixture over a fresh project of the document-database emulator for the repositories of the own
// register: a database client whose requests the project's rules decide (and which counts them),
// the owner's client that seeds and reads behind the code under test, and the signed-in clinic.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "base/errors/repo_failure.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/firestore/fs_paths.h"
#include "cloud/http/authed_http.h"
#include "schedule/bookings_repo.h"
#include "schedule/patients_repo.h"
#include "support/async_test.h"
#include "support/fake_signed_in_user.h"
#include "support/fake_timers.h"
#include "support/emulator_client_fixture.h"

class ScheduleEmulatorTest : public EmulatorClientFixture {
 protected:
  void SetUp() override {
    EmulatorClientFixture::SetUp();
    if (HasFatalFailure()) return;
    ownerDb = std::make_unique<FsDatabase>(FsDatabase::Options{owner.get(), std::chrono::seconds(30), timers.factory()});
  }

  BookingsRepo bookings() { return BookingsRepo({[this] { return clinic; }, db.get()}); }
  PatientsRepo patients() { return PatientsRepo({[this] { return clinic; }, {}, db.get()}); }

  // Writes and reads as the owner, past the rules and without waking the watches of `db`.
  void seed(const QString& path, DocMap data) { runTask(owner->setDocument(path, std::move(data))); }
  DocMap stored(const QString& path) { return runTask(owner->getDocument(path)).value_or(DocMap()); }
  std::vector<FsDocumentSnapshot> storedBookings() { return runTask(FsPaths::bookings(kClinic, *ownerDb).get()).docs; }

  static constexpr const char* kClinic = "clinicA";
  std::optional<QString> clinic = QStringLiteral("clinicA");
  std::unique_ptr<FsDatabase> ownerDb;
};

// The RepoFailure that `call` fails with, or a test failure when it fails otherwise or not at all.
template <typename F>
std::optional<RepoFailure> repoFailureOf(F call) {
  try {
    call();
  } catch (const RepoFailure& e) {
    return e;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "failed with another error: " << e.what();
    return std::nullopt;
  }
  ADD_FAILURE() << "did not fail";
  return std::nullopt;
}

// The HTTP status of a database refusal held in an exception (the signing client's, after its retry
// with a fresh token, or the database client's), 0 for any other error.
inline int refusalStatus(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const AuthRejectedException& e) {
    return e.statusCode();
  } catch (const FirestoreRestException& e) {
    return e.statusCode();
  } catch (...) {
    return 0;
  }
}
