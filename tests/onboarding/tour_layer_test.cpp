// The tour's layer in the real shell, offscreen, with the setup guide done and the tour's timers on
// a fake clock: a whole desktop tour as the user clicks through it, the resume chip and Escape, the
// scroll into view and the spotlight that follows its element, the screen-reader announcements and
// the notice's six seconds.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>

#include "accounts/login/login_test_window.h"
#include "base/prefs/preferences.h"
#include "onboarding/tour_compact_harness.h"
#include "onboarding/tour_shell_hooks.h"
#include "onboarding/tour_shell_rig.h"
#include "onboarding/tour_view_rig.h"
#include "onboarding/views/tour_announcer.h"
#include "onboarding/views/tour_card_parts.h"
#include "onboarding/views/tour_layer.h"
#include "onboarding/views/tour_resume_chip.h"
#include "onboarding/views/tour_spotlight.h"
#include "onboarding/views/tour_tooltip_card.h"
#include "onboarding/views/tour_voice_panel.h"
#include "onboarding/views/tour_welcome_card.h"
#include "recording/recording_state.h"
#include "shell/dashboard_recorder_card.h"
#include "shell/desktop_chrome.h"
#include "shell/desktop_shell_frame.h"
#include "shell/desktop_sidebar.h"
#include "shell/home_scaffold.h"
#include "support/async_test.h"
#include "support/fake_signed_in_user.h"
#include "support/fake_timers.h"
#include "ui/theme/reduced_motion.h"
#include "ui/widgets/app_messenger.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace tour_layer_test {

namespace {

using namespace std::chrono_literals;

const QString kWindowChannel = QStringLiteral("test.onboarding.layer_window_manager");

struct RecordingAnnouncer : TourAnnouncer {
  QStringList texts;
  QList<Qt::LayoutDirection> directions;
  void announce(const QString& text, Qt::LayoutDirection direction) override {
    texts << text;
    directions << direction;
  }
};

struct LayerFixture {
  tour_shell_rig::ReducedMotion still;  // cards whole at once, scrolls without a glide
  MemoryPreferences prefs;
  FakeSignedInUser user;
  tour_shell_rig::Desktop desktop{prefs, kWindowChannel};
  FakeTimers timers;  // the controller's and the layer's
  TourAnchorKeys anchors;
  TourController controller{tour_view_rig::controllerOptions(prefs, timers, anchors)};
  RecordingAnnouncer announcer;
  tour_shell_rig::LayerHooks hooks{controller, timers, announcer};  // announcements recorded
  LoginTestWindow window;
  HomeScaffold* shell = nullptr;
  DesktopChrome* chrome = nullptr;

  explicit LayerFixture(QSize size = {1280, 860}, const QString& language = QStringLiteral("en")) : window(language) {
    user.signIn({"u1", "dr@example.com", "Dr Berg"});
    desktop.mount(window, hooks, user.usersRepoOptions(nullptr), shell, chrome, size);
  }
  ~LayerFixture() { RecordingState::setRecording(false); }

