/*
 * Sends a visit's text to the language model in bounded pieces and puts the answers back together
 * in order. The steps do not call one another: the caller passes the text or turns from one to the
 * next. Within a step, prompts go one after another through a single helper that reads the stop
 * check first. A missing answer is mostly replaced by the text that was sent, so one silent chunk
 * does not lose the others. The object holds only the model call and a reference to the
 * dictionary, so no visit text stays behind between calls.
 */
#include "jobs/transcript_processor.h"

#include "jobs/gemma_engine.h"
#include "jobs/jobs_log.h"
#include "jobs/text_chunker.h"
#include "jobs/transcript_prompts.h"
#include "odontogram/llm_mark_lines.h"
#include "recording/corrections_dictionary.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/transcript_speaker_labels.h"

namespace {

const QString kBlankLine = QStringLiteral("\n\n");

// Speaker labels in the prompts are Swedish whatever the language of the screen. Catalogues are
// immutable, so one serves every call.
const AppLocalizations& swedish() {
  // Ownership is given up on purpose: the catalogue is looked up once and lives until the process
  // ends, so the returned reference never dangles.
  static const auto* catalogue = lookupAppLocalizations(QStringLiteral("sv")).release();
  return *catalogue;
}

// The same label is written into the prompt and later looked for in the answer, so both must come
// from here.
QString swedishSpeakerLabel(int speaker) {
  static const QString unknown = QStringLiteral("Okänd");
  return transcript_speaker_labels::transcriptSpeakerLabel(swedish(), speaker, unknown);
}

QString number(qsizetype n) { return QString::number(n); }

// A caller may pass no callback; calling an empty std::function would throw, hence the test.
void report(const TranscriptProcessor::Progress& progress, PipelinePhase phase, qsizetype index, qsizetype total) {
  if (progress) progress(phase, static_cast<int>(index), static_cast<int>(total));
}

// The members of a merge group as "Del k:" sections separated by blank lines.
QString joinMembers(const QStringList& members) {
  QStringList sections;
  sections.reserve(members.size());
  // Numbering restarts at 1 in each group, so "Del 2" means the second member of this group and
  // not the second part of the visit.
  for (qsizetype k = 0; k < members.size(); ++k)
    sections << QStringLiteral("Del ") + number(k + 1) + QStringLiteral(":\n") + members[k];
  return sections.join(kBlankLine);
}

}  // namespace

TranscriptProcessor::TranscriptProcessor(GemmaEngine& engine)
    : TranscriptProcessor(engine, CorrectionsDictionary::instance()) {}

// Engine and dictionary are both held by reference and must outlive the processor.
TranscriptProcessor::TranscriptProcessor(GemmaEngine& engine, const CorrectionsDictionary& dictionary)
    : TranscriptProcessor(
          [&engine](QString systemInstruction, QString userText) {
            // The lambda is a plain function that hands on the engine's task. It is no coroutine
            // itself, so no suspended frame depends on its captures.
            return engine.generate(std::move(systemInstruction), std::move(userText));
          },
          dictionary) {}

TranscriptProcessor::TranscriptProcessor(Generate generate, const CorrectionsDictionary& dictionary)
    : _generate(std::move(generate)), _dictionary(dictionary) {}

// An empty check means the work can't be stopped.
void TranscriptProcessor::_checkAbort(const StopCheck& shouldAbort) {
  if (shouldAbort && shouldAbort()) throw PipelineAbortedException();
}

// The stop check is taken by reference and stays a reference while this coroutine is suspended.
// That holds because each caller keeps its own copy in its frame and awaits the task before
// leaving.
Task<std::optional<QString>> TranscriptProcessor::_ask(QString systemInstruction, QString userText,
                                                       const StopCheck& shouldAbort) {
  // Must come before the model call is created. A stop requested while a call is running takes
  // effect at the next call; after a step's last call it is not read again.
  _checkAbort(shouldAbort);
  Task<std::optional<QString>> call = _generate(std::move(systemInstruction), std::move(userText));
  std::optional<QString> answer = co_await std::move(call);
  co_return answer;
}

