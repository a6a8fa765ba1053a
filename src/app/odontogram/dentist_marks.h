// Which chart marks of a transcript lie in the dentist's speech.
#pragma once

#include <QList>

#include "odontogram/transcript_mark.h"
#include "recording/transcript_turn.h"

// The marks that lie in the dentist's speech, in their order. The marks' offsets count UTF-16 code
// units of TranscriptTurn::plainText(turns). Without turns, or when no turn has a speaker, every
// mark is kept; a mark whose offsets are no valid range (start below 0, or not before end) is kept
// too.
QList<TranscriptMark> filterMarksToDentist(const QList<TranscriptMark>& marks, const QList<TranscriptTurn>& turns);
