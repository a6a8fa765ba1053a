#include <gtest/gtest.h>

#include "jobs/training_anonymizer.h"
#include "training_test_support.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace training_anonymizer_test {

using namespace training_test;

namespace {
const QStringList kTerms{QStringLiteral("Anna"), QStringLiteral("Svensson")};
}

// A dropped segment's audio is muted, except where a kept neighbour's 150 ms margin reaches in.
TEST(TrainingAnonymizer, MutesDroppedSegmentsAndKeepsMarginsOfKeptOnes) {
  const QByteArray wav = loudWav(10'000);
  const QList<TranscriptTurn> segments{
      seg(0.0, 2.0, "hello there"),
      seg(2.1, 4.0, "call 12345 now"),  // five digits: dropped
      seg(4.5, 6.0, "the tooth", 1),     // inside the turn that names the patient: dropped
      seg(6.5, 9.0, "fine work"),
  };
  const QList<TranscriptTurn> turns{seg(0.0, 4.3, "hello there call"), seg(4.3, 6.2, "mrs svensson said", 1)};

  const auto sample = anonymizeSample(turns, kTerms, wav, segments);
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->wavBytes.size(), wav.size());
  EXPECT_EQ(sample->wavBytes.left(44), wav.left(44));
  EXPECT_EQ(sample->durationMs, 10'000);
  EXPECT_EQ(sample->keptDurationMs, 4'500);
  EXPECT_EQ(sample->segmentsTotal, 4);
  EXPECT_EQ(sample->segmentsDropped, 2);

  const struct {
    qint64 ms;
    bool sound;
  } expected[] = {
      {0, true},     {2'149, true},  // A plus its margin, which reaches 50 ms into B
      {2'150, false}, {3'000, false}, {5'000, false}, {6'349, false},
      {6'350, true}, {9'149, true},   // D with its margins
      {9'150, false}, {9'999, false},
  };
  for (const auto& row : expected) EXPECT_EQ(soundAt(sample->wavBytes, row.ms), row.sound) << row.ms << " ms";

  ASSERT_EQ(sample->segments.size(), 4);
  EXPECT_EQ(sample->segments[1].toJson().dump(),
            R"({"startMs":2100,"endMs":4000,"speaker":0,"label":"dentist","kept":false})");
  EXPECT_EQ(sample->segments[3].toJson().dump(),
            R"({"startMs":6500,"endMs":9000,"speaker":0,"label":"dentist","kept":true,"text":"fine work"})");
  EXPECT_FALSE(sample->segments[2].kept);
}

// One 4-second segment: the sample exists only when the segment is kept.
TEST(TrainingAnonymizer, SegmentTextDecidesWhetherItIsKept) {
  const struct {
    const char* text;
    bool kept;
  } rows[] = {
      {"clean words", true},
      {"clean words ", false},  // trailing white space: the redaction would change it
      {"ring 12345 later", false},
      {"   ", false},
      {"ANNA came in", false},  // a redaction term in any letter case
      {"number 123 only", true},
  };
  for (const auto& row : rows) {
    const auto sample = anonymizeSample(std::nullopt, kTerms, loudWav(5'000), {seg(0.5, 4.5, row.text)});
    EXPECT_EQ(sample.has_value(), row.kept) << row.text;
  }
}

TEST(TrainingAnonymizer, KeptTimeBelowThreeSecondsGivesNothing) {
  const auto justBelow = anonymizeSample(std::nullopt, {}, loudWav(6'000), {seg(0.0, 1.5, "one"), seg(2.0, 3.499, "two")});
  EXPECT_FALSE(justBelow);
  const auto enough = anonymizeSample(std::nullopt, {}, loudWav(6'000), {seg(0.0, 1.5, "one"), seg(2.0, 3.5, "two")});
  ASSERT_TRUE(enough);
  EXPECT_EQ(enough->keptDurationMs, 3'000);
}

// Margins of two kept segments 200 ms apart overlap and merge; 400 ms apart they leave a gap.
TEST(TrainingAnonymizer, CloseSegmentsMergeIntoOneKeptStretch) {
  const struct {
    double secondStart;
    bool gapHasSound;
  } rows[] = {{2.2, true}, {2.4, false}};
  for (const auto& row : rows) {
    const auto sample = anonymizeSample(std::nullopt, {}, loudWav(6'000),
                                        {seg(0.5, 2.0, "first part"), seg(row.secondStart, 4.0, "second part")});
    ASSERT_TRUE(sample);
    const qint64 middle = 1000 + static_cast<qint64>(row.secondStart * 500);  // between the two segments
    EXPECT_EQ(soundAt(sample->wavBytes, middle), row.gapHasSound) << row.secondStart;
    EXPECT_TRUE(soundAt(sample->wavBytes, 1'000));
    EXPECT_FALSE(soundAt(sample->wavBytes, 5'000));
  }
}

// The data chunk claims 10 s, the file holds 4 s: only the bytes present count.
TEST(TrainingAnonymizer, DataChunkLongerThanTheFileIsCutToWhatIsThere) {
  QByteArray wav = PcmAudioFormatRepo::wavHeader(320'000) + QByteArray(4'000 * 32, '\x11');
  const auto sample = anonymizeSample(std::nullopt, {}, wav, {seg(0.5, 8.0, "long speech here")});
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->durationMs, 4'000);
  EXPECT_EQ(sample->keptDurationMs, 3'500);
  EXPECT_EQ(sample->wavBytes.size(), wav.size());
  EXPECT_EQ(sample->segments[0].endMs, 4'000);
  EXPECT_FALSE(soundAt(sample->wavBytes, 300));
  EXPECT_TRUE(soundAt(sample->wavBytes, 3'999));
}

TEST(TrainingAnonymizer, FindsTheDataChunkPastOtherChunks) {
  const QByteArray pcm(64, '\x11');
  QByteArray header = PcmAudioFormatRepo::wavHeader(pcm.size());
  // An odd-sized LIST chunk (with its pad byte) between "fmt " and "data".
  const QByteArray list = QByteArray("LIST") + QByteArray("\x03\x00\x00\x00", 4) + QByteArray("abc") + '\0';
  const QByteArray withList = header.left(36) + list + header.mid(36) + pcm;
  const auto chunk = training_anonymizer::_findDataChunk(withList);
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->offset, 44 + list.size());
  EXPECT_EQ(chunk->length, 64);

  const QByteArray notWav[] = {QByteArray("RIFF"), QByteArray(60, 'x'), header.left(36) + QByteArray(20, '\0')};
  for (const QByteArray& bytes : notWav) EXPECT_FALSE(training_anonymizer::_findDataChunk(bytes));
  EXPECT_FALSE(anonymizeSample(std::nullopt, {}, loudWav(5'000), {}));
}

}  // namespace training_anonymizer_test
