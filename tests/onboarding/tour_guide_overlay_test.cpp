// The compact tour overlay in a window that stands in for a phone shell: its measures as tables,
// the screen before anything is measured, the Home tab's three numbered highlights, the step that
// points at a navigation tab (and lets the tap on it through), hiding and reopening the card,
// ending the tour, rebuilding only on whole-pixel moves, and no motion when animations are off.
#include <gtest/gtest.h>

#include <QTest>

#include "onboarding/tour_compact_harness.h"
#include "onboarding/tour_layout.h"
#include "onboarding/views/tour_card_parts.h"
#include "onboarding/views/tour_info_dialog.h"
#include "onboarding/views/tour_tap_here_bubble.h"
#include "support/async_test.h"
#include "ui/theme/reduced_motion.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace tour_guide_overlay_test {

using tour_compact_harness::Harness;

namespace {

struct MotionGuard {
  explicit MotionGuard(std::optional<bool> reduced) { reduced_motion::setOverride(reduced); }
  ~MotionGuard() { reduced_motion::setOverride(std::nullopt); }
};

// Starts the compact tour in a shown harness and waits for its overlay.
bool startTour(Harness& h) {
  h.window.widget.show();
  if (!QTest::qWaitForWindowExposed(&h.window.widget)) return false;
  h.tour.tour.startTour();
  return spinUntil([&] { return h.overlay != nullptr; });
}

QPoint centreOf(const QWidget* w) { return w->geometry().center(); }

}  // namespace

TEST(TourGuideLayout, TapTargetAndCardOffset) {
  // A 20 x 20 highlight with its dot at the corner: the target is 44 x 44 around the union's centre.
  const QRectF small(100, 100, 20, 20);
  const QRectF tap = tourGuideTapTarget(small, QPointF(112, 106));
  EXPECT_EQ(tap.size(), QSizeF(44, 44));
  EXPECT_TRUE(tap.contains(QRectF(94, 88, 36, 36))) << "the square around the dot stays covered";
  EXPECT_EQ(tourGuideTapTarget(QRectF(0, 0, 300, 100), QPointF(292, 6)), QRectF(0, -12, 310, 112));

  struct Case {
    const char* name;
    bool action;
    std::optional<QRectF> own;
    double topInset;
    double expected;
  };
  const double h = 800;
  const double bottomInset = 20;
  const Case cases[] = {
      {"nothing measured: above the bar", false, std::nullopt, 0, 20 + 56 + 14},
      {"a high target: the default", false, QRectF(20, 70, 360, 44), 0, 90},
      {"a low target: 22 above it", false, QRectF(20, 560, 360, 60), 0, 800 - 560 + 22},
      {"a tab slot: 92 above it", true, QRectF(128, 719, 143, 66), 0, 800 - 719 + 92},
      {"a tall low target: held at the top limit", false, QRectF(20, 100, 360, 600), 40, 800 - 40 - 260},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(tourGuideCardBottomOffset(h, c.topInset, bottomInset, c.action, c.own), c.expected) << c.name;
}

TEST(TourGuideLayout, SameTruncatedIgnoresSubPixelMoves) {
  using Map = QHash<QString, QRectF>;
  const Map stored{{"a", QRectF(QPointF(10.2, 20.0), QPointF(50.4, 60.9))}};
  struct Case {
    const char* name;
    Map fresh;
    bool same;
  };
  const Case cases[] = {
      {"moved by less than a pixel", {{"a", QRectF(QPointF(10.9, 20.5), QPointF(50.1, 60.0))}}, true},
      {"an edge crossed a whole pixel", {{"a", QRectF(QPointF(11.0, 20.0), QPointF(50.4, 60.9))}}, false},
      {"another step", {{"b", QRectF(QPointF(10.2, 20.0), QPointF(50.4, 60.9))}}, false},
      {"one more step", {{"a", QRectF(QPointF(10.2, 20.0), QPointF(50.4, 60.9))}, {"b", QRectF(0, 0, 1, 1)}}, false},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(tourGuideSameTruncated(c.fresh, stored), c.same) << c.name;
  // Truncation goes toward zero: -0.5 and 0.4 both count as 0.
  EXPECT_TRUE(tourGuideSameTruncated({{"a", QRectF(QPointF(-0.5, 0), QPointF(5, 5))}},
                                     {{"a", QRectF(QPointF(0.4, 0), QPointF(5, 5))}}));
}

TEST(TourGuideOverlay, BeforeTheFirstMeasurement) {
  Harness h;
  h.window.widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.window.widget));
  h.tour.tour.startTour();
  ASSERT_EQ(h.tour.stepId(), "patient");
  // Built by hand, checked before any frame is drawn.
  TourGuideOverlay overlay(&h.window.widget, h.tour.tour);
  overlay.setSafeArea(QMargins(0, 30, 0, 20));
  EXPECT_TRUE(overlay.holes().isEmpty());
  EXPECT_TRUE(overlay.dots().isEmpty());
  ASSERT_TRUE(overlay.pill());
  EXPECT_EQ(overlay.pill()->y(), 30 + 14);
  EXPECT_NEAR(overlay.pill()->x() + overlay.pill()->width() / 2.0, Harness::kWidth / 2.0, 1);
  ASSERT_TRUE(overlay.infoDialog());
  EXPECT_DOUBLE_EQ(overlay.cardBottomOffset(), 20 + 56 + 14);
  EXPECT_EQ(overlay.infoDialog()->geometry().bottom() + 1, Harness::kHeight - (20 + 56 + 14));
  EXPECT_EQ(overlay.infoDialog()->x(), 14);
  EXPECT_EQ(overlay.infoDialog()->width(), Harness::kWidth - 28);
}

