/*
 * Pins how a recording's name is read: its base without file endings, the local time embedded in
 * it, and the audio files that may belong to it. The functions are called without an object and
 * tested through tables of inputs and results. The time test fixes the zone first, because its
 * expected values are local times.
 */
#include <gtest/gtest.h>

#include "base/text/recording_name.h"
#include "support/scoped_time_zone.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace recording_name_test {

// The order matters: ".json" goes first, then one audio ending, so "visit.json.wav" keeps its
// ".json". Matching is case-sensitive and a trailing line feed prevents it.
TEST(RecordingName, ParseStripsJsonThenOneAudioExtension) {
  struct Case {
    const char* name;
    const char* base;
  } cases[] = {
      {"recording_20240307_101500.wav.json", "recording_20240307_101500"},
      {"recording_20240307_101500.json", "recording_20240307_101500"},
      {"visit.m4a", "visit"},
      {"visit.webm", "visit"},
      {"visit.WAV", "visit.WAV"},
      {"visit.JSON", "visit.JSON"},
      {"visit.json.wav", "visit.json"},
      {"visit.wav.wav", "visit.wav"},
      {"visit.wav\n", "visit.wav\n"},
      {"visit.ogg", "visit.ogg"},
      {".wav", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RecordingName::parse(c.name), c.base) << c.name;
}

TEST(RecordingName, TimestampFromTheFirstMatchInLocalTime) {
  ScopedTimeZone zone("Europe/Stockholm");
  auto local = [](int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
  };
  // The nine digits in "202403071" do not match, so the search goes on to the second stamp.
  // 24:60:60 on 7 March carries over to 01:01:00 on the 8th.
  struct Case {
    const char* name;
    std::optional<QDateTime> expected;
  } cases[] = {
      {"recording_20240307_101500", local(2024, 3, 7, 10, 15, 0)},
      {"uid_recording_20240307_101500_2.m4a", local(2024, 3, 7, 10, 15, 0)},
      {"recording_20240101_000000 recording_20250101_000000", local(2024, 1, 1, 0, 0, 0)},
      {"recording_202403071_101500 recording_20240308_090000", local(2024, 3, 8, 9, 0, 0)},
      // Out-of-range fields roll over like a wall clock.
      {"recording_20241301_000000", local(2025, 1, 1, 0, 0, 0)},
      {"recording_20240300_000000", local(2024, 2, 29, 0, 0, 0)},
      {"recording_20240307_246060", local(2024, 3, 8, 1, 1, 0)},
      {"recording_2024037_101500", std::nullopt},
      {"Recording_20240307_101500", std::nullopt},
      {"recording_\u0662\u0660\u0662\u0664\u0660\u0663\u0660\u0667_101500", std::nullopt},
      {"meeting notes", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto actual = RecordingName::timestamp(QString::fromUtf8(c.name));
    EXPECT_EQ(actual, c.expected) << c.name;
    // QDateTime compares instants, so an equal moment in UTC would pass the check above; the time
    // spec needs its own.
    if (actual) {
      EXPECT_EQ(actual->timeSpec(), Qt::LocalTime);
    }
  }
}

TEST(RecordingName, AudioCandidatesInOrder) {
  EXPECT_EQ(RecordingName::audioCandidates("r1"),
            (QStringList{"r1.aac", "r1.wav", "r1.webm", "r1.m4a", "r1.mp4"}));
}

}  // namespace recording_name_test
