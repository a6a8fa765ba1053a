// The tour's cards on a real controller: the tooltip card through a whole six-step tour (eyebrow,
// dots, "Back", the button that goes on), the resume chip's counter in every language, the welcome
// card's tick as assistive technology sees it, the texts of the five notices, and the entrance that
// is whole in the first frame when animations are off.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

#include "base/prefs/prefs_keys.h"
#include "onboarding/tour_steps.h"
#include "onboarding/tour_view_rig.h"
#include "onboarding/views/tour_card_parts.h"
#include "onboarding/views/tour_resume_chip.h"
#include "onboarding/views/tour_tooltip_card.h"
#include "onboarding/views/tour_welcome_card.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/reduced_motion.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace tour_cards_test {

using namespace tour_view_rig;
using namespace std::chrono_literals;

namespace {

// Each test puts cards on a window of the rig and drives them by mouse clicks or direct controller
// calls. The controller changes its state at once, but a card follows by a notification that comes
// with a later turn of the event loop. So phase, step and navigations are read straight after a
// click, while a card's texts and dots are waited for with spinUntil. Delays run on the rig's fake
// timers and pass only when a test advances them. The reduced-motion override is shared by all the
// tests here, so it is held by a guard that ends with its scope.
struct MotionGuard {
  explicit MotionGuard(std::optional<bool> reduced) { reduced_motion::setOverride(reduced); }
  // Clears the override and does not bring back an earlier one, so two guards must not overlap.
  // The entrance test ends its loop's guard before it makes the next.
  ~MotionGuard() { reduced_motion::setOverride(std::nullopt); }
};

}  // namespace

TEST(TourCards, TooltipThroughASixStepTour) {
  // With the outside journal system there is no Schedule tab: six steps, the voice step included.
  Tour t(tabs({"dashboard", "recordings", "settings"}));
  Window w;
  // The window's widget is the card's parent and deletes it. The tour is declared before the
  // window, so here the card goes before the controller it refers to.
  auto* card = new TourTooltipCard(&w.widget, t.tour);
  w.widget.show();
  EXPECT_FALSE(card->hasStep()) << "no step before the tour starts";
  t.tour.startTour();
  // Without the Schedule tab both of its steps, navSchedule and sched, drop out of the full list:
  // 8 - 2 = 6.
  ASSERT_EQ(t.tour.totalSteps(), 6);

  struct Expected {
    const char* id;
    const char* eyebrow;
    bool back;
    const char* button;
    bool hint;
  };
  // Five rows for six steps: the voice step is a phase of its own, checked after the loop by the
  // phase alone.
  const Expected steps[] = {
      {"recorder", "TOUR · 1 OF 6", false, "Next", false},
      {"patient", "TOUR · 2 OF 6", true, "Next", false},
      {"live", "TOUR · 3 OF 6", true, "Next", false},
      {"navRecordings", "TOUR · 4 OF 6", true, "Take me there", true},
      {"recList", "TOUR · 5 OF 6", true, "Last step", false},
  };
  for (int i = 0; i < 5; ++i) {
    const Expected& e = steps[i];
    // Waits for the dot as well as for a step, since the card still shows the previous step just
    // after a click. The assertion stops the test here, so a card that lags is not clicked on the
    // wrong step.
    ASSERT_TRUE(spinUntil([&] { return card->hasStep() && card->dots()->current() == i; })) << e.id;
    EXPECT_EQ(t.stepId(), e.id);
    EXPECT_EQ(card->eyebrow()->text(), e.eyebrow);
    // isVisibleTo asks whether the button would show if the card did, so the answer does not
    // depend on the state of the card's own window.
    EXPECT_EQ(card->backButton()->isVisibleTo(card), e.back) << e.id;
    EXPECT_EQ(card->primaryButton()->text(), e.button) << e.id;
    // The icon must be missing on every button but "Last step": there the right side is false, so
    // isNull() has to be false too.
    EXPECT_EQ(card->primaryButton()->props().icon.isNull(), QString(e.button) != "Last step") << e.id;
    EXPECT_EQ(card->hint()->isVisibleTo(card), e.hint) << e.id;
    EXPECT_EQ(card->dots()->count(), 6) << "the voice step's dot included";
    EXPECT_FALSE(card->title()->text().isEmpty());
    if (i == 3) {
      // "Take me there" opens the tab; the step moves on once it shows.
      QTest::mouseClick(card->primaryButton(), Qt::LeftButton);
      EXPECT_EQ(t.navigations.last(), "recordings");
      // The click only opened the tab. Without this advance the step stays at navRecordings, and
      // the wait for dot 4 in the next round fails.
      t.timers.advance(TourController::kActionAdvanceDelay);
    } else {
      QTest::mouseClick(card->primaryButton(), Qt::LeftButton);
    }
  }
  EXPECT_EQ(t.tour.phase(), TourPhase::voice) << "\"Last step\" goes on to the voice step";

  // The earlier dots are drawn fainter, the later ones in the outline colour.
  t.tour.startTour();
  t.tour.next();
  t.tour.next();
  // Two calls of next() lead from index 0 to 2, which leaves dot 1 passed, dot 2 current and dot 3
  // still to come.
  ASSERT_TRUE(spinUntil([&] { return card->dots()->current() == 2; }));
  const TourCardColors c = TourCardColors::of(card);
  EXPECT_EQ(card->dots()->dotColor(2), c.primary);
  EXPECT_EQ(card->dots()->dotColor(1).alphaF(), c.primary.alphaF() * 0.4f);
  EXPECT_EQ(card->dots()->dotColor(3), c.outlineVariant);

  QTest::mouseClick(card->backButton(), Qt::LeftButton);
  EXPECT_EQ(t.stepId(), "patient");
  QTest::mouseClick(card->closeButton(), Qt::LeftButton);
  EXPECT_EQ(t.tour.phase(), TourPhase::ended);
  // Closing the tooltip card ends the tour with a notice; ending it from the resume chip, tested
  // below, gives none.
  EXPECT_EQ(t.tour.toast(), TourToast::hidden);
  EXPECT_EQ(card->closeButton()->toolTip(), "Hide tour");
}

