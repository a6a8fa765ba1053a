#include "ui/widgets/file_picker.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <memory>

#include "base/async/on_worker.h"
#include "ui/ui_log.h"

namespace {

class SystemFilePicker : public FilePicker {
 public:
  Task<std::optional<PickedFile>> pickFile(QWidget* context, Request request) override {
    auto* dialog = new QFileDialog(context, request.title);
    dialog->setObjectName(QStringLiteral("filePickerDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setDirectory(startFolder(request.startIn));
    if (!request.extensions.isEmpty()) {
      QStringList patterns;
      for (const QString& extension : request.extensions) patterns << QStringLiteral("*.") + extension;
      dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
    }

    // Settled once: by the dialog's answer, or as a cancel when the dialog goes with its owner.
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> answer = promise->future();
    promise->start();
    auto settle = [promise](const QString& path) {
      if (promise->future().isFinished()) return;
      promise->addResult(path);
      promise->finish();
    };
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, settle](int result) {
      const QStringList chosen = dialog->selectedFiles();
      settle(result == QDialog::Accepted && !chosen.isEmpty() ? chosen.first() : QString());
      dialog->deleteLater();
    });
    QObject::connect(dialog, &QObject::destroyed, [settle] { settle(QString()); });
    dialog->open();

    const QString path = co_await answer;
    if (path.isEmpty()) co_return std::nullopt;
    Task<std::optional<QByteArray>> reading = onWorker([path]() -> std::optional<QByteArray> {
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
      return file.readAll();
    });
    std::optional<QByteArray> bytes = co_await std::move(reading);
    if (!bytes) qCWarning(lcUi) << "The chosen file could not be read";
    co_return PickedFile{QFileInfo(path).fileName(), std::move(bytes)};
  }
};

}  // namespace

QString FilePicker::startFolder(StartIn startIn) {
  if (startIn == StartIn::pictures) {
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::PicturesLocation))
      if (QFileInfo(folder).isDir()) return folder;
  }
  return QDir::homePath();
}

FilePicker& FilePicker::system() {
  static SystemFilePicker picker;
  return picker;
}
