#include "shell/kept_copies.h"

#include <QFileInfo>

#include "base/async/on_worker.h"
#include "base/async/stream.h"
#include "base/files/app_dirs.h"
#include "base/prefs/preferences.h"
#include "jobs/local_pipeline_preferences_repo.h"
#include "shell/shell_log.h"

KeptCopies& KeptCopies::instance() {
  static auto* copies = new KeptCopies([]() -> Task<QStringList> {
    QStringList folders{QFileInfo(SettingsPreferences::defaultPath()).absolutePath()};
    try {
      const QString documents = co_await AppDirs::documents();
      folders.prepend(documents);
    } catch (...) {
      qCWarning(lcShell).noquote() << QStringLiteral("Kept copies not looked for in the documents folder: ") +
                                          describeError(std::current_exception());
    }
    co_return folders;
  });  // never destroyed: outlives Qt
  return *copies;
}

KeptCopies::KeptCopies(std::function<Task<QStringList>()> folders) : _folders(std::move(folders)) {}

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
    auto list = [folders] {
      QList<set_aside::Copy> out;
      const QString store = LocalPipelinePreferencesRepo::kFileName;
      for (const QString& folder : folders)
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
