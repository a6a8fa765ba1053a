// The guided tour over the whole signed-in window on an X server, for a look by eye: a step with its
// spotlight and card, the live transcript's step (before a visit: beside the transcription switch),
// the Schedule entry's step with its hint, the resume chip on another tab than the step's, the voice
// step over its backdrop, and the notice after the tour waiting behind a notice of Home's, then on
// its own. In the light and the dark theme and in Arabic from right to left.
// scripts/lib/tour_layer_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "base/prefs/preferences.h"
#include "onboarding/tour_shell_hooks.h"
#include "onboarding/tour_view_rig.h"
#include "onboarding/views/tour_layer.h"
#include "onboarding/views/tour_resume_chip.h"
#include "onboarding/views/tour_spotlight.h"
#include "onboarding/views/tour_tooltip_card.h"
#include "onboarding/views/tour_voice_panel.h"
#include "shell/desktop_chrome.h"
#include "shell/desktop_shell_frame.h"
#include "shell/home_scaffold.h"
#include "support/async_test.h"
#include "support/fake_signed_in_user.h"
#include "support/fake_timers.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/reduced_motion.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace tour_layer_gallery {

namespace {

struct Texts {
  QString locale, user, email;
};
const Texts kEnglish{QStringLiteral("en"), QStringLiteral("Dr Maria Lindqvist"), QStringLiteral("maria@clinic.example")};
const Texts kArabic{QStringLiteral("ar"), QStringLiteral("د. ليلى الخطيب"), QStringLiteral("leila@clinic.example")};

struct Hooks : TourShellHooks {
  using TourShellHooks::TourShellHooks;
  Task<bool> setupGuideShouldAutoShow() override { co_return false; }
};

struct Gallery {
  FakeSignedInUser user;
  MemoryPreferences prefs;
  StreamController<JournalIntegrationState> journal = StreamController<JournalIntegrationState>::asyncBroadcast();
  FakeTimers timers;
  TourAnchorKeys anchors;
  TourController controller{tour_view_rig::controllerOptions(prefs, timers, anchors)};
  Hooks hooks{controller};
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  HomeScaffold* shell;
  SnackMessenger* messenger = nullptr;

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    prefs.setValue(QStringLiteral("tour_optout"), true);  // no welcome card on its own
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    window->setLocale(QLocale(x.locale));
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    user.signIn({QStringLiteral("u1"), x.email, x.user});
    HomeScaffold::Services services;
    services.users = user.usersRepoOptions(nullptr);
    services.journalIntegration = [this] { return journal.stream(); };
    services.preferences = &prefs;
    services.tour = &hooks;
    services.dashboard.layout.watchDay = [](const QDateTime&) { return Stream<QList<Booking>>::value({}); };
    shell = new HomeScaffold(services);
    ChromeServices chrome;
    chrome.tour = &hooks;
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DesktopChrome(shell, chrome));
    messenger = new SnackMessenger(window.get());
    window->setGeometry(0, 0, 1280, 800);
  }

  TourLayer* layer() const { return qobject_cast<TourLayer*>(shell->tourLayer()); }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "tour_layer_gallery");
  if (!pictures) return 2;
  reduced_motion::setOverride(true);  // cards whole at once
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& g, const auto& v) {
    const QString name = QStringLiteral("tour-layer-%1-").arg(QString::fromLatin1(v.name));
    g.journal.add({true, QStringLiteral("DizoduRorari")});
    bool shot = true;
    if (!QTest::qWaitFor([&] { return g.shell->tabs().contains(ShellTabId::schedule) && g.layer(); }, 10000))
      std::fprintf(stderr, "the %s shell did not show its tabs\n", v.name);
    // A step of the Home tab with its spotlight and card.
    g.controller.startTour();
    g.controller.next();  // the patient field
    auto spotlit = [&] {
      const std::optional<TourStep> step = g.controller.currentStep();
      // Its own element, or the one standing in for it while its own is not shown.
      const std::optional<QRect> own = step ? g.controller.anchorRect(step->anchorId, g.layer()) : std::nullopt;
      const std::optional<QRect> shown =
          own ? own : step ? g.controller.anchorRect(step->standInAnchorId, g.layer()) : std::nullopt;
      return step && g.layer()->spotlight() && g.layer()->anchorRect() && g.layer()->anchorRect() == shown;
    };
    if (!QTest::qWaitFor(spotlit, 5000)) std::fprintf(stderr, "the %s step has no spotlight\n", v.name);
    shot &= gallery::shoot(*pictures, name + QStringLiteral("step"));
    // The live transcript's step: its card is as tall as its longer text.
    g.controller.next();
    if (!QTest::qWaitFor(spotlit, 5000)) std::fprintf(stderr, "the %s live step has no spotlight\n", v.name);
    shot &= gallery::shoot(*pictures, name + QStringLiteral("live-step"));
    // The sidebar step that waits for a click, with its pulse.
    g.controller.next();
    if (!QTest::qWaitFor(spotlit, 5000)) std::fprintf(stderr, "the %s sidebar step has no spotlight\n", v.name);
    shot &= gallery::shoot(*pictures, name + QStringLiteral("sidebar-step"));
    // Another tab: the resume chip.
    g.shell->selectTabByName(QStringLiteral("forms"));
    if (!QTest::qWaitFor([&] { return g.layer()->resumeChip() != nullptr; }, 5000))
      std::fprintf(stderr, "the %s resume chip did not show\n", v.name);
    shot &= gallery::shoot(*pictures, name + QStringLiteral("resume-chip"));
    // The voice step.
    g.shell->selectTabByName(QStringLiteral("recordings"));
    g.timers.advance(std::chrono::milliseconds(380));
    g.controller.next();
    // The Schedule entry's step, with its hint.
    if (!QTest::qWaitFor(spotlit, 5000)) std::fprintf(stderr, "the %s schedule step has no spotlight\n", v.name);
    shot &= gallery::shoot(*pictures, name + QStringLiteral("nav-schedule-step"));
    g.shell->selectTabByName(QStringLiteral("schedule"));
    g.timers.advance(std::chrono::milliseconds(380));
    g.controller.next();
    if (!QTest::qWaitFor([&] { return g.layer()->voicePanel() != nullptr; }, 5000))
      std::fprintf(stderr, "the %s voice panel did not show (step %d)\n", v.name, g.controller.index());
    shot &= gallery::shoot(*pictures, name + QStringLiteral("voice"));
    // Home says its model is missing as the tour ends: the tour's notice waits for it, then shows.
    const QString home = l10n::catalogueFor(g.shell).home_modelMissing();
    const SnackTicket homeNotice = g.messenger->showSnackBar(home, SnackOptions{std::nullopt, 60 * 1000, false, {}});
    g.controller.skipVoice();
    if (!QTest::qWaitFor([&] { return g.messenger->queuedCount() == 1; }, 5000))
      std::fprintf(stderr, "the %s notice did not wait\n", v.name);
    shot &= gallery::shoot(*pictures, name + QStringLiteral("notice-waits"));
    g.messenger->withdraw(homeNotice);
    if (!QTest::qWaitFor([&] { return g.messenger->currentTicket() == g.layer()->toastTicket(); }, 5000))
      std::fprintf(stderr, "the %s notice did not show\n", v.name);
    shot &= gallery::shoot(*pictures, name + QStringLiteral("notice"));
    return shot;
  });
  return ok ? 0 : 1;
}

}  // namespace tour_layer_gallery
