// The tour's pieces as the real shell places them, offscreen, with the tour's timers on a fake
// clock: every step's card as tall as its own content (never the previous step's height), in
// English and Arabic at two window sizes; the resume chip on the trailing side, clear of the
// sidebar's collapse button right to left; and Escape inside a dialog opened during the tour,
// which closes the dialog and leaves the tour running.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "accounts/login/login_test_window.h"
#include "base/prefs/preferences.h"
#include "onboarding/tour_shell_hooks.h"
#include "onboarding/tour_shell_rig.h"
#include "onboarding/tour_steps.h"
#include "onboarding/tour_view_rig.h"
#include "onboarding/views/tour_announcer.h"
#include "onboarding/views/tour_card_parts.h"
#include "onboarding/views/tour_layer.h"
#include "onboarding/views/tour_resume_chip.h"
#include "onboarding/views/tour_tooltip_card.h"
#include "recording/recording_state.h"
#include "shell/desktop_chrome.h"
#include "shell/desktop_shell_frame.h"
#include "shell/desktop_sidebar.h"
#include "shell/home_scaffold.h"
#include "support/async_test.h"
#include "support/fake_signed_in_user.h"
#include "support/fake_timers.h"
#include "ui/kv/kv_modal.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/reduced_motion.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace tour_card_fit_test {

namespace {

using namespace std::chrono_literals;

const QString kWindowChannel = QStringLiteral("test.onboarding.card_fit_window_manager");

struct SilentAnnouncer : TourAnnouncer {
  void announce(const QString&, Qt::LayoutDirection) override {}
};

struct Fixture {
  tour_shell_rig::ReducedMotion still;  // the cards whole at once
  MemoryPreferences prefs;
  FakeSignedInUser user;
  tour_shell_rig::Desktop desktop{prefs, kWindowChannel};
  FakeTimers timers;
  TourAnchorKeys anchors;
  TourController controller{tour_view_rig::controllerOptions(prefs, timers, anchors)};
  SilentAnnouncer announcer;
  tour_shell_rig::LayerHooks hooks{controller, timers, announcer};
  LoginTestWindow window;
  HomeScaffold* shell = nullptr;
  DesktopChrome* chrome = nullptr;

  Fixture(const QString& language, QSize size) : window(language, false, size) {
    user.signIn({"u1", "dr@example.com", "Dr Berg"});
    desktop.mount(window, hooks, user.usersRepoOptions(nullptr), shell, chrome, size);
  }
  ~Fixture() { RecordingState::setRecording(false); }

  bool ready() { return desktop.ready(shell); }
  TourLayer* layer() const { return qobject_cast<TourLayer*>(shell->tourLayer()); }
  QString stepId() const { return controller.currentStep() ? controller.currentStep()->id : QString(); }
  QRect inWindow(const QWidget* w) const { return QRect(w->mapTo(&window.window, QPoint(0, 0)), w->size()); }
  void escape() {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : shell;
    QTest::keyClick(target, Qt::Key_Escape);
  }
};

// The height the step's card needs: that of a card made afresh for the same step beside it.
int neededHeight(TourTooltipCard* shown, TourController& controller) {
  TourTooltipCard fresh(shown->parentWidget(), controller);
  return fresh.sizeHint().height();
}

// What does not fit of a card: the first of its texts (and the hint) that its laid-out height cuts
// or that ends below the card, or nothing.
QString cutPart(TourTooltipCard* card) {
  if (card->height() < card->sizeHint().height()) return QStringLiteral("card");
  for (QWidget* part : {static_cast<QWidget*>(card->title()), static_cast<QWidget*>(card->body()), card->hint(),
                        static_cast<QWidget*>(card->primaryButton())}) {
    if (!part->isVisibleTo(card)) continue;
    const int bottom = part->mapTo(card, QPoint(0, part->height())).y();
    if (bottom > card->height()) return part->objectName() + QStringLiteral(" ends below the card");
    if (auto* label = qobject_cast<QLabel*>(part); label && label->height() < label->heightForWidth(label->width()))
      return part->objectName() + QStringLiteral(" cut");
  }
  return QString();
}

struct FitCase {
  const char* language;
  QSize size;
};

}  // namespace