// Built anew on each call by walking the word pairs and then the stem pairs. Two pairs come out as
// 'a'→'b', 'c'→'d' followed by a full stop.
QString TranscriptProcessor::correctionInstruction(bool speakerTagged) const {
  QStringList pairs;
  pairs.reserve(_dictionary.wordMap().size() + _dictionary.stemMap().size());
  for (const CorrectionPairs* map : {&_dictionary.wordMap(), &_dictionary.stemMap()})
    for (const auto& [wrong, right] : *map)
      pairs << QLatin1Char('\'') + wrong + QStringLiteral("'→'") + right + QLatin1Char('\'');

  QStringList lines{transcript_prompts::correctionRules()};
  // Only turn-by-turn correction sends labelled lines, so plain text is corrected without this
  // rule.
  if (speakerTagged) lines << transcript_prompts::speakerRule();
  lines << transcript_prompts::commonErrorsLead() + pairs.join(QStringLiteral(", ")) + QLatin1Char('.');
  lines << transcript_prompts::correctionClosing();
  return lines.join(QLatin1Char('\n'));
}

Task<std::optional<QString>> TranscriptProcessor::correct(QString text, Progress progress, StopCheck shouldAbort) {
  // The dictionary runs first so that the model sees fewer known errors and so that a chunk
  // without an answer still has its known errors replaced.
  const QString corrected = _dictionary.apply(text);
  const QString instruction = correctionInstruction();
  static const QString ending = QStringLiteral("\n\nReturnera den korrigerade transkriptionen.");

  std::optional<QString> result;
  // The length is measured after the dictionary pass, which may have changed it. 2500 characters
  // still go in one call; 2501 take the chunked path.
  if (corrected.size() <= kCorrectionChunkLength) {
    report(progress, PipelinePhase::correcting, 0, 1);
    Task<std::optional<QString>> call =
        _ask(instruction, QStringLiteral("Transkription att korrekturläsa:\n\n") + corrected + ending, shouldAbort);
    result = co_await std::move(call);
  } else {
    const QStringList chunks = text_chunker::chunkBySentence(corrected, kCorrectionChunkLength);
    QStringList answers;
    answers.reserve(chunks.size());
    for (qsizetype i = 0; i < chunks.size(); ++i) {
      report(progress, PipelinePhase::correcting, i, chunks.size());
      const QString userText = QStringLiteral("Transkription att korrekturläsa (del ") + number(i + 1) +
                               QStringLiteral(" av ") + number(chunks.size()) + QStringLiteral("):\n\n") +
                               chunks[i] + ending;
      Task<std::optional<QString>> call = _ask(instruction, userText, shouldAbort);
      const std::optional<QString> answer = co_await std::move(call);
      // An unanswered chunk keeps its dictionary-corrected text. The chunked path therefore gives
      // a result even when no chunk was answered.
      answers << answer.value_or(chunks[i]);
    }
    result = answers.join(QLatin1Char(' '));
  }
  // Only the single-call path can arrive here without a result.
  if (!result) co_return std::nullopt;
  // The model may write a listed error again, so the dictionary is applied to its answer too.
  co_return _dictionary.apply(*result).trimmed();
}

// All or nothing: one bad line rejects the whole answer, because a shifted or merged line could
// put words in another speaker's mouth.
std::optional<QStringList> TranscriptProcessor::parseCorrectedTurnLines(const QString& answer,
                                                                        const QStringList& labels) {
  QStringList lines;
  for (QStringView line : QStringView(answer).split(QLatin1Char('\n'))) {
    const QStringView trimmed = line.trimmed();
    // Blank lines are skipped before counting, so an answer with an empty line between turns still
    // matches.
    if (!trimmed.isEmpty()) lines << trimmed.toString();
  }
  if (lines.size() != labels.size()) return std::nullopt;
  QStringList texts;
  texts.reserve(lines.size());
  for (qsizetype k = 0; k < lines.size(); ++k) {
    // The colon belongs to the match: the label "A 1" then does not accept a line starting with "A
    // 10:".
    const QString prefix = labels[k] + QLatin1Char(':');
    if (!lines[k].startsWith(prefix)) return std::nullopt;
    const QString text = lines[k].mid(prefix.size()).trimmed();
    // A bare "A:" counts as a lost turn, not as an empty one.
    if (text.isEmpty()) return std::nullopt;
    texts << text;
  }
  return texts;
}

