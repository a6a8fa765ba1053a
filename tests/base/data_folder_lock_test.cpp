// One process per user data folder, with real processes: this test program started again as the
// other process, which holds the folder until it is killed or ends as it is told to.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "base/files/data_folder_lock.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace data_folder_lock_test {

namespace {

using data_folder_lock::Claim;

const char* const kChildFolder = "DR_DATA_FOLDER_LOCK_CHILD";
const char* const kChildEnding = "DR_DATA_FOLDER_LOCK_ENDING";

const char* claimWord(Claim claim) {
  switch (claim) {
    case Claim::held:
      return "HELD\n";
    case Claim::runningHere:
      return "RUNNING_HERE\n";
    case Claim::heldElsewhere:
      return "ELSEWHERE\n";
    case Claim::failed:
      return "FAILED\n";
  }
  return "?\n";
}

QString lockFileOf(const QString& folder) { return QDir(folder).filePath(data_folder_lock::fileName()); }

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A lock file as a tool, another computer or a power cut left it, last written at `modified`.
void lay(const QString& path, const QByteArray& bytes, const QDateTime& modified) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
  file.close();
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// What another computer's start writes into the lock (its process id, the application, its host
// name, its machine's and its boot's ids).
const QByteArray kOtherComputersLock =
    "4242\nnotara\nclinic-pc-2\n0123456789abcdef0123456789abcdef\nfedcba98-7654-3210-fedc-ba9876543210\n";

// This test program again, holding `folder` (or ending as `ending` says) with its local data in
// `localData`. Says what its claim gave.
class OtherProcess {
 public:
  OtherProcess(const QString& folder, const QString& localData, const QString& ending = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildFolder), folder);
    env.insert(QString::fromLatin1(kChildEnding), ending);
    env.insert(QStringLiteral("XDG_DATA_HOME"), localData);
    _process.setProcessEnvironment(env);
    _process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DataFolderLock.OtherProcess")});
  }
  ~OtherProcess() {
    if (_process.state() != QProcess::NotRunning) {
      _process.kill();
      _process.waitForFinished();
    }
  }
  // What the other process said of its claim (a line of claimWord); empty when it said nothing
  // within the limit.
  QByteArray claimed() {
    const auto said = [&]() -> QByteArray {
      for (const Claim claim : {Claim::held, Claim::runningHere, Claim::heldElsewhere, Claim::failed})
        if (_said.startsWith(claimWord(claim)) || _said.contains(QByteArray(QByteArray("\n") + claimWord(claim))))
          return claimWord(claim);
      return {};
    };
    spinUntil([&] {
      _said += _process.readAllStandardOutput();
      return !said().isEmpty() || _process.state() == QProcess::NotRunning;
    }, 30000);
    _said += _process.readAllStandardOutput();
    return said();
  }
  bool ended() {
    return spinUntil([&] { return _process.state() == QProcess::NotRunning; }, 30000) &&
           _process.exitStatus() == QProcess::NormalExit;
  }
  QByteArray said() {
    _said += _process.readAllStandardOutput();
    return _said;
  }
  QProcess& process() { return _process; }

 private:
  QProcess _process;
  QByteArray _said;
};

// This computer's locks left in a local data folder.
QStringList hereLocksIn(const QString& localData) {
  QStringList found;
  QDir dir(localData);
  for (const QString& app : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    for (const QString& lock : QDir(dir.filePath(app) + QStringLiteral("/folder-locks")).entryList(QDir::Files))
      found << app + QLatin1Char('/') + lock;
  return found;
}

}  // namespace

// Not a test of its own: the other process of the tests below. It claims the folder named in its
// environment, says how that went, and ends as told: "quit" quits its event loop, "exit" exits on
// the spot; otherwise it waits to be killed.
TEST(DataFolderLock, OtherProcess) {
  const QString folder = qEnvironmentVariable(kChildFolder);
  if (folder.isEmpty()) GTEST_SKIP() << "run by the tests of this file";
  const Claim claim = data_folder_lock::claim(folder);
  std::fputs(claimWord(claim), stdout);
  std::fflush(stdout);
  const QString ending = qEnvironmentVariable(kChildEnding);
  if (ending == QLatin1String("exit")) std::exit(0);
  if (ending == QLatin1String("quit")) {
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    std::fputs(QFile::exists(lockFileOf(folder)) ? "AFTER QUIT: KEPT\n" : "AFTER QUIT: GONE\n", stdout);
    std::fflush(stdout);
    return;
  }
  spinUntil([] { return false; }, 120000);
}

