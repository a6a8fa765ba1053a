#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "base/files/owner_only_file.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace owner_only_file_test {

namespace {
void lay(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}
}  // namespace

// A write killed between its link and its rename leaves "<name>.XXXXXX", a whole copy of personal
// data: the next write removes it, and leaves every other file of the folder alone.
TEST(OwnerOnlyFile, TheNextWriteRemovesACopyLeftByAWriteCutShort) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("local_jobs.json"));
  lay(path, "old");
  for (const char* name : {"local_jobs.json.aB3dE9", "local_jobs.json.Q1w2E3", "local_jobs.json.backup",
                           "local_jobs.json.aB3dE", "other.json.aB3dE9", "local_jobs.jsonaB3dE9"})
    lay(dir.filePath(QString::fromLatin1(name)), "patient text");

  owner_only_file::write(path, QByteArray("new"));

  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
            QStringList({"local_jobs.json", "local_jobs.json.aB3dE", "local_jobs.json.backup", "local_jobs.jsonaB3dE9",
                         "other.json.aB3dE9"}));
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), QByteArray("new"));
  EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}

}  // namespace owner_only_file_test
