// The preferences file damaged as disks and crashes damage it, each time opened by the real store
// and written once: nothing it held is lost without its bytes kept beside it, a damaged section
// line hides no preference, a copy is made once per distinct content (also when each start is
// killed half-way through keeping it), and a file that cannot be kept aside is not written.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "base/prefs/ini_entries.h"
#include "base/prefs/preferences.h"
#include "support/damage_sweep.h"
#include "support/full_file_system.h"
#include "support/killed_at.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace preferences_damage_test {

namespace {

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void lay(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

QMap<QString, qint64> snapshot(const QString& folder) {
  QMap<QString, qint64> out;
  for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
    out.insert(info.fileName(), info.isDir() ? -1 : info.size());
  return out;
}

QStringList copiesIn(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("preferences.unreadable-*")}, QDir::Files, QDir::Name);
}

// Preferences of the kinds the app keeps: texts, flags, numbers, lists, JSON texts of two accounts.
const QList<std::pair<QString, QVariant>>& seedValues() {
  static const QList<std::pair<QString, QVariant>> values = {
      {QStringLiteral("appLocale"), QStringLiteral("sv")},
      {QStringLiteral("desktopSidebarCollapsed"), true},
      {QStringLiteral("speakerThresholdOverride"), 0.75},
      {QStringLiteral("analyticsReportHiddenBlocks"), QStringList{QStringLiteral("a"), QStringLiteral("b, c")}},
      {QStringLiteral("visitAudit:uidAnna"), QStringLiteral(R"({"autoAudit":true,"profiles":[{"id":"p1"}]})")},
      {QStringLiteral("healthForms:uidBo"), QStringLiteral(R"([{"id":"f1","title":"Anamnes"}])")},
      {QStringLiteral("odoFindings:uidAnna:p1"), QStringLiteral(R"([{"tooth":16,"note":"Åsa"}])")},
  };
  return values;
}

struct Seed {
  QByteArray bytes;
  QMap<QString, QVariant> values;                              // as the store reads them back
  QMap<QString, std::pair<qsizetype, qsizetype>> lines;      // of each key, its line
  std::pair<qsizetype, qsizetype> section;                     // the "[General]" line
};

Seed makeSeed() {
  Seed s;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("preferences.ini"));
  {
    SettingsPreferences prefs(path);
    for (const auto& [key, value] : seedValues()) EXPECT_TRUE(prefs.setValue(key, value));
    for (const auto& [key, value] : seedValues()) s.values.insert(key, *prefs.value(key));
  }
  s.bytes = bytesOf(path);
  qsizetype at = 0;
  for (const QByteArray& line : s.bytes.split('\n')) {
    const std::pair<qsizetype, qsizetype> range{at, at + line.size() + 1};
    if (line.startsWith('[')) s.section = range;
    for (const auto& [key, value] : seedValues())
      if (line.startsWith(QByteArray(SettingsPreferences::escapeKey(key).replace(QLatin1Char(':'), QLatin1String("%3A")).toUtf8() + '=')))
        s.lines.insert(key, range);
    at = range.second;
  }
  EXPECT_EQ(s.lines.size(), seedValues().size());
  return s;
}

struct Outcome {
  QByteArray file;  // after the first write
  QMap<QString, std::optional<QVariant>> read;  // by the first start, of each seed key
  QMap<QString, std::optional<QVariant>> after;  // by a start after the write
  QList<QByteArray> copies;
  bool written = false;
  QMap<QString, qint64> afterFirst;
  QMap<QString, qint64> afterSecond;
};

Outcome startAndWrite(const damage_sweep::Damaged& damaged) {
  Outcome out;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("preferences.ini"));
  lay(path, damaged.bytes);
  LogCapture quiet;
  {
    SettingsPreferences prefs(path);
    for (const auto& [key, value] : seedValues()) out.read.insert(key, prefs.value(key));
    out.written = prefs.setString(QStringLiteral("tour_optout"), QStringLiteral("true"));
  }
  for (const QString& name : copiesIn(dir.path())) out.copies << bytesOf(dir.filePath(name));
  out.file = bytesOf(path);
  out.afterFirst = snapshot(dir.path());
  {
    SettingsPreferences prefs(path);
    for (const auto& [key, value] : seedValues()) out.after.insert(key, prefs.value(key));
    EXPECT_TRUE(prefs.setString(QStringLiteral("tour_optout"), QStringLiteral("true")));
  }
  out.afterSecond = snapshot(dir.path());
  return out;
}