TEST(TourGuideOverlay, HomeShowsItsThreeStepsNumberedAndATapOpensOne) {
  Harness h;
  ASSERT_TRUE(startTour(h));
  TourGuideOverlay* overlay = h.overlay;
  ASSERT_TRUE(spinUntil([&] { return overlay->holes().size() == 3; }));
  const QRectF patientHole = inflateSpotlight(QRectF(h.patient->geometry()), QStringLiteral("tour-patient"));
  EXPECT_EQ(overlay->holes().at(0), patientHole);
  QList<int> numbers;
  for (TourPulseDot* dot : overlay->dots()) numbers << dot->number();
  EXPECT_EQ(numbers, (QList<int>{1, 2, 3})) << "patient, mic and live, in tour order";
  // The dot sits 8 in from the hole's right edge and 6 below its top.
  EXPECT_EQ(overlay->dots().at(0)->centre(), QPointF(patientHole.right() - 8, patientHole.top() + 6));
  ASSERT_EQ(overlay->tapTargets().size(), 3);
  EXPECT_EQ(overlay->tapTargets().at(2)->accessibleName(), "Two transcription modes");
  ASSERT_TRUE(overlay->pill());
  EXPECT_EQ(overlay->pill()->y(), int(patientHole.bottom() + 20)) << "the pill sits under the patient field";

  QTest::mouseClick(h.window.widget.windowHandle(), Qt::LeftButton, {}, centreOf(overlay->tapTargets().at(2)));
  EXPECT_EQ(h.tour.stepId(), "live");
  ASSERT_TRUE(spinUntil([&] {
    return overlay->infoDialog() && overlay->infoDialog()->title()->text() == "Two transcription modes";
  }));
  EXPECT_EQ(overlay->infoDialog()->eyebrow()->text(), "TOUR · 3 OF 6");
  EXPECT_EQ(overlay->infoDialog()->primaryButton()->text(), "Next");
  EXPECT_TRUE(overlay->infoDialog()->backButton()->isVisibleTo(overlay->infoDialog()));
  EXPECT_EQ(overlay->holes().size(), 3) << "all three stay highlighted";
}

TEST(TourGuideOverlay, NavigationStepCutsOnlyTheSlotAndLetsItsTapThrough) {
  Harness h;
  ASSERT_TRUE(startTour(h));
  for (int i = 0; i < 3; ++i) h.tour.tour.next();
  ASSERT_EQ(h.tour.stepId(), "navRecordings");
  TourGuideOverlay* overlay = h.overlay;
  ASSERT_TRUE(spinUntil([&] { return overlay->holes().size() == 1 && overlay->bubble(); }));
  const QRectF slot = bottomNavSlotRect(QRectF(h.navButtons[1]->geometry()), QSizeF(Harness::kWidth, Harness::kHeight),
                                        3, 0);
  EXPECT_EQ(slot.top(), Harness::kHeight - 56);
  EXPECT_EQ(overlay->holes().at(0), inflateSpotlight(slot, QStringLiteral("nav-recordings")));
  EXPECT_TRUE(overlay->dots().isEmpty());
  EXPECT_TRUE(overlay->tapTargets().isEmpty());
  EXPECT_FALSE(overlay->pill());
  // The caret's centre is over the slot's centre.
  TourTapHereBubble* bubble = overlay->bubble();
  EXPECT_NEAR(bubble->x() + bubble->caretLeft() + TourTapHereBubble::kCaretWidth / 2.0, slot.center().x(), 1);
  EXPECT_EQ(bubble->geometry().bottom() + 1, int(overlay->holes().at(0).top() - 16));
  ASSERT_TRUE(spinUntil([&] { return overlay->infoDialog() && overlay->infoDialog()->hasStep(); }));
  EXPECT_EQ(overlay->infoDialog()->primaryButton()->text(), "Take me there");
  EXPECT_TRUE(overlay->infoDialog()->hint()->isVisibleTo(overlay->infoDialog()));
  EXPECT_EQ(overlay->infoDialog()->geometry().bottom() + 1, int(overlay->holes().at(0).top() - 92));

  QTest::mouseClick(h.window.widget.windowHandle(), Qt::LeftButton, {}, slot.center().toPoint());
  EXPECT_EQ(h.pages->currentIndex(), 1) << "the real tab took the tap";
  h.tour.timers.advance(TourController::kActionAdvanceDelay);
  EXPECT_EQ(h.tour.stepId(), "recList");
  // The step before the voice step goes on with "Last step".
  ASSERT_TRUE(spinUntil([&] {
    return h.overlay && h.overlay->infoDialog() && h.overlay->infoDialog()->primaryButton()->text() == "Last step";
  }));
}