Task<std::optional<TranscriptProcessor::CorrectedTurns>> TranscriptProcessor::correctTurns(QList<TranscriptTurn> turns,
                                                                                         Progress progress,
                                                                                         StopCheck shouldAbort) {
  if (turns.isEmpty()) co_return std::nullopt;

  // These three lists run in parallel: index k is the same turn in each of them.
  QList<TranscriptTurn> preCorrected;
  QStringList labels;
  QStringList lines;
  preCorrected.reserve(turns.size());
  labels.reserve(turns.size());
  lines.reserve(turns.size());
  for (const TranscriptTurn& turn : turns) {
    TranscriptTurn copy = turn;
    copy.text = _dictionary.apply(turn.text).trimmed();
    labels << swedishSpeakerLabel(turn.speaker);
    lines << labels.back() + QStringLiteral(": ") + copy.text;
    preCorrected << std::move(copy);
  }

  const QString instruction = correctionInstruction(true);
  // The loop below relies on the groups holding the lines in their original order with none left
  // out, since answers are matched to turns by position alone.
  const QList<QStringList> groups = text_chunker::chunkTurnLines(lines);
  QStringList corrected;
  corrected.reserve(turns.size());
  bool answered = false;
  // Index of the current group's first turn. With groups of 3 and 2 lines the second group starts
  // at 3 and takes labels 3 and 4.
  qsizetype position = 0;
  for (qsizetype i = 0; i < groups.size(); ++i) {
    const QStringList& group = groups[i];
    report(progress, PipelinePhase::correcting, i, groups.size());
    const QString userText = QStringLiteral("Transkription att korrekturläsa (del ") + number(i + 1) +
                             QStringLiteral(" av ") + number(groups.size()) +
                             QStringLiteral(", en rad per replik):\n\n") + group.join(QLatin1Char('\n')) +
                             QStringLiteral(
                                 "\n\nReturnera den korrigerade transkriptionen med exakt samma rader och "
                                 "talar-etiketter.");
    Task<std::optional<QString>> call = _ask(instruction, userText, shouldAbort);
    const std::optional<QString> answer = co_await std::move(call);
    std::optional<QStringList> texts;
    if (answer) {
      // Set before the lines are checked: an answer in the wrong shape still counts as an answer,
      // and the group then falls back to its dictionary-corrected texts.
      answered = true;
      texts = parseCorrectedTurnLines(*answer, labels.mid(position, group.size()));
    }
    // Exactly one text is added per line of the group, whichever source it comes from, so the list
    // ends up as long as the turns.
    for (qsizetype k = 0; k < group.size(); ++k)
      corrected << (texts ? (*texts)[k] : preCorrected[position + k].text);
    position += group.size();
  }
  if (!answered) co_return std::nullopt;

  CorrectedTurns result;
  result.turns.reserve(preCorrected.size());
  for (qsizetype k = 0; k < preCorrected.size(); ++k) {
    // Starting from the copied turn keeps its speaker and other fields; only the text is replaced.
    TranscriptTurn turn = preCorrected[k];
    turn.text = _dictionary.apply(corrected[k]).trimmed();
    result.turns << std::move(turn);
  }
  // Derived from the final turns, so the plain transcript and the turns can't disagree.
  result.transcript = TranscriptTurn::plainText(result.turns).trimmed();
  co_return result;
}

Task<std::optional<QList<TranscriptMark>>> TranscriptProcessor::extractOdontogramMarksLlm(QString textToSearch,
                                                                                       QString fullTranscript,
                                                                                       Progress progress,
                                                                                       StopCheck shouldAbort) {
  // An empty list means there was nothing to find, while an absent result means the model gave no
  // answer.
  if (textToSearch.trimmed().isEmpty()) co_return QList<TranscriptMark>{};

  const QString instruction = transcript_prompts::extractionInstruction();
  const QStringList chunks = text_chunker::chunkBySentence(textToSearch, kExtractionChunkLength);
  QList<TranscriptMark> marks;
  bool answered = false;
  for (qsizetype i = 0; i < chunks.size(); ++i) {
    report(progress, PipelinePhase::extracting, i, chunks.size());
    const QString userText = QStringLiteral("Transkription (del ") + number(i + 1) + QStringLiteral(" av ") +
                             number(chunks.size()) + QStringLiteral("):\n\n") + chunks[i] +
                             QStringLiteral("\n\nLista fynden.");
    Task<std::optional<QString>> call = _ask(instruction, userText, shouldAbort);
    const std::optional<QString> answer = co_await std::move(call);
    // Findings in an unanswered chunk are not recovered, but those of the other chunks still
    // count.
    if (!answer) continue;
    answered = true;
    // Quotes are placed in the full transcript and not in the chunk, so marks from different
    // chunks share one frame of reference.
    marks += parseLlmMarkLines(*answer, fullTranscript);
  }
  if (!answered) co_return std::nullopt;
  // Chunks are read independently and can report the same finding, so duplicates are merged across
  // all of them at the end.
  co_return dedupeMergeMarks(marks);
}

