/*
 * Asks for a file in a modal dialog and hands back its name and content through a coroutine with
 * two waits: first for the dialog's answer, then for a worker that reads the file. The dialog body
 * and its buttons are built by separate callbacks and share the body through a guarded pointer, so
 * the Open button can follow the selection. Both a file taken in the body and the Open button
 * close the route with a path; Cancel dismisses it without one.
 */
#include "ui/widgets/file_picker.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <memory>

#include "base/async/on_worker.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_modal.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/ui_log.h"
#include "ui/widgets/file_picker_view.h"

namespace {

// The window a chooser without a context opens over: the active one, else the first one shown.
QWidget* fallbackAnchor() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && window->isWindow()) return window;
  return nullptr;
}

class KitFilePicker : public FilePicker {
 public:
  Task<std::optional<PickedFile>> pickFile(QWidget* context, Request request) override {
    QWidget* anchor = context ? context : fallbackAnchor();
    if (!anchor) {
      qCWarning(lcUi) << "No window to choose a file in";
      co_return std::nullopt;
    }
    const AppLocalizations& l10n = l10n::catalogueFor(anchor);
    const QString cancelText = l10n.filePicker_cancel();
    const QString openText = l10n.filePicker_open();
    // The body is made before the actions, which follow its selection.
    auto view = std::make_shared<QPointer<FilePickerView>>();
    FilePickerView::Props props{startFolder(request.startIn), request.extensions};
    std::function<QWidget*(const KvModalRoute<QString>&)> body = [view, props](const KvModalRoute<QString>& route) {
      auto* shown = new FilePickerView(props, route.context());
      QObject::connect(shown, &FilePickerView::fileChosen, shown, [route](const QString& path) { route.pop(path); });
      *view = shown;
      return static_cast<QWidget*>(shown);
    };
    KvModalOptions<QString> options;
    options.width = kWidth;
    options.actionsBuilder = [view, cancelText, openText](const KvModalRoute<QString>& route) {
      auto* cancel = new KvButton({.label = cancelText, .onPressed = [route] { route.dismiss(); }}, route.context());
      cancel->setObjectName(QStringLiteral("filePickerCancel"));
      auto* open = new KvButton({.label = openText, .primary = true}, route.context());
      open->setObjectName(QStringLiteral("filePickerOpen"));
      // Open takes the selected file; it waits, disabled, while a folder or nothing is selected.
      const auto follow = [view, open, openText, route] {
        // The guarded pointer turns null once the view is destroyed, and the path then reads as
        // empty.
        const QString path = *view ? (*view)->selectedFile() : QString();
        KvButton::Props p{.label = openText, .primary = true};
        // The path is captured by value, so each selection change builds a new handler and a press
        // returns the file that was selected at that time.
        if (!path.isEmpty()) p.onPressed = [route, path] { route.pop(path); };
        open->setProps(std::move(p));
      };
      if (*view) QObject::connect(view->data(), &FilePickerView::selectionChanged, open, follow);
      // The signal reports only later changes, so the first state of the button has to be set
      // here.
      follow();
      return QList<QWidget*>{cancel, open};
    };
    Task<std::optional<QString>> asking = showKvModal<QString>(anchor, body, request.title, options);
    const std::optional<QString> path = co_await std::move(asking);
    if (!path || path->isEmpty()) co_return std::nullopt;
    const QString chosen = *path;
    // The worker gets its own copy of the path and touches no widget, which keeps a slow disk from
    // holding up the UI thread.
    Task<std::optional<QByteArray>> reading = onWorker([chosen]() -> std::optional<QByteArray> {
      QFile file(chosen);
      if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
      return file.readAll();
    });
    std::optional<QByteArray> bytes = co_await std::move(reading);
    // A failed read still returns the name, with the bytes unset, so the caller can tell it from a
    // cancel, which returns no PickedFile at all.
    if (!bytes) qCWarning(lcUi) << "The chosen file could not be read";
    co_return PickedFile{QFileInfo(chosen).fileName(), std::move(bytes)};
  }

 private:
  static constexpr int kWidth = 600;
};

}  // namespace

QString FilePicker::startFolder(StartIn startIn) {
  if (startIn == StartIn::pictures) {
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::PicturesLocation))
      if (QFileInfo(folder).isDir()) return folder;
  }
  return QDir::homePath();
}

FilePicker& FilePicker::kit() {
  static KitFilePicker picker;
  return picker;
}
