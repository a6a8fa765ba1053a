// The printing plugin's save and print dialogs, driven as a user would: the bytes land under the
// offered name, the QR page prints into a PDF file that reads back, and a cancelled dialog writes
// nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include "engine/channels.h"
#include "engine/plugin_channels.h"
#include "forms/form_qr_service.h"
#include "platform/printing.h"
#include "plugins/printing_plugin.h"
#include "support/async_test.h"
#include "support/qr_read_back.h"

namespace {

// Written by the coroutine and polled by the test; done is set last, so kept and error are final
// once it reads true.
struct ShareOutcome {
  bool done = false;
  bool kept = false;
  std::exception_ptr error;
};

// Parameters are taken by value because the coroutine frame outlives the call: the dialog is still
// open when startShare returns. The shared outcome likewise survives the test swapping _outcome.
Task<void> share(QByteArray bytes, QString name, std::shared_ptr<ShareOutcome> outcome) {
  try {
    Task<bool> sharing = printing::sharePdf(std::move(bytes), std::move(name));
    outcome->kept = co_await std::move(sharing);
  } catch (...) {
    // Keeping the exception lets done still be set, so a failed share ends the wait and shows up
    // in the test's check.
    outcome->error = std::current_exception();
  }
  outcome->done = true;
}

class PrintingPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_folder.isValid());
    PrintingPluginOptions options;
    // The tests need Qt's own dialog, since they find it among the application's widgets and type
    // into its child field.
    options.nativeDialog = false;
    options.startFolder = [path = _folder.path()] { return path; };
    PrintingPluginRegisterWithOptions(&_registrar, options);
  }
  void TearDown() override {
    // The registry outlives the fixture, so the handler is cleared before the registrar it was
    // registered through is destroyed.
    engine::ChannelRegistry::instance().setMethodHandler(QString::fromLatin1(plugin_channels::kPrinting), nullptr);
  }

  // Starts a share and gives its dialog once it is shown.
  QFileDialog* startShare(const QByteArray& bytes, const QString& name) {
    share(bytes, name, _outcome);
    QFileDialog* dialog = nullptr;
    // When no dialog turns up this leaves null, which callers must assert on before using it.
    spinUntil([&] {
      dialog = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
      }
      return dialog != nullptr;
    });
    return dialog;
  }

  // Hidden files are listed too: on Unix the name .._summary_x.pdf starts with a dot and would
  // otherwise be missing from the count.
  QStringList filesInFolder() const { return QDir(_folder.path()).entryList(QDir::Files | QDir::Hidden); }

  QTemporaryDir _folder;
  engine::PluginRegistrar _registrar{"PrintingPlugin"};
  std::shared_ptr<ShareOutcome> _outcome = std::make_shared<ShareOutcome>();
};

}  // namespace

TEST_F(PrintingPluginTest, SavedBytesLandUnderTheOfferedName) {
  struct Case {
    QString offered;
    QString written;
  };
  const Case cases[] = {
      {QStringLiteral("summary_recording_20250307_141503.wav.pdf"), QStringLiteral("summary_recording_20250307_141503.wav.pdf")},
      // Only a name is offered: separators cannot lead the dialog to another folder.
      {QStringLiteral("../summary_x.pdf"), QStringLiteral(".._summary_x.pdf")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered.toStdString());
    // Without a new outcome the second case would see done still true from the first and stop
    // waiting at once.
    _outcome = std::make_shared<ShareOutcome>();
    const QByteArray bytes = "%PDF-1.4 " + c.offered.toUtf8();
    QFileDialog* dialog = startShare(bytes, c.offered);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(nameEdit, nullptr);
    EXPECT_EQ(nameEdit->text(), c.written);

    QTest::keyClick(nameEdit, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return _outcome->done; }));
    EXPECT_FALSE(_outcome->error);
    EXPECT_TRUE(_outcome->kept);
    QFile file(QDir(_folder.path()).filePath(c.written));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
  }
  // Both cases save into the same folder, so two files means nothing was left beside them.
  EXPECT_EQ(filesInFolder().size(), 2);
}

TEST_F(PrintingPluginTest, CancelledDialogWritesNothing) {
  QFileDialog* dialog = startShare("%PDF-1.4 cancelled", QStringLiteral("summary_x.pdf"));
  ASSERT_NE(dialog, nullptr);
  QTest::keyClick(dialog, Qt::Key_Escape);
  ASSERT_TRUE(spinUntil([&] { return _outcome->done; }));
  EXPECT_FALSE(_outcome->error);
  EXPECT_FALSE(_outcome->kept);
  EXPECT_TRUE(filesInFolder().isEmpty()) << filesInFolder().join(QLatin1Char(',')).toStdString();
}

