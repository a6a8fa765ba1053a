// Cuts the texts of a visit into pieces that fit one language-model prompt. Lengths are counted in
// UTF-16 code units. Nothing here drops text: every character of the input is in some chunk,
// except the white space at sentence and chunk boundaries.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace text_chunker {

// Sentences (cut after ".", "!" or "?" followed by white space) packed in order into chunks of at
// most `maxLength`, joined by single blanks and trimmed. A sentence longer than `maxLength` is
// emitted on its own in consecutive slices of `maxLength` (untrimmed; a slice never ends inside a
// surrogate pair). A text that gives no chunk at all (blank) is its own only chunk.
QStringList chunkBySentence(const QString& text, qsizetype maxLength);

// Consecutive partial summaries grouped so that each group, counting two characters between
// members, stays within 5000; a longer summary is a group of its own. No input gives no groups.
QList<QStringList> binByLength(const QStringList& texts);

// Consecutive transcript lines grouped so that each group, counting one line break between
// lines, stays within 2500; a longer line is a group of its own. No input gives no groups.
QList<QStringList> chunkTurnLines(const QStringList& lines);

}  // namespace text_chunker
