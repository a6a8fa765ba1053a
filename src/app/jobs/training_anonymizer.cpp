/*
 * Decides which recognizer segments may keep their sound and returns a copy of the WAV in which
 * the rest of the audio data is zero. The audio bytes are located first, then the time spans of
 * turns that hold personal data are collected and every segment is judged against them. The
 * surviving spans are padded, sorted and merged, and the gaps between them are muted. Times stay
 * in whole milliseconds until that last step turns them into byte offsets.
 */
#include "jobs/training_anonymizer.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>

#include "base/text/pii_redactor.h"

namespace training_anonymizer {

bool holdsPersonalData(const QString& text, const QStringList& redactionTerms) {
  return PiiRedactor::redact(text, redactionTerms) != text;
}

std::optional<DataChunk> _findDataChunk(const QByteArray& wav) {
  const qint64 size = wav.size();
  if (size <= 43 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE") return std::nullopt;
  qint64 pos = 12;
  while (pos + 8 <= size) {
    const QByteArray id = wav.mid(pos, 4);
    const qint64 chunkSize = qFromLittleEndian<quint32>(wav.constData() + pos + 4);
    if (id == "data") {
      const qint64 offset = pos + 8;
      // A header may announce more bytes than the file has, so the length is cut to what is there;
      // an odd last byte is half a 16-bit sample and is left out.
      qint64 length = std::min(chunkSize, size - offset);
      length -= length % 2;
      return DataChunk{offset, length};
    }
    // RIFF pads a chunk of odd size with one byte: a chunk of 5 bytes moves the position by 8 + 5
    // + 1 = 14.
    pos += 8 + chunkSize + (chunkSize % 2);
  }
  return std::nullopt;
}

}  // namespace training_anonymizer

namespace {

using namespace training_anonymizer;

struct Interval {
  qint64 start = 0;
  qint64 end = 0;
};

qint64 toMs(double seconds) { return std::llround(seconds * 1000.0); }

}  // namespace

std::optional<AnonymizedSample> anonymizeSample(const std::optional<QList<TranscriptTurn>>& turns,
                                                const QStringList& redactionTerms, const QByteArray& wavBytes,
                                                const QList<TranscriptTurn>& asrSegments) {
  const std::optional<DataChunk> chunk = _findDataChunk(wavBytes);
  if (!chunk || asrSegments.isEmpty()) return std::nullopt;
  // Two bytes per sample at 16000 samples a second: 96000 bytes are 48000 samples, so 3000 ms.
  const qint64 durationMs = chunk->length / 2 * 1000 / 16000;

  QList<Interval> personal;
  if (turns) {
    for (const TranscriptTurn& turn : *turns) {
      if (!turn.text.isEmpty() && holdsPersonalData(turn.text, redactionTerms))
        personal.append({toMs(turn.start), toMs(turn.end)});
    }
  }

  AnonymizedSample sample;
  sample.durationMs = durationMs;
  QList<Interval> keep;
  for (const TranscriptTurn& segment : asrSegments) {
    const qint64 start = std::clamp(toMs(segment.start), qint64{0}, durationMs);
    const qint64 end = std::clamp(toMs(segment.end), qint64{0}, durationMs);
    // A segment that clamping leaves empty, such as one past the end of the audio, is not listed
    // and counts neither in the total nor as dropped.
    if (start >= end) continue;
    // Both spans are half-open, so a segment that starts at 2000 does not overlap a turn that ends
    // at 2000.
    const bool overlaps = std::any_of(personal.cbegin(), personal.cend(), [&](const Interval& iv) {
      return iv.start < end && start < iv.end;
    });
    const bool kept = !segment.text.trimmed().isEmpty() && !overlaps &&
                      !holdsPersonalData(segment.text, redactionTerms);
    TrainingSegmentInfo info;
    info.startMs = start;
    info.endMs = end;
    info.speaker = segment.speaker;
    info.label = segment.label();
    info.kept = kept;
    // Only a kept segment carries its text into the sample; a dropped one leaves its times,
    // speaker and label. The kept duration is summed without the padding.
    if (kept) {
      info.text = segment.text;
      keep.append({std::max(qint64{0}, start - kPadMs), std::min(durationMs, end + kPadMs)});
      sample.keptDurationMs += end - start;
    } else {
      ++sample.segmentsDropped;
    }
    sample.segments.append(info);
  }
  sample.segmentsTotal = static_cast<int>(sample.segments.size());
  if (keep.isEmpty() || sample.keptDurationMs < kMinKeptMs) return std::nullopt;

  std::sort(keep.begin(), keep.end(), [](const Interval& a, const Interval& b) { return a.start < b.start; });
  QList<Interval> merged;
  for (const Interval& iv : keep) {
    // Comparing with the last span alone is enough because the list is sorted by start. Segments
    // 1000-2000 and 2200-3000 are padded to 850-2150 and 2050-3150 and become 850-3150.
    if (!merged.isEmpty() && iv.start <= merged.last().end)
      merged.last().end = std::max(merged.last().end, iv.end);
    else
      merged.append(iv);
  }

  // Silence every data byte outside the merged intervals (32 bytes per millisecond).
  const auto toByte = [&](qint64 ms) {
    qint64 bytes = std::llround(static_cast<double>(ms) * 32.0);
    bytes -= bytes % 2;
    return std::clamp(bytes, qint64{0}, chunk->length);
  };
  sample.wavBytes = wavBytes;
  // The non-const data() detaches the copy, so the caller's bytes stay as they were.
  char* data = sample.wavBytes.data() + chunk->offset;
  qint64 cursor = 0;
  for (const Interval& iv : merged) {
    const qint64 from = toByte(iv.start);
    if (from > cursor) std::fill(data + cursor, data + from, '\0');
    cursor = std::max(cursor, toByte(iv.end));
  }
  if (cursor < chunk->length) std::fill(data + cursor, data + chunk->length, '\0');
  return sample;
}
