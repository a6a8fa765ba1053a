// Copies kept of what a read could not take in whole: the exact bytes, owner-only, once per
// distinct content, named so that they read back (whose, of what, when), and on a really full disk
// no write before they are kept.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "base/errors/app_exception.h"
#include "base/files/set_aside.h"
#include "support/full_file_system.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace set_aside_test {

namespace {

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void lay(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

const QDateTime kAt(QDate(2024, 5, 1), QTime(14, 3, 22), Qt::LocalTime);

}  // namespace

// A whole file, a file of an account, and records of a store (names that hold what a file name
// cannot): each copy holds exactly the bytes kept, is its owner's only, names what it copies, whose
// and when; the same bytes again make no second copy, other bytes a second one in the same second.
TEST(SetAside, KeepsTheExactBytesOncePerContentAndListsWhatItKept) {
  struct Case {
    const char* name;
    QString file;
    QString record;
    QString suffix;
    std::optional<QString> owner;
    QString firstName;  // of the first copy
  };
  const Case cases[] = {
      {"the job store", QStringLiteral("local_pipeline_jobs.json"), {}, {}, std::nullopt,
       QStringLiteral("local_pipeline_jobs.unreadable-20240501-140322.json")},
      {"a draft of an account", QStringLiteral("anon_17.draft"), {}, {}, QStringLiteral("uidAnna"),
       QStringLiteral("anon_17.unreadable-20240501-140322.of-uidAnna.draft")},
      {"a record of the preferences", QStringLiteral("preferences.ini"), QStringLiteral("visitAudit:uid/Anna.x"),
       QStringLiteral(".json"), QStringLiteral("uid Anna"),
       QStringLiteral("preferences.record-visitAudit%3Auid%2FAnna%2Ex.unreadable-20240501-140322.of-uid%20Anna.json")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(c.file);
    lay(path, "what stands now");
    const set_aside::Source source = c.record.isEmpty() ? set_aside::Source::file(path, c.owner)
                                                        : set_aside::Source::recordIn(path, c.record, c.suffix, c.owner);
    const QByteArray damaged("{\"a\":\0\"Åsa\"", 12);

    const QString first = set_aside::keep(source, damaged, kAt);
    EXPECT_EQ(QFileInfo(first).fileName(), c.firstName);
    EXPECT_EQ(bytesOf(first), damaged);
    EXPECT_EQ(QFile::permissions(first) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(set_aside::isCopyName(QFileInfo(first).fileName()));
    EXPECT_EQ(set_aside::keep(source, damaged, kAt.addSecs(3600)), first) << "the same bytes: the same copy";
    const QString second = set_aside::keep(source, damaged + "x", kAt);
    EXPECT_NE(second, first);
    EXPECT_EQ(bytesOf(second), damaged + "x");
    EXPECT_EQ(filesIn(dir.path()).size(), 3) << "the file and two copies";
    EXPECT_EQ(bytesOf(path), "what stands now");

    const QList<set_aside::Copy> copies = set_aside::copiesOf(source);
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(set_aside::copiesIn(dir.path()), copies);
    for (const set_aside::Copy& copy : copies) {
      EXPECT_EQ(copy.file, c.record.isEmpty() ? c.file : QFileInfo(c.file).completeBaseName());
      EXPECT_EQ(copy.record, c.record);
      EXPECT_EQ(copy.owner, c.owner);
      EXPECT_EQ(copy.keptAt, kAt);
    }
    // The copies of a record are not the file's, nor the other way round.
    const set_aside::Source other = c.record.isEmpty() ? set_aside::Source::recordIn(path, QStringLiteral("k"), QStringLiteral(".json"))
                                                       : set_aside::Source::file(path);
    EXPECT_TRUE(set_aside::copiesOf(other).isEmpty());
  }
  EXPECT_FALSE(set_aside::isCopyName(QStringLiteral("anon_17.draft")));
  EXPECT_FALSE(set_aside::isCopyName(QStringLiteral("local_pipeline_jobs.json")));
}

// A kill while a copy was written leaves its temporary file (owner_only_file's mark), whole or cut
// short, with or without the copy itself: the next keeping of those bytes removes it and makes no
// second copy of the same content. A file of another name beside it stays.
TEST(SetAside, WhatAKillLeftWhileKeepingGoesAndMakesNoSecondCopy) {
  for (const bool copyLanded : {false, true}) {
    SCOPED_TRACE(copyLanded ? "killed after the copy was in place" : "killed before its rename");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.ini"));
    lay(path, "[General]\nx=\"1");
    const set_aside::Source source = set_aside::Source::file(path);
    const QString copy = dir.filePath(QStringLiteral("preferences.unreadable-20240501-140322.ini"));
    lay(copy + QStringLiteral(".writing-aB3dE9"), "[General]\nx=\"1");
    lay(copy + QStringLiteral(".writing-Zz9y8X"), "[Gen");
    lay(copy + QStringLiteral(".aB3dE9"), "[General]\nx=\"1");  // a copy of the user's
    if (copyLanded) lay(copy, "[General]\nx=\"1");

    const QString kept = set_aside::keep(source, "[General]\nx=\"1", kAt.addSecs(60));
    EXPECT_EQ(bytesOf(kept), "[General]\nx=\"1");
    QStringList expected{QStringLiteral("preferences.ini"), QFileInfo(kept).fileName(),
                         QFileInfo(copy).fileName() + QStringLiteral(".aB3dE9")};
    expected.sort();
    EXPECT_EQ(filesIn(dir.path()), expected);
    if (copyLanded) {
      EXPECT_EQ(kept, copy);
    }
  }
}

// On a really full disk the bytes of a read that was not whole cannot be kept: every write before
// them is refused (and says why), none after a whole read is; once there is room the next write
// keeps them first, once.
TEST(SetAside, OnAFullDiskNoWriteHappensBeforeTheBytesAreKept) {
  FullFileSystem disk(256 * 1024);
  if (!disk.isMounted()) GTEST_SKIP() << disk.skipReason().toStdString();
  const QString path = disk.filePath(QStringLiteral("local_pipeline_jobs.json"));
  lay(path, "{\"Xobs\":[]}");
  ASSERT_TRUE(disk.fill());

  set_aside::Guard guard(set_aside::Source::file(path));
  EXPECT_FALSE(guard.afterRead("{\"Xobs\":[]}", false, kAt));
  EXPECT_TRUE(guard.waiting());
  EXPECT_FALSE(guard.failure().isEmpty());
  for (int write = 0; write < 2; ++write) {
    try {
      guard.beforeWrite(kAt);
      ADD_FAILURE() << "a write before the bytes are kept";
    } catch (const AppException& e) {
      EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
    }
  }
  EXPECT_EQ(filesIn(disk.path()).filter(QStringLiteral("local_pipeline_jobs")), QStringList{QStringLiteral("local_pipeline_jobs.json")});

  set_aside::Guard whole(set_aside::Source::file(path));
  EXPECT_FALSE(whole.afterRead("{}", true, kAt));
  EXPECT_NO_THROW(whole.beforeWrite(kAt));

  disk.release();
  ASSERT_NO_THROW(guard.beforeWrite(kAt));
  EXPECT_FALSE(guard.waiting());
  ASSERT_TRUE(guard.keptIn());
  EXPECT_EQ(bytesOf(*guard.keptIn()), "{\"Xobs\":[]}");
  guard.beforeWrite(kAt.addSecs(5));
  EXPECT_EQ(set_aside::copiesOf(guard.source()).size(), 1);
}

}  // namespace set_aside_test
