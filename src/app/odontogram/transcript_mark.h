// A chart finding found in the text of a visit and not yet saved to a patient's chart, with its
// JSON form, its identity key, the rule that merges duplicates, the selections that hide dismissed
// or saved marks, and the choice of ranges to highlight in the transcript.
//
// Every set of marks (dismissed, saved, removed from a job, highlighted) holds keys, never marks.
// Offsets count UTF-16 code units of the transcript; -1 means the text could not be located.
#pragma once

#include <nlohmann/json.hpp>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "odontogram/tooth.h"

struct TranscriptMarkChanges {
  std::optional<int> start;
  std::optional<int> end;
  std::optional<bool> flagFollowUp;
};

struct TranscriptMark {
  // Always a valid tooth.
  int fdi = 0;
  FindingType type = FindingType::watch;
  // Canonical for the tooth; empty for whole-tooth types.
  Surfaces surfaces;
  bool flagFollowUp = false;
  // The clause, sentence or quote the mark was found in.
  QString sentence;
  // The half-open range of `sentence` in its transcript.
  int start = -1;
  int end = -1;

  // Tooth, "|", type name, "|", surface letters: 16|caries|MO, 36|missing|. Two marks with the same
  // key are the same finding whatever their sentence and offsets.
  QString key() const;
  QString surfacesShorthand() const { return ::surfacesShorthand(surfaces); }

  TranscriptMark copyWith(const TranscriptMarkChanges& changes) const;

  // "fdi", "type", "surfaces", "flagFollowUp" (only when true), "sentence", "start", "end".
  nlohmann::ordered_json toJson() const;
  // No mark for a tooth that is not valid or a type name that is not known; throws TypeError for a
  // member of the wrong kind (the job store tells an entry to drop from a file it cannot read).
  static std::optional<TranscriptMark> fromJson(const nlohmann::ordered_json& json);

  // For logs: TranscriptMark(16, caries, MO, 4-18).
  QString toString() const;

  friend bool operator==(const TranscriptMark& a, const TranscriptMark& b) = default;
};

size_t qHash(const TranscriptMark& mark, size_t seed = 0) noexcept;

// The id of the chart finding a mark of a recording becomes: "odo_" + recording id + "_" + key,
// every "/" replaced by "_". Saving the same mark twice addresses the same finding.
QString markFindingId(const TranscriptMark& mark, const std::optional<QString>& recordingId);

// Drops marks whose key was seen before; a mark of the same tooth and type whose surfaces nest with
// those of an earlier kept mark (one list holds every element of the other) is merged into it: the
// one with strictly more surfaces takes the earlier position, a tie keeps the earlier mark, and the
// survivor asks for a follow-up when either did.
QList<TranscriptMark> dedupeMergeMarks(const QList<TranscriptMark>& marks);

// One step of dedupeMergeMarks: merges `mark` into `result` with the caller's set of seen keys.
void dedupeMergeMark(QList<TranscriptMark>& result, QSet<QString>& seenKeys, const TranscriptMark& mark);

// Marks filtered by key, in input order.
namespace TranscriptMarkSelection {
QList<TranscriptMark> visible(const QSet<QString>& dismissedKeys, const QList<TranscriptMark>& marks);
QList<TranscriptMark> unsaved(const QList<TranscriptMark>& marks, const QSet<QString>& savedKeys);
QList<TranscriptMark> visibleUnsaved(const QSet<QString>& dismissedKeys, const QList<TranscriptMark>& marks,
                                     const QSet<QString>& savedKeys);
}  // namespace TranscriptMarkSelection

struct TranscriptMarkHighlightRange {
  int start = 0;
  int end = 0;
  TranscriptMark mark;

  friend bool operator==(const TranscriptMarkHighlightRange& a, const TranscriptMarkHighlightRange& b) = default;
};

namespace TranscriptMarkHighlights {
// The ranges to highlight in `text`, sorted by start and never overlapping. A mark whose offsets
// fall outside the text or no longer hold its sentence is left out; the selected mark wins over
// the marks it overlaps, otherwise the range that starts first wins (of two with the same start,
// the one that comes first in `marks`).
QList<TranscriptMarkHighlightRange> usableRanges(const std::optional<QString>& selectedKey,
                                                 const QList<TranscriptMark>& marks, const QString& text);
}  // namespace TranscriptMarkHighlights

enum class SaveMarksStatus { saved, nothingToSave, unauthenticated, patientNotFound, error };

// The outcome of saving marks to a chart; every status but `saved` has no keys.
struct SaveMarksResult {
  SaveMarksStatus status = SaveMarksStatus::nothingToSave;
  // The keys of the saved marks, in mark order.
  QStringList savedKeys;

  int savedCount() const { return int(savedKeys.size()); }
};
