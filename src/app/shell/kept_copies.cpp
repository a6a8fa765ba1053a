/*
 * Looks for set-aside file copies and for records whose owner is no known account, and publishes
 * both through the two notifiers. A look asks the injected callbacks which folders to search,
 * lists the disk on a worker, then judges the owners and sets the results back in the coroutine.
 * _looking and _again fold requests made during a look into one more pass. instance() supplies the
 * product's callbacks, while the constructor takes any others.
 */
#include "shell/kept_copies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoroFuture>

#include "base/async/on_worker.h"
#include "base/async/stream.h"
#include "base/files/app_dirs.h"
#include "base/prefs/kept_values.h"
#include "base/prefs/known_owners.h"
#include "base/prefs/prefs_keys.h"
#include "base/prefs/sqlite_preferences.h"
#include "jobs/local_pipeline_preferences_repo.h"
#include "jobs/training_data_repo.h"
#include "shell/shell_log.h"

namespace {

// The owner a JSON file names under `key` (in the object under `outer` when given): a text that is
// not empty; none for a file that is not there or does not name one.
std::optional<QString> ownerNamedIn(const QString& path, const char* key, const char* inner = nullptr) {
  // Broken JSON needs no branch of its own: it parses to an empty object, where the missing key is
  // no string and so gives none.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
  // With `inner`, `key` names the enclosing object: "consent" and "uid" read consent.uid.
  if (inner) object = object.value(QLatin1String(key)).toObject();
  const QJsonValue owner = object.value(QLatin1String(inner ? inner : key));
  if (!owner.isString() || owner.toString().isEmpty()) return std::nullopt;
  return owner.toString();
}

}  // namespace

KeptCopies& KeptCopies::instance() {
  static auto* copies = new KeptCopies([]() -> Task<QStringList> {
    // The preferences' folder is listed before the wait, so it is still searched when the
    // documents folder cannot be found.
    QStringList folders{QFileInfo(SqlitePreferences::defaultPath()).absolutePath()};
    try {
      const QString documents = co_await AppDirs::documents();
      folders.prepend(documents);
    } catch (...) {
      qCWarning(lcShell).noquote() << QStringLiteral("Kept copies not looked for in the documents folder: ") +
                                          describeError(std::current_exception());
    }
    co_return folders;
  }, []() -> Task<QStringList> {
    const TrainingDataRepo repo;
    Task<QString> outbox = repo.outboxRootDirectory();
    const QString root = co_await std::move(outbox);
    co_return QStringList{root};
  },
  [](const QString& owner) { return known_owners::isKnown(Preferences::instance(), owner); },
  [] { return preferencesForNoAccount(Preferences::instance()); });  // never destroyed: outlives Qt
  return *copies;
}

Task<QStringList> KeptCopies::preferencesForNoAccount(const Preferences& preferences) {
  // Asked at every change of the visit list: from the index of the owned keys, once it is read.
  QFuture<void> indexed = known_owners::indexed(preferences);
  // `preferences` is a reference used again after this wait, so the cancelled case must return
  // before the loop below touches the store.
  co_await indexed;
  QStringList places;
  if (indexed.isCanceled()) co_return places;  // the store went first
  for (const QString& key : known_owners::unreadKeys(preferences, PrefsKeys::ownerPrefixes()))
    places << kept_values::placeOf(preferences, key);
  co_return places;
}

KeptCopies::KeptCopies(std::function<Task<QStringList>()> folders, std::function<Task<QStringList>()> parents,
                       OwnerKnown ownerKnown, PreferencesPlaces preferencesPlaces)
    : _folders(std::move(folders)),
      _parents(std::move(parents)),
      _ownerKnown(std::move(ownerKnown)),
      _preferencesPlaces(std::move(preferencesPlaces)) {}

// A call made during a look returns at once, before the pass it asked for has run; listen to the
// notifiers for that result. The flags are plain bools without a lock, so calls belong on one
// thread.
Task<void> KeptCopies::refresh() {
  if (_looking) {
    _again = true;
    co_return;
  }
  Task<void> look = _look(this);
  co_await std::move(look);
}

// `self` is used after every wait, so the object must outlive a running look.
Task<void> KeptCopies::_look(KeptCopies* self) {
  self->_looking = true;
  do {
    // Cleared before the first wait, so that a request arriving anywhere in this pass is kept.
    // Three requests during one pass lead to one further pass, not three.
    self->_again = false;
    QStringList folders;
    try {
      Task<QStringList> naming = self->_folders();
      folders = co_await std::move(naming);
    } catch (...) {
      qCWarning(lcShell).noquote() << QStringLiteral("Kept copies not looked for: ") + describeError(std::current_exception());
    }
    QStringList parents;
    if (self->_parents) {
      try {
        Task<QStringList> naming = self->_parents();
        parents = co_await std::move(naming);
      } catch (...) {
        qCWarning(lcShell).noquote() << QStringLiteral("Kept copies not looked for in the training outbox: ") +
                                            describeError(std::current_exception());
      }
    }
    struct Found {
      QList<set_aside::Copy> copies;
      QList<std::pair<QString, QString>> owned;  // records that name their owner: where, whose
    };
    // Captures copies of the lists and not `self`, so the worker shares no state with the object.
    auto list = [folders, parents] {
      Found out;
      const QString store = LocalPipelinePreferencesRepo::kFileName;
      QStringList all = folders;
      for (const QString& parent : parents) {
        // Only direct subfolders are taken, hidden ones included. A parent that does not exist
        // gives an empty list.
        for (const QString& name : QDir(parent).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
          all << QDir(parent).filePath(name);
          const QString task = QDir(all.last()).filePath(QStringLiteral("task.json"));
          if (const std::optional<QString> owner = ownerNamedIn(task, "ownerUid")) out.owned.append({task, *owner});
        }
      }
      // Profiles are looked for in `folders` alone, not in the subfolders found under the parents.
      for (const QString& folder : std::as_const(folders)) {
        const QString profile = QDir(folder).filePath(QStringLiteral("voice_profile/profile.json"));
        if (const std::optional<QString> giver = ownerNamedIn(profile, "consent", "uid")) out.owned.append({profile, *giver});
      }
      // A copy is left out only if it is of the job store's file and names no record.
      for (const QString& folder : std::as_const(all))
        for (const set_aside::Copy& copy : set_aside::copiesIn(folder))
          if (copy.file != store || !copy.record.isEmpty()) out.copies << copy;
      return out;
    };
    Task<Found> listing = onWorker(std::move(list));
    Found found = co_await std::move(listing);
    // Published before the preferences are asked, so the copies need not wait for the index;
    // forNoAccount keeps its previous list until the end of the pass.
    self->copies.set(std::move(found.copies));
    QStringList forNoAccount;
    if (self->_preferencesPlaces) {
      Task<QStringList> places = self->_preferencesPlaces();
      forNoAccount << co_await std::move(places);
    }
    // Without an ownerKnown callback no owner can be judged, and the records found on disk are not
    // reported.
    for (const auto& [where, owner] : std::as_const(found.owned))
      if (self->_ownerKnown && !self->_ownerKnown(owner)) forNoAccount << where;
    self->forNoAccount.set(std::move(forNoAccount));
  } while (self->_again);
  // Nothing suspends between the loop's last test of _again and this line, so no request on the
  // same thread can fall in between.
  self->_looking = false;
}
