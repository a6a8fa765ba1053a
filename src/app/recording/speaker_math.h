// Vector arithmetic of speaker embeddings, shared by the speaker tagger and the voice enrolment.
// Embeddings are 32-bit floats; sums are accumulated in double precision.
#pragma once

#include <vector>

namespace SpeakerMath {

using Vector = std::vector<float>;

// Cosine similarity over the indexes of `a`: 0 when either vector is all zeros. `b` must be at
// least as long as `a` (a shorter one throws RangeError); its further elements are ignored.
double cosine(const Vector& a, const Vector& b);

// `v` scaled to unit length; a zero vector comes back as an equal copy.
Vector l2Normalize(const Vector& v);

// The unit-length mean of the unit-length forms of `vectors`, over the first vector's dimension.
// The list must not be empty (an empty one throws RangeError).
Vector meanNormalized(const std::vector<Vector>& vectors);

// The cosine of every pair i < j, ordered by i, then j: n vectors give n(n - 1)/2 scores.
std::vector<double> pairwiseScores(const std::vector<Vector>& vectors);

// A profile threshold from the pairwise scores of its takes: mean - 2 × population standard
// deviation, clamped to [0.35, 0.6]; 0.45 without scores.
double suggestedThreshold(const std::vector<double>& scores);

}  // namespace SpeakerMath
