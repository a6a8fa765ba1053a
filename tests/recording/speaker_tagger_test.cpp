// The speaker tagger with scripted embeddings: which speaker each segment gets, the carry-over of
// short segments, the clusters it builds and wipes, and the order of classifications.
#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QPromise>
#include <cmath>
#include <deque>
#include <stdexcept>

#include "recording/scripted_speech.h"
#include "recording/speaker_math.h"
#include "recording/speaker_tagger.h"
#include "support/async_test.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace speaker_tagger_test {

namespace {

using Embedding = SpeakerTagger::Embedding;

// Axes of a 4-dimensional embedding space; the profile lies on the first.
const Embedding kProfile = {1, 0, 0, 0};
const Embedding kAxis1 = {0, 1, 0, 0};
const Embedding kAxis2 = {0, 0, 1, 0};

// A unit vector with the given components on the first three axes, the rest on the fourth.
Embedding direction(double a, double b, double c) {
  return {float(a), float(b), float(c), float(std::sqrt(1.0 - a * a - b * b - c * c))};
}

// One scripted answer of the embedding worker.
struct Answer {
  std::optional<Embedding> embedding;
  bool fails = false;
  std::shared_ptr<QPromise<std::optional<Embedding>>> held;  // answered later by the test
};

Task<std::optional<Embedding>> answerOf(Answer answer) {
  if (answer.fails) throw std::runtime_error("extractor gone");
  if (answer.held) {
    QFuture<std::optional<Embedding>> later = answer.held->future();
    co_await later;
    co_return later.result();
  }
  co_return answer.embedding;
}

class SpeakerTaggerTest : public ::testing::Test {
 protected:
  SpeakerTagger& tagger(double threshold = 0.5) {
    _tagger = std::make_unique<SpeakerTagger>(kProfile, [this](std::vector<float> samples) {
      ++embedCalls;
      lastEmbedSamples = samples.size();
      Answer next = answers.empty() ? Answer{} : answers.front();
      if (!answers.empty()) answers.pop_front();
      return answerOf(std::move(next));
    }, threshold);
    return *_tagger;
  }

  // Classifies a segment of `seconds` starting at `startSec` whose embedding, when one is asked
  // for (from a second on), is `embedding`.
  qint64 classify(std::optional<Embedding> embedding, double startSec = 0, double seconds = 2.0) {
    if (seconds >= SpeakerTagger::kMinEmbedSeconds) answers.push_back(Answer{std::move(embedding)});
    return runTask(_tagger->classify(std::vector<float>(size_t(std::llround(seconds * 16000)), 0.1f), startSec));
  }
  // A segment that ends where the next starts: carry-over never decides these.
  std::vector<qint64> classifyAll(const std::vector<Embedding>& embeddings) {
    std::vector<qint64> out;
    for (const Embedding& e : embeddings) out.push_back(classify(e));
    return out;
  }

  std::deque<Answer> answers;
  int embedCalls = 0;
  size_t lastEmbedSamples = 0;
  std::unique_ptr<SpeakerTagger> _tagger;
};

}  // namespace

TEST_F(SpeakerTaggerTest, TheProfileClustersAndNewVoicesInTheOrderTheyAppear) {
  tagger();
  EXPECT_EQ(classifyAll({kProfile, kAxis1, kAxis2, kAxis1, {2, 0, 0, 0}, kAxis2}),
            (std::vector<qint64>{0, 1, 2, 1, 0, 2}));
}

TEST_F(SpeakerTaggerTest, ThresholdsIncludeEquality) {
  const Embedding near = direction(0.7, 0.3, 0);
  const double profileScore = SpeakerMath::cosine(SpeakerMath::l2Normalize(near), SpeakerMath::l2Normalize(kProfile));
  struct Case {
    double threshold;
    qint64 expected;
  } cases[] = {{profileScore, 0}, {std::nextafter(profileScore, 1.0), 1}};
  for (const Case& c : cases) {
    tagger(c.threshold);
    EXPECT_EQ(classify(near), c.expected) << c.threshold;
  }

  // Clusters take members from 0.45; they are made on the second axis, away from the profile.
  tagger();
  ASSERT_EQ(classify(kAxis1), 1);
  EXPECT_EQ(classify(direction(0, 0.4501, 0)), 1);
  tagger();
  ASSERT_EQ(classify(kAxis1), 1);
  EXPECT_EQ(classify(direction(0, 0.4499, 0)), 2) << "below 0.45 a new cluster begins";
}

