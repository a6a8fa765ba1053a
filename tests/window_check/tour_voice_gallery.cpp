// The guided tour's voice panel in a real window on an X server, for a look by eye: without a voice
// profile, with one set up before the tour and with one saved from the panel, as the desktop card
// and as the compact sheet, in the light and the dark theme and in Arabic from right to left.
// scripts/lib/tour_voice_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <array>

#include "base/prefs/preferences.h"
#include "onboarding/tour_controller.h"
#include "onboarding/views/tour_voice_panel.h"
#include "support/async_test.h"
#include "support/fake_timers.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/reduced_motion.h"
#include "ui/theme/theme_install.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace tour_voice_gallery {

namespace {

using namespace std::chrono_literals;

struct Texts {
  QString locale;
};
const Texts kEnglish{QStringLiteral("en")};
const Texts kArabic{QStringLiteral("ar")};

// The page under the tour, dimmed as the tour's backdrop dims it.
class DimmedPage : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
    p.fillRect(rect(), QColor::fromRgba(0x731A1612));
  }
};

// A controller of a six-step tour at its voice step, with the given voice status.
struct Tour {
  MemoryPreferences prefs;
  FakeTimers timers;
  TourAnchorKeys anchors;
  bool hasProfile = false;
  TourController controller{options()};

  TourController::Options options() {
    TourController::Options o;
    o.preferences = &prefs;
    o.timers = timers.factory();
    o.anchors = &anchors;
    o.hasVoiceProfile = [this] { return hasProfile; };
    o.loadVoiceProfile = []() -> Task<void> { co_return; };
    o.openEnrollment = [](QWidget*) -> Task<std::optional<bool>> { co_return true; };
    return o;
  }

  void toVoice(TourVoiceStatus status) {
    hasProfile = status == TourVoiceStatus::enrolled;
    controller.setOnNavigate([this](const QString& id) { controller.onTabChanged(id); });
    controller.updateEnvironment({false, {QStringLiteral("dashboard"), QStringLiteral("recordings")}});
    controller.startTour();
    for (int i = 0; i < 4; ++i) controller.next();
    timers.advance(380ms);
    controller.next();
    if (status == TourVoiceStatus::savedNow) runTask(controller.launchEnrollment(nullptr));
  }
};

struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  std::array<Tour, 3> tours;
  std::array<TourVoicePanel*, 3> panels{};

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction, bool compact) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    window->setGeometry(0, 0, compact ? 1200 : 1680, compact ? 844 : 900);
    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(compact ? 12 : 0);
    const std::array<TourVoiceStatus, 3> statuses{TourVoiceStatus::idle, TourVoiceStatus::enrolled,
                                                  TourVoiceStatus::savedNow};
    for (size_t i = 0; i < tours.size(); ++i) {
      tours[i].toVoice(statuses[i]);
      auto* page = new DimmedPage(window.get());
      if (compact) page->setFixedWidth(390);
      row->addWidget(page);
      panels[i] = new TourVoicePanel(tours[i].controller, compact, compact ? 24 : 0, page);
      auto* fill = new QHBoxLayout(page);
      fill->setContentsMargins(0, 0, 0, 0);
      fill->addWidget(panels[i]);
    }
  }
};

struct DesktopGallery : Gallery {
  DesktopGallery(const Texts& x, Brightness b, Qt::LayoutDirection d) : Gallery(x, b, d, false) {}
};
struct CompactGallery : Gallery {
  CompactGallery(const Texts& x, Brightness b, Qt::LayoutDirection d) : Gallery(x, b, d, true) {}
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "tour_voice_gallery");
  if (!pictures) return 2;
  reduced_motion::setOverride(true);  // the panels whole at once
  const auto looks = gallery::looks(kEnglish, kArabic);
  bool ok = gallery::showEach<DesktopGallery>(looks, [&](Gallery&, const auto& v) {
    return gallery::shoot(*pictures, QStringLiteral("tour-voice-desktop-%1").arg(QString::fromLatin1(v.name)));
  });
  ok &= gallery::showEach<CompactGallery>(looks, [&](Gallery&, const auto& v) {
    return gallery::shoot(*pictures, QStringLiteral("tour-voice-compact-%1").arg(QString::fromLatin1(v.name)));
  });
  return ok ? 0 : 1;
}

}  // namespace tour_voice_gallery
