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
#include <functional>
#include <memory>

#include <grp.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

const char* const kClaimantFolder = "DR_DATA_FOLDER_LOCK_CLAIMANT";
const char* const kClaimantTakesOver = "DR_DATA_FOLDER_LOCK_TAKES_OVER";
const char* const kClaimantWaits = "DR_DATA_FOLDER_LOCK_WAITS";

// The user another account of this computer runs as in the tests below.
constexpr uid_t kOtherUser = 4242;

// A temporary folder every user of this computer may enter: the system's, or /tmp where the
// system's lies inside a folder that only its owner may enter. Empty when there is none.
QString everyonesTempPath() {
  const auto everyoneMayEnter = [](const QString& path) {
    QDir dir(QFileInfo(path).canonicalFilePath());
    if (dir.path().isEmpty()) return false;
    for (;;) {
      struct stat info {};
      if (::stat(QFile::encodeName(dir.path()).constData(), &info) != 0 || !(info.st_mode & S_IXOTH)) return false;
      if (dir.isRoot()) return true;
      dir.setPath(QFileInfo(dir.path()).path());
    }
  };
  for (const QString& candidate : {QDir::tempPath(), QStringLiteral("/tmp")})
    if (everyoneMayEnter(candidate)) return candidate;
  return {};
}

// This test program and the libraries of its build that it loaded (those below the build folder,
// the one above the program's), copied into a folder that every user may enter, readable and
// runnable by all: the build may lie where only its owner may enter (a home folder, a folder of
// mode 700), out of reach of a start of another user.
class ProgramForAnyUser {
 public:
  explicit ProgramForAnyUser(const QString& parent) : _dir(parent + QStringLiteral("/program-XXXXXX")) {
    if (!_dir.isValid()) return;
    struct Found {
      QString buildFolder = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).canonicalPath();
      QStringList files{QCoreApplication::applicationFilePath()};
    } found;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
          Found& found = *static_cast<Found*>(data);
          const QString path = QFileInfo(QFile::decodeName(info->dlpi_name)).canonicalFilePath();
          if (path.startsWith(found.buildFolder + QLatin1Char('/'))) found.files << path;
          return 0;
        },
        &found);
    const QFileDevice::Permissions everyoneReadsAndRuns(0x7755);
    _valid = QFile::setPermissions(_dir.path(), everyoneReadsAndRuns);
    for (const QString& file : found.files) {
      const QString copy = _dir.filePath(QFileInfo(file).fileName());
      _valid = _valid && QFile::copy(file, copy) && QFile::setPermissions(copy, everyoneReadsAndRuns);
    }
  }
  bool isValid() const { return _valid; }
  QString program() const { return _dir.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName()); }
  QString libraryFolder() const { return _dir.path(); }

 private:
  QTemporaryDir _dir;
  bool _valid = false;
};

// This test program again (`program`) as another user of this computer (`uid`, its own home and
// local data): it claims the folder, takes it over when told and the claim left that to the user,
// says each answer on a line ("CLAIM HELD", "TAKEOVER ELSEWHERE", …), and exits, giving up what it
// holds, unless told to wait until it is killed.
class Claimant {
 public:
  Claimant(const ProgramForAnyUser& program, uid_t uid, const QString& folder, const QString& home, bool takeOver,
           bool waits = false) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString libraryPath = env.value(QStringLiteral("LD_LIBRARY_PATH"));
    env.insert(QStringLiteral("LD_LIBRARY_PATH"),
               program.libraryFolder() + (libraryPath.isEmpty() ? QString() : QLatin1Char(':') + libraryPath));
    env.insert(QString::fromLatin1(kClaimantFolder), folder);
    env.insert(QString::fromLatin1(kClaimantTakesOver), takeOver ? QStringLiteral("1") : QString());
    env.insert(QString::fromLatin1(kClaimantWaits), waits ? QStringLiteral("1") : QString());
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    env.insert(QStringLiteral("TMPDIR"), home);
    _process.setProcessEnvironment(env);
    _process.setChildProcessModifier([uid] {
      // Nothing but the other user's rights are left; a failure ends the child before it claims.
      if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(97);
    });
    _process.start(program.program(), {QStringLiteral("--gtest_filter=DataFolderLock.Claimant")});
  }
  ~Claimant() {
    if (_process.state() != QProcess::NotRunning) {
      _process.kill();
      _process.waitForFinished();
    }
  }
  // The answer on the line that starts with `what` ("CLAIM", "TAKEOVER"); empty when none came.
  QByteArray answer(const QByteArray& what) {
    const auto found = [&]() -> QByteArray {
      for (const QByteArray& line : _said.split('\n'))
        if (line.startsWith(QByteArray(what + ' '))) return line.mid(what.size() + 1);
      return {};
    };
    spinUntil([&] {
      _said += _process.readAllStandardOutput();
      return !found().isEmpty() || _process.state() == QProcess::NotRunning;
    }, 30000);
    _said += _process.readAllStandardOutput();
    return found();
  }
  bool ended() { return spinUntil([&] { return _process.state() == QProcess::NotRunning; }, 30000); }
  QString output() { return QString::fromUtf8(_said + _process.readAllStandardError()); }
  QProcess& process() { return _process; }

 private:
  QProcess _process;
  QByteArray _said;
};

