/*
 * Pins the exact text of two failure types by comparing whole strings, so a change in punctuation
 * or spacing fails here. Exceptions are really thrown and captured, then given to RepoFailure as
 * the cause whose text follows its own. BackendFailure is also checked alone, for its text, its
 * details and its not-found test.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/errors/backend_failure.h"
#include "base/errors/repo_failure.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace failures_test {

namespace {
// Catches whatever the callable throws, of any type; the returned pointer keeps that exception
// alive after the handler ends. A callable that returns normally gives null.
std::exception_ptr caught(auto&& thrower) {
  try {
    thrower();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}
}  // namespace

TEST(RepoFailure, TextFormWithAndWithoutCause) {
  EXPECT_EQ(RepoFailure("bookings.updateBooking").toString(), "RepoFailure(bookings.updateBooking)");

  const auto standard = caught([] { throw std::runtime_error("socket closed"); });
  EXPECT_EQ(RepoFailure("bookings.updateBooking", standard).toString(),
            "RepoFailure(bookings.updateBooking): socket closed");

  // A nested failure contributes its own text form; what() carries the same text.
  const auto nested = caught([] { throw BackendFailure("tolbek.fetchTemplates", "unavailable", "try later"); });
  const RepoFailure outer("patients.fetchClinicPatients", nested);
  EXPECT_EQ(outer.toString(),
            "RepoFailure(patients.fetchClinicPatients): BackendFailure(tolbek.fetchTemplates): unavailable try later");
  EXPECT_STREQ(outer.what(), outer.toString().toUtf8().constData());

  // An int has no what() to read, so a fixed text takes its place, while cause() still refers to
  // the same exception object.
  const auto unknown = caught([] { throw 42; });
  EXPECT_EQ(RepoFailure("a.b", unknown).toString(), "RepoFailure(a.b): unknown error");
  EXPECT_EQ(RepoFailure("a.b", unknown).cause(), unknown);
}

TEST(BackendFailure, TextFormAndNotFound) {
  struct Case {
    // Absent and empty messages must give the same text, ending at the code with no trailing
    // space.
    std::optional<QString> message;
    QString code;
    QString text;
  } cases[] = {
      {std::nullopt, "not-found", "BackendFailure(analytics.refreshClinicDashboard): not-found"},
      {QString(""), "not-found", "BackendFailure(analytics.refreshClinicDashboard): not-found"},
      {QString("Session gone"), "auth-rejected", "BackendFailure(analytics.refreshClinicDashboard): auth-rejected Session gone"},
  };
  for (const auto& c : cases) {
    const BackendFailure f("analytics.refreshClinicDashboard", c.code, c.message, QVariantMap{{"k", 1}});
    EXPECT_EQ(f.toString(), c.text);
    EXPECT_EQ(f.isNotFound(), c.code == "not-found");
    EXPECT_EQ(f.details().toMap().value("k"), 1);
  }
  // The code is matched with regard to case.
  EXPECT_FALSE(BackendFailure("x", "NOT-FOUND").isNotFound());
}

}  // namespace failures_test