TEST(TourCards, TooltipSpeaksTheCataloguesLanguage) {
  Tour t;
  Window w(QStringLiteral("sv"));
  auto* card = new TourTooltipCard(&w.widget, t.tour);
  t.tour.startTour();
  ASSERT_TRUE(spinUntil([&] { return card->hasStep(); }));
  // The rig's default tour has all four tabs, hence 8 steps here and not 6. The window is never
  // shown: the card takes its texts without being visible.
  EXPECT_EQ(card->eyebrow()->text(), "RUNDTUR · 1 AV 8");
  EXPECT_EQ(card->primaryButton()->text(), "Nästa");
}

TEST(TourCards, ResumeChipCountsTheSameInEveryLanguage) {
  Tour t;
  t.tour.startTour();
  t.tour.next();
  t.tour.next();
  ASSERT_EQ(t.tour.totalSteps(), 8);
  for (const char* language : {"en", "sv", "uk", "ar"}) {
    Window w(QString::fromLatin1(language));
    auto* chip = new TourResumeChip(&w.widget, t.tour);
    // Two calls of next() give index 2, and the counter starts at one: 3 of 8. Arabic must keep
    // the same digits and order. The text is read right after construction, so the chip has to
    // fill itself in there.
    EXPECT_EQ(chip->counter()->text(), "3/8") << language;
  }
  Window w;
  auto* chip = new TourResumeChip(&w.widget, t.tour);
  w.widget.show();
  // The current step, live, belongs to the dashboard. Leaving for another tab gives the resume
  // button something to go back to.
  t.tour.onTabChanged(QStringLiteral("schedule"));
  QTest::mouseClick(chip->resumeButton(), Qt::LeftButton);
  EXPECT_EQ(t.navigations.last(), "dashboard") << "resume opens the step's tab";
  EXPECT_EQ(chip->endButton()->toolTip(), "End tour");
  QTest::mouseClick(chip->endButton(), Qt::LeftButton);
  EXPECT_EQ(t.tour.phase(), TourPhase::ended);
  EXPECT_FALSE(t.tour.toast()) << "ended from the chip without a notice";
}

TEST(TourCards, WelcomeCardTickIsACheckBoxAndItsOptOutIsKeptOnStart) {
  Tour t;
  runTask(t.tour.maybePromptAfterBoot());
  ASSERT_EQ(t.tour.phase(), TourPhase::welcome);
  Window w;
  // The first argument picks the compact form, which has other button texts; false is the full
  // card.
  auto* card = new TourWelcomeCard(false, &w.widget, t.tour);
  w.widget.show();
  EXPECT_EQ(card->startButton()->text(), "Start the tour");
  EXPECT_EQ(card->declineButton()->text(), "Maybe later");

  TourDontShowAgainCheck* check = card->dontShowAgainCheck();
  // Qt owns this interface, so the test does not delete it. Its state is asked for afresh on each
  // call, which lets the same pointer report the tick later on.
  QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(check);
  ASSERT_TRUE(a11y);
  EXPECT_EQ(a11y->role(), QAccessible::CheckBox);
  EXPECT_EQ(a11y->text(QAccessible::Name), "Don't show this again");
  EXPECT_TRUE(a11y->state().checkable);
  EXPECT_FALSE(a11y->state().checked);

  // A click anywhere on the row, the label included, ticks it through the controller.
  QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(check->width() - 4, check->height() / 2));
  EXPECT_TRUE(t.tour.dontShowAgain());
  // The controller has the tick at once, but the box follows by notification and has to be waited
  // for.
  ASSERT_TRUE(spinUntil([&] { return check->isChecked(); }));
  EXPECT_TRUE(a11y->state().checked);

  QTest::mouseClick(card->startButton(), Qt::LeftButton);
  EXPECT_EQ(t.tour.phase(), TourPhase::running);
  // The opt-out is written by a task that may end after the click returns, so the test waits until
  // the store holds a value.
  ASSERT_TRUE(spinUntil([&] { return t.prefs.value(QString(PrefsKeys::tourOptOut)).has_value(); }));
  EXPECT_EQ(t.prefs.value(QString(PrefsKeys::tourOptOut))->toBool(), true);
}

