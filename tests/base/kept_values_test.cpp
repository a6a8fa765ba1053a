// Values of the preferences that their readers could not read whole: kept aside as they were
// stored, once per distinct content, in the change that replaces them, and a write that cannot
// keep them does not happen; and the owners whose records the store keeps, so that a record under a key no
// account reads is named instead of hidden.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "base/errors/app_exception.h"
#include "base/prefs/kept_values.h"
#include "base/prefs/known_owners.h"
#include "base/prefs/ini_import.h"
#include "base/prefs/sqlite_preferences.h"
#include "base/time/app_clock.h"
#include "support/full_file_system.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace kept_values_test {

namespace {

bool readsWhole(const kept_values::Stored& stored) { return stored.isText() && !stored.text->contains(u'X'); }

// The kept values of a database, as its table holds them.
QList<QByteArray> keptBytesIn(const QString& database) {
  QList<QByteArray> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT bytes FROM kept ORDER BY id", -1, &statement, nullptr) == SQLITE_OK)
      while (sqlite3_step(statement) == SQLITE_ROW)
        out << QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, 0)), sqlite3_column_bytes(statement, 0));
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return out;
}

}  // namespace

// The product's store keeps a value that did not read whole in the same change as the write that
// replaces it, as it was stored (a value of the earlier file: as the import stored it, the file
// itself staying as it was), once per distinct content, and lists each with its key and owner; a write of a value that reads whole
// keeps nothing.
TEST(KeptValues, TheStoreKeepsAValueAsItStoodInTheChangeThatReplacesIt) {
  QTemporaryDir dir;
  const QString key = QStringLiteral("visitAudit:uid/1");  // a slash stays in the key
  const QString text = QString::fromUtf8(R"({"autoAXdit":false,"name":"Åsa, \"Ek\"; x = y"})");
  {
    QSettings earlier(dir.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat);
    earlier.setValue(ini_import::escapeKey(key), text);
  }
  const QByteArray line = text.toUtf8();
  const QString path = dir.filePath(QStringLiteral("preferences.db"));
  ASSERT_EQ(SqlitePreferences::importEarlier(path), std::nullopt);
  SqlitePreferences prefs(path);
  EXPECT_EQ(prefs.storedBytes(key), line);
  EXPECT_EQ(prefs.keepAside(QStringLiteral("absent"), std::nullopt), std::nullopt);

  EXPECT_NO_THROW(kept_values::replace(prefs, key, QStringLiteral("uid/1"), readsWhole, QStringLiteral("fine")));
  // Twice a value that does not read, as another writer (an older version, another process) left it.
  for (const QString& next : {QStringLiteral("fine too"), QStringLiteral("fine again")}) {
    ASSERT_TRUE(prefs.setString(key, QStringLiteral("X2")));
    EXPECT_NO_THROW(kept_values::replace(prefs, key, QStringLiteral("uid/1"), readsWhole, next));
  }
  EXPECT_EQ(keptBytesIn(path), (QList<QByteArray>{line, "X2"})) << "each distinct value that did not read, once";
  const QList<KeptValue> kept = prefs.keptValues();
  ASSERT_EQ(kept.size(), 2);
  EXPECT_EQ(kept[0].key, key);
  EXPECT_EQ(kept[0].owner, QStringLiteral("uid/1"));
  EXPECT_TRUE(kept[0].keptIn.startsWith(path + " (kept value 1: " + key)) << kept[0].keptIn.toStdString();
  EXPECT_EQ(prefs.getString(key), "fine again");
  EXPECT_EQ(prefs.location(), path);
  EXPECT_NO_THROW(kept_values::replace(prefs, key, std::nullopt, readsWhole, std::nullopt));
  EXPECT_FALSE(prefs.contains(key));
}

