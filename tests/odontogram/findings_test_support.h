// Findings written as JSON text, and a fixture over a fresh project of the document-database
// emulator for the findings repository: a database client whose requests carry no token (the
// project's rules decide, allow-all unless a test says otherwise) and count themselves, a second
// client that seeds and reads documents as the owner, a signed-in clinic, memory preferences and
// fake poll timers (watches refresh through the write events of their own client, or when a test
// advances the timers).
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>

#include "base/prefs/preferences.h"
#include "base/time/app_clock.h"
#include "cloud/firestore/doc_fields.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/http/authed_http.h"
#include "odontogram/finding.h"
#include "odontogram/findings_repository.h"
#include "support/async_test.h"
#include "support/fake_timers.h"
#include "support/emulator_client_fixture.h"
#include "support/loopback_http_server.h"

using Json = nlohmann::ordered_json;

inline Finding findingOf(const char* json) { return Finding::fromJson(Json::parse(json)); }

inline QStringList idsOf(const QList<Finding>& findings) {
  QStringList out;
  for (const Finding& f : findings) out << f.id;
  return out;
}

class FindingsEmulatorTest : public EmulatorClientFixture {
 protected:
  static constexpr const char* kReadOnly =
      "rules_version = '2';\n"
      "service cloud.firestore { match /databases/{db}/documents { match /{d=**} {"
      " allow read: if true; allow write: if false; } } }";

  void SetUp() override {
    EmulatorClientFixture::SetUp();
    if (HasFatalFailure()) return;
    AppClock::setPreciseNowForTesting([this] { return clock; });
  }
  void TearDown() override {
    AppClock::setPreciseNowForTesting({});
    EmulatorClientFixture::TearDown();
  }

  FindingsRepository::Options options(FsDatabase* database = nullptr) {
    FindingsRepository::Options o;
    o.currentUid = [this] { return uid; };
    o.database = database ? database : db.get();
    o.preferences = &prefs;
    o.timers = timers.factory();
    return o;
  }
  std::unique_ptr<FindingsRepository> repository(const QString& personalId, FsDatabase* database = nullptr) {
    return std::make_unique<FindingsRepository>(
        personalId, []() -> Task<std::optional<ActorRef>> { co_return ActorRef{"clinicA", "Dr Berg"}; },
        options(database));
  }

  QString patientPath(const QString& patientId) const {
    return QStringLiteral("clinics/") + *uid + QStringLiteral("/patients/") + patientId;
  }
  void seedPatient(const QString& patientId, const QString& personalId) {
    runTask(owner->setDocument(patientPath(patientId), DocMap{{"personalId", personalId}, {"fullName", "Eva Ek"}}));
  }
  void seedFinding(const QString& patientId, const Json& json) {
    const QString id = QString::fromStdString(json.at("id").get<std::string>());
    runTask(owner->setDocument(patientPath(patientId) + QStringLiteral("/odontogram_findings/") + id,
                               DocValue::fromJson(json).toMap()));
  }
  // The stored document as JSON, none when it does not exist.
  std::optional<Json> storedFinding(const QString& patientId, const QString& id) {
    const auto data =
        runTask(owner->getDocument(patientPath(patientId) + QStringLiteral("/odontogram_findings/") + id));
    if (!data) return std::nullopt;
    return doc_fields::toJson(DocValue(*data));
  }
  // Documents of a sub-collection of the patient, by id.
  std::map<QString, DocMap> collection(const QString& patientId, const QString& name) {
    FirestoreRestQuery query;
    query.parentPath = patientPath(patientId);
    query.collectionId = name;
    std::map<QString, DocMap> out;
    for (auto& row : runTask(owner->runQuery(query))) out.emplace(row.id, row.data);
    return out;
  }
  QStringList eventIds(const QString& patientId) {
    QStringList out;
    for (const auto& [id, _] : collection(patientId, QStringLiteral("finding_events"))) out << id;
    return out;
  }

  std::optional<QString> uid = QStringLiteral("clinicA");
  // Local time with microseconds.
  PreciseDateTime clock = *PreciseDateTime::fromIsoString(u"2024-05-01T14:03:22.512345");
  MemoryPreferences prefs;
};

// A database peer that answers the look-up of clinic A's patient 19121212-1212 and never answers
// anything else, so a chart's first snapshot never comes; `options()` gives a repository on it
// that gives up waiting for that snapshot after 5 s of the fake clock.
struct HungFindingsPeer {
  AuthedHttp http{AuthedHttp::Options{{}, {}, [](const QUrl&) { return false; }}};
  LoopbackHttpServer server;
  FirestoreRestClient rest{FirestoreRestClient::Options{
      &http, [] { return QStringLiteral("demo-p"); },
      [this] { return QStringLiteral("http://%1/v1/").arg(server.authority()); }}};
  FakeTimers timers;
  FsDatabase db{FsDatabase::Options{&rest, std::chrono::seconds(30), timers.factory()}};
  MemoryPreferences prefs;

  HungFindingsPeer() {
    server.setHandler([](const RecordedRequest& request) {
      if (request.path().endsWith("/clinics/clinicA:runQuery"))
        return ScriptedResponse::json(
            200, R"([{"document":{"name":"projects/demo-p/databases/(default)/documents/clinics/clinicA/patients/p1",)"
                 R"("fields":{"personalId":{"stringValue":"19121212-1212"}}}}])");
      ScriptedResponse silent;
      silent.silent = true;
      return silent;
    });
  }

  FindingsRepository::Options options() {
    FindingsRepository::Options o;
    o.currentUid = [] { return std::optional<QString>("clinicA"); };
    o.database = &db;
    o.preferences = &prefs;
    o.timers = timers.factory();
    o.firstSnapshotLimit = std::chrono::seconds(5);
    return o;
  }
};