TEST(TourGuideOverlay, CloseHidesOnlyTheCardAndEndingEndsTheTour) {
  for (const char* how : {"end link", "pill"}) {
    Harness h;
    ASSERT_TRUE(startTour(h));
    TourGuideOverlay* overlay = h.overlay;
    ASSERT_TRUE(spinUntil([&] { return overlay->holes().size() == 3 && overlay->infoDialog(); }));
    QTest::mouseClick(overlay->infoDialog()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(overlay->infoDialog());
    EXPECT_FALSE(overlay->showInfo());
    EXPECT_EQ(overlay->holes().size(), 3);
    EXPECT_EQ(overlay->dots().size(), 3);
    EXPECT_TRUE(overlay->pill());
    EXPECT_EQ(h.tour.tour.phase(), TourPhase::running);

    // A tap on a highlight, the current one included, opens it again.
    QTest::mouseClick(h.window.widget.windowHandle(), Qt::LeftButton, {}, centreOf(overlay->tapTargets().at(0)));
    ASSERT_TRUE(overlay->infoDialog());
    EXPECT_TRUE(overlay->showInfo());
    EXPECT_EQ(overlay->infoDialog()->title()->text(), "Link a patient — now or later");

    if (QString(how) == "end link")
      QTest::mouseClick(overlay->infoDialog()->endLink(), Qt::LeftButton);
    else
      QTest::mouseClick(overlay->pill()->closeButton(), Qt::LeftButton);
    EXPECT_EQ(h.tour.tour.phase(), TourPhase::ended) << how;
    EXPECT_EQ(h.tour.tour.toast(), TourToast::hidden) << how;
    EXPECT_TRUE(spinUntil([&] { return !h.overlay; })) << how;
  }
}

TEST(TourGuideOverlay, RebuildsOnlyWhenATargetMovesByAWholePixel) {
  Harness h;
  ASSERT_TRUE(startTour(h));
  TourGuideOverlay* overlay = h.overlay;
  ASSERT_TRUE(spinUntil([&] { return overlay->holes().size() == 3; }));
  // Frames keep coming (the dots pulse); with nothing moved none of them rebuilds.
  const int builds = overlay->builds();
  h.window.widget.update();
  EXPECT_TRUE(holdsFor(150, [&] { return overlay->builds() == builds; }));

  h.patient->move(h.patient->x(), h.patient->y() + 1);
  ASSERT_TRUE(spinUntil([&] { return overlay->builds() > builds; }));
  EXPECT_EQ(overlay->holes().at(0).top(), h.patient->y() - 9);
}

TEST(TourGuideOverlay, NoMotionWhenAnimationsAreOff) {
  for (bool reduced : {false, true}) {
    MotionGuard motion(reduced);
    Harness h;
    ASSERT_TRUE(startTour(h));
    TourGuideOverlay* overlay = h.overlay;
    ASSERT_TRUE(spinUntil([&] { return overlay->dots().size() == 3 && overlay->infoDialog(); }));
    for (TourPulseDot* dot : overlay->dots()) EXPECT_EQ(dot->ringRunning(), !reduced);
    h.tour.tour.next();
    ASSERT_TRUE(spinUntil([&] { return overlay->infoDialog() && overlay->infoDialog()->title()->text() == "Start a recording"; }));
    if (reduced)
      EXPECT_EQ(overlay->infoDialog()->entrance()->progress(), 1.0) << "a new step's card is whole at once";
    else
      EXPECT_TRUE(spinUntil([&] { return overlay->infoDialog()->entrance()->progress() == 1.0; }));
  }
  // A dot whose setting turns on stops its ring at its start, and runs it again when it turns off.
  QWidget host;
  TourPulseDot dot(1, false, &host);
  EXPECT_TRUE(dot.ringRunning());
  dot.setReduceMotion(true);
  EXPECT_FALSE(dot.ringRunning());
  dot.setReduceMotion(false);
  EXPECT_TRUE(dot.ringRunning());
}

}  // namespace tour_guide_overlay_test