// On a disk with no room the value cannot be kept: the write that would replace it does not
// happen and says so (PreferencesWriteError), and the stored value stays as it was.
TEST(KeptValuesFullDisk, AValueThatCannotBeKeptIsNotReplaced) {
  FullFileSystem disk;
  if (!disk.isMounted()) GTEST_SKIP() << disk.skipReason().toStdString();
  const QString path = disk.filePath(QStringLiteral("preferences.db"));
  const QString key = QStringLiteral("healthForms:local");
  {
    SqlitePreferences prefs(path);
    ASSERT_TRUE(prefs.setString(key, QStringLiteral("[X]")));
  }
  ASSERT_TRUE(disk.fill());
  SqlitePreferences prefs(path);
  EXPECT_EQ(kept_values::afterRead(prefs, key, std::nullopt), std::nullopt) << "no room for the copy";
  EXPECT_THROW(kept_values::replace(prefs, key, std::nullopt, readsWhole, QStringLiteral("[new]")), PreferencesWriteError);
  EXPECT_EQ(prefs.getString(key), "[X]");
  EXPECT_TRUE(prefs.keptValues().isEmpty());
  disk.release();
  // The store that could not be opened whole is opened again on its schedule.
  const QDateTime later = QDateTime::currentDateTime().addSecs(3600);
  AppClock::setNowForTesting([later] { return later; });
  EXPECT_NO_THROW(kept_values::replace(prefs, key, std::nullopt, readsWhole, QStringLiteral("[new]")));
  AppClock::setNowForTesting({});
  EXPECT_EQ(keptBytesIn(path), QList<QByteArray>{"[X]"});
  EXPECT_EQ(prefs.getString(key), "[new]");
}

// A record has a reader when its owner is nobody ("local", "noauth") or an account that signed in
// here or stored a record here. Without a list (a device used only signed out, an earlier version's
// store) no other owner has one: their keys are named, and noting an account lists that account
// only, never an owner the store merely names. Keys of an owner that no account is, and keys whose
// prefix has one letter changed, missing or added, are named; the store's other keys are not.
TEST(KnownOwners, RecordsUnderAKeyNoAccountReadsAreNamed) {
  MemoryPreferences prefs;
  const QStringList keys{"healthForms:uidAnna", "healthFormDraft:uidBo", "visitAudit:local",
                         "odoFindings:uidCarl:p1", "healthFormPreviewPaneOpen", "healthForms:selectedId:uidAnna",
                         "healthForms:deletedIds:uidAnna", "appLocale"};
  for (const QString& key : keys) prefs.setString(key, QStringLiteral("v"));
  const QStringList forms{"healthForms:", "healthFormDraft:", "healthForms:selectedId:", "healthForms:deletedIds:"};
  EXPECT_FALSE(known_owners::isKnown(prefs, QStringLiteral("anyone"))) << "no list yet: nobody but the signed-out";
  EXPECT_TRUE(known_owners::isKnown(prefs, QStringLiteral("local")));
  QStringList unlisted = known_owners::unreadKeys(prefs, forms);
  unlisted.sort();
  EXPECT_EQ(unlisted, (QStringList{"healthFormDraft:uidBo", "healthForms:deletedIds:uidAnna", "healthForms:selectedId:uidAnna",
                                   "healthForms:uidAnna"}));

  ASSERT_TRUE(known_owners::note(prefs, QStringLiteral("uidDan")));
  EXPECT_EQ(*prefs.getStringList(QStringLiteral("knownOwners")), QStringList{"uidDan"}) << "never an owner only read";
  for (const char* account : {"uidAnna", "uidBo", "uidCarl"})
    ASSERT_TRUE(known_owners::note(prefs, QString::fromLatin1(account)));
  EXPECT_TRUE(known_owners::unreadKeys(prefs, forms).isEmpty());
  EXPECT_TRUE(known_owners::isKnown(prefs, QStringLiteral("local")));
  EXPECT_TRUE(known_owners::isKnown(prefs, QStringLiteral("noauth")));
  EXPECT_FALSE(known_owners::isKnown(prefs, QStringLiteral("uidAnXa")));

  const QStringList damaged{"healthForms:uidAnXa", "healthFormDraft:locXl", "healthFXrms:uidAnna", "healthFormsuidAnna",
                            "heaalthForms:uidAnna", "healthFormDrat:uidBo"};
  for (const QString& key : damaged) prefs.setString(key, QStringLiteral("v"));
  QStringList unread = known_owners::unreadKeys(prefs, forms);
  unread.sort();
  QStringList expected = damaged;
  expected.sort();
  EXPECT_EQ(unread, expected);
  EXPECT_TRUE(known_owners::unreadKeys(prefs, {QStringLiteral("visitAudit:")}).isEmpty());
}

}  // namespace kept_values_test
