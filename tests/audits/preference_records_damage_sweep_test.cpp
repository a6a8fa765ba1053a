// The records the preferences file keeps as JSON values (an account's health form templates, its
// form draft, its audit settings), written by the real repositories into a real preferences file,
// then damaged as disks damage them: each byte of a record's line in turn replaced by a letter, a
// quote, a NUL byte, or deleted (tests/support/damage_sweep.h). After each damage, a start (the
// preferences opened, the builder's templates and draft, the audit settings) and one ordinary
// write of each (a template saved, the draft edited, a checklist added):
// - every record of the undamaged file is on disk: read whole in the file, or kept as it stood
//   (a copy of the value, or of the whole file);
// - none is hidden: a record under a key no account reads is named where its area is shown;
// - what was lost is said: the copy is named by the area's notice or by Home.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>

#include "audits/visit_audit_repo.h"
#include "audits/visit_audit_store.h"
#include "base/files/set_aside.h"
#include "base/prefs/ini_entries.h"
#include "base/prefs/preferences.h"
#include "forms/health_form_templates_repo.h"
#include "support/async_test.h"
#include "support/damage_sweep.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace preference_records_damage_sweep_test {

namespace {

using damage_sweep::bytesOf;
using damage_sweep::lay;

using Json = nlohmann::ordered_json;

const QString kAnna = QStringLiteral("uidAnna");
const QString kTemplates = QStringLiteral("healthForms:uidAnna");
const QString kDraft = QStringLiteral("healthFormDraft:uidAnna");
const QString kAudit = QStringLiteral("visitAudit:uidAnna");

HealthFormTemplate form(const char* id, const char* name) {
  return HealthFormTemplate::fromJson(Json::parse(
      std::string(R"({"id":")") + id + R"(","name":")" + name +
      R"(","titles":{"sv":"Hälsa"},"enabledLangs":{"sv":true},"langs":{"sv":{"questions":{)"
      R"("allergy":{"type":"choice","label":"Allergi?","options":["Ja","Nej"],"required":true},)"
      R"("notes":{"type":"string","label":"Övrigt"}},"questionOrder":["allergy","notes"]}}})"));
}

VisitAuditRepo::Options offline() {
  return VisitAuditRepo::Options{[] { return std::optional<QString>(kAnna); }, [] { return false; }, {}, {}};
}

std::unique_ptr<VisitAuditStore> auditStoreOn(Preferences& prefs) {
  auto ids = std::make_shared<int>(0);
  return std::make_unique<VisitAuditStore>(VisitAuditStore::Options{
      [] { return std::optional<QString>(kAnna); }, &prefs, std::make_shared<VisitAuditRepo>(offline()),
      [ids] { return QStringLiteral("checklist-%1").arg(++*ids); }});
}

// QSettings' reading of one key of a file's bytes, from a file of its own name (QSettings keeps one
// parse per name for the whole process).
std::optional<QVariant> valueIn(const QByteArray& file, const QString& key) {
  static int made = 0;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("read-%1.ini").arg(++made));
  lay(path, file);
  const QSettings settings(path, QSettings::IniFormat);
  const QString stored = SettingsPreferences::escapeKey(key);
  if (!settings.contains(stored)) return std::nullopt;
  return settings.value(stored);
}

kept_values::Stored storedIn(const QByteArray& file, const QString& key) {
  kept_values::Stored stored;
  const std::optional<QVariant> value = valueIn(file, key);
  stored.present = value.has_value();
  if (value && value->typeId() == QMetaType::QString) stored.text = value->toString();
  return stored;
}

// One record kind: how its value reads, and its records as JSON texts (what must not be lost).
struct Kind {
  QString key;
  std::function<bool(const kept_values::Stored&)> whole;
  std::function<QStringList(const kept_values::Stored&)> records;
};

QList<Kind> kinds() {
  return {
      {kTemplates, [](const kept_values::Stored& s) { return HealthFormTemplatesRepo::readTemplates(s).whole; },
       [](const kept_values::Stored& s) {
         QStringList out;
         for (const HealthFormTemplate& t : HealthFormTemplatesRepo::readTemplates(s).templates)
           out << QString::fromStdString(t.toJson().dump());
         return out;
       }},
      {kDraft, [](const kept_values::Stored& s) { return HealthFormTemplatesRepoDrafts::readDraft(s).whole; },
       [](const kept_values::Stored& s) {
         const auto read = HealthFormTemplatesRepoDrafts::readDraft(s);
         return read.draft ? QStringList{HealthFormTemplatesRepo::encodeDraft(*read.draft)} : QStringList();
       }},
      {kAudit, [](const kept_values::Stored& s) { return VisitAuditPreferencesRepo::readStored(s).whole; },
       [](const kept_values::Stored& s) {
         const VisitAuditConfigRead read = VisitAuditPreferencesRepo::readStored(s);
         QStringList out{QStringLiteral("autoAudit=%1").arg(read.config.autoAudit),
                         QStringLiteral("active=") + read.config.activeProfileId};
         for (const VisitAuditProfile& p : read.config.profiles) out << QString::fromStdString(p.toJson().dump());
         return out;
       }},
  };
}

// The preferences file as the app leaves it: three forms, a draft, two checklists with "audit
// every visit" off, and the language.
QByteArray seedFile() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("preferences.ini"));
  {
    SettingsPreferences prefs(path);
    prefs.setString(QStringLiteral("appLocale"), QStringLiteral("sv"));
    HealthFormTemplatesRepo forms([] { return std::optional<QString>(kAnna); }, &prefs);
    forms.saveTemplatesForCurrentUser({form("t1", "Första"), form("t2", "Andra"), form("t3", "Tredje")});
    forms.saveDraftForCurrentUser({form("draft", "Utkast"), QStringLiteral("sv")});
    auto store = auditStoreOn(prefs);
    runTask(store->saveProfile(QStringLiteral("# Min\n- Regel ett\n- Regel två"), QStringLiteral("Min"),
                               VisitAuditProfileSource::custom));
    runTask(store->saveProfile(QStringLiteral("- Kontroll"), QStringLiteral("Import"), VisitAuditProfileSource::imported));
    runTask(store->setAutoAudit(false));
  }
  return bytesOf(path);
}

