// The records the preferences keep as JSON values (an account's health form templates, its form
// draft, its audit settings), written by the real repositories into a real preferences database,
// then damaged as a disk damages a stored value: each byte of a record's value, and of its key, in
// turn replaced by a letter, a quote, a NUL byte, or deleted (tests/support/damage_sweep.h). After
// each damage, a start (the preferences opened, the builder's templates and draft, the audit
// settings) and one ordinary write of each (a template saved, the draft edited, a checklist added):
// - every record of the undamaged store is on disk: read whole in the store, or kept as it stood;
// - none is hidden: a record under a key no account reads is named where its area is shown;
// - what was lost is said: the kept value is named by the area's notice.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "audits/visit_audit_repo.h"
#include "audits/visit_audit_store.h"
#include "base/files/set_aside.h"
#include "base/prefs/sqlite_preferences.h"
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

// A database's rows, read by the library itself: each key's value as a text where it is one.
QMap<QString, QByteArray> rowsOf(const QString& path, const char* sql = "SELECT key, value FROM preferences") {
  QMap<QString, QByteArray> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK)
      while (sqlite3_step(statement) == SQLITE_ROW)
        out.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                                     sqlite3_column_bytes(statement, 0)),
                   QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, 1)), sqlite3_column_bytes(statement, 1)));
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return out;
}

kept_values::Stored storedIn(const QMap<QString, QByteArray>& rows, const QString& key) {
  kept_values::Stored stored;
  stored.present = rows.contains(key);
  if (stored.present) stored.text = QString::fromUtf8(rows.value(key));
  return stored;
}

// Changes one row of a database as a damaged disk would: its key or its value's bytes.
void damageRow(const QString& path, const QString& key, const std::optional<QByteArray>& newKey,
               const std::optional<QByteArray>& newValue) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  const char* sql = newKey ? "UPDATE preferences SET key = ?1 WHERE key = ?2" : "UPDATE preferences SET value = ?1 WHERE key = ?2";
  ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK);
  const QByteArray bytes = newKey ? *newKey : *newValue;
  sqlite3_bind_text(statement, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
  const QByteArray old = key.toUtf8();
  sqlite3_bind_text(statement, 2, old.constData(), int(old.size()), SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
  sqlite3_finalize(statement);
  sqlite3_close(db);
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

// The preferences database as the app leaves it: three forms, a draft, two checklists with "audit
// every visit" off, and the language.
QByteArray seedDatabase() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("preferences.db"));
  {
    SqlitePreferences prefs(path);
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

struct Disk {
  QMap<QString, QByteArray> rows;      // the store's values after the start and the writes
  QMap<QString, QByteArray> kept;      // the values kept aside, by where they are named
  QStringList named;                   // what the areas' notices and Home name
};

// A start over the damaged database, then one ordinary write of each record; what the disk holds
// then.
Disk startAndWrite(const QByteArray& seed, const QString& key, const std::optional<QByteArray>& newKey,
                   const std::optional<QByteArray>& newValue) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("preferences.db"));
  lay(path, seed);
  damageRow(path, key, newKey, newValue);
  Disk disk;
  {
    SqlitePreferences prefs(path);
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
    const QList<KeptValue> keptValues = prefs.keptValues();
    const QList<QByteArray> keptBytes = rowsOf(path, "SELECT printf('%08d', id), bytes FROM kept").values();
    for (int n = 0; n < keptBytes.size() && n < keptValues.size(); ++n) disk.kept.insert(keptValues[n].keptIn, keptBytes[n]);
  }
  disk.rows = rowsOf(path);
  EXPECT_TRUE(set_aside::copiesIn(dir.path()).isEmpty()) << "a damaged value is no damaged database";
  return disk;
}

// Whether a text names the copy, or the store's entry "<store> (<key>)".
bool isNamed(const Disk& disk, const QString& what) {
  return std::any_of(disk.named.begin(), disk.named.end(), [&what](const QString& n) { return n.contains(what); });
}

