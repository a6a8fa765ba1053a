// The printing plugin's save dialog, driven as a user would: the bytes land under the offered
// name, and a cancelled dialog writes nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "engine/channels.h"
#include "engine/plugin_channels.h"
#include "platform/printing.h"
#include "plugins/printing_plugin.h"
#include "support/async_test.h"

namespace {

struct ShareOutcome {
  bool done = false;
  bool kept = false;
  std::exception_ptr error;
};

Task<void> share(QByteArray bytes, QString name, std::shared_ptr<ShareOutcome> outcome) {
  try {
    Task<bool> sharing = printing::sharePdf(std::move(bytes), std::move(name));
    outcome->kept = co_await std::move(sharing);
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->done = true;
}

class PrintingPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_folder.isValid());
    PrintingPluginOptions options;
    options.nativeDialog = false;
    options.startFolder = [path = _folder.path()] { return path; };
    PrintingPluginRegisterWithOptions(&_registrar, options);
  }
  void TearDown() override {
    engine::ChannelRegistry::instance().setMethodHandler(QString::fromLatin1(plugin_channels::kPrinting), nullptr);
  }

  // Starts a share and gives its dialog once it is shown.
  QFileDialog* startShare(const QByteArray& bytes, const QString& name) {
    share(bytes, name, _outcome);
    QFileDialog* dialog = nullptr;
    spinUntil([&] {
      dialog = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
      }
      return dialog != nullptr;
    });
    return dialog;
  }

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