TEST(TourCards, CompactWelcomeCardDeclines) {
  Tour t;
  runTask(t.tour.maybePromptAfterBoot());
  Window w;
  auto* card = new TourWelcomeCard(true, &w.widget, t.tour);
  w.widget.show();
  EXPECT_EQ(card->startButton()->text(), "Show me around");
  EXPECT_EQ(card->declineButton()->text(), "Not now");
  QTest::mouseClick(card->declineButton(), Qt::LeftButton);
  EXPECT_EQ(t.tour.phase(), TourPhase::ended);
  // Declined without the tick, so the notice that says where to find the tour is due.
  EXPECT_EQ(t.tour.toast(), TourToast::later);
}

TEST(TourCards, TheFiveNotices) {
  Window w;
  const std::pair<TourToast, const char*> notices[] = {
      {TourToast::later, "You can take the tour later — find it in Settings."},
      {TourToast::hidden, "Tour hidden — replay it anytime from Settings."},
      {TourToast::done, "Tour complete — you're ready."},
      {TourToast::doneVoice, "Tour complete — voice profile saved. You're ready."},
      {TourToast::doneSkip, "Tour complete — record your voice sample anytime in Settings."},
  };
  for (const auto& [toast, text] : notices)
    EXPECT_EQ(tourToastMessage(l10n::catalogueFor(&w.widget), toast), QString::fromUtf8(text));
  // Both windows live at once, so the language must come from the widget passed in and not from a
  // global setting.
  Window sv(QStringLiteral("sv"));
  EXPECT_EQ(tourToastMessage(l10n::catalogueFor(&sv.widget), TourToast::done), "Rundturen är klar — du är redo.");
}

TEST(TourCards, EntranceIsWholeInTheFirstFrameWhenAnimationsAreOff) {
  Tour t;
  runTask(t.tour.maybePromptAfterBoot());
  for (bool reduced : {true, false}) {
    // Set before the cards are built, so that their entrances find the setting from the start.
    MotionGuard motion(reduced);
    Window w;
    w.widget.show();
    std::vector<std::pair<const char*, TourCardEntrance*>> cards{
        {"welcome", (new TourWelcomeCard(false, &w.widget, t.tour))->entrance()},
        {"tooltip", (new TourTooltipCard(&w.widget, t.tour))->entrance()},
        {"chip", (new TourResumeChip(&w.widget, t.tour))->entrance()},
    };
    for (const auto& [name, entrance] : cards) {
      if (reduced) {
        EXPECT_EQ(entrance->progress(), 1.0) << name;
        EXPECT_FALSE(entrance->isRunning()) << name;
      } else {
        // The event loop has not turned since the cards were built, so a running entrance cannot
        // have reached its end yet.
        EXPECT_LT(entrance->progress(), 1.0) << name << " starts transparent and low";
      }
    }
    for (const auto& [name, entrance] : cards)
      EXPECT_TRUE(spinUntil([&] { return entrance->progress() == 1.0; })) << name;
  }
  // Read from a grab: the card's own fill at once, not the window behind it.
  MotionGuard motion(true);
  Window w;
  Tour t2;
  t2.tour.startTour();
  auto* chip = new TourResumeChip(&w.widget, t2.tour);
  chip->adjustSize();
  chip->move(100, 100);
  chip->show();
  const QImage image = w.widget.grab().toImage();
  // Samples the middle of the chip, 3 below its top edge, row 103 of the window. A chip still
  // fading in would mix the window's colour into the pixel. Widget coordinates match the image's
  // pixels at a device pixel ratio of 1.
  EXPECT_EQ(image.pixelColor(chip->geometry().center().x(), chip->y() + 3).rgb(),
            TourCardColors::of(chip).onSurface.rgb());
}

}  // namespace tour_cards_test
