#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "base/errors/app_exception.h"
#include "base/files/owner_only_file.h"
#include "base/files/owner_only_folder.h"
#include "support/full_file_system.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace owner_only_file_test {

namespace {
void lay(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray contentOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
    QFileDevice::WriteUser | QFileDevice::ExeUser;
}  // namespace

// A write killed between its link and its rename leaves its copy under the app's mark
// ("<name>.writing-XXXXXX"), a whole copy of personal data: the next write removes it, and leaves
// every other file of the folder alone, whatever its suffix (a user's copy, as private and as new
// as the file, may carry any).
TEST(OwnerOnlyFile, TheNextWriteRemovesACopyLeftByAWriteCutShort) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("local_jobs.json"));
  lay(path, "old");
  for (const char* name : {"local_jobs.json.writing-aB3dE9", "local_jobs.json.writing-Q1w2E3"})
    lay(dir.filePath(QString::fromLatin1(name)), "patient text");
  const QStringList others{"local_jobs.json.aB3dE9",         "local_jobs.json.Q1w2E3",  "local_jobs.json.backup",
                           "local_jobs.json.aB3dE",          "local_jobs.json.copied",  "local_jobs.jsonaB3dE9",
                           "local_jobs.json.writing-aB3dE",  "other.json.writing-aB3dE9"};
  for (const QString& name : others) lay(dir.filePath(name), "patient text");
  ASSERT_TRUE(QFile::setPermissions(dir.filePath(QStringLiteral("local_jobs.json.copied")),
                                    QFileDevice::ReadOwner | QFileDevice::WriteOwner));

  owner_only_file::write(path, QByteArray("new"));

  QStringList expected = others;
  expected << QStringLiteral("local_jobs.json");
  expected.sort();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), QByteArray("new"));
  EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}

// On a file system with no free block, small and large contents, whole or in pieces: the write
// fails with the system's reason, the file keeps its old bytes, and no temporary copy stays.
TEST(OwnerOnlyFile, OnAFullDiskAWriteFailsWithTheSystemsReasonAndTheFileKeepsItsBytes) {
  FullFileSystem disk(256 * 1024);
  if (!disk.isMounted()) GTEST_SKIP() << disk.skipReason().toStdString();
  const QString path = disk.filePath(QStringLiteral("local_pipeline_jobs.json"));
  const QByteArray old(534, 'o');
  lay(path, old);
  ASSERT_TRUE(disk.fill());

  struct Case {
    const char* name;
    QByteArray content;
    bool inPieces;
  };
  const Case cases[] = {
      {"a small content (kept in a buffer until the commit)", QByteArray(600, 'n'), false},
      {"one byte", QByteArray("n"), false},
      {"a content larger than the disk", QByteArray(512 * 1024, 'n'), false},
      {"many small pieces", QByteArray(600, 'n'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      if (c.inPieces) {
        owner_only_file::write(path, [&](QIODevice& file) {
          bool ok = true;
          for (qsizetype i = 0; i < c.content.size(); i += 10) ok = ok && file.write(c.content.mid(i, 10)) == 10;
          return ok;
        });
      } else {
        owner_only_file::write(path, c.content);
      }
      ADD_FAILURE() << "the write reported success";
    } catch (const AppException& e) {
      EXPECT_TRUE(e.message().contains(QStringLiteral("No space left on device"))) << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
    }
    EXPECT_EQ(contentOf(path), old);
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({".filler", "local_pipeline_jobs.json"}));
  }

  // With room again the same write lands.
  disk.release();
  owner_only_file::write(path, QByteArray(600, 'n'));
  EXPECT_EQ(contentOf(path), QByteArray(600, 'n'));
}

// Folders for personal data are made the user's only, every missing one on the way included; a
// folder that exists keeps its modes unless it is the system's own.
TEST(OwnerOnlyFolder, MissingFoldersAreMadeTheUsersOnlyAndOnlyTheSystemsOwnAreTightened) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "the folders under the user's profile restrict access on Windows";
#endif
  QTemporaryDir dir;
  const QFileDevice::Permissions open = kOwnerOnlyFolder | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                        QFileDevice::ReadOther | QFileDevice::ExeOther;
  const QString users = dir.filePath(QStringLiteral("Documents"));
  ASSERT_TRUE(QDir().mkdir(users));
  ASSERT_TRUE(QFile::setPermissions(users, open));

  const QString profile = users + QStringLiteral("/app/voice_profile");
  EXPECT_TRUE(owner_only_folder::create(profile));
  EXPECT_EQ(QFile::permissions(users), open);
  EXPECT_EQ(QFile::permissions(users + QStringLiteral("/app")), kOwnerOnlyFolder);
  EXPECT_EQ(QFile::permissions(profile), kOwnerOnlyFolder);

  // An older folder of the system's own, made open by an earlier version, is tightened by make().
  ASSERT_TRUE(QFile::setPermissions(profile, open));
  EXPECT_TRUE(owner_only_folder::create(profile));
  EXPECT_EQ(QFile::permissions(profile), open);
  EXPECT_TRUE(owner_only_folder::make(profile));
  EXPECT_EQ(QFile::permissions(profile), kOwnerOnlyFolder);
  EXPECT_TRUE(owner_only_folder::make(users + QStringLiteral("/outbox")));
  EXPECT_EQ(QFile::permissions(users + QStringLiteral("/outbox")), kOwnerOnlyFolder);

  // A plain file in the way is no folder.
  lay(dir.filePath(QStringLiteral("plain")), "x");
  EXPECT_FALSE(owner_only_folder::make(dir.filePath(QStringLiteral("plain"))));
  EXPECT_FALSE(owner_only_folder::create(dir.filePath(QStringLiteral("plain/inner"))));
}

}  // namespace owner_only_file_test
