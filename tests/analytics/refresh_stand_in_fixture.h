// A fixture for tests of the dashboard refresh against the Functions emulator's development
// stand-in of the refresh callable. The stand-in writes into the build's project of the database
// emulator, so the test reads there too, as the project's owner, under clinic ids of its own, and
// removes their documents at the end.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <QUuid>
#include <memory>
#include <vector>

#include "analytics/analytics_dashboard_data.h"
#include "analytics/analytics_fixtures.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "support/async_test.h"
#include "support/emulator_endpoints.h"
#include "support/firestore_emulator.h"

class RefreshStandInFixture : public ::testing::Test {
 protected:
  // A fixture that adds to this calls it first and returns when it failed (HasFatalFailure()).
  void SetUp() override {
    if (!emulatorEndpoints().emulators().functions)
      FAIL() << "DIZODU_FUNCTIONS_EMULATOR_HOST is not set: run the tests with the peers "
                "(scripts/lib/with_peers.sh), which start the Functions emulator.";
    if (auto why = FirestoreEmulator::missingReason()) FAIL() << why->toStdString();
    emulator = std::make_unique<FirestoreEmulator>();
    FirestoreRestClient::Options options;
    options.http = &emulator->http(QStringLiteral("owner"));
    options.projectId = [] { return CloudProjectOptions::fromBuild().projectId; };
    database = std::make_unique<FirestoreRestClient>(std::move(options));
  }
  void TearDown() override {
    if (!database || clinics.isEmpty()) return;
    std::vector<FirestoreRestWrite> writes;
    for (const QString& id : clinics) {
      writes.push_back(FirestoreRestWrite::remove(QStringLiteral("users/") + id));
      for (const QString& doc : AnalyticsDashboardData::docIdsOfTheCache())
        writes.push_back(FirestoreRestWrite::remove(analytics_test::cacheDocPath(id, doc)));
    }
    runTask(database->commitWrites(std::move(writes)));
  }

  // A clinic id no other test uses; its documents go at the end.
  QString newClinicId() {
    clinics << QStringLiteral("clinic-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    return clinics.last();
  }

  std::unique_ptr<FirestoreEmulator> emulator;
  std::unique_ptr<FirestoreRestClient> database;  // the build's project, as its owner
  QStringList clinics;
};
