// The index of the owned keys that known_owners answers from: whatever changes the store makes,
// and whenever they land while the index reads the keys stored before (before the walk, inside
// the read of a part, between parts, after it), its answers are those of a read of every key; the
// walk reads a bounded part per turn; the product's database and the tests' store alike.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <memory>

#include "base/prefs/ini_import.h"
#include "base/prefs/known_owners.h"
#include "base/prefs/owned_keys.h"
#include "base/prefs/prefs_keys.h"
#include "base/prefs/sqlite_preferences.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace owned_keys_test {

namespace {

// A store that makes a change while a part of its keys is being read (after the part is read and
// before it is handed back), and notes how many keys each part asked for.
template <typename Base>
class HookedStore : public Base {
 public:
  using Base::Base;
  QStringList keysAfter(const QString& after, int limit) const override {
    const QStringList part = Base::keysAfter(after, limit);
    limits << limit;
    if (duringPart && int(limits.size()) == duringPartNumber) std::exchange(duringPart, nullptr)();
    return part;
  }
  mutable QList<int> limits;
  mutable std::function<void()> duringPart;
  int duringPartNumber = 0;
};

bool nobody(const QString& owner) { return owner == QLatin1String("local") || owner == QLatin1String("noauth"); }

// What a read of every key finds: the keys of the prefixes whose owner the stored list does not
// name (every owner's but the signed-out ones' without a list), and the keys that begin with a prefix damaged by one letter.
QStringList everyKeyRead(const Preferences& prefs, const QStringList& prefixes) {
  const std::optional<QStringList> known = prefs.getStringList(PrefsKeys::knownOwners);
  QStringList out;
  for (const QString& key : prefs.keys()) {
    if (const std::optional<PrefsKeys::OwnedKey> owned = PrefsKeys::ownerOf(key)) {
      if (prefixes.contains(owned->prefix) && !nobody(owned->owner) && !(known && known->contains(owned->owner))) out << key;
    } else if (std::any_of(prefixes.begin(), prefixes.end(),
                           [&key](const QString& p) { return OwnedKeys::beginsNearly(key, p); })) {
      out << key;
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

const QString kGone = QStringLiteral("uidGone");  // an owner no account is
const QString kNew = QStringLiteral("uidNew");

// Anna's charts and dismissed marks, recordings' template choices, a few of an owner that no
// account is, two damaged keys: over two parts of keys.
void seed(Preferences& prefs) {
  prefs.setValue(PrefsKeys::knownOwners, QStringList{QStringLiteral("uidAnna")});
  for (int i = 0; i < OwnedKeys::kKeysPerTurn; ++i) {
    prefs.setValue(PrefsKeys::odoFindings(QStringLiteral("uidAnna"), QStringLiteral("p%1").arg(i)), QStringLiteral("[]"));
    prefs.setValue(PrefsKeys::recTemplateId(QStringLiteral("rec%1").arg(i)), QStringLiteral("t1"));
  }
  for (int i = 0; i < 300; ++i)
    prefs.setValue(PrefsKeys::odoDismissed(QStringLiteral("uidAnna"), QStringLiteral("rec%1").arg(i)),
                   QStringList{QStringLiteral("16|caries|o")});
  prefs.setValue(PrefsKeys::healthForms(kGone), QStringLiteral("[]"));
  prefs.setValue(PrefsKeys::odoFindings(kGone, QStringLiteral("p1")), QStringLiteral("[]"));
  prefs.setValue(QStringLiteral("odoFindngs:uidAnna:p1"), QStringLiteral("[]"));
  prefs.setValue(QStringLiteral("visitAudt:uidAnna"), QStringLiteral("{}"));
}

struct Change {
  const char* what;
  std::function<void(Preferences&)> make;
};

const QList<Change>& changes() {
  static const QList<Change> list{
      {"a record of an owner no account is, before the walk's cursor",
       [](Preferences& p) { p.setValue(PrefsKeys::healthFormDraft(kNew), QStringLiteral("{}")); }},
      {"a record of an owner no account is, past the walk's cursor",
       [](Preferences& p) { p.setValue(PrefsKeys::visitAudit(kNew), QStringLiteral("{}")); }},
      {"the last record of an owner no account is removed",
       [](Preferences& p) {
         p.remove(PrefsKeys::healthForms(kGone));
         p.remove(PrefsKeys::odoFindings(kGone, QStringLiteral("p1")));
       }},
      {"one of Anna's charts removed", [](Preferences& p) { p.remove(PrefsKeys::odoFindings(QStringLiteral("uidAnna"), QStringLiteral("p7"))); }},
      {"a damaged key written", [](Preferences& p) { p.setValue(QStringLiteral("recordEvent:uidAnna"), QStringLiteral("[]")); }},
      {"a damaged key removed", [](Preferences& p) { p.remove(QStringLiteral("visitAudt:uidAnna")); }},
      {"the owner is listed", [](Preferences& p) { p.setValue(PrefsKeys::knownOwners, QStringList{QStringLiteral("uidAnna"), kGone}); }},
      {"the list is removed (a store of an earlier version)", [](Preferences& p) { p.remove(PrefsKeys::knownOwners); }},
  };
  return list;
}

enum class When { beforeTheWalk, insidePart1, insidePart2, betweenParts, askedMidWalk, afterTheWalk };

QString nameOf(When when) {
  switch (when) {
    case When::beforeTheWalk: return QStringLiteral("before the walk");
    case When::insidePart1: return QStringLiteral("inside the read of the first part");
    case When::insidePart2: return QStringLiteral("inside the read of the second part");
    case When::betweenParts: return QStringLiteral("between the parts");
    case When::askedMidWalk: return QStringLiteral("between the parts, with a question at once");
    case When::afterTheWalk: return QStringLiteral("after the walk");
  }
  return {};
}

const QStringList kAll = PrefsKeys::ownerPrefixes();
const QStringList kChart{QStringLiteral("odoDismissed:")};

void expectAsEveryKeyRead(const Preferences& prefs) {
  EXPECT_EQ(known_owners::unreadKeys(prefs, kAll), everyKeyRead(prefs, kAll));
  EXPECT_EQ(known_owners::unreadKeys(prefs, kChart), everyKeyRead(prefs, kChart));
  const std::optional<QStringList> known = prefs.getStringList(PrefsKeys::knownOwners);
  for (const QString& owner : {QStringLiteral("uidAnna"), kGone, kNew})
    EXPECT_EQ(known_owners::isKnown(prefs, owner), known && known->contains(owner)) << owner.toStdString();
}

// Makes each change at each point of the index's walk over `make()`'s store.
template <typename Store>
void sweep(const std::function<std::unique_ptr<Store>()>& make) {
  for (const Change& change : changes()) {
    for (When when : {When::beforeTheWalk, When::insidePart1, When::insidePart2, When::betweenParts, When::askedMidWalk,
                      When::afterTheWalk}) {
      SCOPED_TRACE(QStringLiteral("%1, %2").arg(QLatin1String(change.what), nameOf(when)).toStdString());
      std::unique_ptr<Store> store = make();
      Store& prefs = *store;
      if (when == When::insidePart1 || when == When::insidePart2) {
        prefs.duringPartNumber = when == When::insidePart1 ? 1 : 2;
        prefs.duringPart = [&prefs, &change] { change.make(prefs); };
      }
      if (when == When::beforeTheWalk) change.make(prefs);
      QFuture<void> indexed = known_owners::indexed(prefs);
      int turns = 0;
      while (!indexed.isFinished()) {
        QCoreApplication::processEvents();
        if (++turns == 1 && (when == When::betweenParts || when == When::askedMidWalk)) {
          change.make(prefs);
          if (when == When::askedMidWalk) expectAsEveryKeyRead(prefs);
        }
        ASSERT_LT(turns, 100);
      }
      if (when == When::afterTheWalk) change.make(prefs);
      expectAsEveryKeyRead(prefs);
      if (when != When::askedMidWalk) {
        EXPECT_TRUE(std::all_of(prefs.limits.begin(), prefs.limits.end(), [](int l) { return l == OwnedKeys::kKeysPerTurn; }))
            << "each turn reads one part";
      }
    }
  }
}

}  // namespace

TEST(OwnedKeys, TheIndexAnswersAsAReadOfEveryKeyWheneverTheStoreChanges) {
  MemoryPreferences seeded;
  seed(seeded);
  sweep<HookedStore<MemoryPreferences>>([&seeded] {
    auto store = std::make_unique<HookedStore<MemoryPreferences>>();
    const QVariantMap all = seeded.all();
    for (auto it = all.cbegin(); it != all.cend(); ++it) store->setValue(it.key(), it.value());
    return store;
  });
}

TEST(OwnedKeys, TheProductsDatabaseIsWalkedAndFollowedAlike) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString seededPath = dir.filePath(QStringLiteral("seeded/preferences.db"));
  QDir().mkpath(QFileInfo(seededPath).absolutePath());
  {
    // Brought in by one change, as the file of an earlier version is.
    MemoryPreferences values;
    seed(values);
    QSettings earlier(SqlitePreferences::earlierFileFor(seededPath), QSettings::IniFormat);
    const QVariantMap all = values.all();
    for (auto it = all.cbegin(); it != all.cend(); ++it) earlier.setValue(ini_import::escapeKey(it.key()), it.value());
  }
  ASSERT_EQ(SqlitePreferences::importEarlier(seededPath), std::nullopt);
  int run = 0;
  sweep<HookedStore<SqlitePreferences>>([&] {
    const QString path = dir.filePath(QStringLiteral("%1/preferences.db").arg(++run));
    QDir().mkpath(QFileInfo(path).absolutePath());
    for (const QString& suffix : {QString(), QStringLiteral("-wal")})
      if (QFile::exists(seededPath + suffix)) QFile::copy(seededPath + suffix, path + suffix);
    return std::make_unique<HookedStore<SqlitePreferences>>(path);
  });
}

// A store whose index of keys is damaged can hand back a part that does not lead past the walk's
// cursor (here: always the first part again); the walk ends rather than reading it for ever.
TEST(OwnedKeys, AWalkEndsWhereADamagedIndexLeadsNoFurther) {
  class Looping : public MemoryPreferences {
   public:
    QStringList keysAfter(const QString&, int limit) const override { return MemoryPreferences::keysAfter({}, limit); }
  };
  Looping prefs;
  seed(prefs);
  QFuture<void> indexed = known_owners::indexed(prefs);
  for (int turns = 0; !indexed.isFinished() && turns < 100; ++turns) QCoreApplication::processEvents();
  EXPECT_TRUE(indexed.isFinished());
  EXPECT_TRUE(known_owners::unreadKeys(prefs, kAll).contains(PrefsKeys::healthForms(kGone)));
}

TEST(OwnedKeys, AWalkOfAStoreThatGoesEndsCancelled) {
  QFuture<void> indexed;
  {
    MemoryPreferences prefs;
    seed(prefs);
    indexed = known_owners::indexed(prefs);
  }
  EXPECT_TRUE(indexed.isCanceled());
  QCoreApplication::processEvents();  // its turns went with it
}

}  // namespace owned_keys_test
