#include "odontogram/dentist_marks.h"

#include <algorithm>

QList<TranscriptMark> filterMarksToDentist(const QList<TranscriptMark>& marks,
                                           const QList<TranscriptTurn>& turns) {
  if (!TranscriptTurn::hasSpeakers(turns)) return marks;

  // The turns laid out as in plainText: each starts one character (the joining space) after the
  // end of the one before.
  struct Range {
    qsizetype start;
    qsizetype end;
  };
  QList<Range> dentistRanges;
  qsizetype offset = 0;
  for (const TranscriptTurn& t : turns) {
    const qsizetype end = offset + t.text.size();
    if (t.speaker <= 0) dentistRanges.append({offset, end});
    offset = end + 1;
  }

  QList<TranscriptMark> kept;
  for (const TranscriptMark& mark : marks) {
    const bool anchored = mark.start >= 0 && mark.start < mark.end;
    const bool inDentistSpeech = std::any_of(dentistRanges.cbegin(), dentistRanges.cend(), [&](const Range& r) {
      return mark.start < r.end && r.start < mark.end;
    });
    if (!anchored || inDentistSpeech) kept.append(mark);
  }
  return kept;
}
