// The kit's file chooser, driven as a user does, in English, Swedish, Ukrainian and Arabic at
// 1280×720: every text from the catalogue and whole, the dialog mirrored in Arabic, a folder
// opened and left, the files offered being the folders and the files of the asked kinds (in any
// letter case), a file taken with its content, and a cancel that answers none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include "base/text/bidi_text.h"
#include "support/async_test.h"
#include "support/cut_labels.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/file_picker.h"
#include "ui/widgets/file_picker_view.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace file_picker_test {

namespace {

struct Outcome {
  bool done = false;
  std::optional<PickedFile> file;
};

Task<void> pick(QWidget* at, FilePicker::Request request, Outcome* outcome) {
  Task<std::optional<PickedFile>> picking = FilePicker::kit().pickFile(at, std::move(request));
  outcome->file = co_await std::move(picking);
  outcome->done = true;
}

// A folder with a subfolder, two pictures and a text file.
struct Folder {
  QTemporaryDir dir;
  Folder() {
    EXPECT_TRUE(dir.isValid());
    EXPECT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Remisser")));
    write(QStringLiteral("Röntgen 1.jpg"), "jpeg one");
    write(QStringLiteral("b.JPEG"), "jpeg two");
    write(QStringLiteral("anteckning.txt"), "text");
  }
  void write(const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
};

struct Window {
  QWidget window;
  Window(const QString& language, Qt::LayoutDirection direction) {
    window.setLayoutDirection(direction);
    window.setProperty(ModalOverlay::kApplicationRootProperty, true);
    theme_install::install(AppTheme::light(), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QLocale(language)));
    window.resize(1280, 720);
    window.show();
  }
};

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// The row of `name` in the chooser's list, clicked (twice for a double click).
bool clickRow(FilePickerView* view, const QString& name, bool twice) {
  if (!view->select(name)) return false;
  QListView* list = view->list();
  const QRect row = list->visualRect(list->currentIndex());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
  if (twice) QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
  return true;
}

}  // namespace

