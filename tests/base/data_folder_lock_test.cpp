// One process per user data folder, with real processes: this test program started again as the
// other process, holding the folder until it is killed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "base/files/data_folder_lock.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace data_folder_lock_test {

namespace {

const char* const kChildFolder = "DR_DATA_FOLDER_LOCK_CHILD";

}  // namespace

// Not a test of its own: the other process of the test below. It holds the folder named in its
// environment and waits to be killed.
TEST(DataFolderLock, OtherProcess) {
  const QString folder = qEnvironmentVariable(kChildFolder);
  if (folder.isEmpty()) GTEST_SKIP() << "run by DataFolderLock.OneProcessHoldsTheFolderAndALockLeftByAKilledOneIsTakenOver";
  const data_folder_lock::Claim claim = data_folder_lock::claim(folder);
  std::fputs(claim == data_folder_lock::Claim::held ? "HELD\n" : "REFUSED\n", stdout);
  std::fflush(stdout);
  spinUntil([] { return false; }, 120000);
}

// While another process holds the folder, a claim is refused and the lock file stays; once that
// process is killed, its lock is taken over. A folder the lock file cannot be made in fails.
TEST(DataFolderLock, OneProcessHoldsTheFolderAndALockLeftByAKilledOneIsTakenOver) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QProcess other;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kChildFolder), folder.path());
  other.setProcessEnvironment(env);
  other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DataFolderLock.OtherProcess")});
  ASSERT_TRUE(other.waitForStarted());
  QByteArray said;
  ASSERT_TRUE(spinUntil([&] {
    said += other.readAllStandardOutput();
    return said.contains("HELD\n") || said.contains("REFUSED\n");
  }, 30000));
  ASSERT_TRUE(said.contains("HELD\n")) << said.toStdString();

  EXPECT_EQ(data_folder_lock::claim(folder.path()), data_folder_lock::Claim::heldElsewhere);
  EXPECT_FALSE(data_folder_lock::isHeld(folder.path()));
  const QString lockFile = QDir(folder.path()).filePath(data_folder_lock::fileName());
  EXPECT_TRUE(QFile::exists(lockFile));

  other.kill();
  ASSERT_TRUE(other.waitForFinished());
  ASSERT_TRUE(QFile::exists(lockFile)) << "a killed process leaves its lock behind";
  EXPECT_EQ(data_folder_lock::claim(folder.path()), data_folder_lock::Claim::held);
  EXPECT_TRUE(data_folder_lock::isHeld(folder.path()));
  EXPECT_EQ(data_folder_lock::claim(folder.path() + QStringLiteral("/.")), data_folder_lock::Claim::held)
      << "the same folder by another spelling";
  data_folder_lock::release(folder.path());
  EXPECT_FALSE(data_folder_lock::isHeld(folder.path()));
  EXPECT_FALSE(QFile::exists(lockFile));

  // A plain file where the folder would be.
  const QString blocker = folder.filePath(QStringLiteral("blocker"));
  {
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(data_folder_lock::claim(blocker), data_folder_lock::Claim::failed);
}

}  // namespace data_folder_lock_test