namespace {

// A cancelled dialog leaves printed false and failure empty; an exception leaves its text in
// failure, which tells the two apart.
struct PrintOutcome {
  bool done = false;
  bool printed = false;
  QString failure;
};

Task<void> printQrPage(QString title, QString address, std::shared_ptr<PrintOutcome> outcome) {
  try {
    Task<bool> printing = FormQrService::printQr(std::move(title), std::move(address));
    outcome->printed = co_await std::move(printing);
  } catch (const std::exception& e) {
    outcome->failure = QString::fromUtf8(e.what());
  }
  outcome->done = true;
}

QPrintDialog* shownPrintDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QPrintDialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

// The print dialog of the plugin, printing into a PDF file of a temporary folder.
class PrintingPluginPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrintingPluginOptions options;
    options.printToFile = _folder.path(QStringLiteral("printed.pdf"));
    PrintingPluginRegisterWithOptions(&_registrar, options);
  }
  void TearDown() override {
    engine::ChannelRegistry::instance().setMethodHandler(QString::fromLatin1(plugin_channels::kPrinting), nullptr);
  }

  QPrintDialog* startPrint(const QString& title, const QString& address) {
    printQrPage(title, address, _outcome);
    QPrintDialog* dialog = nullptr;
    // The wait also ends when the task finishes, because a refused address never opens a dialog;
    // the result is then null without further waiting.
    spinUntil([&] { return (dialog = shownPrintDialog()) != nullptr || _outcome->done; });
    return dialog;
  }
  QString printed() const { return _folder.path(QStringLiteral("printed.pdf")); }

  qr_read_back::Folder _folder;
  engine::PluginRegistrar _registrar{"PrintingPlugin"};
  std::shared_ptr<PrintOutcome> _outcome = std::make_shared<PrintOutcome>();
};

}  // namespace

TEST_F(PrintingPluginPrintTest, TheQrPagePrintsAsOneA4PageWithItsCode) {
  const QString address = QStringLiteral("https://forms.stand-in.invalid/sv/0b7c9e1a-5d43-4f11-9a0e-2c6f8d1b3e57");
  QPrintDialog* dialog = startPrint(QStringLiteral(" Scan me and fill in health declaration form "), address);
  ASSERT_NE(dialog, nullptr) << _outcome->failure.toStdString();
  EXPECT_EQ(dialog->printer()->docName(), QStringLiteral("Document"));
  EXPECT_EQ(dialog->printer()->pageLayout().pageSize().id(), QPageSize::A4);
  dialog->accept();
  ASSERT_TRUE(spinUntil([&] { return _outcome->done; }));
  EXPECT_EQ(_outcome->failure, QString());
  EXPECT_TRUE(_outcome->printed);

  EXPECT_EQ(qr_read_back::pdfPages(printed()), 1);
  EXPECT_TRUE(qr_read_back::pdfInfo(printed()).contains(QStringLiteral("(A4)")));
  // Compatibility normalization splits ligatures that text extraction may return, such as U+FB01
  // in "fill", back into plain letters. The expected text also shows the title's outer spaces
  // trimmed.
  EXPECT_EQ(qr_read_back::pdfText(printed()).normalized(QString::NormalizationForm_KC),
            QStringLiteral("Scan me and fill in health declaration form"));
  // At 144 pixels per inch a point is 2 pixels, so the 200-point code should come out 400 pixels
  // wide.
  const QImage page = qr_read_back::renderPage(printed(), _folder, 144);
  EXPECT_EQ(qr_read_back::decode(page, _folder), address);
  // Drawn in points whatever the printer's resolution: the code is 200 points wide.
  const int inkBottom = qr_read_back::darkBox(page).bottom();
  // Takes the 409 rows ending at the lowest dark row: the 400-pixel code with 9 to spare, so that
  // a title higher up does not widen the box. This relies on the code being the last thing on the
  // page.
  const QRect code = qr_read_back::darkBox(page, QRect(0, inkBottom - 408, page.width(), 409));
  EXPECT_NEAR(code.width() / 2.0, 200, 2);
}

TEST_F(PrintingPluginPrintTest, ACancelledDialogPrintsNothingAndNoAddressOpensNone) {
  QPrintDialog* dialog = startPrint(QStringLiteral("Title"), QStringLiteral("https://f.example/x"));
  ASSERT_NE(dialog, nullptr);
  dialog->reject();
  ASSERT_TRUE(spinUntil([&] { return _outcome->done; }));
  EXPECT_FALSE(_outcome->printed);
  EXPECT_EQ(_outcome->failure, QString());
  EXPECT_FALSE(QFile::exists(printed()));

  // startPrint stops waiting once done is true, so the finished outcome of the cancelled print
  // must be replaced or the null below would prove nothing.
  _outcome = std::make_shared<PrintOutcome>();
  EXPECT_EQ(startPrint(QStringLiteral("Title"), QStringLiteral("  ")), nullptr);
  // A null dialog could also mean the wait ran out; done shows the task really ended.
  EXPECT_TRUE(_outcome->done);
  EXPECT_EQ(_outcome->failure, QStringLiteral("Invalid argument (text): A QR code needs some text: \"\""));
  EXPECT_FALSE(QFile::exists(printed()));
}
