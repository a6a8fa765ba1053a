// The voice profile's stores for tests: the document-database emulator for the user document (and
// the deletion events), the storage fake for the backup, a temporary documents folder, and a
// signed-in user that a test can change.
#pragma once

#include <QTemporaryDir>
#include <optional>

#include "cloud/firestore/fs_paths.h"
#include "recording/voice_profile_repo.h"
#include "support/emulator_client_fixture.h"
#include "support/storage_test_env.h"

class VoiceProfileStoresFixture : public EmulatorClientFixture {
 protected:
  static constexpr const char* kUid = "uidAnna";

  VoiceProfileRepo::Options repoOptions() {
    VoiceProfileRepo::Options o;
    o.cloud.currentUid = [this] { return uid; };
    o.cloud.database = db.get();
    o.cloud.storage = storage.client.get();
    o.documents = [this]() -> Task<QString> {
      ++documentsAsked;
      co_return documents.path();
    };
    o.temporary = [this]() -> Task<QString> { co_return documents.path(); };
    return o;
  }

  // The user document as stored; empty when there is none.
  DocMap userDoc(const QString& who = QString::fromLatin1(kUid)) {
    return runTask(owner->getDocument(QStringLiteral("users/") + who)).value_or(DocMap());
  }
  DocMap voiceFlags() { return userDoc().value(QStringLiteral("voiceProfile")).toMap(); }
  void writeUserDoc(DocMap data) {
    runTask(owner->setDocument(QStringLiteral("users/") + QString::fromLatin1(kUid), std::move(data), true));
  }

  bool hasObject(const QString& name) const { return storage.fake.object(storage.bucket(), name).has_value(); }
  void putObject(const QString& name, const QByteArray& data = QByteArray("x")) {
    storage.fake.putObject(storage.bucket(), name, data);
  }

  std::optional<QString> uid = QString::fromLatin1(kUid);
  int documentsAsked = 0;
  StorageTestEnv storage;
  QTemporaryDir documents;
};