void check(const Seed& seed, const damage_sweep::Damaged& damaged, const Outcome& out) {
  EXPECT_TRUE(out.written);
  for (const auto& [key, value] : seedValues()) {
    // A line is touched by damage of its bytes or of the line end before it (so damage of the
    // section line hides none of the others).
    const auto [begin, end] = seed.lines.value(key);
    const std::optional<QVariant> expected = seed.values.value(key);
    if (!damaged.touches(begin - 1, end)) {
      EXPECT_EQ(out.read.value(key), expected) << key.toStdString() << " untouched, not read";
      EXPECT_EQ(out.after.value(key), expected) << key.toStdString() << " untouched, not kept";
    }
  }
  // Every line that stood is on the disk: in the file as it is now (a name damaged into another
  // reads whole, as a preference of that name), or in the copy of the file as it stood.
  if (!out.copies.contains(damaged.bytes)) {
    const QList<QByteArray> now = out.file.split('\n');
    for (const QByteArray& line : damaged.bytes.split('\n'))
      EXPECT_TRUE(line.isEmpty() || now.contains(line)) << "a line lost, and the file is not kept";
  }
  EXPECT_LE(out.copies.size(), 1);
  EXPECT_EQ(out.afterSecond, out.afterFirst) << "the second start changed the folder";
}

constexpr char kKillFolder[] = "DR_PREFERENCES_KILL_FOLDER";

}  // namespace

TEST(PreferencesDamageSweep, NothingIsLostWithoutItsBytesKeptWhateverByteIsDamaged) {
  const Seed seed = makeSeed();
  damage_sweep::Bounds bounds;
  bounds.positions = 30;
  bounds.severalBytes = 8;
  const int run = damage_sweep::sweep<Outcome>(
      seed.bytes, startAndWrite, [&](const damage_sweep::Damaged& d, const Outcome& o) { check(seed, d, o); }, bounds);
  EXPECT_GT(run, 100);
}

// A quote in the section line made QSettings read no preference at all, and the first write left
// a file of that one preference. Each byte of the line: every preference is there after the
// write, and the file as it stood beside it, once.
TEST(PreferencesDamage, AQuoteInTheSectionLineHidesNoPreference) {
  const Seed seed = makeSeed();
  for (qsizetype at = seed.section.first; at < seed.section.second - 1; ++at) {
    SCOPED_TRACE(at);
    QByteArray damaged = seed.bytes;
    damaged[at] = '"';
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.ini"));
    lay(path, damaged);
    LogCapture log;
    SettingsPreferences prefs(path);
    for (const auto& [key, value] : seedValues()) EXPECT_EQ(prefs.value(key), seed.values.value(key)) << key.toStdString();
    EXPECT_TRUE(prefs.setString(QStringLiteral("appLocale"), QStringLiteral("uk")));
    EXPECT_EQ(log.startingWith("The preferences file could not be read in full: set aside as").size(), 1)
        << log.messages().join('\n').toStdString();
    const QStringList copies = copiesIn(dir.path());
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(bytesOf(dir.filePath(copies[0])), damaged);
    SettingsPreferences next(path);
    EXPECT_EQ(next.getString(QStringLiteral("appLocale")), QStringLiteral("uk"));
    EXPECT_EQ(next.value(QStringLiteral("healthForms:uidBo")), seed.values.value(QStringLiteral("healthForms:uidBo")));
  }
}

