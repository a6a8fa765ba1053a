// Anonymisation of a visit's audio for a training sample: only the recognizer segments that are
// clean speech keep their sound; everything else in the WAV data is set to silence. A segment is
// clean when its text is not blank, holds no personal data, and it does not overlap a speaker turn
// that holds personal data. Each kept segment keeps 150 ms of margin on both sides.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "jobs/training_sample.h"
#include "recording/transcript_turn.h"

namespace training_anonymizer {

inline constexpr qint64 kPadMs = 150;
inline constexpr qint64 kMinKeptMs = 3000;

// True when redaction with the terms would change the text (which includes trailing white space,
// since the redaction trims it).
bool holdsPersonalData(const QString& text, const QStringList& redactionTerms);

struct DataChunk {
  qint64 offset = 0;
  qint64 length = 0;  // even; never beyond the end of the bytes
};
// The data chunk of a RIFF/WAVE file; none when the bytes are no such file or hold no data chunk.
std::optional<DataChunk> _findDataChunk(const QByteArray& wav);

}  // namespace training_anonymizer

// The muted copy and the segment list; none without a data chunk, without segments, or when less
// than 3000 ms of segments are kept. `wavBytes` must be 16 kHz mono 16-bit.
std::optional<AnonymizedSample> anonymizeSample(const std::optional<QList<TranscriptTurn>>& turns,
                                                const QStringList& redactionTerms, const QByteArray& wavBytes,
                                                const QList<TranscriptTurn>& asrSegments);