// The invariant over every record kind after a damage of the row of `sweptKey` (its value or its
// key); the other rows stand as in the seed.
void checkAllRecords(const QMap<QString, QByteArray>& seed, const QMap<QString, QByteArray>& damaged,
                     const Disk& disk) {
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.key.toStdString());
    const kept_values::Stored live = storedIn(disk.rows, kind.key);
    ASSERT_TRUE(live.present) << "the record's key holds the value written last";
    ASSERT_TRUE(kind.whole(live)) << "what the app wrote reads whole";
    const QStringList liveRecords = kind.records(live);
    const kept_values::Stored atStart = storedIn(damaged, kind.key);
    if (atStart.present && kind.whole(atStart)) {
      // Read whole at the start: none of its records was lost by the reading, and each is in the
      // store still (the draft is one record, which the edit replaces).
      const QStringList read = kind.records(atStart);
      EXPECT_EQ(read.size(), kind.records(storedIn(seed, kind.key)).size());
      if (kind.key == kDraft) continue;
      for (const QString& record : read) EXPECT_TRUE(liveRecords.contains(record)) << record.toStdString();
      continue;
    }
    if (atStart.present) {
      // Not read whole: its bytes as the damaged store held them are kept, and the place is named.
      bool kept = false;
      for (auto it = disk.kept.cbegin(); it != disk.kept.cend(); ++it) {
        if (it.value() != damaged.value(kind.key)) continue;
        kept = true;
        EXPECT_TRUE(isNamed(disk, it.key())) << "a kept value nobody names: " << it.key().toStdString();
      }
      EXPECT_TRUE(kept) << "a value that did not read whole is not kept";
      continue;
    }
    // Not there: its key was damaged. The value stands under the key its damage gave it, and that
    // key is named.
    for (auto it = damaged.cbegin(); it != damaged.cend(); ++it) {
      if (seed.contains(it.key())) continue;
      EXPECT_EQ(disk.rows.value(it.key()), it.value()) << "on disk under its key";
      EXPECT_TRUE(isNamed(disk, QStringLiteral("(%1)").arg(it.key()))) << "hidden under " << it.key().toStdString();
    }
  }
}

// Sweeps the bytes of one record's value of the seed database, then those of its key.
void sweepRowOf(const QString& key, const damage_sweep::Bounds& bounds) {
  const QByteArray seed = seedDatabase();
  QTemporaryDir dir;
  const QString seedPath = dir.filePath(QStringLiteral("seed.db"));
  lay(seedPath, seed);
  const QMap<QString, QByteArray> seedRows = rowsOf(seedPath);
  ASSERT_TRUE(seedRows.contains(key));
  const auto damagedRows = [&seedRows, &key](const std::optional<QByteArray>& newKey,
                                             const std::optional<QByteArray>& newValue) {
    QMap<QString, QByteArray> rows = seedRows;
    if (newValue) rows.insert(key, *newValue);
    if (newKey) rows.insert(QString::fromUtf8(*newKey), rows.take(key));
    return rows;
  };
  int run = damage_sweep::sweep<Disk>(
      seedRows.value(key), [&](const damage_sweep::Damaged& d) { return startAndWrite(seed, key, std::nullopt, d.bytes); },
      [&](const damage_sweep::Damaged& d, const Disk& disk) {
        checkAllRecords(seedRows, damagedRows(std::nullopt, d.bytes), disk);
      },
      bounds);
  damage_sweep::Bounds keyBounds;
  keyBounds.positions = 40;
  run += damage_sweep::sweep<Disk>(
      key.toUtf8(),
      [&](const damage_sweep::Damaged& d) {
        // A key damaged into another that stands already (none does here) is not a damage of this row.
        return startAndWrite(seed, key, d.bytes, std::nullopt);
      },
      [&](const damage_sweep::Damaged& d, const Disk& disk) { checkAllRecords(seedRows, damagedRows(d.bytes, std::nullopt), disk); },
      keyBounds);
  EXPECT_GT(run, 0);
}

}  // namespace

TEST(PreferenceRecordsDamageSweep, AccountsFormTemplatesLoseNothing) { sweepRowOf(kTemplates, {.positions = 40, .severalBytes = 6}); }

TEST(PreferenceRecordsDamageSweep, AccountsFormDraftLosesNothing) { sweepRowOf(kDraft, {.positions = 30, .severalBytes = 6}); }

TEST(PreferenceRecordsDamageSweep, AccountsAuditSettingsLoseNothing) { sweepRowOf(kAudit, {.positions = 30, .severalBytes = 6}); }

}  // namespace preference_records_damage_sweep_test