  bool ready() { return desktop.ready(shell); }
  TourLayer* layer() const { return qobject_cast<TourLayer*>(shell->tourLayer()); }
  QString stepId() const { return controller.currentStep() ? controller.currentStep()->id : QString(); }
  QWidget* anchorView(const QString& id) { return controller.anchorKeyFor(id)->view(); }
  // The element's rectangle in the layer, as the layer should have it.
  std::optional<QRect> expectedRect(const QString& anchorId) { return controller.anchorRect(anchorId, layer()); }
  // Waits until the layer shows the step's spotlight around where its element is now.
  bool spotlightOnStep() {
    const bool ok = spotlightOnStepNow();
    if (!ok) {
      const std::optional<TourStep> step = controller.currentStep();
      TourLayer* l = layer();
      const std::optional<QRect> want = step ? expectedRect(step->anchorId) : std::nullopt;
      qWarning() << "the spotlight is not on step" << stepId() << "layer rect" << l->anchorRect().value_or(QRect(-1, -1, 0, 0)) << "expected"
                 << want.value_or(QRect(-1, -1, 0, 0)) << "spot" << bool(l->spotlight()) << "tip"
                 << bool(l->tooltipCard()) << "measuring" << l->isMeasuring() << "publishes" << l->anchorRectPublishes();
    }
    return ok;
  }
  bool spotlightOnStepNow() {
    return spinUntil([&] {
      const std::optional<TourStep> step = controller.currentStep();
      TourLayer* l = layer();
      return step && l->spotlight() && l->anchorRect() && l->anchorRect() == expectedRect(step->anchorId) &&
             l->tooltipCard() && l->tooltipCard()->isVisible();
    });
  }
  // A click where the user sees `w`: the window decides which view takes it.
  void clickThroughWindow(QWidget* w) {
    const QPoint at = w->mapTo(&window.window, w->rect().center());
    QTest::mouseClick(window.window.windowHandle(), Qt::LeftButton, {}, at);
  }
  void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
  void escape() {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : shell;
    QTest::keyClick(target, Qt::Key_Escape);
  }
  bool phaseIs(TourPhase phase) { return spinUntil([&] { return controller.phase() == phase; }); }
  // The window's notices along its bottom edge, the tour's among them.
  SnackMessenger* snacks() const { return SnackMessenger::of(shell); }
  bool saying(const QString& text) { return spinUntil([&] { return snacks()->currentText() == text; }); }
};

const QString kLater = QStringLiteral("You can take the tour later — find it in Settings.");
const QString kHidden = QStringLiteral("Tour hidden — replay it anytime from Settings.");

}  // namespace

TEST(TourLayer, AWholeDesktopTourAsTheUserClicksThroughIt) {
  LayerFixture f;
  ASSERT_TRUE(f.ready());
  ASSERT_TRUE(f.layer());

  // The welcome a second after sign-in, over the dimmed backdrop that takes every click.
  ASSERT_TRUE(spinUntil([&] { return f.layer()->welcomeCard() && f.layer()->welcomeCard()->isVisible(); }));
  EXPECT_TRUE(f.layer()->backdrop() && f.layer()->backdrop()->isVisible());
  QWidget* corner = QApplication::widgetAt(f.shell->mapToGlobal(QPoint(40, 120)));
  EXPECT_EQ(corner, f.layer()->backdrop()) << (corner ? corner->metaObject()->className() : "none") << " "
                                           << (corner ? qPrintable(corner->objectName()) : "");
  f.click(f.layer()->welcomeCard()->startButton());
  ASSERT_EQ(f.controller.phase(), TourPhase::running);
  EXPECT_EQ(f.controller.totalSteps(), 8);
  EXPECT_EQ(f.stepId(), "recorder");
  ASSERT_TRUE(f.spotlightOnStep());
  EXPECT_FALSE(f.layer()->backdrop());

  // "Next" through the Home tab's steps to the sidebar item, whose hole pulses.
  // The live area shows only while a visit is recorded: its step highlights the switch between
  // the two ways of transcribing in its place.
  for (const char* id : {"patient", "live", "navRecordings"}) {
    f.click(f.layer()->tooltipCard()->primaryButton());
    ASSERT_EQ(f.stepId(), QLatin1String(id));
    if (f.stepId() != "live") {
      ASSERT_TRUE(f.spotlightOnStep()) << id;
      continue;
    }
    ASSERT_FALSE(f.expectedRect(QStringLiteral("tour-live")));
    ASSERT_TRUE(spinUntil([&] {
      return f.layer()->spotlight() && f.layer()->anchorRect() == f.expectedRect(QStringLiteral("tour-mode"));
    }));
  }
  EXPECT_TRUE(f.layer()->spotlight()->pulse());

  // The click on the highlighted item goes through the spotlight to the sidebar.
  f.clickThroughWindow(f.shell->frame()->sidebar()->entry(QStringLiteral("recordings")));
  ASSERT_EQ(f.shell->currentTab(), ShellTabId::recordings);
  EXPECT_EQ(f.stepId(), "navRecordings") << "the step moves on only after 380 ms";
  f.timers.advance(379ms);
  EXPECT_EQ(f.stepId(), "navRecordings");
  f.timers.advance(1ms);
  ASSERT_EQ(f.stepId(), "recList");
  ASSERT_TRUE(f.spotlightOnStep());
  EXPECT_FALSE(f.layer()->spotlight()->pulse());

  f.click(f.layer()->tooltipCard()->primaryButton());
  ASSERT_EQ(f.stepId(), "navSchedule");
  ASSERT_TRUE(f.spotlightOnStep());
  f.clickThroughWindow(f.shell->frame()->sidebar()->entry(QStringLiteral("schedule")));
  ASSERT_EQ(f.shell->currentTab(), ShellTabId::schedule);
  f.timers.advance(380ms);
  ASSERT_EQ(f.stepId(), "sched");
  ASSERT_TRUE(f.spotlightOnStep());
  EXPECT_EQ(f.layer()->tooltipCard()->primaryButton()->props().label, QStringLiteral("Last step"));

  // The voice panel over the backdrop; "Skip for now" ends the tour with its notice.
  f.click(f.layer()->tooltipCard()->primaryButton());
  ASSERT_TRUE(spinUntil([&] { return f.layer()->voicePanel() && f.layer()->voicePanel()->isVisible(); }));
  EXPECT_FALSE(f.layer()->spotlight());
  EXPECT_FALSE(f.layer()->tooltipCard());
  EXPECT_TRUE(f.layer()->backdrop());
  f.click(f.layer()->voicePanel()->skipButton());
  ASSERT_TRUE(f.phaseIs(TourPhase::ended));
  EXPECT_EQ(f.controller.toast(), TourToast::doneSkip);
  // The notice is the window's snack bar, with the tour's icon; it goes after six seconds.
  ASSERT_TRUE(f.saying(QStringLiteral("Tour complete — record your voice sample anytime in Settings.")));
  ASSERT_TRUE(f.snacks()->currentIcon());
  EXPECT_EQ(f.snacks()->currentIcon()->glyph, tour_icons::kTour);
  EXPECT_FALSE(f.layer()->voicePanel());
  EXPECT_FALSE(f.layer()->backdrop());
  f.timers.advance(5999ms);
  EXPECT_EQ(f.controller.toast(), TourToast::doneSkip);
  f.timers.advance(1ms);
  EXPECT_FALSE(f.controller.toast());
  EXPECT_TRUE(spinUntil([&] { return f.snacks()->currentText().isEmpty(); }));
}