// While another process of this computer holds the folder, a claim is refused and the lock file
// stays; once that process is killed, its lock is taken over. A folder the lock file cannot be made
// in fails.
TEST(DataFolderLock, OneProcessHoldsTheFolderAndALockLeftByAKilledOneIsTakenOver) {
  QTemporaryDir folder;
  QTemporaryDir localData;
  ASSERT_TRUE(folder.isValid() && localData.isValid());
  OtherProcess other(folder.path(), localData.path());
  ASSERT_EQ(other.claimed(), "HELD\n");

  EXPECT_EQ(data_folder_lock::claim(folder.path()), Claim::runningHere);
  EXPECT_FALSE(data_folder_lock::isHeld(folder.path()));
  const QString lockFile = lockFileOf(folder.path());
  EXPECT_TRUE(QFile::exists(lockFile));

  other.process().kill();
  ASSERT_TRUE(other.process().waitForFinished());
  ASSERT_TRUE(QFile::exists(lockFile)) << "a killed process leaves its lock behind";
  EXPECT_EQ(data_folder_lock::claim(folder.path()), Claim::held);
  EXPECT_TRUE(data_folder_lock::isHeld(folder.path()));
  EXPECT_EQ(data_folder_lock::claim(folder.path() + QStringLiteral("/.")), Claim::held)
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
  EXPECT_EQ(data_folder_lock::claim(blocker), Claim::failed);
  data_folder_lock::release(blocker);
}

// A lock that names another computer, or that cannot be read, never goes stale: the claim says who
// holds the folder and since when, as far as the file tells, and leaves the file alone; taking the
// folder over (the user confirmed) replaces it with this process's lock, which goes with release.
TEST(DataFolderLock, ALockOfAnotherComputerOrAnUnreadableOneIsTakenOverOnlyWhenAsked) {
  struct Case {
    const char* what;
    QByteArray bytes;
    QString computer;
  };
  const QList<Case> cases = {
      {"another computer's lock", kOtherComputersLock, QStringLiteral("clinic-pc-2")},
      {"another computer's lock of the three-line form", "4242\nnotara\nclinic-pc-2\n", QStringLiteral("clinic-pc-2")},
      {"an empty lock file", QByteArray(), QString()},
      {"a lock of NUL bytes", QByteArray(96, '\0'), QString()},
      {"a lock of other text", "not a lock\n", QString()},
      {"a host name with control characters", "4242\nnotara\nclinic\x1b[2J-pc\n0123456789abcdef\n",
       QStringLiteral("clinic[2J-pc")},
  };
  const QDateTime modified(QDate(2025, 3, 3), QTime(14, 2, 7));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString lockFile = lockFileOf(folder.path());
    lay(lockFile, c.bytes, modified);

    data_folder_lock::Holder holder;
    EXPECT_EQ(data_folder_lock::claim(folder.path(), &holder), Claim::heldElsewhere);
    EXPECT_EQ(holder.computer, c.computer);
    EXPECT_EQ(holder.since, modified);
    EXPECT_FALSE(data_folder_lock::isHeld(folder.path()));
    EXPECT_EQ(bytesOf(lockFile), c.bytes) << "nobody asked to take it";

    EXPECT_EQ(data_folder_lock::takeOver(folder.path()), Claim::held);
    EXPECT_TRUE(data_folder_lock::isHeld(folder.path()));
    const QList<QByteArray> lines = bytesOf(lockFile).split('\n');
    EXPECT_EQ(lines.value(0), QByteArray::number(QCoreApplication::applicationPid()));
    EXPECT_EQ(lines.value(2), QSysInfo::machineHostName().toUtf8());
    data_folder_lock::release(folder.path());
    EXPECT_FALSE(QFile::exists(lockFile));
  }
}