// Where a key's line stands in the file: from its key to its line end, inclusive.
std::pair<qsizetype, qsizetype> lineOf(const QByteArray& file, const QString& key) {
  for (const ini_entries::Entry& entry : ini_entries::entries(file))
    if (entry.key == SettingsPreferences::escapeKey(key)) return {entry.begin, entry.end + 1};
  ADD_FAILURE() << "no line for " << key.toStdString();
  return {0, 0};
}

struct Disk {
  QByteArray file;                           // preferences.ini after the start and the writes
  QList<std::pair<QString, QByteArray>> copies;  // every other file of its folder, by path
  QStringList named;                         // what the areas' notices and Home name
};

// A start over the damaged file, then one ordinary write of each record; what the disk holds then.
Disk startAndWrite(const QByteArray& damaged) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("preferences.ini"));
  lay(path, damaged);
  Disk disk;
  {
    SettingsPreferences prefs(path);
    HealthFormTemplatesRepo forms([] { return std::optional<QString>(kAnna); }, &prefs);
    // The builder's load (the Forms tab's, which adds the built-in form, stores nothing over a list
    // that does not read whole: health_form_templates_repo_test), then a form saved into the
    // list and the draft edited.
    HealthFormTemplates templates = forms.loadTemplatesForCurrentUser(false);
    const std::optional<HealthFormDraft> draft = forms.loadDraftForCurrentUser();
    templates.push_back(form("t-new", "Ny"));
    HealthFormDraft edited = draft.value_or(HealthFormDraft{form("draft", "Utkast"), QStringLiteral("sv")});
    edited.formTemplate.name += QStringLiteral(" (ändrad)");
    // The audit settings' load, then a checklist added.
    auto store = auditStoreOn(prefs);
    runTask(store->ensureLoaded());
    EXPECT_NO_THROW(forms.saveTemplatesForCurrentUser(templates));
    EXPECT_NO_THROW(forms.saveDraftForCurrentUser(edited));
    runTask(store->saveProfile(QStringLiteral("- Ny regel"), QStringLiteral("Ny"), VisitAuditProfileSource::custom));
    const kept_values::Places formsKept = forms.keptPlacesForCurrentUser();
    const kept_values::Places auditKept = store->keptPlaces();
    disk.named << formsKept.keptAside << formsKept.forNoAccount << auditKept.keptAside << auditKept.forNoAccount;
  }
  disk.file = bytesOf(path);
  for (const set_aside::Copy& copy : set_aside::copiesIn(dir.path())) disk.named << copy.path;
  for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
    if (name != QLatin1String("preferences.ini") && name != QLatin1String("preferences.ini.lock"))
      disk.copies.append({dir.filePath(name), bytesOf(dir.filePath(name))});
  // The paths name the folder that goes now: what matters is which copy is named.
  for (QString& named : disk.named) named.replace(dir.path(), QStringLiteral("<dir>"));
  for (auto& [copyPath, bytes] : disk.copies) copyPath.replace(dir.path(), QStringLiteral("<dir>"));
  return disk;
}

