// Records under an owner that names no account are named, whoever the owner was: the audit
// settings' key of a device used only signed out ("visitAudit:local"), of a signed-out owner on a
// device with accounts and of a signed-in account, damaged at every byte in every way; and the
// same key in an earlier version's preferences file, damaged at every byte of it, through the
// import and an account's sign-in. After each damage the owner's settings read as written, or
// what holds them is named where Home and the audit card name what no account reads.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include "audits/visit_audit_preferences_repo.h"
#include "base/files/set_aside.h"
#include "base/prefs/ini_import.h"
#include "base/prefs/kept_values.h"
#include "base/prefs/known_owners.h"
#include "base/prefs/prefs_keys.h"
#include "base/prefs/sqlite_preferences.h"
#include "support/damage_sweep.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace owner_keys_damage_sweep_test {

namespace {

const QString kAnna = QStringLiteral("uidAnna");

// Settings as a user leaves them: "audit every visit" off and a checklist of their own.
VisitAuditConfigData written() {
  VisitAuditConfigData config;
  config.autoAudit = false;
  config.activeProfileId = QStringLiteral("p1");
  config.profiles = {VisitAuditProfile{QStringLiteral("p1"), QStringLiteral("Journalkrav"),
                                       VisitAuditProfileSource::custom, QStringLiteral("- Anamnes")}};
  return config;
}

// Whether Home (the places KeptCopies names) and the audit card name the stored key.
bool namedEverywhere(const Preferences& prefs, const QString& owner, const QString& key) {
  const QString place = kept_values::placeOf(prefs, key);
  const kept_values::Places home = kept_values::placesOf(prefs, {}, QString(), PrefsKeys::ownerPrefixes());
  const kept_values::Places card = VisitAuditPreferencesRepo([] { return std::nullopt; }, const_cast<Preferences*>(&prefs)).keptPlaces(owner);
  return (home.forNoAccount.contains(place) || home.keptAside.contains(place)) &&
         (card.forNoAccount.contains(place) || card.keptAside.contains(place));
}

}  // namespace

TEST(OwnerKeysDamageSweep, ADamagedAuditSettingsKeyOfEveryOwnerIsNamed) {
  struct Case {
    const char* what;
    QString owner;
    bool accountsHere;  // an account signed in on this device before
  };
  const Case cases[] = {{"a device used only signed out", QStringLiteral("local"), false},
                        {"signed out on a device with accounts", QStringLiteral("local"), true},
                        {"a signed-in account", kAnna, true}};
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPreferences seed;
    if (c.accountsHere) known_owners::note(seed, kAnna);
    VisitAuditPreferencesRepo([] { return std::nullopt; }, &seed).saveConfig(c.owner, written());
    const QString key = PrefsKeys::visitAudit(c.owner);
    const QVariant value = *seed.value(key);
    damage_sweep::Bounds every;
    every.positions = int(key.size());
    every.severalBytes = 0;
    for (const damage_sweep::Damaged& damaged : damage_sweep::damagedVersions(key.toUtf8(), every)) {
      SCOPED_TRACE(damaged.what());
      MemoryPreferences prefs;
      for (const QString& k : seed.keys()) prefs.setValue(k, *seed.value(k));
      prefs.remove(key);
      const QString damagedKey = QString::fromUtf8(damaged.bytes);
      prefs.setValue(damagedKey, value);
      const VisitAuditConfigRead read = VisitAuditPreferencesRepo([] { return std::nullopt; }, &prefs).read(c.owner);
      EXPECT_TRUE((read.present && read.config == written()) || namedEverywhere(prefs, c.owner, damagedKey))
          << "neither read nor named: " << damagedKey.toStdString();
      ++run;
    }
  }
  EXPECT_EQ(run, 4 * (16 + 16 + 18));
}

// An earlier version's preferences file, damaged at every byte: after the import and Anna's sign-in
// her settings read whole, or what holds them is named (their text kept aside, the key they stand
// under, or the file's copy kept as it stood).
TEST(OwnerKeysDamageSweep, AuditSettingsDamagedInAnEarlierVersionsFileAreReadOrNamedAfterTheImport) {
  QByteArray seed;
  {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.ini"));
    {
      QSettings settings(path, QSettings::IniFormat);
      settings.setValue(ini_import::escapeKey(PrefsKeys::visitAudit(kAnna)), QString::fromStdString(written().toJson().dump()));
      settings.setValue(ini_import::escapeKey(QStringLiteral("appLocale")), QStringLiteral("sv"));
    }
    seed = damage_sweep::bytesOf(path);
  }
  damage_sweep::Bounds every;
  every.positions = int(seed.size());
  every.severalBytes = 0;
  int run = 0;
  for (const damage_sweep::Damaged& damaged : damage_sweep::damagedVersions(seed, every)) {
    SCOPED_TRACE(damaged.what());
    QTemporaryDir dir;
    damage_sweep::lay(dir.filePath(QStringLiteral("preferences.ini")), damaged.bytes);
    LogCapture quiet;
    // The first start of this version brings the file over before the store opens.
    SqlitePreferences::importEarlier(dir.filePath(QStringLiteral("preferences.db")));
    SqlitePreferences prefs(dir.filePath(QStringLiteral("preferences.db")));
    known_owners::note(prefs, kAnna);  // Anna signs in
    VisitAuditPreferencesRepo repo([] { return std::nullopt; }, &prefs);
    const VisitAuditConfigRead read = repo.read(kAnna);
    ++run;
    if (read.present) {
      // Under her key: read whole, or kept as it stood and named by the audit card.
      EXPECT_TRUE(read.whole || !repo.keptPlaces(kAnna).keptAside.isEmpty()) << "damaged settings not named";
      continue;
    }
    bool named = !set_aside::copiesIn(dir.path()).isEmpty();  // the file kept as it stood, named on Home
    for (const QString& key : prefs.keys()) {
      if (key == QStringLiteral("appLocale") || key == PrefsKeys::knownOwners) continue;
      named = named || namedEverywhere(prefs, kAnna, key);
    }
    EXPECT_TRUE(named) << "Anna's settings neither read nor named";
  }
  EXPECT_GT(run, int(seed.size()) * 3);
}

}  // namespace owner_keys_damage_sweep_test
