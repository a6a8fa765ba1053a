// The host's audio-player plugin with a real media player: a spoken WAV made by espeak-ng plays to
// a PulseAudio null sink, and the module's player hears its duration, positions, states and end;
// with the sink taken away the computer has no sound output, and nothing plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <QTemporaryDir>

#include "engine/channels.h"
#include "engine/plugin_channels.h"
#include "platform/audio_player.h"
#include "plugins/plugins.h"
#include "support/async_test.h"
#include "support/host_audio_player.h"
#include "support/host_microphone.h"

using namespace std::chrono_literals;

TEST(AudioPlayerPlugin, PlaysASpokenWavAndReportsItsEvents) {
  const SpokenWav spoken(QStringLiteral("Caries on sixteen mesial."));
  ASSERT_TRUE(spoken.ready());
  const QString wav = spoken.path();

  HostAudioPlayerPlugin plugin;
  AudioPlayer player;
  std::vector<std::chrono::milliseconds> durations, positions;
  std::vector<AudioPlayerState> states;
  int completions = 0;
  Subscription d = player.onDurationChanged().listen([&](const std::chrono::milliseconds& v) { durations.push_back(v); });
  Subscription p = player.onPositionChanged().listen([&](const std::chrono::milliseconds& v) { positions.push_back(v); });
  Subscription s = player.onPlayerStateChanged().listen([&](const AudioPlayerState& v) { states.push_back(v); });
  Subscription c = player.onPlayerComplete().listen([&](const AudioPlayerCompletion&) { ++completions; });

  runTask(player.play(wav));
  ASSERT_TRUE(spinUntil([&] { return completions == 1; }, 30000)) << "the file played to its end";
  ASSERT_FALSE(durations.empty());
  EXPECT_GT(durations.back(), 500ms);
  EXPECT_LT(durations.back(), 10s);
  EXPECT_TRUE(std::find(states.begin(), states.end(), AudioPlayerState::playing) != states.end());
  EXPECT_EQ(states.back(), AudioPlayerState::completed);
  EXPECT_TRUE(std::any_of(positions.begin(), positions.end(), [](auto v) { return v > 0ms; }));

  // Played again from a seek, then paused and stopped.
  states.clear();
  runTask(player.play(wav));
  ASSERT_TRUE(spinUntil([&] { return !states.empty() && states.back() == AudioPlayerState::playing; }, 30000));
  runTask(player.pause());
  ASSERT_TRUE(spinUntil([&] { return states.back() == AudioPlayerState::paused; }, 30000));
  runTask(player.stop());
  ASSERT_TRUE(spinUntil([&] { return states.back() == AudioPlayerState::stopped; }, 30000));
  runTask(player.release());
  runTask(player.dispose());
}

// Without a sound output a play and a resume fail with their own error instead of running through
// the file in silence; once an output is there again, the same player plays.
TEST(AudioPlayerPlugin, WithoutASoundOutputNothingPlaysAndThePlayerSaysWhy) {
  const SpokenWav spoken(QStringLiteral("Caries on sixteen mesial."));
  ASSERT_TRUE(spoken.ready());
  const QString wav = spoken.path();

  HostAudioPlayerPlugin plugin;
  AudioPlayer player;
  std::vector<AudioPlayerState> states;
  Subscription s = player.onPlayerStateChanged().listen([&](const AudioPlayerState& v) { states.push_back(v); });

  {
    WithoutSoundOutput silent(spoken.server());
    ASSERT_TRUE(silent.gone());
    for (const bool resume : {false, true}) {
      SCOPED_TRACE(resume ? "resume" : "play");
      bool noOutput = false;
      try {
        runTask(resume ? player.resume() : player.play(wav));
      } catch (const NoSoundOutputException&) {
        noOutput = true;
      }
      EXPECT_TRUE(noOutput);
    }
    EXPECT_TRUE(holdsFor(300, [&] { return states.empty(); })) << "nothing played";
  }
  ASSERT_FALSE(QMediaDevices::defaultAudioOutput().isNull()) << "the output is back";
  runTask(player.play(wav));
  ASSERT_TRUE(spinUntil([&] { return !states.empty() && states.back() == AudioPlayerState::playing; }, 30000));
  runTask(player.stop());
  runTask(player.dispose());
}
