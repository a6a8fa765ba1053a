// The client side of the check of scripts/run (scripts/lib/run_check.sh): against the local cloud
// that a real `scripts/run` started, with the demo account it printed, the app's own clients sign
// in, write a document that the database emulator then holds, and register a clinic, ask to join
// it and review the request through the development functions. Not part of ctest: it needs the
// running local cloud and the printed credentials (DIZODU_DEMO_EMAIL, DIZODU_DEMO_PASSWORD).
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QUuid>

#include "cloud/cloud_endpoints.h"
#include "cloud/http/authed_http.h"
#include "cloud/auth/cloud_auth.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/functions/functions_rest.h"
#include "support/async_test.h"
#include "support/identity_harness.h"

namespace {

QString requiredVariable(const char* name) {
  const QString value = qEnvironmentVariable(name);
  if (value.isEmpty()) {
    throw std::runtime_error(std::string(name) +
                             " is not set: run this check through scripts/lib/run_check.sh, which starts scripts/run");
  }
  return value;
}

class LocalCloudCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    try {
      demoEmail = requiredVariable("DIZODU_DEMO_EMAIL");
      demoPassword = requiredVariable("DIZODU_DEMO_PASSWORD");
      for (const char* name : {CloudEndpoints::kAuthEmulatorVariable, CloudEndpoints::kFirestoreEmulatorVariable,
                               CloudEndpoints::kFunctionsEmulatorVariable})
        requiredVariable(name);
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
    // CloudAuth over an identity client with an in-memory credential store: the check leaves the
    // machine's credential store alone. Every other client is the app's process-wide one.
    harness = std::make_unique<IdentityHarness>(qEnvironmentVariable(CloudEndpoints::kAuthEmulatorVariable));
  }
  void TearDown() override {
    if (harness) runTask(CloudAuth::signOut());
  }

  void signIn(const QString& email, const QString& password) {
    runTask(CloudAuth::signInWithEmailPassword(email, password));
    ASSERT_TRUE(CloudAuth::currentUser());
  }

  DocMap userDocument(const QString& uid) {
    return runTask(FsDatabase::instance().collection("users").doc(uid).get()).data();
  }

  // The code of a callable's failure; "(no failure)" when it succeeded. The refusals answered with
  // 401 and 403 reach the caller as the authenticated client's rejection, as in the product.
  QString callFailure(const QString& name, const QVariantMap& payload) {
    try {
      runTask(FunctionsRest::instance().call(name, payload));
    } catch (const FunctionsRestException& e) {
      return e.code();
    } catch (const AuthRejectedException& e) {
      return QStringLiteral("rejected %1").arg(e.statusCode());
    }
    return QStringLiteral("(no failure)");
  }

  QString demoEmail;
  QString demoPassword;
  std::unique_ptr<IdentityHarness> harness;
};

}  // namespace

TEST_F(LocalCloudCheck, DemoAccountSignsInAndItsWritesReachTheDatabaseEmulator) {
  signIn(demoEmail, demoPassword);
  EXPECT_EQ(CloudAuth::currentUser()->email, demoEmail);

  const QString marker = QUuid::createUuid().toString(QUuid::Id128);
  const FsDocumentRef doc = FsDatabase::instance().collection("runChecks").doc(marker);
  runTask(doc.set(DocMap{{"by", CloudAuth::currentUser()->uid}, {"at", FsFieldValue::serverTimestamp()}}));

  // Read back from the emulator directly, as its administrator, past the app's clients.
  QNetworkAccessManager network;
  const QUrl url(QStringLiteral("http://%1/v1/projects/%2/databases/(default)/documents/runChecks/%3")
                     .arg(qEnvironmentVariable(CloudEndpoints::kFirestoreEmulatorVariable),
                          CloudProjectOptions::fromBuild().projectId, marker));
  QNetworkRequest request(url);
  request.setRawHeader("Authorization", "Bearer owner");
  const HttpResponse response = runTask(http_exchange::send(network, request, "GET", {}, std::chrono::seconds(20)));
  ASSERT_EQ(response.statusCode, 200) << response.bodyBytes.toStdString();
  EXPECT_TRUE(response.bodyBytes.contains(CloudAuth::currentUser()->uid.toUtf8()));
  EXPECT_TRUE(response.bodyBytes.contains("\"timestampValue\""));
}