// Whether a text names the copy, or the store's entry "<store> (<key>)".
bool isNamed(const Disk& disk, const QString& what) {
  return std::any_of(disk.named.begin(), disk.named.end(), [&what](const QString& n) { return n.contains(what); });
}

// The invariant over every record kind after a damage of the line of `sweptKey`: `damagedLine` is
// that line as damaged, the other lines stand as in the seed.
void checkAllRecords(const QByteArray& seed, const QByteArray& damaged, const QString& sweptKey,
                     const QByteArray& damagedLine, const Disk& disk) {
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.key.toStdString());
    const kept_values::Stored live = storedIn(disk.file, kind.key);
    ASSERT_TRUE(live.present) << "the record's key holds the value written last";
    ASSERT_TRUE(kind.whole(live)) << "what the app wrote reads whole";
    const QStringList liveRecords = kind.records(live);
    const kept_values::Stored atStart = storedIn(damaged, kind.key);
    if (atStart.present && kind.whole(atStart)) {
      // Read whole at the start: none of its records was lost by the reading, and each is in the
      // file still (the draft is one record, which the edit replaces).
      const QStringList read = kind.records(atStart);
      EXPECT_EQ(read.size(), kind.records(storedIn(seed, kind.key)).size());
      if (kind.key == kDraft) continue;
      for (const QString& record : read) EXPECT_TRUE(liveRecords.contains(record)) << record.toStdString();
      continue;
    }
    // Not read whole, or not there: its bytes as the damaged file held them are kept in a copy
    // (of the value, or of the whole file, or of a value that swallowed its line), or they stand
    // in the file under a key that is named.
    const std::optional<QByteArray> value = ini_entries::valueBytes(damaged, SettingsPreferences::escapeKey(kind.key));
    const auto [begin, end] = lineOf(seed, kind.key);
    QByteArray line = kind.key == sweptKey ? damagedLine : seed.mid(begin, end - begin);
    if (line.endsWith('\n')) line.chop(1);
    bool kept = false;
    for (const auto& [copyPath, bytes] : disk.copies) {
      if (bytes == damaged || (value && bytes == *value) || (!value && bytes.contains(line))) {
        kept = true;
        EXPECT_TRUE(isNamed(disk, copyPath)) << "a copy nobody names: " << copyPath.toStdString();
      }
    }
    if (kept) continue;
    // The line read as an entry of its own: under the key its damage gave it, the value it held is
    // in the file (as the settings library writes it back), and that key is named.
    const QList<ini_entries::Entry> alone = ini_entries::entries("[General]\n" + line + '\n');
    ASSERT_EQ(alone.size(), 1) << "a line that is no entry is kept in a copy of the file";
    const QString damagedKey = alone[0].key;
    const std::optional<QVariant> held = valueIn("[General]\n" + line + '\n', SettingsPreferences::unescapeKey(damagedKey));
    EXPECT_EQ(valueIn(disk.file, SettingsPreferences::unescapeKey(damagedKey)), held) << "on disk under its key";
    EXPECT_TRUE(isNamed(disk, QStringLiteral("(%1)").arg(SettingsPreferences::unescapeKey(damagedKey))))
        << "hidden under " << damagedKey.toStdString();
  }
}

// Sweeps the bytes of one record's line of the seed file.
void sweepLineOf(const QString& key, const damage_sweep::Bounds& bounds) {
  const QByteArray seed = seedFile();
  const auto [begin, end] = lineOf(seed, key);
  ASSERT_GT(end, begin);
  const QByteArray line = seed.mid(begin, end - begin);
  const int run = damage_sweep::sweep<Disk>(
      line, [&](const damage_sweep::Damaged& d) { return startAndWrite(seed.left(begin) + d.bytes + seed.mid(end)); },
      [&](const damage_sweep::Damaged& d, const Disk& disk) {
        checkAllRecords(seed, seed.left(begin) + d.bytes + seed.mid(end), key, d.bytes, disk);
      },
      bounds);
  EXPECT_GT(run, 0);
}

}  // namespace

TEST(PreferenceRecordsDamageSweep, AccountsFormTemplatesLoseNothing) { sweepLineOf(kTemplates, {.positions = 40, .severalBytes = 6}); }

TEST(PreferenceRecordsDamageSweep, AccountsFormDraftLosesNothing) { sweepLineOf(kDraft, {.positions = 30, .severalBytes = 6}); }

TEST(PreferenceRecordsDamageSweep, AccountsAuditSettingsLoseNothing) { sweepLineOf(kAudit, {.positions = 30, .severalBytes = 6}); }

}  // namespace preference_records_damage_sweep_test
