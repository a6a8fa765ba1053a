// The vector arithmetic of speaker embeddings.
#include <gtest/gtest.h>

#include <cmath>

#include "base/errors/range_error.h"
#include "recording/speaker_math.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace speaker_math_test {

using SpeakerMath::Vector;

TEST(SpeakerMath, CosineOverTheIndexesOfTheFirstVector) {
  struct Case {
    Vector a, b;
    double expected;
    const char* what;
  } cases[] = {
      {{1, 0}, {3, 0}, 1.0, "same direction, any length"},
      {{1, 0}, {0, 2}, 0.0, "orthogonal"},
      {{1, 1}, {-1, -1}, -1.0, "opposite"},
      {{3, 4}, {4, 3}, 24.0 / 25.0, "general"},
      {{0, 0}, {1, 0}, 0.0, "zero first vector"},
      {{1, 0}, {0, 0}, 0.0, "zero second vector"},
      {{1, 0}, {1, 0, 9}, 1.0, "elements of b past a's length are ignored"},
  };
  // The general case by hand: 3 × 4 + 4 × 3 = 24, over the lengths 5 × 5 = 25. A zero vector on
  // either side scores 0 instead of dividing by zero.
  for (const Case& c : cases) EXPECT_NEAR(SpeakerMath::cosine(c.a, c.b), c.expected, 1e-12) << c.what;
  // The reverse of the ignored extra element: a first vector longer than the second has indexes
  // with no partner and is refused.
  EXPECT_THROW(SpeakerMath::cosine({1, 0, 0}, {1, 0}), RangeError);
}

TEST(SpeakerMath, NormalizeAndMean) {
  const Vector unit = SpeakerMath::l2Normalize({3, 4});
  ASSERT_EQ(unit.size(), 2u);
  EXPECT_FLOAT_EQ(unit[0], 0.6f);
  EXPECT_FLOAT_EQ(unit[1], 0.8f);
  // A zero vector has no length to divide by and comes back unchanged.
  EXPECT_EQ(SpeakerMath::l2Normalize({0, 0, 0}), (Vector{0, 0, 0}));
  EXPECT_TRUE(SpeakerMath::l2Normalize({}).empty());

  // Each vector counts by its direction only, and the mean comes back at unit length.
  const Vector mean = SpeakerMath::meanNormalized({{2, 0}, {0, 5}});
  // The inputs become {1, 0} and {0, 1}, their mean is {0.5, 0.5} with length √0.5, and 0.5 / √0.5
  // = √0.5. Averaged raw, {1, 2.5} would lean to the second axis.
  EXPECT_FLOAT_EQ(mean[0], float(std::sqrt(0.5)));
  EXPECT_FLOAT_EQ(mean[1], float(std::sqrt(0.5)));
  EXPECT_THROW(SpeakerMath::meanNormalized({}), RangeError);
}

TEST(SpeakerMath, PairwiseScoresInOrderOfTheFirstThenTheSecondIndex) {
  const std::vector<double> scores = SpeakerMath::pairwiseScores({{1, 0}, {0, 1}, {1, 1}, {-1, 0}});
  const double half = std::sqrt(0.5);
  // The pairs are 0-1, 0-2, 0-3, 1-2, 1-3 and 2-3, so four vectors give 4 × 3 / 2 = 6 scores; a
  // single vector gives none.
  const std::vector<double> expected = {0.0, half, -1.0, half, 0.0, -half};
  ASSERT_EQ(scores.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(scores[i], expected[i], 1e-7) << i;
  EXPECT_TRUE(SpeakerMath::pairwiseScores({{1, 0}}).empty());
}

TEST(SpeakerMath, SuggestedThresholdIsTwoDeviationsBelowTheMeanWithinItsRange) {
  struct Case {
    std::vector<double> scores;
    double expected;
  } cases[] = {
      {{}, 0.45},
      {{0.7, 0.7, 0.7}, 0.6},   // 0.7, clamped
      {{0.5, 0.3}, 0.35},       // 0.4 - 2 × 0.1 = 0.2, clamped
      {{0.55, 0.45}, 0.4},      // 0.5 - 2 × 0.05 (population deviation)
  };
  // The results stay within 0.35 to 0.6, and no scores give 0.45. The last case tells the
  // deviations apart: the sample deviation, about 0.071, would give about 0.36 instead of 0.4.
  for (const Case& c : cases) EXPECT_NEAR(SpeakerMath::suggestedThreshold(c.scores), c.expected, 1e-12);
}

}  // namespace speaker_math_test