TEST(TourCardFit, EveryStepsCardIsAsTallAsItsOwnContentInEnglishAndArabicAtTwoSizes) {
  const FitCase cases[] = {
      {"en", {1280, 800}},
      {"en", {1600, 1000}},
      {"ar", {1280, 800}},
      {"ar", {1600, 1000}},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.language << " " << c.size.width() << "x" << c.size.height());
    Fixture f(QString::fromLatin1(c.language), c.size);
    ASSERT_TRUE(f.ready());
    f.controller.startTour();
    QStringList seen;
    for (int guard = 0; guard < 12 && f.controller.phase() == TourPhase::running; ++guard) {
      const std::optional<TourStep> step = f.controller.currentStep();
      ASSERT_TRUE(step);
      if (step->isVoice) break;
      const QString id = step->id;
      SCOPED_TRACE(id.toStdString());
      const QString title = tourStepTitle(l10n::catalogueFor(f.shell), id);
      // The card that took the step is placed at its new height at once, before anything is drawn.
      ASSERT_TRUE(spinUntil([&] {
        TourTooltipCard* card = f.layer()->tooltipCard();
        return card && card->isVisible() && card->title()->text() == title;
      }));
      // The card that took the step is placed at its new height at once, in the same turn.
      EXPECT_EQ(f.layer()->tooltipCard()->height(), neededHeight(f.layer()->tooltipCard(), f.controller))
          << "placed at the previous step's height";
      // Placed beside its element as measured now (the previous step's rectangle goes with a frame):
      // its own, or the one standing in for it while its own is not shown.
      ASSERT_TRUE(spinUntil([&] {
        const std::optional<QRect> own = f.controller.anchorRect(step->anchorId, f.layer());
        return f.layer()->anchorRect() == (own ? own : f.controller.anchorRect(step->standInAnchorId, f.layer()));
      }));
      TourTooltipCard* card = f.layer()->tooltipCard();
      const int needed = neededHeight(card, f.controller);
      const bool fits = spinUntil([&] { return card->height() == needed && cutPart(card).isEmpty(); });
      EXPECT_TRUE(fits) << "shown " << card->height() << " px, needed " << needed << " px; "
                        << cutPart(card).toStdString();
      // Inside the window, whatever side it took.
      EXPECT_TRUE(QRect(QPoint(0, 0), f.window.window.size()).contains(f.inWindow(card))) << "card at "
                                                                                             << f.inWindow(card).y();
      seen << id;
      f.controller.next();
      f.timers.advance(TourController::kActionAdvanceDelay);
    }
    // The desktop tour's steps with a card: all of them were looked at.
    EXPECT_GE(seen.size(), 6) << seen.join(u',').toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("navSchedule")));
  }
}

TEST(TourCardFit, TheResumeChipStandsOnTheTrailingSideClearOfTheSidebarsCollapseButton) {
  for (const char* language : {"en", "ar"}) {
    SCOPED_TRACE(language);
    const bool rtl = QLatin1String(language) == QLatin1String("ar");
    Fixture f(QString::fromLatin1(language), {1280, 800});
    ASSERT_TRUE(f.ready());
    f.controller.startTour();
    f.shell->selectTabByName(QStringLiteral("forms"));
    ASSERT_TRUE(spinUntil([&] { return f.layer()->resumeChip() && f.layer()->resumeChip()->isVisible(); }));
    const QRect chip = f.inWindow(f.layer()->resumeChip());
    const QRect layer = f.inWindow(f.layer());
    if (rtl) {
      EXPECT_EQ(chip.left() - layer.left(), TourLayer::kEdge) << "bottom left, right to left";
    } else {
      EXPECT_EQ(layer.right() - chip.right(), TourLayer::kEdge) << "bottom right";
    }
    EXPECT_EQ(layer.bottom() - chip.bottom(), TourLayer::kEdge);
    QWidget* collapse = f.shell->frame()->sidebar()->collapseButton();
    ASSERT_TRUE(collapse);
    EXPECT_FALSE(chip.intersects(f.inWindow(collapse))) << "the chip covers the sidebar's collapse button";
  }
}

TEST(TourCardFit, EscapeInADialogOpenedDuringTheTourClosesTheDialogAndKeepsTheTour) {
  Fixture f(QStringLiteral("en"), {1280, 800});
  ASSERT_TRUE(f.ready());
  f.controller.startTour();
  ASSERT_EQ(f.controller.phase(), TourPhase::running);
  ASSERT_TRUE(spinUntil([&] { return f.layer()->escapeHandlerInstalled(); }));

  std::optional<std::optional<std::any>> result;
  KvModalPage* page = KvModalPage::open(f.shell, {.title = QStringLiteral("Dialog")}, [](KvModalPage*) {},
                                        [&](std::optional<std::any> r) { result = std::move(r); });
  ASSERT_TRUE(page);
  // The key as the dialog's focused view receives it.
  QWidget* inDialog = page->focusWidget() ? page->focusWidget() : page;
  ASSERT_TRUE(inDialog == page || page->isAncestorOf(inDialog));
  QTest::keyClick(inDialog, Qt::Key_Escape);
  ASSERT_TRUE(spinUntil([&] { return result.has_value(); })) << "the dialog heard the key";
  EXPECT_FALSE(result->has_value()) << "closed without a result";
  EXPECT_EQ(f.controller.phase(), TourPhase::running) << "the tour goes on";
  ASSERT_TRUE(spinUntil([&] { return !ModalOverlay::find(f.shell, QString::fromLatin1(KvModalPage::kOverlayName)); }));

  // With the dialog gone, the key is the tour's again.
  ASSERT_TRUE(spinUntil([&] { return f.window.window.findChildren<ModalOverlay*>().isEmpty(); }));
  f.escape();
  EXPECT_EQ(f.controller.phase(), TourPhase::ended);
  EXPECT_EQ(f.controller.toast(), TourToast::hidden);
}

}  // namespace tour_card_fit_test
