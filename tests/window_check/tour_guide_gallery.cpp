// The compact tour overlay in a window that stands in for a phone shell, on an X server, for a look
// by eye: the Home tab with its three numbered highlights, the quick-guide pill and the first step's
// card; and the step that points at the Recordings tab of the bottom bar with its bubble. In the
// light and the dark theme and in Arabic from right to left. scripts/lib/tour_guide_gallery.sh runs
// it under xvfb-run.
#include <QApplication>
#include <QTest>

#include "onboarding/tour_compact_harness.h"
#include "onboarding/views/tour_card_parts.h"
#include "onboarding/views/tour_info_dialog.h"
#include "support/async_test.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace tour_guide_gallery {

namespace {

struct Texts {
  QString locale;
};
const Texts kEnglish{QStringLiteral("en")};
const Texts kArabic{QStringLiteral("ar")};

struct Gallery {
  std::unique_ptr<tour_compact_harness::Harness> harness;

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction)
      : harness(std::make_unique<tour_compact_harness::Harness>(x.locale, brightness)) {
    harness->window.widget.setLayoutDirection(direction);
    harness->window.widget.move(0, 0);
  }

  bool settled() {
    TourGuideOverlay* o = harness->overlay;
    return o && !o->holes().isEmpty() && o->infoDialog() && o->infoDialog()->entrance()->progress() == 1.0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "tour_guide_gallery");
  if (!pictures) return 2;
  bool ok = true;
  for (const auto& v : gallery::looks(kEnglish, kArabic)) {
    QApplication::setLayoutDirection(v.direction);
    Gallery g(*v.texts, v.brightness, v.direction);
    QWidget& window = g.harness->window.widget;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
      ok = false;
      continue;
    }
    g.harness->tour.tour.startTour();
    spinUntil([&] { return g.settled() && g.harness->overlay->holes().size() == 3; });
    pumpEvents(300);  // lets the dots' rings grow for the picture
    ok &= gallery::shoot(*pictures, QStringLiteral("tour-guide-home-%1").arg(QString::fromLatin1(v.name)));
    for (int i = 0; i < 3; ++i) g.harness->tour.tour.next();
    spinUntil([&] { return g.settled() && g.harness->overlay->bubble(); });
    ok &= gallery::shoot(*pictures, QStringLiteral("tour-guide-tab-%1").arg(QString::fromLatin1(v.name)));
  }
  return ok ? 0 : 1;
}

}  // namespace tour_guide_gallery