Task<std::optional<QString>> TranscriptProcessor::summarize(QString text, Progress progress, StopCheck shouldAbort,
                                                            bool speakerAware) {
  QString finalInstruction = transcript_prompts::noteInstruction();
  if (speakerAware) finalInstruction += QLatin1Char('\n') + transcript_prompts::speakerParagraph();

  // A text of 6000 characters becomes a note in one call; one of 6001 is summarized in parts of at
  // most 5000, which are then merged.
  if (text.size() <= kSingleNoteLength) {
    report(progress, PipelinePhase::summarizing, 0, 1);
    const QString userText = QStringLiteral("Transkription:\n\n") + text +
                             QStringLiteral("\n\nSkriv en kort, strukturerad journalanteckning på svenska.");
    Task<std::optional<QString>> call = _ask(finalInstruction, userText, shouldAbort);
    std::optional<QString> note = co_await std::move(call);
    co_return note;
  }

  QString partInstruction = transcript_prompts::partInstruction();
  if (speakerAware) partInstruction += QLatin1Char('\n') + transcript_prompts::speakerParagraph();
  const QStringList chunks = text_chunker::chunkBySentence(text, kPartChunkLength);
  QStringList partials;
  for (qsizetype i = 0; i < chunks.size(); ++i) {
    report(progress, PipelinePhase::summarizing, i, chunks.size());
    const QString userText = QStringLiteral("Del ") + number(i + 1) + QStringLiteral(" av ") + number(chunks.size()) +
                             QStringLiteral(":\n\n") + chunks[i] +
                             QStringLiteral("\n\nSammanfatta kort vad som sägs i denna del.");
    Task<std::optional<QString>> call = _ask(partInstruction, userText, shouldAbort);
    const std::optional<QString> answer = co_await std::move(call);
    // Parts without an answer add nothing here, so the merge may get fewer summaries than there
    // were chunks, even just one.
    if (answer) partials << *answer;
  }
  // The merge reads the first summary without a test and so needs a list that is not empty.
  if (partials.isEmpty()) co_return std::nullopt;
  Task<QString> merging = _mergeHierarchically(std::move(partials), progress, shouldAbort, finalInstruction);
  QString note = co_await std::move(merging);
  co_return note;
}

