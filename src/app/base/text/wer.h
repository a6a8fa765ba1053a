// Word error rate between a hypothesis and a reference text.
#pragma once

#include <QString>
#include <QStringList>

namespace wer {

// The word-level edit distance (insertions, deletions and substitutions cost 1) divided by the
// number of reference words; case and punctuation do not count. 0 when both texts have no words,
// 1 when only one of them has none. Can exceed 1.
double wordErrorRate(const QString& hypothesis, const QString& reference);

// The lower-cased words of a text: runs of anything but letters, digits and white space become
// white space, then the text is split at white space.
QStringList _tokenize(const QString& text);

}  // namespace wer
