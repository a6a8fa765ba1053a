// Reads the on-device language model's answer about chart findings into transcript marks. The
// model is asked for one line per finding,
//     TAND=46; TYP=karies; YTOR=MO; CITAT="karies mesialt och ocklusalt på 46"
// or the single word INGA when there is none. The reader accepts what a small model really
// writes: field names in any case, blanks around "=", stray text around the fields, Swedish,
// English or Ukrainian type words, surface letters that the quote does not back, and quotes that
// are not verbatim. A line that cannot be read is skipped; nothing here fails.
#pragma once

#include <QList>
#include <QString>

#include "odontogram/transcript_mark.h"

// The marks of the answer's lines in answer order, merged with dedupeMergeMarks. Each mark's
// sentence is its quote, placed where the quote occurs in `transcript` (exactly, else ignoring
// letter case); a quote shorter than four characters or not found leaves the range at -1/-1.
QList<TranscriptMark> parseLlmMarkLines(const QString& answer, const QString& transcript);
