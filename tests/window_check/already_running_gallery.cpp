// The dialog of a start that cannot hold the documents folder, in a real window on an X server, for a
// look by eye: another computer's lock in the four languages and in the dark theme, an unreadable
// lock, a running start of this computer, and the question before opening here anyway (English and
// Arabic). Then the window of the first start after an update that brings the earlier version's
// settings over (English, Arabic, dark). scripts/lib/already_running_gallery.sh runs it under
// xvfb-run and names the folder.
#include <QApplication>
#include <QPushButton>
#include <cstdio>

#include "app/already_running_view.h"
#include "app/preferences_import_view.h"
#include "support/async_test.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace already_running_gallery {

namespace {

using data_folder_lock::Claim;
using data_folder_lock::Holder;

struct Look {
  const char* name;
  const char* language;
  Brightness brightness;
  Claim claim;
  const char* computer;
  bool asking;  // with the question before opening here anyway
};

bool shootLook(const Look& look, const QString& folder) {
  AlreadyRunningView::Options options;
  options.locale = QLocale(QString::fromLatin1(look.language));
  options.brightness = look.brightness;
  options.claim = look.claim;
  options.holder = Holder{QString::fromLatin1(look.computer), QDateTime(QDate(2025, 3, 3), QTime(14, 2))};
  options.takeOver = [](Holder*) { return Claim::heldElsewhere; };
  AlreadyRunningView view(std::move(options));
  view.show();
  if (!QTest::qWaitForWindowExposed(&view)) return false;
  if (look.asking) {
    view.findChild<QPushButton*>(QStringLiteral("alreadyRunningOpenAnyway"))->click();
    if (!view.confirmation() || !QTest::qWaitForWindowExposed(view.confirmation())) return false;
  }
  // A window manager, where one runs, frames the window a moment after it shows.
  spinUntil([] { return false; }, 700);
  return gallery::shoot(folder, QString::fromLatin1(look.name));
}

bool shootImport(const char* name, const char* language, Brightness brightness, const QString& folder) {
  PreferencesImportView view({QLocale(QString::fromLatin1(language)), brightness});
  view.show();
  if (!QTest::qWaitForWindowExposed(&view)) return false;
  spinUntil([] { return false; }, 700);
  return gallery::shoot(folder, QString::fromLatin1(name));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "already_running_gallery");
  if (!pictures) return 2;
  const Look looks[] = {
      {"other-computer-en", "en", Brightness::Light, Claim::heldElsewhere, "clinic-pc-2", false},
      {"other-computer-sv", "sv", Brightness::Light, Claim::heldElsewhere, "clinic-pc-2", false},
      {"other-computer-uk", "uk", Brightness::Light, Claim::heldElsewhere, "clinic-pc-2", false},
      {"other-computer-ar", "ar", Brightness::Light, Claim::heldElsewhere, "clinic-pc-2", false},
      {"other-computer-dark", "en", Brightness::Dark, Claim::heldElsewhere, "clinic-pc-2", false},
      {"unreadable-en", "en", Brightness::Light, Claim::heldElsewhere, "", false},
      {"unreadable-ar", "ar", Brightness::Light, Claim::heldElsewhere, "", false},
      {"this-computer-en", "en", Brightness::Light, Claim::runningHere, "", false},
      {"this-computer-ar", "ar", Brightness::Light, Claim::runningHere, "", false},
      {"asking-en", "en", Brightness::Light, Claim::heldElsewhere, "clinic-pc-2", true},
      {"asking-ar", "ar", Brightness::Light, Claim::heldElsewhere, "clinic-pc-2", true},
  };
  bool ok = true;
  for (const Look& look : looks) ok &= shootLook(look, *pictures);
  ok &= shootImport("importing-en", "en", Brightness::Light, *pictures);
  ok &= shootImport("importing-ar", "ar", Brightness::Light, *pictures);
  ok &= shootImport("importing-dark", "sv", Brightness::Dark, *pictures);
  return ok ? 0 : 1;
}

}  // namespace already_running_gallery
