#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "base/text/app_ids.h"
#include "base/files/app_dirs.h"
#include "base/files/runtime_abi.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace app_ids_dirs_test {

TEST(AppIds, UuidV4IsLowerCaseVersion4AndUnique) {
  static const QRegularExpression form(
      "\\A[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\z");
  QSet<QString> seen;
  for (int i = 0; i < 2000; ++i) {
    const QString id = AppIds::uuidV4();
    ASSERT_TRUE(form.match(id).hasMatch()) << id.toStdString();
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 2000);
}

TEST(RuntimeAbi, NamesSystemAndProcessor) {
  const QString abi = currentRuntimeAbi();
  EXPECT_TRUE(QRegularExpression("\\A[a-z]+_[a-z0-9]+\\z").match(abi).hasMatch()) << abi.toStdString();
#if defined(Q_OS_LINUX) && defined(Q_PROCESSOR_X86_64)
  EXPECT_EQ(abi, "linux_x64");
#endif
}

constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                             QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// The folders follow the user's home; point it at a scratch folder so nothing real is touched.
class AppDirsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR"}) {
      _saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    }
    qputenv("HOME", _home.path().toUtf8());
    qputenv("TMPDIR", (_home.path() + "/tmp").toUtf8());
    QDir(_home.path()).mkpath("tmp");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    for (const auto& s : _saved) {
      if (s.had) {
        qputenv(s.name, s.value);
      } else {
        qunsetenv(s.name);
      }
    }
  }
  struct Saved {
    const char* name;
    bool had;
    QByteArray value;
  };
  QList<Saved> _saved;
  QTemporaryDir _home;
};

TEST_F(AppDirsTest, FoldersExistAfterTheCall) {
  const QString documents = runTask(AppDirs::documents());
  const QString support = runTask(AppDirs::support());
  const QString temporary = runTask(AppDirs::temporary());
  for (const QString& path : {documents, support, temporary}) {
    EXPECT_TRUE(QFileInfo(path).isDir()) << path.toStdString();
    EXPECT_TRUE(path.startsWith(_home.path())) << path.toStdString();
  }
  EXPECT_NE(documents, support);
  EXPECT_NE(support, temporary);
  // Takes of patient audio are kept there: never in the folder the machine's accounts share.
  EXPECT_FALSE(temporary.startsWith(QDir::tempPath())) << temporary.toStdString();
  // Each folder made here holds patient data: the user's only from the moment it exists.
  for (const QString& path : {documents, support, temporary})
    EXPECT_EQ(QFile::permissions(path) & kOthers, QFileDevice::Permissions()) << path.toStdString();
}

// A documents folder the user already has keeps its modes; the application's own folder, made
// open by an earlier version, is made the user's only.
TEST_F(AppDirsTest, AnExistingDocumentsFolderKeepsItsModesAndTheApplicationsOwnIsTightened) {
  const QString documents = runTask(AppDirs::documents());
  const QString support = runTask(AppDirs::support());
  const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                        QFileDevice::ExeOther;
  ASSERT_TRUE(QFile::setPermissions(documents, open));
  ASSERT_TRUE(QFile::setPermissions(support, open));
  EXPECT_EQ(runTask(AppDirs::documents()), documents);
  EXPECT_EQ(runTask(AppDirs::support()), support);
  EXPECT_EQ(QFile::permissions(documents) & kOthers, QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                         QFileDevice::ReadOther | QFileDevice::ExeOther);
  EXPECT_EQ(QFile::permissions(support) & kOthers, QFileDevice::Permissions());
}

}  // namespace app_ids_dirs_test
