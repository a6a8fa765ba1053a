// A fixture for tests end to end over the stand-ins of the form services in the Functions emulator:
// the document-database client of EmulatorClientFixture, and a new verified user of the Auth
// emulator signed in for the test (signed out after it). Fails when a peer is missing.
#pragma once

#include <memory>

#include "cloud/auth/cloud_auth.h"
#include "cloud/cloud_endpoints.h"
#include "support/emulator_client_fixture.h"
#include "support/identity_harness.h"

class StandInsUserFixture : public EmulatorClientFixture {
 protected:
  void SetUp() override {
    EmulatorClientFixture::SetUp();
    if (HasFatalFailure()) return;
    const auto authority = IdentityHarness::emulatorAuthority();
    if (!authority) FAIL() << IdentityHarness::missingEmulatorMessage().toStdString();
    const auto& emulators = CloudEndpoints::instance().emulators();
    if (!emulators.functions || !emulators.storage)
      FAIL() << "the Functions emulator and the storage peer are needed: run through scripts/lib/with_peers.sh";
    identity = std::make_unique<IdentityHarness>(*authority);
    const QString email = IdentityHarness::uniqueEmail();
    uid = identity->createVerifiedUser(email, QStringLiteral("pw-123456"));
    runTask(CloudAuth::signInWithEmailPassword(email, QStringLiteral("pw-123456")));
  }
  void TearDown() override {
    if (identity) runTask(CloudAuth::signOut());
    EmulatorClientFixture::TearDown();
  }

  std::unique_ptr<IdentityHarness> identity;
  QString uid;  // the signed-in user's
};
