// The setup guide's microphone step in a real window on an X server, for a look by eye: six steps
// on a scripted microphone, before any take, recording, recording loud enough to clip, after a
// failed start, and with all three takes done (all good, and mixed). In the light and the dark
// theme and in Arabic from right to left. scripts/lib/mic_test_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QGridLayout>
#include <QPushButton>
#include <QTest>
#include <array>
#include <cmath>

#include "onboarding/mic_test_fakes.h"
#include "onboarding/mic_test_step.h"
#include "support/async_test.h"
#include "ui/kv/kv_card.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace mic_test_gallery {

using namespace mic_test_fakes;

namespace {

struct Texts {
  QString locale;
};
const Texts kEnglish{QStringLiteral("en")};
const Texts kArabic{QStringLiteral("ar")};

// Speech-like audio: a tone whose loudness swells, `seconds` long, peaking at `peak`.
QByteArray voice(double peak, double seconds) {
  std::vector<double> samples(size_t(seconds * 16000));
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = double(i) / 16000;
    samples[i] = peak * std::fabs(std::sin(t * 7)) * std::sin(t * 2 * M_PI * 180);
  }
  return pcm(samples);
}

struct Step {
  Rig rig;
  MicTestStep* view = nullptr;

  void take(MicTestPhase phase, double peak) {
    view->buttonOf(phase)->click();
    spinUntil([&] { return view->controller().activePhase() == phase; });
    rig.mic->push(voice(peak, 1.5));
    view->buttonOf(phase)->click();
    spinUntil([&] { return !view->controller().activePhase() && view->controller().resultFor(phase); });
  }
  void start(MicTestPhase phase, double peak) {
    view->buttonOf(phase)->click();
    spinUntil([&] { return view->controller().activePhase() == phase; });
    rig.mic->push(voice(peak * 0.9, 3));
    rig.mic->push(pcm({peak}));
  }
};

struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  std::array<Step, 6> steps;

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    window->setGeometry(0, 0, 1280, 900);
    window->setAutoFillBackground(true);
    auto* grid = new QGridLayout(window.get());
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setSpacing(20);
    for (size_t i = 0; i < steps.size(); ++i) {
      steps[i].view = new MicTestStep(steps[i].rig.services(), window.get());
      auto* card = new KvCard(steps[i].view, {});
      grid->addWidget(card, int(i / 3), int(i % 3), Qt::AlignTop);
    }
    // 1: before any take. 2: recording at working distance after a good close take.
    steps[1].take(MicTestPhase::close, 0.5);
    steps[1].start(MicTestPhase::normal, 0.35);
    // 3: recording so loud that it clips.
    steps[2].start(MicTestPhase::close, 0.995);
    // 4: a quiet take, then a Redo that found no microphone.
    steps[3].take(MicTestPhase::far, 0.05);
    steps[3].rig.mic->permission = false;
    steps[3].view->buttonOf(MicTestPhase::far)->click();
    spinUntil([&] { return steps[3].view->controller().microphoneUnavailable(); });
    // 5: all good. 6: good, clipping and no signal.
    steps[4].take(MicTestPhase::close, 0.6);
    steps[4].take(MicTestPhase::normal, 0.3);
    steps[4].take(MicTestPhase::far, 0.12);
    steps[5].take(MicTestPhase::close, 0.999);
    steps[5].take(MicTestPhase::normal, 0.3);
    steps[5].take(MicTestPhase::far, 0.01);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "mic_test_gallery");
  if (!pictures) return 2;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery&, const auto& v) {
    return gallery::shoot(*pictures, QStringLiteral("mic-test-%1").arg(QString::fromLatin1(v.name)));
  });
  return ok ? 0 : 1;
}

}  // namespace mic_test_gallery