// On a really full disk a file that did not read whole cannot be kept aside: no write happens and
// each says so, the file stays byte for byte; the changes asked for meanwhile land once there is
// room, after the copy.
TEST(PreferencesDamageFullDisk, AFileThatCannotBeKeptAsideIsNotWritten) {
  const Seed seed = makeSeed();
  FullFileSystem disk;
  if (!disk.isMounted()) GTEST_SKIP() << disk.skipReason().toStdString();
  const QString path = disk.filePath(QStringLiteral("preferences.ini"));
  QByteArray damaged = seed.bytes;
  damaged[seed.section.first + 2] = '"';
  lay(path, damaged);
  ASSERT_TRUE(disk.fill());
  LogCapture log;
  SettingsPreferences prefs(path);
  EXPECT_FALSE(prefs.setString(QStringLiteral("appLocale"), QStringLiteral("uk")));
  EXPECT_EQ(prefs.getString(QStringLiteral("appLocale")), QStringLiteral("uk")) << "waiting, readable";
  EXPECT_EQ(bytesOf(path), damaged);
  EXPECT_TRUE(copiesIn(disk.path()).isEmpty());
  EXPECT_EQ(log.startingWith("Could not write the preference appLocale").size(), 1);
  EXPECT_EQ(log.startingWith("The preferences file could not be read in full and could not be set aside").size(), 1);

  disk.release();
  EXPECT_TRUE(prefs.setString(QStringLiteral("themeMode"), QStringLiteral("dark")));
  ASSERT_EQ(copiesIn(disk.path()).size(), 1);
  EXPECT_EQ(bytesOf(disk.filePath(copiesIn(disk.path())[0])), damaged);
  SettingsPreferences next(path);
  EXPECT_EQ(next.getString(QStringLiteral("appLocale")), QStringLiteral("uk"));
  EXPECT_EQ(next.getString(QStringLiteral("themeMode")), QStringLiteral("dark"));
  EXPECT_EQ(next.value(QStringLiteral("visitAudit:uidAnna")), seed.values.value(QStringLiteral("visitAudit:uidAnna")));
}

// A whole file opened on a really full disk, where nothing can be made beside it to judge it by, is
// not taken for a damaged one: no copy is kept, then or once there is room, and its values stay.
TEST(PreferencesDamageFullDisk, AWholeFileOpenedOnAFullDiskIsNotKeptAside) {
  const Seed seed = makeSeed();
  FullFileSystem disk;
  if (!disk.isMounted()) GTEST_SKIP() << disk.skipReason().toStdString();
  const QString path = disk.filePath(QStringLiteral("preferences.ini"));
  lay(path, seed.bytes);
  ASSERT_TRUE(disk.fill());
  SettingsPreferences prefs(path);
  EXPECT_EQ(prefs.value(QStringLiteral("visitAudit:uidAnna")), seed.values.value(QStringLiteral("visitAudit:uidAnna")));
  EXPECT_FALSE(prefs.setString(QStringLiteral("appLocale"), QStringLiteral("uk")));
  EXPECT_EQ(bytesOf(path), seed.bytes);
  disk.release();
  EXPECT_TRUE(prefs.setString(QStringLiteral("themeMode"), QStringLiteral("dark")));
  EXPECT_TRUE(copiesIn(disk.path()).isEmpty());
  SettingsPreferences next(path);
  EXPECT_EQ(next.getString(QStringLiteral("themeMode")), QStringLiteral("dark"));
  for (const auto& [key, value] : seedValues()) {
    if (key != QStringLiteral("appLocale")) {
      EXPECT_EQ(next.value(key), seed.values.value(key)) << key.toStdString();
    }
  }
}

// Not a test of its own: the start killed by the test below.
TEST(PreferencesKilledWhileSettingAside, Start) {
  const QString folder = qEnvironmentVariable(kKillFolder);
  if (folder.isEmpty()) GTEST_SKIP() << "run by PreferencesKilledWhileSettingAside.AddsNoSecondCopy";
  SettingsPreferences prefs(folder + QStringLiteral("/preferences.ini"));
  prefs.setString(QStringLiteral("tour_optout"), QStringLiteral("true"));
}

// A start killed while the copy of the damaged file is made, then between keeping it aside and
// replacing the file (between the new file's link and its rename), again and again: one copy in
// all, and the start that runs to its end settles the file.
TEST(PreferencesKilledWhileSettingAside, AddsNoSecondCopy) {
  const Seed seed = makeSeed();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("preferences.ini"));
  QByteArray damaged = seed.bytes;
  damaged[seed.section.first + 3] = '"';
  lay(path, damaged);
  QProcessEnvironment env;
  env.insert(QString::fromLatin1(kKillFolder), dir.path());
  const killed_at::Operation kills[] = {
      {QStringLiteral("link"), QStringLiteral("preferences.unreadable-*"), 1},  // the copy's own making
      {QStringLiteral("rename"), QStringLiteral("preferences.ini"), 1},
      {QStringLiteral("rename"), QStringLiteral("preferences.ini"), 1},
      {QStringLiteral("rename"), QStringLiteral("preferences.ini"), 1},
  };
  for (const killed_at::Operation& at : kills) {
    SCOPED_TRACE(at.pattern.toStdString());
    const killed_at::Outcome child = killed_at::run(QStringLiteral("PreferencesKilledWhileSettingAside.Start"), at, env);
    ASSERT_TRUE(child.killed) << child.output.toStdString();
    EXPECT_EQ(bytesOf(path), damaged) << "the file as it stood until its copy is whole";
    EXPECT_LE(copiesIn(dir.path()).size(), 1);
  }
  {
    SettingsPreferences prefs(path);
    EXPECT_EQ(prefs.value(QStringLiteral("odoFindings:uidAnna:p1")), seed.values.value(QStringLiteral("odoFindings:uidAnna:p1")));
    EXPECT_TRUE(prefs.setString(QStringLiteral("tour_optout"), QStringLiteral("true")));
  }
  const QStringList copies = copiesIn(dir.path());
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(bytesOf(dir.filePath(copies[0])), damaged);
  // A copy a killed write left whose random suffix is lower-case letters only stays, as a user's
  // copy would (see owner_only_file): it is no kept copy, and not counted here.
  QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  static const QRegularExpression wordCopy(QStringLiteral("\\Apreferences\\.ini\\.[a-z]{6}\\z"));
  left.removeIf([](const QString& name) { return wordCopy.match(name).hasMatch(); });
  EXPECT_EQ(left, (QStringList{QStringLiteral("preferences.ini"), copies[0]}));
}