// Merges level by level until one text remains. Each level leaves fewer summaries than it found:
// either some group holds two or more, or the oversized summaries are shortened first so that
// pairs fit. When the model cannot shorten them, the note is their join, whole.
Task<QString> TranscriptProcessor::_mergeHierarchically(QStringList summaries, Progress progress,
                                                        StopCheck shouldAbort, QString finalInstruction) {
  static const QString lastLevelEnding =
      QStringLiteral("\n\nSkriv en kort, strukturerad journalanteckning på svenska som täcker hela besöket.");
  while (summaries.size() > 1) {
    QList<QStringList> groups = text_chunker::binByLength(summaries);
    // As many groups as summaries means that each group holds one, so a merge at this level would
    // make no progress.
    if (groups.size() == summaries.size()) {
      Task<QStringList> shortening = _shortenOversized(summaries, progress, shouldAbort);
      summaries = co_await std::move(shortening);
      groups = text_chunker::binByLength(summaries);
      // Without this exit the loop could repeat the same level forever.
      if (groups.size() == summaries.size()) {
        qCWarning(lcJobs).noquote() << QStringLiteral(
                                           "⚠️ [pipeline] partial summaries stay too long to merge; the note "
                                           "joins %1 of them unmerged")
                                           .arg(summaries.size());
        co_return joinMembers(summaries);
      }
    }

    // One group now holds all that is left, so its merge writes the note itself with the final
    // instruction. Five summaries grouped as 2, 2 and 1 become three; if those fit together, the
    // next level is the last.
    const bool lastLevel = groups.size() == 1;
    QStringList next;
    next.reserve(groups.size());
    for (qsizetype j = 0; j < groups.size(); ++j) {
      const QStringList& group = groups[j];
      report(progress, PipelinePhase::merging, j, groups.size());
      // A summary alone in its group moves up unchanged and costs no model call.
      if (group.size() == 1 && !lastLevel) {
        next << group.front();
        continue;
      }
      const QString joined = joinMembers(group);
      if (lastLevel) {
        const QString userText = QStringLiteral("Sammanfattningar av delar av besöket:\n\n") + joined + lastLevelEnding;
        Task<std::optional<QString>> call = _ask(finalInstruction, userText, shouldAbort);
        const std::optional<QString> note = co_await std::move(call);
        // The joined summaries stand in for a missing note, so the caller gets text in any case.
        co_return note.value_or(joined);
      }
      const QString userText = QStringLiteral("Delsammanfattningar:\n\n") + joined +
                               QStringLiteral("\n\nSlå ihop dem till EN sammanfattning.");
      Task<std::optional<QString>> call = _ask(transcript_prompts::mergeInstruction(), userText, shouldAbort);
      const std::optional<QString> merged = co_await std::move(call);
      // Without an answer the members move up joined, "Del" headings included, and count as one
      // summary at the next level.
      next << merged.value_or(joined);
    }
    summaries = std::move(next);
  }

  // Reached only when the list came in with a single summary, since a level with one group returns
  // from inside the loop. That summary has not seen the final instruction yet.
  const QString summary = summaries.front();
  const QString userText = QStringLiteral("Sammanfattning av besöket:\n\n") + summary + lastLevelEnding;
  Task<std::optional<QString>> call = _ask(finalInstruction, userText, shouldAbort);
  const std::optional<QString> note = co_await std::move(call);
  co_return note.value_or(summary);
}

// Asks the model for a shorter form of every summary too long to share a merge group. A summary
// longer than one prompt's worth is shortened piece by piece. A missing answer, or one that is not
// shorter, leaves the text as it was: nothing is cut off.
Task<QStringList> TranscriptProcessor::_shortenOversized(QStringList summaries, Progress progress,
                                                         StopCheck shouldAbort) {
  // Indices are gathered first so that progress knows its total. They stay valid because summaries
  // are replaced in place and the list never changes length.
  QList<qsizetype> oversized;
  for (qsizetype k = 0; k < summaries.size(); ++k)
    if (summaries[k].size() > kPairableSummaryLength) oversized << k;

  for (qsizetype j = 0; j < oversized.size(); ++j) {
    report(progress, PipelinePhase::merging, j, oversized.size());
    const QString summary = summaries.at(oversized[j]);
    const QStringList pieces = text_chunker::chunkBySentence(summary, kPartChunkLength);
    // The pieces share the target evenly: a summary of 7000 characters cut in two asks for 1000
    // each, which with the blank line between them stays under the pairable 2499. The division
    // needs at least one piece. The target is only a request in the prompt, so the caller groups
    // again to see whether it helped.
    const qsizetype target = kShortenedSummaryLength / pieces.size();
    QStringList shortened;
    shortened.reserve(pieces.size());
    for (const QString& piece : pieces) {
      const QString userText = QStringLiteral("Delsammanfattning:\n\n") + piece +
                               QStringLiteral("\n\nKorta ner den till högst ") + number(target) +
                               QStringLiteral(" tecken.");
      Task<std::optional<QString>> call = _ask(transcript_prompts::shortenInstruction(), userText, shouldAbort);
      const std::optional<QString> answer = co_await std::move(call);
      // Decided piece by piece, so one poor answer does not undo the shortening of the others.
      shortened << (answer && answer->size() < piece.size() ? *answer : piece);
    }
    QString result = shortened.join(kBlankLine);
    // Compared again as a whole, because the blank lines put between pieces add length: three
    // pieces gain 4 characters.
    if (result.size() < summary.size()) summaries[oversized[j]] = std::move(result);
  }
  co_return summaries;
}