QByteArray claimName(Claim claim) { return QByteArray(claimWord(claim)).trimmed(); }

// Folders another user owns and may write, in a folder that everyone may enter, made in `parent`
// (which everyone may enter too).
class SharedPlace {
 public:
  explicit SharedPlace(const QString& parent) : _root(parent + QStringLiteral("/shared-XXXXXX")) {
    QFile::setPermissions(_root.path(), QFile::Permissions(0x7755));
  }
  bool isValid() const { return _root.isValid(); }
  QString folderOf(const QString& name, uid_t owner) {
    const QString path = _root.filePath(name);
    EXPECT_TRUE(QDir().mkpath(path));
    EXPECT_EQ(::chown(QFile::encodeName(path).constData(), owner, owner), 0);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
  }

 private:
  QTemporaryDir _root;
};

// This computer's lock of a folder as a user's start left it in its local data.
QString hereLockIn(const QString& home) {
  const QStringList found = hereLocksIn(home + QStringLiteral("/data"));
  if (found.size() != 1) return {};
  const QString app = found[0].section(QLatin1Char('/'), 0, 0);
  const QString lock = found[0].section(QLatin1Char('/'), 1);
  return home + QStringLiteral("/data/") + app + QStringLiteral("/folder-locks/") + lock;
}

}  // namespace

// Not a test of its own: the other user's start of the test below.
TEST(DataFolderLock, Claimant) {
  const QString folder = qEnvironmentVariable(kClaimantFolder);
  if (folder.isEmpty()) GTEST_SKIP() << "run by the tests of this file";
  const Claim claim = data_folder_lock::claim(folder);
  std::printf("CLAIM %s\n", claimName(claim).constData());
  if (claim == Claim::heldElsewhere && !qEnvironmentVariableIsEmpty(kClaimantTakesOver))
    std::printf("TAKEOVER %s\n", claimName(data_folder_lock::takeOver(folder)).constData());
  std::fflush(stdout);
  if (!qEnvironmentVariableIsEmpty(kClaimantWaits)) spinUntil([] { return false; }, 120000);
  std::exit(0);
}