// Two processes of this computer never share the folder: a live one's lock is never taken, not
// even when a sync tool replaced its lock file with another computer's. A start that shows another
// computer's lock keeps the folder in use on this computer meanwhile.
TEST(DataFolderLock, ALiveProcessOfThisComputerIsNeverTakenFrom) {
  QTemporaryDir folder;
  QTemporaryDir localData;
  ASSERT_TRUE(folder.isValid() && localData.isValid());
  // This process's lock of the folder beside the other processes' ones.
  const QByteArray dataHomeBefore = qgetenv("XDG_DATA_HOME");
  const bool dataHomeWasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", localData.path().toUtf8());
  const auto restore = qScopeGuard([&] {
    if (dataHomeWasSet) qputenv("XDG_DATA_HOME", dataHomeBefore);
    else qunsetenv("XDG_DATA_HOME");
  });
  const QString lockFile = lockFileOf(folder.path());
  {
    OtherProcess other(folder.path(), localData.path());
    ASSERT_EQ(other.claimed(), "HELD\n");
    const QByteArray itsLock = bytesOf(lockFile);
    EXPECT_EQ(data_folder_lock::claim(folder.path()), Claim::runningHere);
    EXPECT_EQ(data_folder_lock::takeOver(folder.path()), Claim::runningHere);
    EXPECT_EQ(bytesOf(lockFile), itsLock);

    // The folder synced from another computer: its lock file arrives in place of the live one's.
    const QString arriving = folder.filePath(QStringLiteral("arriving"));
    lay(arriving, kOtherComputersLock, QDateTime::currentDateTime());
    ASSERT_TRUE(std::rename(QFile::encodeName(arriving).constData(), QFile::encodeName(lockFile).constData()) == 0);
    EXPECT_EQ(data_folder_lock::claim(folder.path()), Claim::runningHere);
    EXPECT_EQ(data_folder_lock::takeOver(folder.path()), Claim::runningHere);
    EXPECT_EQ(bytesOf(lockFile), kOtherComputersLock);
    EXPECT_FALSE(data_folder_lock::isHeld(folder.path()));
  }

  // The other process is gone; another computer's lock remains. While this process asks its user,
  // another start of this computer finds the folder in use.
  data_folder_lock::Holder holder;
  ASSERT_EQ(data_folder_lock::claim(folder.path(), &holder), Claim::heldElsewhere);
  EXPECT_EQ(holder.computer, QStringLiteral("clinic-pc-2"));
  {
    OtherProcess another(folder.path(), localData.path());
    EXPECT_EQ(another.claimed(), "RUNNING_HERE\n");
  }
  EXPECT_EQ(data_folder_lock::takeOver(folder.path()), Claim::held);
  data_folder_lock::release(folder.path());
  EXPECT_FALSE(QFile::exists(lockFile));
  EXPECT_EQ(hereLocksIn(localData.path()), QStringList());
}

// Every ending of a process that holds the folder gives it up: its application quitting, and the
// process exiting without quitting. Nothing of the lock is left, here or in the folder.
TEST(DataFolderLock, TheEndingsOfTheProcessGiveTheFolderUp) {
  for (const QString& ending : {QStringLiteral("quit"), QStringLiteral("exit")}) {
    SCOPED_TRACE(ending.toStdString());
    QTemporaryDir folder;
    QTemporaryDir localData;
    ASSERT_TRUE(folder.isValid() && localData.isValid());
    OtherProcess other(folder.path(), localData.path(), ending);
    ASSERT_EQ(other.claimed(), "HELD\n");
    ASSERT_TRUE(other.ended());
    EXPECT_EQ(other.process().exitCode(), 0);
    if (ending == QLatin1String("quit")) {
      EXPECT_TRUE(other.said().contains("AFTER QUIT: GONE\n")) << other.said().toStdString();
    }
    EXPECT_FALSE(QFile::exists(lockFileOf(folder.path())));
    EXPECT_EQ(hereLocksIn(localData.path()), QStringList());
  }
}

}  // namespace data_folder_lock_test
