#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

#include "cloud/auth/credential_store.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace credential_store_test {

// The operating system's store either keeps the secret (and gives it back) or reports that it is
// unavailable; it never falls back to a plain file.
TEST(KeychainCredentialStore, KeepsTheSecretOrSaysItCannotNeverInAPlainFile) {
  KeychainCredentialStore store(QStringLiteral("DizoduRorari-test"));
  const QString key = QStringLiteral("probe-") + QUuid::createUuid().toString(QUuid::Id128);
  const QByteArray secret = "secret-" + QUuid::createUuid().toByteArray(QUuid::Id128);

  const bool kept = runTask(store.write(key, secret));
  const std::optional<QByteArray> back = runTask(store.read(key));
  if (kept) {
    EXPECT_EQ(back, secret);
  } else {
    EXPECT_FALSE(back);
  }
  runTask(store.remove(key));
  EXPECT_FALSE(runTask(store.read(key)));

  for (const auto location : {QStandardPaths::GenericConfigLocation, QStandardPaths::AppConfigLocation,
                              QStandardPaths::AppDataLocation}) {
    QDirIterator it(QStandardPaths::writableLocation(location), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      if (file.size() > 1'000'000 || !file.open(QIODevice::ReadOnly)) continue;
      EXPECT_FALSE(file.readAll().contains(secret)) << qPrintable(file.fileName());
    }
  }
}

TEST(MemoryCredentialStore, UnavailableStoreKeepsNothing) {
  MemoryCredentialStore store(/*available=*/false);
  EXPECT_FALSE(runTask(store.write("k", "v")));
  EXPECT_FALSE(runTask(store.read("k")));
}

}  // namespace credential_store_test
