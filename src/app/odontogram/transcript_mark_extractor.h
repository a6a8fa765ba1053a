// Finds chart marks in the free text of a visit without a language model. The text is cut into
// sentences, a sentence that names several teeth into clauses, and each clause is read by the
// dental utterance parser. Negated claims ("no caries on 46", "inga kariesangrepp", "kariesfri",
// "немає карієсу на 16") give no mark, and a clause that names only a tooth ("16 krona, 17") takes
// the finding of its neighbouring clause.
//
// A mark found in its own clause carries that clause and its range; a borrowed finding carries the
// whole sentence and its range. Ranges are half-open and count UTF-16 code units of the text.
// Extraction never fails: what cannot be read gives no mark.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>

#include "odontogram/dental_utterance_parser.h"
#include "odontogram/transcript_mark.h"

// The marks of one transcript, merged as they are found (dedupeMergeMarks over the whole text);
// none for a blank text.
QList<TranscriptMark> extractOdontogramMarks(const QString& transcript);

// The same extraction for a text that is extracted again and again as it grows (the live text of
// a recording): every clause text is parsed once over the extractor's lifetime and its parse kept.
// The kept parses are not bounded; an extractor lives for one recording.
class TranscriptMarkExtractor {
 public:
  using ClauseParser = std::function<ParsedFinding(const QString&)>;

  // `parser` reads one clause; the dental utterance parser unless a test watches the calls.
  explicit TranscriptMarkExtractor(ClauseParser parser = parseDentalUtterance);

  QList<TranscriptMark> extract(const QString& text);

 private:
  ParsedFinding parsed(const QString& clause);

  ClauseParser _parser;
  QHash<QString, ParsedFinding> _parsedClauses;
};

// The marks of a corrected transcript: the marks extracted from `transcript` that were not removed,
// followed by the earlier marks whose key was neither extracted again nor removed (marks of another
// origin, such as the language model's), each placed at the first exact occurrence of its sentence
// in the new text, or at -1/-1 when its sentence is empty or gone. The result is not merged.
QList<TranscriptMark> reanchorMarks(const QList<TranscriptMark>& marks, const QString& transcript,
                                    const QSet<QString>& removedKeys);
