// The entries of a preferences file read as QSettings reads them, checked against QSettings itself
// on files damaged as disks damage them: the same keys, and for each the exact bytes that give the
// same value.
#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>

#include "base/prefs/ini_entries.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace ini_entries_test {

namespace {

void lay(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file as the product's store writes it: JSON texts with quotes, commas, ';', '=' and a
// backslash, a list, a text with a line end, a key with characters QSettings escapes.
QByteArray seedIn(const QTemporaryDir& dir) {
  const QString path = dir.filePath(QStringLiteral("seed.ini"));
  {
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(QStringLiteral("healthForms:local"),
                      QString::fromUtf8(R"([{"id":"a","name":"Åsa; x = y, \\ z","q":[1,2]}])"));
    settings.setValue(QStringLiteral("visitAudit:uid-1"), QStringLiteral(R"({"version":1,"autoAudit":false})"));
    settings.setValue(QStringLiteral("list"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    settings.setValue(QStringLiteral("appLocale"), QStringLiteral("sv"));
    settings.setValue(QStringLiteral("note"), QStringLiteral("x\ny\tz"));
    settings.setValue(QString::fromUtf8("kö y"), QStringLiteral("1"));
  }
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

}  // namespace

TEST(IniEntries, KeysAreEscapedAsTheSettingsLibraryWritesThem) {
  EXPECT_EQ(ini_entries::escapedKey(QStringLiteral("healthForms:local")), "healthForms%3Alocal");
  EXPECT_EQ(ini_entries::escapedKey(QStringLiteral("a/b %")), "a\\b%20%25");
  EXPECT_EQ(ini_entries::escapedKey(QString::fromUtf8("ö→")), "%F6%U2192");
}

// Every damaged file: the entries of its first section are the keys QSettings reads, and the bytes
// of each entry's value, alone in a file, read back as the value QSettings gives in the whole one.
TEST(IniEntries, DamagedFilesReadAsTheSettingsLibraryReadsThem) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray seed = seedIn(dir);
  const int inputs = qEnvironmentVariableIntValue("DR_FUZZ_INPUTS") > 0 ? qEnvironmentVariableIntValue("DR_FUZZ_INPUTS")
                                                                          : 1500;
  QRandomGenerator random(quint32(qEnvironmentVariableIntValue("DR_FUZZ_SEED") + 11));
  const char replacements[] = {'x', '"', '\0', '\n', '\\', ';', '=', '[', ']', ' ', '%'};
  int file = 0;
  for (int input = 0; input < inputs; ++input) {
    QByteArray damaged = seed;
    const int damages = 1 + random.bounded(3);
    for (int d = 0; d < damages && !damaged.isEmpty(); ++d) {
      const int at = random.bounded(int(damaged.size()));
      if (random.bounded(3) == 0)
        damaged.remove(at, 1);
      else
        damaged[at] = replacements[random.bounded(int(sizeof replacements))];
    }
    SCOPED_TRACE(damaged.toStdString());
    // A new name for every file read: QSettings keeps one parse per name for the whole process.
    const QString path = dir.filePath(QStringLiteral("%1.ini").arg(++file));
    lay(path, damaged);
    const QSettings whole(path, QSettings::IniFormat);
    QStringList expected = whole.allKeys();
    QStringList found;
    for (const ini_entries::Entry& entry : ini_entries::entries(damaged)) {
      const QString key = entry.section == QLatin1String("General") ? entry.key : entry.section + u'/' + entry.key;
      if (!found.contains(key)) found << key;
    }
    expected.sort();
    found.sort();
    ASSERT_EQ(found, expected);
    for (const ini_entries::Entry& entry : ini_entries::entries(damaged)) {
      // QSettings gives no value for an empty key, nor under a key with a group in it.
      if (entry.section != QLatin1String("General") || entry.key.isEmpty() || entry.key.contains(u'/')) continue;
      const std::optional<QByteArray> bytes = ini_entries::valueBytes(damaged, entry.key);
      ASSERT_TRUE(bytes);
      const QString alone = dir.filePath(QStringLiteral("%1.ini").arg(++file));
      lay(alone, "[General]\nk=" + *bytes + (entry.end < damaged.size() ? "\n" : ""));
      EXPECT_EQ(QSettings(alone, QSettings::IniFormat).value(QStringLiteral("k")), whole.value(entry.key))
          << entry.key.toStdString();
      QFile::remove(alone);
    }
    QFile::remove(path);
  }
}

}  // namespace ini_entries_test
