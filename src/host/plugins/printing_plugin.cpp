#include "printing_plugin.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>
#include <QStandardPaths>
#include <memory>

#include "engine/channels.h"
#include "engine/plugin_channels.h"
#include "plugins.h"

namespace {

// Only a file name is offered: separators in the caller's name could point the dialog at another
// folder.
QString offeredName(const QString& name) {
  QString safe = name;
  safe.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
  return safe.isEmpty() ? QStringLiteral("document.pdf") : safe;
}

engine::MethodResult writeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    return engine::MethodResult::error(QStringLiteral("write-failed"), file.errorString());
  }
  return engine::MethodResult::success(true);
}

void sharePdf(QWidget* parent, const PrintingPluginOptions& options, const QVariantMap& args,
              engine::MethodReply reply) {
  const QByteArray bytes = args.value(QStringLiteral("bytes")).toByteArray();
  const QString folder = options.startFolder ? options.startFolder()
                                             : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QString name = offeredName(args.value(QStringLiteral("name")).toString());

  auto* dialog = new QFileDialog(parent, QString(), QDir(folder).filePath(name), QStringLiteral("PDF (*.pdf)"));
  dialog->setObjectName(QStringLiteral("printingSaveDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setDefaultSuffix(QStringLiteral("pdf"));
  dialog->setOption(QFileDialog::DontUseNativeDialog, !options.nativeDialog);
  dialog->selectFile(name);

  // Exactly one answer, whichever way the dialog ends (it may also be destroyed with its window).
  auto answer = std::make_shared<engine::MethodReply>(std::move(reply));
  auto once = [answer](engine::MethodResult result) {
    if (!*answer) return;
    engine::MethodReply r = std::move(*answer);
    *answer = nullptr;
    r(std::move(result));
  };
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                   [once, bytes](const QString& path) { once(writeFile(path, bytes)); });
  QObject::connect(dialog, &QDialog::rejected, dialog, [once] { once(engine::MethodResult::success(false)); });
  QObject::connect(dialog, &QObject::destroyed, [once] { once(engine::MethodResult::success(false)); });
  dialog->open();
}

}  // namespace

void PrintingPluginRegisterWithOptions(engine::PluginRegistrar* registrar, PrintingPluginOptions options) {
  registrar->channels().setMethodHandler(
      QString::fromLatin1(plugin_channels::kPrinting),
      [registrar, options](const QString& method, const QVariant& args, engine::MethodReply reply) {
        if (method == QLatin1String("sharePdf")) {
          sharePdf(registrar->hostWindow(), options, args.toMap(), std::move(reply));
        } else {
          reply(engine::MethodResult::notImplemented());
        }
      });
}

void PrintingPluginRegister(engine::PluginRegistrar* registrar) { PrintingPluginRegisterWithOptions(registrar, {}); }
