/*
 * Compares, normalizes and averages embeddings, and derives a threshold from how well a set of
 * them agree. l2Normalize underlies meanNormalized, and cosine underlies pairwiseScores, whose
 * result is the input suggestedThreshold expects. All functions are pure: inputs are left
 * unchanged and results are new values.
 */
#include "recording/speaker_math.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "base/errors/range_error.h"

namespace SpeakerMath {

double cosine(const Vector& a, const Vector& b) {
  // The loop below indexes b by a's length, so a shorter b would be read past its end.
  if (b.size() < a.size()) {
    throw RangeError(QStringLiteral("b"), QStringLiteral("shorter (%1) than a (%2)").arg(b.size()).arg(a.size()));
  }
  double dot = 0.0;
  double sumA = 0.0;
  double sumB = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double x = a[i];
    const double y = b[i];
    dot += x * y;
    sumA += x * x;
    sumB += y * y;
  }
  // Without this a zero vector would divide 0 by 0 and give NaN, which fails every threshold
  // comparison.
  if (sumA == 0.0 || sumB == 0.0) return 0.0;
  return dot / (std::sqrt(sumA) * std::sqrt(sumB));
}

Vector l2Normalize(const Vector& v) {
  double sum = 0.0;
  for (const float x : v) sum += double(x) * double(x);
  if (sum == 0.0) return v;
  const double scale = 1.0 / std::sqrt(sum);
  Vector out(v.size());
  for (size_t i = 0; i < v.size(); ++i) out[i] = float(double(v[i]) * scale);
  return out;
}

Vector meanNormalized(const std::vector<Vector>& vectors) {
  if (vectors.empty()) throw RangeError(QStringLiteral("vectors"), QStringLiteral("no vectors to average"));
  const size_t dim = vectors.front().size();
  std::vector<double> sums(dim, 0.0);
  for (const Vector& v : vectors) {
    const Vector unit = l2Normalize(v);
    // A longer vector passes: its extra elements count towards its unit length but not towards the
    // sums.
    if (unit.size() < dim) {
      throw RangeError(QStringLiteral("vectors"), QStringLiteral("a vector is shorter than the first"));
    }
    for (size_t i = 0; i < dim; ++i) sums[i] += unit[i];
  }
  Vector mean(dim);
  for (size_t i = 0; i < dim; ++i) mean[i] = float(sums[i] / double(vectors.size()));
  // Averaging shortens the vector: (1, 0) and (0, 1) give (0.5, 0.5), scaled back to about (0.71,
  // 0.71).
  return l2Normalize(mean);
}

std::vector<double> pairwiseScores(const std::vector<Vector>& vectors) {
  std::vector<double> scores;
  for (size_t i = 0; i < vectors.size(); ++i)
    for (size_t j = i + 1; j < vectors.size(); ++j) scores.push_back(cosine(vectors[i], vectors[j]));
  return scores;
}

double suggestedThreshold(const std::vector<double>& scores) {
  if (scores.empty()) return 0.45;
  double mean = 0.0;
  for (const double s : scores) mean += s;
  mean /= double(scores.size());
  double variance = 0.0;
  for (const double s : scores) variance += (s - mean) * (s - mean);
  variance /= double(scores.size());
  // Scores 0.6 and 0.7 have mean 0.65 and deviation 0.05, giving 0.55; 0.8 and 0.9 would give 0.75
  // and are held at 0.6.
  return std::clamp(mean - 2.0 * std::sqrt(variance), 0.35, 0.6);
}

}  // namespace SpeakerMath
