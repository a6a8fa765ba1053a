// The language-model steps that turn a visit's raw transcript into a clinical note: correcting
// recognition errors (as plain text, or turn by turn with speaker labels), finding chart findings,
// and writing the note, merging partial notes level by level for long visits. Prompts and notes
// are Swedish whatever language the visit was transcribed in.
//
// One model call at a time, each awaited before the next, on the UI thread's event loop. Before
// every call the stop check (when given) is read; when it answers true the processor throws
// PipelineAbortedException instead of making the call. Engine failures pass to the caller.
//
// Every prompt stays within the model's window: one instruction and at most 2500 characters
// (correction), 5000 (extraction, partial summaries, merges, shortening) or 6000 (a whole note).
// Nothing of a visit is clipped away on the way to its note: partial summaries too long to be
// merged in pairs are first shortened by the model.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "audits/local_job_progress.h"
#include "base/async/task.h"
#include "odontogram/transcript_mark.h"
#include "recording/transcript_turn.h"

class CorrectionsDictionary;
class GemmaEngine;

class TranscriptProcessor {
 public:
  // Called before each chunk or group is worked on: the phase, the index from 0 and the total.
  using Progress = std::function<void(PipelinePhase phase, int index, int total)>;
  // Answers whether the work must stop; read only between model calls.
  using StopCheck = std::function<bool()>;
  // One model call: the answer trimmed, or absent when it is empty.
  using Generate = std::function<Task<std::optional<QString>>(QString systemInstruction, QString userText)>;

  struct CorrectedTurns {
    QString transcript;  // the turns' texts joined by single blanks
    QList<TranscriptTurn> turns;
  };

  static constexpr qsizetype kCorrectionChunkLength = 2500;
  static constexpr qsizetype kExtractionChunkLength = 5000;
  static constexpr qsizetype kSingleNoteLength = 6000;
  static constexpr qsizetype kPartChunkLength = 5000;
  // Two partial summaries of at most this length always fit one merge group.
  static constexpr qsizetype kPairableSummaryLength = 2499;
  // What a shortened partial summary is asked to stay within.
  static constexpr qsizetype kShortenedSummaryLength = 2000;

  // Works on an acquired engine; the corrections dictionary is the process-wide one unless given.
  explicit TranscriptProcessor(GemmaEngine& engine);
  TranscriptProcessor(GemmaEngine& engine, const CorrectionsDictionary& dictionary);
  // Works with any model call (a benchmark's instant answers).
  TranscriptProcessor(Generate generate, const CorrectionsDictionary& dictionary);

  // The corrected text, trimmed; absent only when a text corrected in one call got no answer.
  Task<std::optional<QString>> correct(QString text, Progress progress, StopCheck shouldAbort = {});
  // The system instruction of correction, listing the dictionary's pairs as they stand now.
  QString correctionInstruction(bool speakerTagged = false) const;
  // The turns corrected group by group; a group whose answer is missing or does not keep its lines
  // and labels keeps its dictionary-corrected texts. Absent when there are no turns or no group got
  // an answer.
  Task<std::optional<CorrectedTurns>> correctTurns(QList<TranscriptTurn> turns, Progress progress,
                                                   StopCheck shouldAbort);
  // The texts of an answer that has exactly one line per label, line k starting with label k and
  // ":" and holding some text; otherwise absent.
  static std::optional<QStringList> parseCorrectedTurnLines(const QString& answer, const QStringList& labels);
  // The chart marks the model finds in `textToSearch`, each quote placed in `fullTranscript`.
  // Empty without a call for a blank text; absent when no call got an answer.
  Task<std::optional<QList<TranscriptMark>>> extractOdontogramMarksLlm(QString textToSearch, QString fullTranscript,
                                                                      Progress progress, StopCheck shouldAbort);
  // The note; absent when no call about the text got an answer.
  Task<std::optional<QString>> summarize(QString text, Progress progress, StopCheck shouldAbort = {},
                                         bool speakerAware = false);

 private:
  Task<QString> _mergeHierarchically(QStringList summaries, Progress progress, StopCheck shouldAbort,
                                     QString finalInstruction);
  Task<QStringList> _shortenOversized(QStringList summaries, Progress progress, StopCheck shouldAbort);
  Task<std::optional<QString>> _ask(QString systemInstruction, QString userText, const StopCheck& shouldAbort);
  static void _checkAbort(const StopCheck& shouldAbort);

  Generate _generate;
  const CorrectionsDictionary& _dictionary;
};
