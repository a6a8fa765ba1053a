// The audio panel: which buttons work in which player state, the slider, the download line and
// the message cases, and a drag that reaches the controller's seek actions.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QTest>

#include "recordings/views/audio_panel.h"
#include "ui/kv/kv_spinner.h"
#include "ui/l10n/app_localizations.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace audio_panel_test {

using namespace std::chrono_literals;

namespace {

// The texts are installed on the window before a panel is created, since the tests compare English
// wording. The window is the panel's parent and deletes it, so the plain `new` in the tests needs
// no matching delete.
struct EnglishHost {
  QWidget window;
  EnglishHost() { AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en"))); }
};

// Names under ".invalid" are reserved and never resolve, so no real audio can be reached. The
// panel only needs a location to show its player.
constexpr const char* kUrl = "https://example.invalid/a.aac";

}  // namespace

TEST(AudioPanel, ButtonsFollowThePlayerState) {
  using S = AudioPlayerState;
  struct Case {
    S state;
    std::chrono::milliseconds position;
    bool preparing;
    bool play, pause, stop;
    const char* playTip;
    const char* stopTip;
  };
  // Play is off while playing or preparing, and Pause is on only while playing. Stop needs a
  // position above zero: playing at 0 ms leaves it off, paused at 500 ms turns it on. A completed
  // recording has it off even at 60,000 ms.
  const Case cases[] = {
      {S::stopped, 0ms, false, true, false, false, "Play", "Stop (disabled)"},
      {S::playing, 500ms, false, false, true, true, "Play (disabled)", "Stop"},
      {S::playing, 0ms, false, false, true, false, "Play (disabled)", "Stop (disabled)"},
      {S::paused, 0ms, false, true, false, false, "Play", "Stop (disabled)"},
      {S::paused, 500ms, false, true, false, true, "Play", "Stop"},
      {S::completed, 60'000ms, false, true, false, false, "Play", "Stop (disabled)"},
      {S::stopped, 0ms, true, false, false, false, "Play (disabled)", "Stop (disabled)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.state) << " at " << c.position.count() << " preparing " << c.preparing);
    // A new window for each row, so no button state carries over from the row before.
    EnglishHost host;
    auto* panel = new AudioPanel(&host.window);
    panel->setProps({.audioLocation = QString::fromLatin1(kUrl), .duration = 60'000ms, .position = c.position,
                     .state = c.state, .preparing = c.preparing});
    EXPECT_EQ(panel->playButton()->isEnabled(), c.play);
    EXPECT_EQ(panel->pauseButton()->isEnabled(), c.pause);
    EXPECT_EQ(panel->stopButton()->isEnabled(), c.stop);
    EXPECT_EQ(panel->playButton()->toolTip(), QString::fromUtf8(c.playTip));
    EXPECT_EQ(panel->pauseButton()->toolTip(), c.pause ? "Pause" : "Pause (disabled)");
    EXPECT_EQ(panel->stopButton()->toolTip(), QString::fromUtf8(c.stopTip));
    // Busy is more than disabled: while playing, Play is disabled too but not busy.
    EXPECT_EQ(panel->playButton()->isBusy(), c.preparing);
  }
}

TEST(AudioPanel, MessagesTimesAndDownloadLine) {
  EnglishHost host;
  host.window.resize(500, 200);
  auto* panel = new AudioPanel(&host.window);
  host.window.show();

  // Each call passes a complete set of props. Fields left out fall back to their defaults, so
  // `loading` is off again in the next call.
  panel->setProps({.loading = true});
  // `isVisibleTo` looks at the widget and its parents up to the window, so the result does not
  // depend on the window really being on screen.
  EXPECT_TRUE(panel->loadingSpinner()->isVisibleTo(&host.window));
  EXPECT_FALSE(panel->player()->isVisibleTo(&host.window));
  // A location is given as well, which shows that the error is still reported when there is audio
  // to play.
  panel->setProps({.error = QStringLiteral("Broken"), .audioLocation = QString::fromLatin1(kUrl)});
  EXPECT_EQ(panel->messageLabel()->text(), "Broken");
  EXPECT_TRUE(panel->messageLabel()->font().italic());
  panel->setProps({});
  EXPECT_EQ(panel->messageLabel()->text(), "Audio not available for this recording.");
  EXPECT_FALSE(panel->player()->isVisibleTo(&host.window));

  // 3,725,000 ms is 3,725 s, or 1 h 2 min 5 s. The position of 3,599 s stays below an hour and is
  // shown without an hours part, even beside a duration that has one.
  panel->setProps({.audioLocation = QString::fromLatin1(kUrl), .duration = 3'725'000ms, .position = 3'599'000ms});
  EXPECT_TRUE(panel->player()->isVisibleTo(&host.window));
  EXPECT_EQ(panel->durationLabel()->text(), "01:02:05");
  EXPECT_EQ(panel->positionLabel()->text(), "59:59");
  EXPECT_FALSE(panel->downloadLabel()->isVisibleTo(&host.window));

  const QString base = QStringLiteral("Downloading audio… this may take up to a minute for longer recordings.");
  struct Case {
    std::optional<double> progress;
    const char* suffix;
  };
  // 0.424 becomes 42 %, and 1.7 is capped at 100 %. Without a known progress the text has no
  // suffix and the bar is hidden, but Play stays busy.
  for (const Case& c : {Case{0.424, " (42%)"}, Case{1.7, " (100%)"}, Case{std::nullopt, ""}}) {
    panel->setProps({.audioLocation = QString::fromLatin1(kUrl), .preparing = true, .downloadProgress = c.progress});
    EXPECT_EQ(panel->downloadLabel()->text(), base + QString::fromUtf8(c.suffix));
    EXPECT_EQ(panel->progressBar()->isVisibleTo(&host.window), c.progress.has_value());
    EXPECT_TRUE(panel->playButton()->isBusy());
  }
}

TEST(AudioPanel, TheSliderSeeksOnlyWithADuration) {
  EnglishHost host;
  host.window.resize(500, 200);
  auto* panel = new AudioPanel(&host.window);
  host.window.show();
  QStringList calls;
  // The update callback records no value, so the test fixes the number and order of updates, while
  // begin and end are checked with their values.
  AudioPanel::Props props{.audioLocation = QString::fromLatin1(kUrl),
                          .onPlay = [&] { calls << "play"; },
                          .onBeginSeek = [&](double v) { calls << QStringLiteral("begin %1").arg(v); },
                          .onUpdateSeek = [&](double) { calls << "update"; },
                          .onEndSeek = [&](double v) { calls << QStringLiteral("end %1").arg(v); }};

  // No duration: the slider sits at 0 of 1 and cannot be used; Play still works.
  panel->setProps(props);
  EXPECT_EQ(panel->slider()->maximum(), 1);
  EXPECT_EQ(panel->slider()->value(), 0);
  EXPECT_FALSE(panel->slider()->isEnabled());
  QTest::mouseClick(panel->playButton(), Qt::LeftButton);
  EXPECT_EQ(calls, QStringList{"play"});

  // A position past the duration sits at the slider's end; its text shows the real position.
  props.duration = 10'000ms;
  props.position = 12'000ms;
  panel->setProps(props);
  EXPECT_EQ(panel->slider()->maximum(), 10'000);
  EXPECT_EQ(panel->slider()->value(), 10'000);
  EXPECT_EQ(panel->positionLabel()->text(), "00:12");

  // A drag: begin, updates, and one end with the released value.
  calls.clear();
  QSlider* slider = panel->slider();
  // Done while the handle is up, so it must not count as a seek: the expected calls start with
  // "begin 0", the value at the press.
  slider->setValue(0);
  slider->setSliderDown(true);  // as a press on the handle: emits sliderPressed
  slider->setValue(4'000);
  slider->setValue(5'000);
  // Releasing the handle ends the drag with the last value set. `arg` prints the double 5000.0 as
  // "5000".
  slider->setSliderDown(false);
  EXPECT_EQ(calls, (QStringList{"begin 0", "update", "update", "end 5000"}));
}

}  // namespace audio_panel_test
