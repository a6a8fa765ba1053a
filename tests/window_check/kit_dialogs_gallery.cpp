// The kit's file chooser and the About text in a real window on an X server, for a look by eye: the
// chooser over a folder of scans in each language (Arabic from right to left), with a file
// selected, and the About dialog in Swedish and Arabic.
// scripts/lib/kit_dialogs_gallery.sh runs it under xvfb-run and names the folder.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "shell/title_bar_dialogs.h"
#include "support/async_test.h"
#include "ui/kv/kv_modal.h"
#include "ui/widgets/file_picker.h"
#include "ui/widgets/file_picker_view.h"
#include "ui/widgets/modal_overlay.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace kit_dialogs_gallery {

namespace {

// A folder as a clinic keeps its scans.
bool fill(const QString& folder) {
  QDir dir(folder);
  bool ok = dir.mkpath(QStringLiteral("Remisser")) && dir.mkpath(QStringLiteral("Hälsodeklarationer 2025"));
  for (const QString& name : {QStringLiteral("Röntgen 2025-03-12.jpg"), QStringLiteral("Hälsodeklaration Anna Lindqvist.jpeg"),
                              QStringLiteral("skanning_0042.JPG"), QStringLiteral("انور حداد - إحالة.jpg"),
                              QStringLiteral("anteckningar.txt")}) {
    QFile file(dir.filePath(name));
    ok &= file.open(QIODevice::WriteOnly) && file.write("x") == 1;
  }
  return ok;
}

struct Window {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  Window(const char* language, Qt::LayoutDirection direction) {
    QApplication::setLayoutDirection(direction);
    gallery::dressWindow(window.get(), Brightness::Light, direction, QString::fromLatin1(language));
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    window->setGeometry(0, 0, 1280, gallery::windowHeight(720));
    window->show();
  }
};

// Waits until the dialog of `window` stands in place: faded in over its blurred backdrop.
void settled(QWidget* window) {
  spinUntil([&] {
    KvModalPage* m = KvModalPage::find(window);
    return m && m->backdropBlurred() && m->overlay() && !m->overlay()->content()->graphicsEffect();
  }, 3000);
}

Task<void> pick(QWidget* at, FilePicker::Request request) {
  Task<std::optional<PickedFile>> picking = FilePicker::kit().pickFile(at, std::move(request));
  co_await std::move(picking);
}

bool shootChooser(const char* language, Qt::LayoutDirection direction, const QString& scans, const QString& folder) {
  Window w(language, direction);
  if (!QTest::qWaitForWindowExposed(w.window.get())) return false;
  FilePicker::Request request;
  request.title = lookupAppLocalizations(QLocale(QString::fromLatin1(language)))->scans_uploadDocument();
  request.extensions = {QStringLiteral("jpg"), QStringLiteral("jpeg")};
  detach(pick(w.window.get(), request), "gallery: choose a file");
  FilePickerView* view = nullptr;
  if (!spinUntil([&] { return (view = w.window->findChild<FilePickerView*>()) != nullptr; }, 5000)) return false;
  view->openFolder(scans);
  spinUntil([&] { return view->isLoaded() && view->shownNames().size() == 6; }, 5000);
  view->select(QStringLiteral("Röntgen 2025-03-12.jpg"));
  settled(w.window.get());
  const bool ok = gallery::shoot(folder, QStringLiteral("file-chooser-%1").arg(QString::fromLatin1(language)));
  if (KvModalPage* modal = KvModalPage::find(w.window.get())) modal->close(std::nullopt);
  spinUntil([&] { return KvModalPage::find(w.window.get()) == nullptr; }, 3000);
  return ok;
}

bool shootAbout(const char* language, Qt::LayoutDirection direction, const QString& folder) {
  Window w(language, direction);
  if (!QTest::qWaitForWindowExposed(w.window.get())) return false;
  showTitleBarAboutModal(w.window.get());
  settled(w.window.get());
  const bool ok = gallery::shoot(folder, QStringLiteral("about-%1").arg(QString::fromLatin1(language)));
  if (KvModalPage* modal = KvModalPage::find(w.window.get())) modal->close(std::nullopt);
  spinUntil([&] { return KvModalPage::find(w.window.get()) == nullptr; }, 3000);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "kit_dialogs_gallery");
  if (!pictures) return 2;
  QTemporaryDir scans;
  if (!scans.isValid() || !fill(scans.path())) return 1;
  bool ok = true;
  for (const char* language : {"en", "sv", "uk", "ar"})
    ok &= shootChooser(language, QLatin1String(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight,
                       scans.path(), *pictures);
  ok &= shootAbout("sv", Qt::LeftToRight, *pictures);
  ok &= shootAbout("ar", Qt::RightToLeft, *pictures);
  return ok ? 0 : 1;
}

}  // namespace kit_dialogs_gallery