// A lock of this computer whose process is gone is taken over, or at least offered as one of
// another computer, whoever owns it and whatever its form: a lock file of another user (a start with
// other rights), one this user may not read, a folder in its place; the folder's own lock and this
// computer's lock alike. A lock a live process holds is never taken, also when this user cannot
// read it. Each case as a start of its user makes it, claimed by a start of another user.
TEST(DataFolderLock, ALockWhoseProcessIsGoneIsTakenOverWhateverItsOwnerOrForm) {
  if (::geteuid() != 0) GTEST_SKIP() << "making another user's files and starts needs root";
  const QString everyones = everyonesTempPath();
  if (everyones.isEmpty()) GTEST_SKIP() << "no temporary folder here that every user may enter";
  const ProgramForAnyUser program(everyones);
  ASSERT_TRUE(program.isValid()) << "cannot copy this program where another user may start it";
  struct Case {
    const char* what;
    // Lays the lock in `folder` (the user's documents) or in the claimant's local data (`home`);
    // gives the process that holds it, when one lives on.
    std::function<std::unique_ptr<QObject>(const QString& folder, const QString& home, SharedPlace& place)> lay;
    QByteArray claimed;  // what the claim answers
    QByteArray takenOver;  // what taking over answers, when the claim offered it
  };
  // A root start over the folder, killed: its lock stays, root's.
  const auto rootsLeftLock = [](const QString& folder, SharedPlace& place) {
    OtherProcess root(folder, place.folderOf(QStringLiteral("root-data"), 0));
    EXPECT_EQ(root.claimed(), "HELD\n");
    root.process().kill();
    root.process().waitForFinished();
  };
  // A start of the claimant's own user, killed: its lock of this computer stays.
  const auto ownLeftLock = [&](const QString& folder, const QString& home) {
    Claimant own(program, kOtherUser, folder, home, false, true);
    EXPECT_EQ(own.answer("CLAIM"), "HELD") << own.output().toStdString();
    own.process().kill();
    own.process().waitForFinished();
    return hereLockIn(home);
  };
  const QList<Case> cases = {
      {"another user's lock, its process gone",
       [&](const QString& folder, const QString&, SharedPlace& place) -> std::unique_ptr<QObject> {
         rootsLeftLock(folder, place);
         QFile::setPermissions(lockFileOf(folder), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ReadGroup | QFileDevice::ReadOther);
         return nullptr;
       },
       "HELD", ""},
      {"another user's lock this user may not read, its process gone",
       [&](const QString& folder, const QString&, SharedPlace& place) -> std::unique_ptr<QObject> {
         rootsLeftLock(folder, place);
         QFile::setPermissions(lockFileOf(folder), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
         return nullptr;
       },
       "ELSEWHERE", "HELD"},
      {"a folder in place of the folder's lock",
       [&](const QString& folder, const QString&, SharedPlace&) -> std::unique_ptr<QObject> {
         EXPECT_TRUE(QDir().mkdir(lockFileOf(folder)));
         QFile kept(lockFileOf(folder) + QStringLiteral("/kept"));
         EXPECT_TRUE(kept.open(QIODevice::WriteOnly));
         return nullptr;
       },
       "ELSEWHERE", "HELD"},
      {"a folder in place of this computer's lock",
       [&](const QString& folder, const QString& home, SharedPlace&) -> std::unique_ptr<QObject> {
         const QString here = ownLeftLock(folder, home);
         EXPECT_FALSE(here.isEmpty());
         EXPECT_TRUE(QFile::remove(here));
         EXPECT_TRUE(QDir().mkdir(here));
         EXPECT_EQ(::chown(QFile::encodeName(here).constData(), kOtherUser, kOtherUser), 0);
         return nullptr;
       },
       "ELSEWHERE", "HELD"},
      {"this computer's lock that its user may not read, its process gone",
       [&](const QString& folder, const QString& home, SharedPlace&) -> std::unique_ptr<QObject> {
         const QString here = ownLeftLock(folder, home);
         EXPECT_FALSE(here.isEmpty());
         QFile::setPermissions(here, QFileDevice::Permissions());
         return nullptr;
       },
       "ELSEWHERE", "HELD"},
      {"another user's live start whose lock this user may not read",
       [&](const QString& folder, const QString&, SharedPlace& place) -> std::unique_ptr<QObject> {
         auto root = std::make_unique<QObject>();
         auto* process = new OtherProcess(folder, place.folderOf(QStringLiteral("root-data"), 0));
         QObject::connect(root.get(), &QObject::destroyed, [process] { delete process; });
         EXPECT_EQ(process->claimed(), "HELD\n");
         QFile::setPermissions(lockFileOf(folder), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
         return root;
       },
       "RUNNING_HERE", ""},
      {"another user's live start",
       [&](const QString& folder, const QString&, SharedPlace& place) -> std::unique_ptr<QObject> {
         auto root = std::make_unique<QObject>();
         auto* process = new OtherProcess(folder, place.folderOf(QStringLiteral("root-data"), 0));
         QObject::connect(root.get(), &QObject::destroyed, [process] { delete process; });
         EXPECT_EQ(process->claimed(), "HELD\n");
         return root;
       },
       "RUNNING_HERE", ""},
      {"a live start of the same user whose lock of this computer it may not read",
       [&](const QString& folder, const QString& home, SharedPlace&) -> std::unique_ptr<QObject> {
         auto owner = std::make_unique<QObject>();
         auto* process = new Claimant(program, kOtherUser, folder, home, false, true);
         QObject::connect(owner.get(), &QObject::destroyed, [process] { delete process; });
         EXPECT_EQ(process->answer("CLAIM"), "HELD");
         const QString here = hereLockIn(home);
         EXPECT_FALSE(here.isEmpty());
         QFile::setPermissions(here, QFileDevice::Permissions());
         return owner;
       },
       "RUNNING_HERE", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedPlace place(everyones);
    ASSERT_TRUE(place.isValid());
    const QString folder = place.folderOf(QStringLiteral("documents"), kOtherUser);
    const QString home = place.folderOf(QStringLiteral("home"), kOtherUser);
    const std::unique_ptr<QObject> holder = c.lay(folder, home, place);
    const auto lockFiles = [&] {
      QStringList found = hereLocksIn(home + QStringLiteral("/data"));
      if (QFileInfo::exists(lockFileOf(folder))) found << data_folder_lock::fileName();
      return found;
    };
    const QStringList before = lockFiles();

    Claimant claimant(program, kOtherUser, folder, home, true);
    EXPECT_EQ(claimant.answer("CLAIM"), c.claimed) << claimant.output().toStdString();
    EXPECT_EQ(claimant.answer("TAKEOVER"), c.takenOver) << claimant.output().toStdString();
    ASSERT_TRUE(claimant.ended());
    EXPECT_EQ(claimant.process().exitCode(), 0) << claimant.output().toStdString();
    if (c.claimed == "RUNNING_HERE") {
      EXPECT_EQ(lockFiles(), before) << "a live start's locks stay";
    } else {
      EXPECT_EQ(lockFiles(), QStringList()) << "the start that took the folder over gave it up at its end";
    }
  }
}

}  // namespace data_folder_lock_test