TEST(KitFilePicker, ChoosesAFileInTheUsersLanguageAndCancelsWithNone) {
  for (const char* language : {"en", "sv", "uk", "ar"}) {
    SCOPED_TRACE(language);
    const bool rtl = QLatin1String(language) == QLatin1String("ar");
    const std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QString::fromLatin1(language)));
    Folder folder;
    Window w(QString::fromLatin1(language), rtl ? Qt::RightToLeft : Qt::LeftToRight);
    FilePicker::Request request;
    request.title = l10n->filePicker_open();
    request.extensions = {QStringLiteral("jpg"), QStringLiteral("jpeg")};

    for (const bool cancel : {false, true}) {
      SCOPED_TRACE(cancel ? "cancelled" : "chosen");
      Outcome outcome;
      detach(pick(&w.window, request, &outcome), "test: pick a file");
      KvModalPage* modal = nullptr;
      FilePickerView* view = nullptr;
      ASSERT_TRUE(spinUntil([&] {
        modal = KvModalPage::find(&w.window);
        view = modal ? modal->findChild<FilePickerView*>() : nullptr;
        return view && view->isVisible() && view->width() > 0;
      }));
      auto* open = modal->findChild<KvButton*>(QStringLiteral("filePickerOpen"));
      auto* dismiss = modal->findChild<KvButton*>(QStringLiteral("filePickerCancel"));
      ASSERT_TRUE(open && dismiss);

      // The user's language, whole, mirrored in Arabic.
      EXPECT_EQ(open->props().label, l10n->filePicker_open());
      EXPECT_EQ(dismiss->props().label, l10n->filePicker_cancel());
      EXPECT_EQ(view->upButton()->props().tooltip, l10n->filePicker_up());
      QStringList places;
      for (const KvButton* place : view->placeButtons()) places << place->props().label;
      EXPECT_TRUE(places.contains(l10n->filePicker_home())) << places.join(", ").toStdString();
      EXPECT_TRUE(bidi_text::withoutControls(view->filterLabel()->text()).startsWith(l10n->filePicker_filesShown(QString()).trimmed()));
      EXPECT_EQ(test_support::cutLabels(modal->card()), QStringList());
      for (const KvButton* button : modal->card()->findChildren<KvButton*>())
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->props().label.toStdString() << " is cut";
      EXPECT_EQ(view->isRightToLeft(), rtl);
      const int openX = open->mapTo(modal->card(), QPoint(0, 0)).x();
      const int cancelX = dismiss->mapTo(modal->card(), QPoint(0, 0)).x();
      EXPECT_EQ(openX > cancelX, !rtl) << "Open ends the row in reading order";

      // The folder: its subfolder first, then the pictures whatever the case of their extension.
      view->openFolder(folder.dir.path());
      const QStringList listed{"Remisser", "b.JPEG", "Röntgen 1.jpg"};
      EXPECT_TRUE(spinUntil([&] { return view->isLoaded() && view->shownNames() == listed; }))
          << view->shownNames().join(", ").toStdString();
      EXPECT_FALSE(open->isEnabled()) << "nothing chosen yet";
      // Into the subfolder (empty, and said so) and back up.
      ASSERT_TRUE(clickRow(view, QStringLiteral("Remisser"), true));
      ASSERT_TRUE(spinUntil([&] { return view->folder().endsWith(QStringLiteral("/Remisser")) && view->isLoaded(); }));
      const KvLabel* notice = view->findChild<KvLabel*>(QStringLiteral("filePickerNotice"));
      ASSERT_TRUE(spinUntil([&] { return notice->isVisible(); }));
      EXPECT_EQ(notice->text(), l10n->filePicker_empty());
      click(view->upButton());
      ASSERT_TRUE(spinUntil([&] { return QDir(view->folder()) == QDir(folder.dir.path()) && view->shownNames().size() == 3; }));

      ASSERT_TRUE(clickRow(view, QStringLiteral("Röntgen 1.jpg"), false));
      ASSERT_TRUE(spinUntil([&] { return open->isEnabled(); }));
      click(cancel ? dismiss : open);
      ASSERT_TRUE(spinUntil([&] { return outcome.done; }));
      if (cancel) {
        EXPECT_FALSE(outcome.file);
      } else {
        ASSERT_TRUE(outcome.file);
        EXPECT_EQ(outcome.file->name, QStringLiteral("Röntgen 1.jpg"));
        EXPECT_EQ(outcome.file->bytes, QByteArray("jpeg one"));
      }
      EXPECT_TRUE(spinUntil([&] { return !KvModalPage::find(&w.window); }));
    }
  }
}

// A double click on a file takes it; a chooser whose window goes answers none.
TEST(KitFilePicker, ADoubleClickTakesAFileAndAChooserWithoutItsWindowAnswersNone) {
  Folder folder;
  FilePicker::Request request;
  request.extensions = {QStringLiteral("jpg"), QStringLiteral("jpeg")};
  {
    Window w(QStringLiteral("sv"), Qt::LeftToRight);
    Outcome outcome;
    detach(pick(&w.window, request, &outcome), "test: pick a file");
    FilePickerView* view = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (view = w.window.findChild<FilePickerView*>()) && view->isVisible(); }));
    view->openFolder(folder.dir.path());
    ASSERT_TRUE(spinUntil([&] { return view->isLoaded() && view->shownNames().size() == 3; }));
    ASSERT_TRUE(clickRow(view, QStringLiteral("b.JPEG"), true));
    ASSERT_TRUE(spinUntil([&] { return outcome.done; }));
    ASSERT_TRUE(outcome.file);
    EXPECT_EQ(outcome.file->bytes, QByteArray("jpeg two"));
  }
  Outcome gone;
  {
    Window w(QStringLiteral("sv"), Qt::LeftToRight);
    detach(pick(&w.window, request, &gone), "test: pick a file");
    ASSERT_TRUE(spinUntil([&] { return w.window.findChild<FilePickerView*>() != nullptr; }));
  }
  EXPECT_TRUE(spinUntil([&] { return gone.done; }));
  EXPECT_FALSE(gone.file);
}

}  // namespace file_picker_test
