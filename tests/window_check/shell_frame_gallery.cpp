// The shell frame in a real window on an X server, for a look by eye, at three widths (narrow with
// the drawer open, medium with the rail, wide with the expanded sidebar), while a recording runs on
// another tab than Home so the pill shows over the content. In the light and the dark theme and in
// Arabic from right to left. scripts/lib/shell_frame_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "shell/desktop_shell_frame.h"
#include "shell/desktop_sidebar.h"
#include "shell/recorder_pill_props.h"
#include "shell/shell_tabs.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace shell_frame_gallery {

namespace {

struct Texts {
  QString locale, user, email, page;
};
const Texts kEnglish{QStringLiteral("en"), QStringLiteral("Dr Maria Lindqvist"), QStringLiteral("maria@clinic.example"),
                     QStringLiteral("The Recordings tab")};
const Texts kArabic{QStringLiteral("ar"), QStringLiteral("د. ليلى الخطيب"), QStringLiteral("leila@clinic.example"),
                    QStringLiteral("صفحة التسجيلات")};

constexpr int kWidths[] = {860, 1000, 1280};

struct Gallery {
  ValueNotifier<bool> flag{true}, active{true}, paused{false};
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  DesktopShellFrame* frame;

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    const AppLocalizations& l10n = *AppLocalizations::of(window.get());
    const auto tabs = shell_tabs::tabsFor(true, true);
    const auto items = shell_tabs::sidebarItemsFor(tabs, l10n);
    DesktopShellFrame::Props p;
    p.items = items.main;
    p.bottomItems = items.bottom;
    p.selectedId = QStringLiteral("recordings");
    p.index = 0;
    auto* page = new QLabel(x.page);
    page->setAlignment(Qt::AlignCenter);
    page->setAutoFillBackground(true);
    p.pages = {page};
    p.recording = true;
    p.onHome = false;
    p.userLabel = x.user;
    p.userEmail = x.email;
    p.onSelect = [](const QString&) {};
    p.onCollapseToggle = [] {};
    p.collapseLabel = l10n.shell_collapse();
    p.pill = recorderPillPropsFor(window.get(), {}, {});
    RecorderPill::Session s;
    s.active = &active;
    s.paused = &paused;
    s.elapsed = [] { return std::chrono::milliseconds(23 * 60 * 1000 + 7000); };
    s.patient = [] { return std::optional<Patient>(); };
    s.pause = s.resume = []() -> Task<void> { co_return; };
    s.stop = []() -> Task<bool> { co_return false; };
    frame = new DesktopShellFrame(p, window.get(), {.session = s, .recordingFlag = &flag, .timers = {}});
    window->setGeometry(0, 0, 1280, 800);
    frame->setGeometry(window->rect());
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "shell_frame_gallery");
  if (!pictures) return 2;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& g, const auto& v) {
    bool shot = true;
    for (int width : kWidths) {
      g.window->resize(width, 800);
      g.frame->setGeometry(g.window->rect());
      if (width < 880) g.frame->openDrawer();
      if (!QTest::qWaitFor([&] { return g.frame->pill() && !g.frame->pill()->isEntering(); }, 5000)) {
        std::fprintf(stderr, "the %s pill did not settle\n", v.name);
        shot = false;
      }
      if (!QTest::qWaitFor([&] { 
            for (const DesktopSidebar* side : g.frame->findChildren<DesktopSidebar*>())
              if (side->isVisible() && side->width() != side->targetWidth()) return false;
            return true;
          }, 5000)) {
        std::fprintf(stderr, "the %s sidebar did not settle\n", v.name);
        shot = false;
      }
      shot &= gallery::shoot(*pictures, QStringLiteral("shell-frame-%1-%2").arg(QString::fromLatin1(v.name)).arg(width));
      g.frame->closeDrawer();
    }
    return shot;
  });
  return ok ? 0 : 1;
}

}  // namespace shell_frame_gallery
