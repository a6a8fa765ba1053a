#include "shell/kept_copies.h"

#include <QDir>
#include <QFileInfo>

#include "base/async/on_worker.h"
#include "base/async/stream.h"
#include "base/files/app_dirs.h"
#include "base/prefs/sqlite_preferences.h"
#include "jobs/local_pipeline_preferences_repo.h"
#include "jobs/training_data_repo.h"
#include "shell/shell_log.h"

KeptCopies& KeptCopies::instance() {
  static auto* copies = new KeptCopies([]() -> Task<QStringList> {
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
  });  // never destroyed: outlives Qt
  return *copies;
}

KeptCopies::KeptCopies(std::function<Task<QStringList>()> folders, std::function<Task<QStringList>()> parents)
    : _folders(std::move(folders)), _parents(std::move(parents)) {}

Task<void> KeptCopies::refresh() {
  if (_looking) {
    _again = true;
    co_return;
  }
  Task<void> look = _look(this);
  co_await std::move(look);
}

Task<void> KeptCopies::_look(KeptCopies* self) {
  self->_looking = true;
  do {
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
    auto list = [folders, parents] {
      QList<set_aside::Copy> out;
      const QString store = LocalPipelinePreferencesRepo::kFileName;
      QStringList all = folders;
      for (const QString& parent : parents)
        for (const QString& name : QDir(parent).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
          all << QDir(parent).filePath(name);
      for (const QString& folder : std::as_const(all))
        for (const set_aside::Copy& copy : set_aside::copiesIn(folder))
          if (copy.file != store || !copy.record.isEmpty()) out << copy;
      return out;
    };
    Task<QList<set_aside::Copy>> listing = onWorker(std::move(list));
    QList<set_aside::Copy> found = co_await std::move(listing);
    self->copies.set(std::move(found));
  } while (self->_again);
  self->_looking = false;
}