// The live step, before any visit is recorded, explains the switch between on-device and cloud
// transcription: its card stands clear of the switch and of the recorder's title, inside the
// window, in English and in Arabic.
// At the full size and at the smallest the window fits to, where the card finds its place only in
// room the page makes for it, in a room as tall as the step's own card.
TEST(TourLayer, TheLiveStepsCardStandsBesideTheSwitchItExplains) {
  struct Case {
    const char* language;
    QSize size;
  };
  for (const Case c : {Case{"en", {1280, 800}}, Case{"ar", {1280, 800}}, Case{"sv", {1024, 536}}, Case{"ar", {910, 472}},
                       Case{"sv", {910, 472}}}) {
    SCOPED_TRACE(testing::Message() << c.language << " " << c.size.width() << "x" << c.size.height());
    LayerFixture f(c.size, QString::fromLatin1(c.language));
    ASSERT_TRUE(f.ready());
    f.controller.startTour();
    f.controller.next();
    f.controller.next();
    ASSERT_EQ(f.stepId(), "live");
    std::optional<QRect> modeSwitch;
    ASSERT_TRUE(spinUntil([&] {
      modeSwitch = f.expectedRect(QStringLiteral("tour-mode"));
      return modeSwitch && f.layer()->spotlight() && f.layer()->anchorRect() == modeSwitch &&
             f.layer()->tooltipCard() && f.layer()->tooltipCard()->isVisible();
    }));
    const auto* recorder = f.shell->findChild<DashboardRecorderCard*>();
    ASSERT_TRUE(recorder);
    const QRect title(f.layer()->mapFromGlobal(recorder->title()->mapToGlobal(QPoint(0, 0))), recorder->title()->size());
    // The card in the layer's coordinates.
    const QRect card(f.layer()->mapFrom(f.layer()->tooltipCard()->parentWidget(),
                                        f.layer()->tooltipCard()->geometry().topLeft()),
                     f.layer()->tooltipCard()->size());
    const auto text = [](const QRect& r) {
      return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    EXPECT_FALSE(card.intersects(f.layer()->spotlight()->targetHole().toAlignedRect())) << text(card);
    EXPECT_FALSE(card.intersects(title)) << text(card) << " over " << text(title);
    EXPECT_TRUE(f.layer()->rect().contains(card));
  }
}

// A list of the page that scrolls under the card without moving the step's element (a day grid
// that scrolls to the hour now) brings a control under it: the card is placed again, off it.
TEST(TourLayer, ACardIsPlacedAgainWhenThePageScrollsAControlUnderIt) {
  LayerFixture f({1280, 800});
  ASSERT_TRUE(f.ready());
  f.controller.startTour();
  ASSERT_TRUE(f.spotlightOnStep());
  QWidget* card = f.layer()->tooltipCard();
  const auto cardInLayer = [&] { return QRect(f.layer()->mapFrom(card->parentWidget(), card->geometry().topLeft()), card->size()); };
  const QRect placed = cardInLayer();

  // A list over the card's place, scrolled to its top, where nothing shows yet; its button lies below.
  QWidget* page = f.shell->page(ShellTabId::dashboard);
  auto* list = new QScrollArea(page);
  auto* content = new QWidget();
  content->setFixedSize(placed.width(), 3 * placed.height());
  auto* button = new QPushButton(QStringLiteral("Open"), content);
  button->setGeometry(0, 2 * placed.height(), placed.width(), 40);
  list->setWidget(content);
  list->setFrameShape(QFrame::NoFrame);
  list->setGeometry(QRect(page->mapFromGlobal(f.layer()->mapToGlobal(placed.topLeft())), placed.size()));
  list->show();
  // The step shown again, with the list on the page: the card stands over the list's empty top.
  f.controller.back();
  f.controller.next();
  ASSERT_TRUE(f.spotlightOnStep());
  const QRect shown = cardInLayer();

  list->verticalScrollBar()->setValue(2 * placed.height() - 20);
  const auto buttonInLayer = [&] { return QRect(f.layer()->mapFromGlobal(button->mapToGlobal(QPoint(0, 0))), button->size()); };
  ASSERT_TRUE(buttonInLayer().intersects(shown));
  EXPECT_TRUE(spinUntil([&] { return !cardInLayer().intersects(buttonInLayer()); }))
      << "the card stays over the button the list brought under it";
}

// The page under the card scrolls (a narrow window's Home, which scrolls whole, brought to the
// room the card keeps; a page that grows as its data arrives): the card is placed beside where the
// element is now at once, measured then, not beside where it was until a later frame measures it
// again, at every step of the scroll.
TEST(TourLayer, TheCardFollowsItsElementAtOnceWhenThePageScrollsIt) {
  LayerFixture f;
  ASSERT_TRUE(f.ready());
  f.window.window.resize(853, 480);
  f.controller.startTour();
  ASSERT_TRUE(f.spotlightOnStep());
  const QString anchor = f.controller.currentStep()->anchorId;
  QAbstractScrollArea* pane = nullptr;
  for (QWidget* p = f.anchorView(anchor); p && !pane; p = p->parentWidget()) pane = qobject_cast<QAbstractScrollArea*>(p);
  ASSERT_NE(pane, nullptr) << "Home scrolls whole in a narrow window";
  QScrollBar* bar = pane->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  for (int value = 0; value <= bar->maximum(); value += std::max(1, bar->maximum() / 6)) {
    SCOPED_TRACE(value);
    bar->setValue(value);
    // No frame drawn yet: only what the scroll itself did.
    EXPECT_EQ(f.layer()->anchorRect(), f.expectedRect(anchor));
  }
}

TEST(TourLayer, OnAnotherTabTheResumeChipShowsAndEscapeStillHidesTheTour) {
  LayerFixture f;
  ASSERT_TRUE(f.ready());
  f.controller.startTour();
  ASSERT_TRUE(f.spotlightOnStep());

  f.shell->selectTabByName(QStringLiteral("forms"));
  ASSERT_TRUE(spinUntil([&] { return f.layer()->resumeChip() != nullptr; }));
  EXPECT_FALSE(f.layer()->tooltipCard());
  EXPECT_FALSE(f.layer()->spotlight());
  EXPECT_FALSE(f.layer()->isMeasuring());
  const QRect chip = f.layer()->resumeChip()->geometry();
  EXPECT_EQ(f.shell->width() - chip.right() - 1, 24);
  EXPECT_EQ(f.shell->height() - chip.bottom() - 1, 24);

  f.escape();
  EXPECT_EQ(f.controller.phase(), TourPhase::ended);
  EXPECT_EQ(f.controller.toast(), TourToast::hidden);
  EXPECT_TRUE(spinUntil([&] { return !f.layer()->resumeChip(); }));
}

TEST(TourLayer, EscapeDeclinesTheWelcomeDoesNothingInTheVoicePhaseAndIsPassedOnOtherwise) {
  LayerFixture f;
  ASSERT_TRUE(f.ready());
  int shellBackActions = 0;
  for (QShortcut* s : f.shell->findChildren<QShortcut*>())
    if (s->key() == QKeySequence(Qt::Key_Escape))
      QObject::connect(s, &QShortcut::activated, [&] { ++shellBackActions; });

  ASSERT_TRUE(f.phaseIs(TourPhase::welcome));
  ASSERT_TRUE(spinUntil([&] { return f.layer()->escapeHandlerInstalled(); }));
  f.escape();
  EXPECT_EQ(f.controller.phase(), TourPhase::ended);
  EXPECT_EQ(f.controller.toast(), TourToast::later);
  EXPECT_EQ(shellBackActions, 0);

  // Ended: the key goes on to the shell.
  ASSERT_TRUE(spinUntil([&] { return !f.layer()->escapeHandlerInstalled(); }));
  f.escape();
  EXPECT_EQ(shellBackActions, 1);

  // The voice phase: nothing happens, and the key goes no further.
  f.controller.updateEnvironment({false, {}});
  f.controller.startTour();
  ASSERT_EQ(f.controller.phase(), TourPhase::voice);
  ASSERT_TRUE(spinUntil([&] { return f.layer()->escapeHandlerInstalled() && f.layer()->voicePanel(); }));
  f.escape();
  EXPECT_EQ(f.controller.phase(), TourPhase::voice);
  EXPECT_EQ(shellBackActions, 1);
}

TEST(TourLayer, TheStepIsScrolledIntoViewAndTheSpotlightFollowsItsElementOnlyByWholePixels) {
  // A window so short that the recorder card scrolls.
  LayerFixture f({1280, 520});
  ASSERT_TRUE(f.ready());
  f.controller.startTour();
  ASSERT_EQ(f.stepId(), "recorder");
  QWidget* controls = f.anchorView(QStringLiteral("tour-controls"));
  ASSERT_TRUE(controls);
  QScrollArea* scroller = nullptr;
  for (QWidget* p = controls->parentWidget(); p && !scroller; p = p->parentWidget())
    scroller = qobject_cast<QScrollArea*>(p);
  ASSERT_TRUE(scroller);
  QScrollBar* bar = scroller->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the card must scroll in this window";
  ASSERT_TRUE(f.spotlightOnStep());

  // Nothing moves until 320 ms after the step showed; then the element sits at 0.3 of the view.
  bar->setValue(0);
  ASSERT_TRUE(f.spotlightOnStep());
  const int publishes = f.layer()->anchorRectPublishes();
  f.timers.advance(319ms);
  EXPECT_EQ(bar->value(), 0);
  f.timers.advance(1ms);
  ASSERT_GT(bar->value(), 0);
  // Scrolled: the spotlight and the card follow after the frame.
  ASSERT_TRUE(f.spotlightOnStep());
  EXPECT_GT(f.layer()->anchorRectPublishes(), publishes);

  // Frames drawn without a move publish nothing.
  const int settled = f.layer()->anchorRectPublishes();
  for (int i = 0; i < 3; ++i) f.shell->window()->repaint();
  EXPECT_TRUE(holdsFor(60, [&] { return f.layer()->anchorRectPublishes() == settled; }));

  // A scroll by hand moves them as well.
  const QRect before = *f.layer()->anchorRect();
  const QRect cardBefore = f.layer()->tooltipCard()->geometry();
  const int scrolledTo = bar->value();
  bar->setValue(scrolledTo - 30);
  const int moved = scrolledTo - bar->value();
  ASSERT_GT(moved, 0);
  ASSERT_TRUE(spinUntil([&] { return f.layer()->anchorRect() && *f.layer()->anchorRect() != before; }));
  EXPECT_EQ(*f.layer()->anchorRect(), before.translated(0, moved));
  EXPECT_NE(f.layer()->tooltipCard()->geometry(), cardBefore);

  // Another tab and back: the element is scrolled into view again after 320 ms.
  f.shell->selectTabByName(QStringLiteral("forms"));
  ASSERT_TRUE(spinUntil([&] { return f.layer()->resumeChip() != nullptr; }));
  bar->setValue(0);
  f.shell->selectTabByName(QStringLiteral("dashboard"));
  ASSERT_TRUE(spinUntil([&] { return f.layer()->tooltipCard() != nullptr; }));
  f.timers.advance(320ms);
  EXPECT_GT(bar->value(), 0);
}

TEST(TourLayer, EachStepIsAnnouncedOnceAndANewStartAnnouncesTheFirstAgain) {
  LayerFixture f;
  ASSERT_TRUE(f.ready());
  f.controller.startTour();
  ASSERT_TRUE(spinUntil([&] { return f.announcer.texts.size() == 1; }));
  EXPECT_EQ(f.announcer.texts[0],
            QStringLiteral("The recorder. Every visit starts here — tap the mic to start, and pause freely during the "
                           "visit. The square stop button saves the recording, and transcription begins right away."));
  EXPECT_EQ(f.announcer.directions[0], Qt::LeftToRight);
  f.controller.next();
  ASSERT_TRUE(spinUntil([&] { return f.announcer.texts.size() == 2; }));
  EXPECT_TRUE(f.announcer.texts[1].startsWith(QStringLiteral("Link a patient — now or later. ")));
  // Another tab does not announce again.
  f.shell->selectTabByName(QStringLiteral("forms"));
  ASSERT_TRUE(spinUntil([&] { return f.layer()->resumeChip() != nullptr; }));
  EXPECT_EQ(f.announcer.texts.size(), 2);

  f.controller.hideTour();
  f.controller.startTour();
  ASSERT_TRUE(spinUntil([&] { return f.announcer.texts.size() == 3; }));
  EXPECT_EQ(f.announcer.texts[2], f.announcer.texts[0]);
}

TEST(TourLayer, ANoticeThatReplacesAnotherRestartsItsSixSeconds) {
  LayerFixture f;
  ASSERT_TRUE(f.ready());
  ASSERT_TRUE(f.phaseIs(TourPhase::welcome));
  f.controller.declineWelcome();
  ASSERT_TRUE(f.saying(kLater));
  f.timers.advance(4s);
  f.controller.startTour();
  f.controller.hideTour();
  // The new notice takes the old one's place at once, not after it.
  ASSERT_TRUE(f.saying(kHidden));
  EXPECT_EQ(f.snacks()->queuedCount(), 0);
  f.timers.advance(4s);
  EXPECT_EQ(f.controller.toast(), TourToast::hidden) << "six seconds from the new notice";
  f.timers.advance(2s);
  EXPECT_FALSE(f.controller.toast());
  EXPECT_TRUE(spinUntil([&] { return f.snacks()->currentText().isEmpty(); }));
}

TEST(TourLayer, TheNoticeWaitsForANoticeOnScreenAndThenShowsItsWholeSixSeconds) {
  LayerFixture f;
  ASSERT_TRUE(f.ready());
  ASSERT_TRUE(f.phaseIs(TourPhase::welcome));
  // Home says something first (its notice stays until taken back here).
  const QString home = QStringLiteral("Local model not downloaded yet. Open Settings → Plan to download it.");
  const SnackTicket homeNotice = f.snacks()->showSnackBar(home, SnackOptions{std::nullopt, 60 * 60 * 1000, false, {}});
  ASSERT_TRUE(f.saying(home));

  // The tour's notice waits its turn in the same place, and its time does not run meanwhile.
  f.controller.declineWelcome();
  ASSERT_TRUE(spinUntil([&] { return f.snacks()->queuedCount() == 1; }));
  f.timers.advance(10s);
  EXPECT_EQ(f.controller.toast(), TourToast::later);
  EXPECT_EQ(f.snacks()->currentText(), home);

  // Home's notice goes: the tour's shows alone, for its six seconds from then.
  f.snacks()->withdraw(homeNotice);
  ASSERT_TRUE(f.saying(kLater));
  EXPECT_EQ(f.snacks()->queuedCount(), 0);
  EXPECT_EQ(f.snacks()->currentTicket(), f.layer()->toastTicket());
  f.timers.advance(5999ms);
  EXPECT_EQ(f.snacks()->currentText(), kLater);
  f.timers.advance(1ms);
  EXPECT_FALSE(f.controller.toast());
  EXPECT_TRUE(spinUntil([&] { return f.snacks()->currentText().isEmpty(); }));
}

TEST(TourLayer, CompactShowsTheOverlayOnTheStepsTabAndTheChipAboveTheBottomInsetOffIt) {
  tour_shell_rig::ReducedMotion still;
  tour_compact_harness::Harness h;
  // The layer shows the overlay in place of the harness's own stand-in.
  QObject::disconnect(&h.tour.tour, &TourController::changed, &h.window.widget, nullptr);
  RecordingAnnouncer announcer;
  TourLayer::Options options;
  options.timers = h.tour.timers.factory();
  options.announcer = &announcer;
  options.bottomInset = 34;
  auto* layer = new TourLayer(h.tour.tour, options, &h.window.widget);
  layer->setGeometry(h.window.widget.rect());
  h.window.widget.show();
  h.tour.tour.startTour();
  ASSERT_EQ(h.tour.stepId(), "patient");
  ASSERT_TRUE(spinUntil([&] { return layer->compactOverlay() && layer->compactOverlay()->isVisible(); }));
  EXPECT_EQ(layer->compactOverlay()->geometry(), h.window.widget.rect());
  EXPECT_FALSE(layer->tooltipCard());
  EXPECT_FALSE(layer->spotlight());
  EXPECT_FALSE(layer->isMeasuring());

  h.show(QStringLiteral("settings"));
  ASSERT_TRUE(spinUntil([&] { return layer->resumeChip() != nullptr; }));
  EXPECT_FALSE(layer->compactOverlay());
  const QRect chip = layer->resumeChip()->geometry();
  EXPECT_EQ(tour_compact_harness::Harness::kWidth - chip.right() - 1, 16);
  EXPECT_EQ(tour_compact_harness::Harness::kHeight - chip.bottom() - 1, 34 + 80);

  h.show(QStringLiteral("dashboard"));
  ASSERT_TRUE(spinUntil([&] { return layer->compactOverlay() != nullptr && !layer->resumeChip(); }));
}

TEST(TourLayer, TheRectangleSignatureKeepsWholePixelsOnly) {
  struct Case {
    std::optional<QRectF> rect;
    QString signature;
  };
  const Case cases[] = {
      {std::nullopt, QStringLiteral("x")},
      {QRectF(10, 20, 30, 40), QStringLiteral("10,20,30,40")},
      {QRectF(10.2, 20.9, 30.4, 40.99), QStringLiteral("10,20,30,40")},
      {QRectF(11, 20, 30, 40), QStringLiteral("11,20,30,40")},
  };
  for (const Case& c : cases) EXPECT_EQ(tour_layer::rectSignature(c.rect), c.signature);
}

}  // namespace tour_layer_test
