// The microphone step as a widget (offscreen) on a scripted microphone and a fake clock: the row
// buttons through a take, Redo, a start that fails, the summary and the level bar.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include "onboarding/mic_test_fakes.h"
#include "onboarding/mic_test_step.h"
#include "support/async_test.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/live_pcm_waveform.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace mic_test_step_test {

using namespace mic_test_fakes;

namespace {

// Drives the microphone step through its row buttons while a scripted microphone delivers chunks
// of a chosen peak and a fake clock times the takes. StepHost holds the rig, the window and the
// step: record() starts a take, and finish() ends it for the same phase after pushing one chunk,
// so the two are called in that order. The tests then read texts, colours and visibility back from
// the widgets, and the verdict from the step's controller. Chunks reach the level bar during the
// push itself, whereas starts, results and clean-up finish later and are waited for.
struct StepHost {
  StepHost() {
    theme_install::install(AppTheme::forBrightness(Brightness::Light), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en")));
    window.resize(560, 520);
    step = new MicTestStep(rig.services(), &window);
    step->setGeometry(0, 0, 540, 500);
    window.show();
  }
  MicTestController& controller() { return step->controller(); }
  QPushButton* button(MicTestPhase phase) { return step->buttonOf(phase); }
  // Presses the row's button and waits for the take it starts to run.
  void record(MicTestPhase phase) {
    button(phase)->click();
    // A failed ASSERT leaves only this helper, and the test that called it carries on.
    ASSERT_TRUE(spinUntil([&] { return controller().activePhase() == phase; }));
  }
  // Ends the running take with the row's "Listening…" button after a chunk of `peak`.
  void finish(MicTestPhase phase, double peak) {
    // The chunk goes in before the click, since the click ends the take and the verdict comes from
    // what arrived until then.
    rig.mic->push(pcm({peak}));
    button(phase)->click();
    // Waiting for the result alone is not enough: the other rows stay disabled while a take is
    // active, so a following record() needs it to be over.
    ASSERT_TRUE(spinUntil([&] { return controller().resultFor(phase) && !controller().activePhase() && rig.leftovers().isEmpty(); }));
  }

  // Declared before the window and so destroyed after it: the step goes with the window, and its
  // services hold a pointer to this rig.
  Rig rig;
  QWidget window;
  // Owned by the window as its child. A test may delete it earlier, because a deleted child leaves
  // its parent's list.
  MicTestStep* step = nullptr;
};

QColor errorColor() { return AppTheme::forBrightness(Brightness::Light).colorScheme.error; }

}  // namespace

TEST(MicTestStep, WhileOneRowRecordsOnlyItsListeningButtonIsEnabled) {
  StepHost host;
  for (const MicTestPhase phase : kMicTestPhases) {
    EXPECT_EQ(host.button(phase)->text(), QStringLiteral("Record"));
    EXPECT_TRUE(host.button(phase)->isEnabled());
  }
  EXPECT_FALSE(host.step->waveform());

  host.record(MicTestPhase::normal);
  EXPECT_EQ(host.button(MicTestPhase::normal)->text(), QStringLiteral("Listening…"));
  EXPECT_EQ(host.button(MicTestPhase::normal)->property("variant").toString(), QStringLiteral("tonal"));
  EXPECT_TRUE(host.button(MicTestPhase::normal)->isEnabled());
  EXPECT_FALSE(host.button(MicTestPhase::close)->isEnabled());
  EXPECT_FALSE(host.button(MicTestPhase::far)->isEnabled());
  ASSERT_TRUE(host.step->waveform());
  EXPECT_TRUE(host.step->levelBar()->isVisible());

  host.finish(MicTestPhase::normal, 0.3);
  EXPECT_EQ(host.button(MicTestPhase::normal)->text(), QStringLiteral("Redo"));
  EXPECT_EQ(host.button(MicTestPhase::normal)->property("variant").toString(), QStringLiteral("outlined"));
  EXPECT_EQ(host.step->verdictOf(MicTestPhase::normal)->text(), QStringLiteral("Sounds good"));
  EXPECT_TRUE(host.step->verdictOf(MicTestPhase::normal)->isVisible());
  for (const MicTestPhase phase : kMicTestPhases) EXPECT_TRUE(host.button(phase)->isEnabled());
  // The waveform goes some time after the result has appeared, so its absence is waited for and
  // the bar is looked at afterwards.
  EXPECT_TRUE(spinUntil([&] { return !host.step->waveform(); }));
  EXPECT_FALSE(host.step->levelBar()->isVisible());
}

TEST(MicTestStep, TheLevelBarTurnsToTheErrorColourAtClippingAndDropsToZeroAtTheEnd) {
  StepHost host;
  host.record(MicTestPhase::close);
  MicLevelBar* bar = host.step->levelBar();
  host.rig.mic->push(pcm({0.5}));
  EXPECT_NEAR(bar->value(), 0.5, 1e-3);
  EXPECT_EQ(bar->barColor(), QColor::fromRgba(MicLevelBar::kGreen));
  // pcm() rounds away from zero: 0.989 × 32768 = 32407.55 becomes 32408, which reads back as about
  // 0.98901 and is still green.
  host.rig.mic->push(pcm({0.989}));
  EXPECT_EQ(bar->barColor(), QColor::fromRgba(MicLevelBar::kGreen));
  // -0.99 × 32768 = -32440.32 becomes -32441, about 0.99002 of full scale. Rounded towards zero it
  // would be -32440 and fall just short of 0.99. The negative sample also shows that the bar goes
  // by magnitude.
  host.rig.mic->push(pcm({-0.99}));
  EXPECT_EQ(bar->barColor(), errorColor());
  // Only the negative end reaches full scale exactly: -32768 / 32768 is 1.0, while +1.0 is clamped
  // to 32767 and reads back as 0.99997.
  host.rig.mic->push(pcm({-1.0}));
  EXPECT_EQ(bar->value(), 1.0);
  EXPECT_EQ(bar->barColor(), errorColor());

  // Here the clock ends the take, not the button.
  host.rig.timers.advance(MicTestController::kTakeLength);
  ASSERT_TRUE(spinUntil([&] { return host.controller().resultFor(MicTestPhase::close).has_value(); }));
  EXPECT_EQ(bar->value(), 0.0);
  EXPECT_EQ(host.step->verdictOf(MicTestPhase::close)->text(),
            QStringLiteral("Too loud — the signal clips, lower the input volume"));
}

TEST(MicTestStep, RedoDropsTheVerdictFirstAndAFailedStartShowsRecordAndTheMessage) {
  StepHost host;
  host.record(MicTestPhase::far);
  host.finish(MicTestPhase::far, 0.05);
  EXPECT_EQ(host.step->verdictOf(MicTestPhase::far)->text(),
            QStringLiteral("Too quiet — move closer or raise the input volume"));
  EXPECT_FALSE(host.step->unavailableLabel()->isVisible());

  // Refused only after a finished take, so that the next start has an old verdict to drop and then
  // fails.
  host.rig.mic->permission = false;
  host.button(MicTestPhase::far)->click();
  ASSERT_TRUE(spinUntil([&] { return host.step->unavailableLabel()->isVisible(); }));
  // The old result is gone although no new take replaced it, which is why the button reads
  // "Record" and not "Redo".
  EXPECT_FALSE(host.controller().resultFor(MicTestPhase::far));
  EXPECT_EQ(host.button(MicTestPhase::far)->text(), QStringLiteral("Record"));
  EXPECT_FALSE(host.step->verdictOf(MicTestPhase::far)->isVisible());
  EXPECT_EQ(host.step->unavailableLabel()->text(),
            QStringLiteral("Microphone unavailable — check the system permission and try again."));
  EXPECT_EQ(host.step->unavailableLabel()->palette().color(QPalette::WindowText), errorColor());
  for (const MicTestPhase phase : kMicTestPhases) EXPECT_TRUE(host.button(phase)->isEnabled());
}

TEST(MicTestStep, TheSummaryIsGreenOnlyWhenAllThreeTakesAreGood) {
  struct Case {
    double farPeak;
    QString text;
    bool green;
  };
  // The close and normal takes are good in both cases and only the far peak differs, so the far
  // take alone decides the text and the colour.
  for (const Case& c : {Case{0.5, QStringLiteral("Your microphone works at every distance."), true},
                        Case{0.01, QStringLiteral("Recording works best at the distances marked green."), false}}) {
    SCOPED_TRACE(c.farPeak);
    StepHost host;
    host.record(MicTestPhase::close);
    host.finish(MicTestPhase::close, 0.6);
    host.record(MicTestPhase::normal);
    host.finish(MicTestPhase::normal, 0.2);
    EXPECT_FALSE(host.step->summaryLabel()->isVisible()) << "not before the third take";
    host.record(MicTestPhase::far);
    host.finish(MicTestPhase::far, c.farPeak);
    ASSERT_TRUE(host.step->summaryLabel()->isVisible());
    EXPECT_EQ(host.step->summaryLabel()->text(), c.text);
    const QColor colour = host.step->summaryLabel()->palette().color(QPalette::WindowText);
    EXPECT_EQ(colour == QColor::fromRgba(MicLevelBar::kGreen), c.green);
  }
}

// A change of language while the step is open: every text of the step follows it, and the phase
// labels and verdicts get the height of their lines in the row.
TEST(MicTestStep, EveryTextFollowsALiveChangeOfLanguage) {
  StepHost host;
  host.record(MicTestPhase::close);
  // One finished row and two untouched ones put "Redo", a verdict and "Record" on screen together,
  // so each kind of text is there to be translated.
  host.finish(MicTestPhase::close, 0.3);
  const std::shared_ptr<const AppLocalizations> sv = lookupAppLocalizations(QStringLiteral("sv"));
  AppLocalizationsScope::install(&host.window, sv);
  QEvent change(QEvent::LanguageChange);
  // sendEvent delivers before it returns, and QWidget hands a LanguageChange on to its children,
  // so the step has its new texts when the checks begin.
  QCoreApplication::sendEvent(&host.window, &change);
  const QList<QLabel*> labels = host.step->findChildren<QLabel*>(QStringLiteral("micTestPhaseLabel"));
  ASSERT_EQ(labels.size(), 3);
  const QString expected[] = {sv->mic_test_phaseClose(), sv->mic_test_phaseNormal(), sv->mic_test_phaseFar()};
  // Matches a digit, an ordinary space and a letter, as in "30 cm". With a no-break space (U+00A0)
  // between them it does not match, so a label that could break there is caught.
  const QRegularExpression splittable(QStringLiteral(R"(\d \p{L})"));
  for (int i = 0; i < 3; ++i) {
    // The distance keeps its unit on its line: the space between them does not break.
    EXPECT_EQ(QString(labels[i]->text()).replace(QChar(0x00A0), QLatin1Char(' ')), expected[i]);
    EXPECT_FALSE(labels[i]->text().contains(splittable)) << labels[i]->text().toStdString();
  }
  EXPECT_EQ(host.step->findChild<QLabel*>(QStringLiteral("micTestSentence"))->text(), sv->mic_test_sampleSentence());
  EXPECT_EQ(host.button(MicTestPhase::close)->text(), sv->mic_test_redo());
  EXPECT_EQ(host.button(MicTestPhase::far)->text(), sv->mic_test_record());
  EXPECT_EQ(host.step->verdictOf(MicTestPhase::close)->text(), sv->mic_test_verdictGood());
  // The longer or shorter texts change the layout through posted events, so the heights are valid
  // only after these have run.
  QCoreApplication::processEvents();
  for (QLabel* label : {labels[0], host.step->verdictOf(MicTestPhase::close)}) {
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
  }
}

TEST(MicTestStep, ClosingTheStepDuringATakeStopsTheRecorderAndLeavesNoFile) {
  StepHost host;
  host.record(MicTestPhase::normal);
  host.rig.mic->push(pcm({0.4}));
  // Shows that the running take has a file on disk; without this the empty folder at the end would
  // prove nothing.
  ASSERT_FALSE(host.rig.leftovers().isEmpty());
  // The pointer dangles from here on, so neither controller() nor button() may be used. Stopping,
  // disposing and removing the file may finish after the delete, hence the wait.
  delete host.step;
  EXPECT_TRUE(spinUntil([&] {
    return host.rig.calls("stop") == 1 && host.rig.calls("dispose") == 1 && host.rig.leftovers().isEmpty();
  }));
}

}  // namespace mic_test_step_test