constexpr char kManyFolder[] = "DR_PREFS_MANY_FOLDER";
constexpr char kManyWriter[] = "DR_PREFS_MANY_WRITER";
constexpr int kManyRounds = 30;

// One of several processes that open the same file again and again and write to it: values of one
// length, so that files of one size replace each other.
TEST(PreferencesOpenedByManyProcesses, Writer) {
  const QString folder = qEnvironmentVariable(kManyFolder);
  if (folder.isEmpty()) GTEST_SKIP() << "run by PreferencesOpenedByManyProcesses.AWholeFileIsNeverKeptAside";
  const QString me = qEnvironmentVariable(kManyWriter);
  const QString path = folder + QStringLiteral("/preferences.ini");
  const QString mine = QStringLiteral("round_") + me;
  for (int round = 0; round < kManyRounds; ++round) {
    SettingsPreferences prefs(path);
    const QString stamp = QStringLiteral("%1-%2").arg(me).arg(round, 4, 10, QLatin1Char('0'));
    ASSERT_TRUE(prefs.setString(mine, stamp));
    ASSERT_TRUE(prefs.setString(QStringLiteral("last"), stamp));
    ASSERT_EQ(prefs.getString(mine), stamp);
    // What the others write never puts back an older value of mine.
    ASSERT_EQ(ini_entries::valueBytes(bytesOf(path), mine), stamp.toUtf8());
  }
}

// Processes that open and write one whole file at once never judge it damaged: no copy is kept
// aside, nothing of theirs is left beside it, and every writer's last value is in it.
TEST(PreferencesOpenedByManyProcesses, AWholeFileIsNeverKeptAside) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("preferences.ini"));
  {
    // A file as large as a clinic's: reading it takes a while.
    SettingsPreferences prefs(path);
    for (int i = 0; i < 30; ++i)
      ASSERT_TRUE(prefs.setString(QStringLiteral("healthForms:uid%1").arg(i), QString(12000, QLatin1Char('a' + i % 26))));
  }
  constexpr int kWriters = 4;
  std::vector<std::unique_ptr<QProcess>> writers;
  for (int i = 0; i < kWriters; ++i) {
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kManyFolder), dir.path());
    env.insert(QString::fromLatin1(kManyWriter), QStringLiteral("w%1").arg(i));
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(QProcess::MergedChannels);
    child->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=PreferencesOpenedByManyProcesses.Writer")});
    writers.push_back(std::move(child));
  }
  QByteArray said;
  for (auto& child : writers) {
    ASSERT_TRUE(child->waitForFinished(300000));
    const QByteArray output = child->readAll();
    EXPECT_EQ(child->exitCode(), 0) << output.toStdString();
    for (const QByteArray& line : output.split('\n'))
      if (line.contains("preferences")) said += line + '\n';
  }
  EXPECT_EQ(copiesIn(dir.path()).join(u' ').toStdString(), "") << said.toStdString();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).join(u' ').toStdString(),
            "preferences.ini");
  SettingsPreferences prefs(path);
  for (int i = 0; i < kWriters; ++i)
    EXPECT_EQ(prefs.getString(QStringLiteral("round_w%1").arg(i)), QStringLiteral("w%1-%2").arg(i).arg(kManyRounds - 1, 4, 10, QLatin1Char('0')));
}

}  // namespace preferences_damage_test
