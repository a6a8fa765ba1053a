/*
 * Counts the word edits that separate two texts and relates them to the reference length. Both
 * texts pass through the same _tokenize(), so differences in case and punctuation are gone before
 * words are compared.
 */
#include "base/text/wer.h"

#include <QRegularExpression>
#include <vector>

#include "base/text/ecma_text.h"

namespace wer {

QStringList _tokenize(const QString& text) {
  static const QRegularExpression punctuation(QStringLiteral("[^\\p{L}\\p{N}") + ecma::kWhitespaceClass +
                                              QStringLiteral("]+"));
  return ecma::splitWhitespace(text.toLower().replace(punctuation, QStringLiteral(" ")));
}

double wordErrorRate(const QString& hypothesis, const QString& reference) {
  const QStringList hyp = _tokenize(hypothesis);
  const QStringList ref = _tokenize(reference);
  // Also keeps the division at the end from having a zero divisor.
  if (ref.isEmpty()) return hyp.isEmpty() ? 0.0 : 1.0;
  if (hyp.isEmpty()) return 1.0;

  // Levenshtein distance over words, reference along the outer loop, two rows over the hypothesis.
  std::vector<qsizetype> previous(hyp.size() + 1);
  std::vector<qsizetype> current(hyp.size() + 1);
  // The row for zero reference words: j hypothesis words cost j insertions.
  for (qsizetype j = 0; j <= hyp.size(); ++j) previous[j] = j;
  for (qsizetype i = 1; i <= ref.size(); ++i) {
    current[0] = i;
    for (qsizetype j = 1; j <= hyp.size(); ++j) {
      const qsizetype substitution = previous[j - 1] + (ref[i - 1] == hyp[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    // After the swap previous holds the row just finished, so the result is read from it.
    // Reference "a b c" against "a x c d" takes one substitution and one insertion: 2 / 3.
    std::swap(previous, current);
  }
  return double(previous[hyp.size()]) / double(ref.size());
}

}  // namespace wer
