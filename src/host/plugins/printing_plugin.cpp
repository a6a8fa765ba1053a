#include "printing_plugin.h"

#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPicture>
#include <QPrintDialog>
#include <QPrinter>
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
  // Unbuffered: every byte reaches the temporary file in the write, whose failure then stops the
  // commit. Through QSaveFile's buffer, a full disk failed only the flush inside commit(), unnoticed,
  // and an empty file took the document's place.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() || !file.commit()) {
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

// A recording that plays: its format and version are ones this Qt reads.
bool readable(QPicture& picture) {
  QImage scratch(1, 1, QImage::Format_ARGB32);
  QPainter painter(&scratch);
  return picture.play(&painter);
}

// The page is a recording of the module's drawing in points; it is checked before any dialog opens.
void printDocument(QWidget* parent, const PrintingPluginOptions& options, const QVariantMap& args,
                   engine::MethodReply reply) {
  auto picture = std::make_shared<QPicture>();
  const QByteArray data = args.value(QStringLiteral("picture")).toByteArray();
  if (!data.isEmpty()) picture->setData(data.constData(), static_cast<uint>(data.size()));
  if (data.isEmpty() || !readable(*picture)) {
    reply(engine::MethodResult::error(QStringLiteral("print-failed"), QStringLiteral("The page could not be read")));
    return;
  }
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  printer->setDocName(args.value(QStringLiteral("name")).toString());
  printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
  printer->setFullPage(true);
  if (!options.printToFile.isEmpty()) {
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(options.printToFile);
  }

  auto* dialog = new QPrintDialog(printer.get(), parent);
  dialog->setObjectName(QStringLiteral("printingPrintDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);

  auto answer = std::make_shared<engine::MethodReply>(std::move(reply));
  auto once = [answer](engine::MethodResult result) {
    if (!*answer) return;
    engine::MethodReply r = std::move(*answer);
    *answer = nullptr;
    r(std::move(result));
  };
  QObject::connect(dialog, &QDialog::accepted, dialog, [once, printer, picture] {
    QPainter painter;
    if (!painter.begin(printer.get())) {
      once(engine::MethodResult::error(QStringLiteral("print-failed"), QStringLiteral("The printer could not start")));
      return;
    }
    // Points to printer units, from the paper's corner, whatever paper was chosen. A recording
    // plays back scaled from its own resolution to the printer's, so its units become points here.
    painter.scale(picture->logicalDpiX() / 72.0, picture->logicalDpiY() / 72.0);
    painter.drawPicture(0, 0, *picture);
    const bool ok = painter.end();
    once(ok ? engine::MethodResult::success(true)
            : engine::MethodResult::error(QStringLiteral("print-failed"), QStringLiteral("The page could not be printed")));
  });
  QObject::connect(dialog, &QDialog::rejected, dialog, [once] { once(engine::MethodResult::success(false)); });
  // The printer lives as long as the dialog that points at it.
  QObject::connect(dialog, &QObject::destroyed, [once, printer] { once(engine::MethodResult::success(false)); });
  dialog->open();
}

}  // namespace

void PrintingPluginRegisterWithOptions(engine::PluginRegistrar* registrar, PrintingPluginOptions options) {
  registrar->channels().setMethodHandler(
      QString::fromLatin1(plugin_channels::kPrinting),
      [registrar, options](const QString& method, const QVariant& args, engine::MethodReply reply) {
        if (method == QLatin1String("sharePdf")) {
          sharePdf(registrar->hostWindow(), options, args.toMap(), std::move(reply));
        } else if (method == QLatin1String("printDocument")) {
          printDocument(registrar->hostWindow(), options, args.toMap(), std::move(reply));
        } else {
          reply(engine::MethodResult::notImplemented());
        }
      });
}

void PrintingPluginRegister(engine::PluginRegistrar* registrar) { PrintingPluginRegisterWithOptions(registrar, {}); }
