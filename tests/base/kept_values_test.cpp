// Values of the preferences that their readers could not read whole: kept aside as the file held
// them, once per distinct content, before a write replaces them, and a write that cannot keep them
// does not happen; and the owners whose records the store keeps, so that a record under a key no
// account reads is named instead of hidden.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "base/errors/app_exception.h"
#include "base/prefs/ini_entries.h"
#include "base/prefs/kept_values.h"
#include "base/prefs/known_owners.h"
#include "base/prefs/preferences.h"
#include "support/full_file_system.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace kept_values_test {

namespace {

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool readsWhole(const kept_values::Stored& stored) { return stored.isText() && !stored.text->contains(u'X'); }

}  // namespace

// The product's store keeps the value's bytes as its file holds them, in a file beside it named
// after the key (owner-only, as set_aside keeps every copy), once per distinct content; a value
// replaced by a write that keeps nothing stays, and every copy is listed with its key and owner.
TEST(KeptValues, TheFilesStoreKeepsAValueAsItsLineHoldsItBeforeAWriteReplacesIt) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("preferences.ini"));
  const QString key = QStringLiteral("visitAudit:uid/1");  // a slash stays in the key
  const QString text = QString::fromUtf8(R"({"autoAXdit":false,"name":"Åsa, \"Ek\"; x = y"})");
  {
    SettingsPreferences prefs(path);
    ASSERT_TRUE(prefs.setString(key, text));
  }
  const QByteArray stored = *ini_entries::valueBytes(bytesOf(path), SettingsPreferences::escapeKey(key));
  SettingsPreferences prefs(path);
  EXPECT_EQ(prefs.storedBytes(key), stored);
  EXPECT_EQ(prefs.keepAside(QStringLiteral("absent"), std::nullopt), std::nullopt);

  for (int replace = 0; replace < 2; ++replace) {
    EXPECT_NO_THROW(kept_values::beforeReplacing(prefs, key, QStringLiteral("uid/1"), readsWhole));
    ASSERT_TRUE(prefs.setString(key, replace == 0 ? QStringLiteral("X2") : QStringLiteral("fine")));
  }
  const QList<KeptValue> kept = prefs.keptValues();
  ASSERT_EQ(kept.size(), 2) << "each distinct text that did not read, once";
  EXPECT_EQ(kept[0].key, key);
  EXPECT_EQ(kept[0].owner, QStringLiteral("uid/1"));
  const QList<QByteArray> copies{bytesOf(kept[0].keptIn), bytesOf(kept[1].keptIn)};
  EXPECT_TRUE(copies.contains(stored)) << "the first value as its line held it";
  EXPECT_TRUE(copies.contains(QByteArray("X2")));
  for (const KeptValue& copy : kept) {
    EXPECT_EQ(QFileInfo(copy.keptIn).absolutePath(), dir.path());
    EXPECT_EQ(QFile::permissions(copy.keptIn) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
  }
  EXPECT_EQ(prefs.getString(key), "fine");
  EXPECT_EQ(prefs.location(), path);
}

// On a disk with no room the value cannot be kept: the write that would replace it does not
// happen and says so (PreferencesWriteError), and the stored value stays as it was.
TEST(KeptValuesFullDisk, AValueThatCannotBeKeptIsNotReplaced) {
  FullFileSystem disk;
  if (!disk.isMounted()) GTEST_SKIP() << disk.skipReason().toStdString();
  const QString path = disk.filePath(QStringLiteral("preferences.ini"));
  const QString key = QStringLiteral("healthForms:local");
  {
    SettingsPreferences prefs(path);
    ASSERT_TRUE(prefs.setString(key, QStringLiteral("[X]")));
  }
  const QByteArray before = bytesOf(path);
  ASSERT_TRUE(disk.fill());
  SettingsPreferences prefs(path);
  EXPECT_EQ(kept_values::afterRead(prefs, key, std::nullopt), std::nullopt) << "no room for the copy";
  EXPECT_THROW(kept_values::beforeReplacing(prefs, key, std::nullopt, readsWhole), PreferencesWriteError);
  EXPECT_EQ(bytesOf(path), before);
  EXPECT_TRUE(prefs.keptValues().isEmpty());
  disk.release();
  EXPECT_NO_THROW(kept_values::beforeReplacing(prefs, key, std::nullopt, readsWhole));
  ASSERT_EQ(prefs.keptValues().size(), 1);
  EXPECT_EQ(bytesOf(prefs.keptValues()[0].keptIn), QByteArray("[X]"));
}

// A record has a reader when its owner is nobody ("local", "noauth") or an account that stored a
// record here. A store of an earlier version has no list: every owner counts until the first
// record is stored, which lists every owner the store names then. Keys of an owner that no account
// is, and keys whose prefix has one letter changed, missing or added, are named; the store's other
// keys are not.
TEST(KnownOwners, RecordsUnderAKeyNoAccountReadsAreNamed) {
  MemoryPreferences prefs;
  const QStringList keys{"healthForms:uidAnna", "healthFormDraft:uidBo", "visitAudit:local",
                         "odoFindings:uidCarl:p1", "healthFormPreviewPaneOpen", "healthForms:selectedId:uidAnna",
                         "healthForms:deletedIds:uidAnna", "appLocale"};
  for (const QString& key : keys) prefs.setString(key, QStringLiteral("v"));
  const QStringList forms{"healthForms:", "healthFormDraft:", "healthForms:selectedId:", "healthForms:deletedIds:"};
  EXPECT_TRUE(known_owners::isKnown(prefs, QStringLiteral("anyone"))) << "no list yet";
  EXPECT_TRUE(known_owners::unreadKeys(prefs, forms).isEmpty());

  ASSERT_TRUE(known_owners::note(prefs, QStringLiteral("uidDan")));
  QStringList listed = *prefs.getStringList(QStringLiteral("knownOwners"));
  listed.sort();
  EXPECT_EQ(listed, (QStringList{"uidAnna", "uidBo", "uidCarl", "uidDan"}));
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