TEST_F(SpeakerTaggerTest, ThePreviousSpeakerIsPreferredOnlyAmongTheTwoBestWithinTheMargin) {
  // Profile 0.62 and cluster 2 at 0.60: both qualify, 0.02 apart. The probe after each case shows
  // whether cluster 2 moved toward the segment: a moved cluster wins it outright (speaker 2), an
  // unmoved one ties with the profile under a previous speaker 1 (speaker 0).
  const Embedding between = direction(0.62, 0, 0.60);
  struct Case {
    std::vector<Embedding> before;  // after clusters 1 and 2 were made
    qint64 expected;
    qint64 probe;
  } cases[] = {
      {{}, 2, 2},            // previous speaker 2 (the cluster just made): cluster 2 takes it and moves
      {{kProfile}, 0, 0},    // previous speaker 0: the profile takes it, no cluster moves
      {{kAxis1}, 0, 0},      // previous speaker 1 is not among the two best: the best (the profile)
  };
  for (const Case& c : cases) {
    tagger();
    ASSERT_EQ(classifyAll({kAxis1, kAxis2}), (std::vector<qint64>{1, 2}));
    classifyAll(c.before);
    EXPECT_EQ(classify(between), c.expected);
    EXPECT_EQ(classifyAll({kAxis1, between}), (std::vector<qint64>{1, c.probe}));
  }

  // Qualifying profile 0.70 against cluster 1, previous speaker 1: 0.66 is within the margin,
  // 0.64 is not.
  for (const auto& [clusterScore, expected] : {std::pair{0.66, qint64(1)}, std::pair{0.64, qint64(0)}}) {
    tagger();
    ASSERT_EQ(classify(kAxis1), 1);
    EXPECT_EQ(classify(direction(0.70, clusterScore, 0)), expected) << clusterScore;
  }
}

TEST_F(SpeakerTaggerTest, ShortSegmentsAndMissingEmbeddingsCarryThePreviousSpeakerOverShortGaps) {
  tagger();
  // The first segment of a recording, under a second: unknown, and no embedding is asked for.
  EXPECT_EQ(classify(std::nullopt, 0.0, 0.8), -1);
  EXPECT_EQ(embedCalls, 0);

  ASSERT_EQ(classify(kProfile, 1.0, 2.0), 0);  // ends at 3.0
  EXPECT_EQ(classify(std::nullopt, 4.2, 0.8), 0) << "1.2 s after the previous segment";  // ends at 5.0
  EXPECT_EQ(classify(std::nullopt, 6.6, 0.8), -1) << "1.6 s after it";
  EXPECT_EQ(embedCalls, 1);

  // Exactly one second is embedded; an empty or failed embedding is carried over like a short one.
  tagger();
  ASSERT_EQ(classify(kAxis1, 0.0, 1.0), 1);
  EXPECT_EQ(embedCalls, 2);
  EXPECT_EQ(lastEmbedSamples, 16000u);
  EXPECT_EQ(classify(Embedding{}, 1.5, 2.0), 1);
  LogCapture log;
  answers.push_back(Answer{std::nullopt, true});
  EXPECT_EQ(runTask(_tagger->classify(std::vector<float>(32000, 0.1f), 9.0)), -1) << "5.5 s after";
  EXPECT_EQ(log.startingWith(QStringLiteral("SpeakerTagger embed failed: ")).size(), 1);
}

TEST_F(SpeakerTaggerTest, ClassificationsRunInCallOrderAndAFailureReachesOnlyItsCall) {
  tagger();
  auto held = std::make_shared<QPromise<std::optional<Embedding>>>();
  held->start();
  answers.push_back(Answer{std::nullopt, false, held});
  answers.push_back(Answer{Embedding{1, 0, 0, 0, 0}});  // longer than the profile: the comparison fails
  answers.push_back(Answer{kAxis2});
  const std::vector<float> segment(32000, 0.1f);
  auto first = scripted_speech::launch(_tagger->classify(segment, 0.0));
  bool secondFailed = false;
  [](Task<qint64> t, bool& failed) -> Task<void> {
    try {
      co_await std::move(t);
    } catch (const std::exception&) {
      failed = true;
    }
  }(_tagger->classify(segment, 2.0), secondFailed);
  auto third = scripted_speech::launch(_tagger->classify(segment, 4.0));

  EXPECT_TRUE(holdsFor(30, [&] { return embedCalls == 1 && !third->done; })) << "the others wait for the first";
  held->addResult(std::optional<Embedding>(kAxis1));
  held->finish();
  ASSERT_TRUE(spinUntil([&] { return third->done; }));
  EXPECT_EQ(first->value, 1);
  EXPECT_TRUE(secondFailed);
  EXPECT_EQ(third->value, 2) << "the third made the second cluster after the first made the first";
}

TEST_F(SpeakerTaggerTest, DisposeDropsTheClustersAndThePreviousSpeaker) {
  tagger();
  ASSERT_EQ(classifyAll({kAxis1, kAxis2}), (std::vector<qint64>{1, 2}));
  _tagger->dispose();
  EXPECT_EQ(classify(std::nullopt, 0.5, 0.5), -1) << "no previous speaker to carry over";
  EXPECT_EQ(classify(kAxis2), 1) << "numbering starts again";
}

}  // namespace speaker_tagger_test