TEST_F(LocalCloudCheck, AClinicIsRegisteredJoinedAndReviewedThroughTheDevelopmentFunctions) {
  // Nobody signed in: every callable refuses ("unauthenticated", status 401).
  for (const char* name : {"searchOrganizations", "registerClinicOrganization", "requestOrganizationAccess",
                           "reviewOrganizationAccessRequest"}) {
    EXPECT_EQ(callFailure(name, {{"query", "Demo"}}), "rejected 401") << name;
  }

  // The demo account registers a clinic and becomes its administrator.
  signIn(demoEmail, demoPassword);
  const QString adminUid = CloudAuth::currentUser()->uid;
  const QVariantMap clinic{{"clinicName", " Demo Dental "}, {"organizationalId", "556677-8899"}, {"dentistCount", 2},
                           {"address", "Storgatan 1"},      {"postalCode", "111 22"},           {"city", "Stockholm"}};
  EXPECT_EQ(callFailure("registerClinicOrganization", clinic), "(no failure)");
  const DocMap admin = userDocument(adminUid);
  EXPECT_EQ(admin.value("organizationId").toString(), "5566778899");
  EXPECT_EQ(admin.value("organizationRole").toString(), "admin");
  EXPECT_EQ(admin.value("organizationStatus").toString(), "approved");
  const DocMap organization = admin.value("organization").toMap();
  EXPECT_EQ(organization.value("id").toString(), "5566778899");
  EXPECT_EQ(organization.value("name").toString(), "Demo Dental");
  EXPECT_EQ(organization.value("role").toString(), "admin");

  // Refusals: a number taken, a malformed number, an administrator registering a second clinic.
  EXPECT_EQ(callFailure("registerClinicOrganization", clinic), "already-exists");
  QVariantMap shortNumber = clinic;
  shortNumber["organizationalId"] = "5566-7788";
  EXPECT_EQ(callFailure("registerClinicOrganization", shortNumber), "invalid-argument");
  QVariantMap second = clinic;
  second["organizationalId"] = "1122334455";
  EXPECT_EQ(callFailure("registerClinicOrganization", second), "failed-precondition");
  runTask(CloudAuth::signOut());

  // A second user finds the clinic by name and by number, and asks to join.
  const QString tenantEmail = IdentityHarness::uniqueEmail();
  const QString tenantUid = harness->createVerifiedUser(tenantEmail, "pw-123456");
  signIn(tenantEmail, "pw-123456");
  for (const char* query : {"demo", "556677"}) {
    const QVariantList hits = runTask(FunctionsRest::instance().call("searchOrganizations", {{"query", query}}))
                                  .value("organizations")
                                  .toList();
    ASSERT_EQ(hits.size(), 1) << query;
    EXPECT_EQ(hits[0].toMap().value("id").toString(), "5566778899");
    EXPECT_EQ(hits[0].toMap().value("name").toString(), "Demo Dental");
    EXPECT_EQ(hits[0].toMap().value("city").toString(), "Stockholm");
  }
  EXPECT_EQ(callFailure("requestOrganizationAccess", {{"organizationId", QString("../users/" + adminUid)}}), "not-found");
  EXPECT_EQ(callFailure("requestOrganizationAccess", {{"organizationId", "5566778899"}}), "(no failure)");
  EXPECT_EQ(userDocument(tenantUid).value("organizationStatus").toString(), "pending");
  // Only the clinic's administrator reviews ("permission-denied", status 403).
  EXPECT_EQ(callFailure("reviewOrganizationAccessRequest",
                        {{"organizationId", "5566778899"}, {"tenantUid", tenantUid}, {"decision", "approved"}}),
            "rejected 403");
  runTask(CloudAuth::signOut());

  // The administrator sees the pending request and approves it.
  signIn(demoEmail, demoPassword);
  const DocMap request = userDocument(adminUid).value("organizationJoinRequests").toMap().value(tenantUid).toMap();
  EXPECT_EQ(request.value("status").toString(), "pending");
  EXPECT_EQ(request.value("email").toString(), tenantEmail);
  EXPECT_TRUE(request.value("requestedAt").isTimestamp());
  const QVariantMap approve{{"organizationId", "5566778899"}, {"tenantUid", tenantUid}, {"decision", "approved"}};
  EXPECT_EQ(callFailure("reviewOrganizationAccessRequest", approve), "(no failure)");
  const DocMap tenant = userDocument(tenantUid);
  EXPECT_EQ(tenant.value("organizationId").toString(), "5566778899");
  EXPECT_EQ(tenant.value("organizationStatus").toString(), "approved");
  EXPECT_EQ(tenant.value("organization").toMap().value("status").toString(), "approved");
  EXPECT_EQ(userDocument(adminUid).value("organizationJoinRequests").toMap().value(tenantUid).toMap().value("status").toString(),
            "approved");
  // A request is reviewed once.
  EXPECT_EQ(callFailure("reviewOrganizationAccessRequest", approve), "not-found");
}
