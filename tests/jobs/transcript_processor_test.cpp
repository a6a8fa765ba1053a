/*
 * Runs a TranscriptProcessor against a scripted language model and checks both what it returns and
 * the prompts it sends when it corrects, extracts marks and summarises. A test queues replies with
 * answer(), runs the work through runTask and then reads the recorded user texts, instructions and
 * session count, which stand in call order. Many text lengths sit right at the sizes where work
 * splits into chunks, groups or pieces, so a changed limit in the processor needs new lengths
 * here. Recorded calls and steps pile up within one test, so later parts index past the earlier
 * calls, clear the steps or count from a remembered size.
 */
#include "jobs/transcript_processor.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "jobs/gemma_engine.h"
#include "jobs/transcript_prompts.h"
#include "recording/corrections_dictionary.h"
#include "support/async_test.h"
#include "support/detached_work.h"
#include "support/scripted_language_model_runtime.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace transcript_processor_test {

namespace {

using Step = std::tuple<PipelinePhase, int, int>;

// A text of `count` sentences of `length` characters each ("…." made of one letter per sentence),
// joined by single blanks.
QString sentences(int count, qsizetype length, char16_t first = u'a') {
  // The total is count * length + (count - 1): sentences(3, 4) gives "aaa. bbb. ccc.", 14
  // characters. Each sentence has the next letter, so swapped or repeated chunks show up in a
  // comparison.
  QStringList list;
  for (int i = 0; i < count; ++i) list << QString(length - 1, QChar(char16_t(first + i))) + u'.';
  return list.join(u' ');
}

// A partial summary with a recognisable start, `length` characters long, made of sentences.
QString summaryText(const QString& tag, qsizetype length) {
  // The filler overshoots and is then cut to length - 1 before the closing full stop, so the size
  // is exact even where the last sentence breaks off mid-word. The tests rely on that exact size
  // when they work out which summaries fit together.
  QString text = tag + QStringLiteral(". ");
  while (text.size() < length) text += QStringLiteral("Fynd noterat. ");
  return text.left(length - 1) + u'.';
}

// Every test gets a fresh runtime, engine and processor, with the engine already acquired, so no
// calls or leftover answers pass from one test to the next.
class TranscriptProcessorTest : public ::testing::Test {
 protected:
  TranscriptProcessorTest()
      : runtime(std::make_shared<ScriptedLanguageModelRuntime>()),
        engine(runtime, QStringLiteral("windows_x64")),
        processor(engine, dictionary) {
    // Paired with the release in the destructor; the tests themselves neither acquire nor release
    // the engine.
    runTask(engine.acquire([](const QString&) {}));
  }
  // The wait for the detached close is in the destructor's body because the members, the runtime
  // among them, are destroyed only after the body ends.
  ~TranscriptProcessorTest() override {
    engine.release();
    EXPECT_TRUE(detachedWorkEnded()) << "the model's close";
  }

  // The next answers, one per model call; an empty text stands for no answer.
  void answer(const QStringList& answers) {
    // Answers are appended, so several calls in a row build one queue, and any left unused stay in
    // front of those added later. An empty text becomes an empty list of pieces rather than a list
    // holding one empty piece.
    for (const QString& a : answers)
      runtime->script().answers.push_back(a.isEmpty() ? QStringList{} : QStringList{a});
  }
  // The callback keeps a pointer to the fixture and only ever appends to steps, so a test that
  // compares the steps of a second run has to clear the list first.
  TranscriptProcessor::Progress recordProgress() {
    return [this](PipelinePhase phase, int index, int total) { steps << Step{phase, index, total}; };
  }
  const QStringList& userTexts() const { return runtime->calls().userTexts; }
  const QStringList& instructions() const { return runtime->calls().systemInstructions; }
  // Counts opened sessions, not answers received, so a call that got no answer counts too.
  int calls() const { return runtime->calls().sessionOpen; }

  // The order of these members matters: they are built from top to bottom, and the processor is
  // handed the engine and the dictionary, so both must be declared before it.
  std::shared_ptr<ScriptedLanguageModelRuntime> runtime;
  GemmaEngine engine;
  CorrectionsDictionary dictionary;
  TranscriptProcessor processor;
  QList<Step> steps;
};

// The instruction is compared by line position, because the speaker rule is inserted in the
// middle: with tagged lines it takes index 7 and pushes the dictionary line from 7 to 8, making 13
// lines out of 12.
TEST_F(TranscriptProcessorTest, CorrectionInstructionListsTheDictionaryAndKeepsTheWorkedExample) {
  const QString line9 = QStringLiteral(
      "Vanliga igenkänningsfel att rätta: 'tentor'→'tänder', 'hll'→'höll', 'karis'→'karies', "
      "'råttfylld'→'rotfylld', 'råttfyllning'→'rotfyllning', 'okklusalt'→'ocklusalt', 'tandstöd'→'tandsten'.");
  const QStringList plain = processor.correctionInstruction().split(u'\n');
  // An ASSERT, since the indexing below would run past the end of a shorter list.
  ASSERT_EQ(plain.size(), 12);
  EXPECT_EQ(plain[0], QStringLiteral(
                          "Du är korrekturläsare för svensk tal-till-text (ASR) från ett tandläkarbesök. REGLER:"));
  EXPECT_EQ(plain[7], line9);
  EXPECT_EQ(plain[10], QStringLiteral("Utdata: 'Har du besvär av tandkött? Så höll man på och rensade.'"));
  EXPECT_EQ(plain[11], QStringLiteral("Returnera HELA den korrigerade texten, inget annat."));

  const QStringList tagged = processor.correctionInstruction(true).split(u'\n');
  ASSERT_EQ(tagged.size(), 13);
  EXPECT_TRUE(tagged[7].startsWith(QStringLiteral("7. Varje rad börjar med en talar-etikett (\"Tandläkare:\"")));
  EXPECT_EQ(tagged[8], line9);
}

TEST_F(TranscriptProcessorTest, CorrectsUpTo2500CharactersInOneCallAndLongerTextsBySentence) {
  {
    SCOPED_TRACE("2500 characters: one call");
    // 1249 + 1 + 1250 = 2500, the largest text still sent whole. The second sentence starts from
    // another letter so that the two halves differ.
    const QString text = sentences(1, 1249) + u' ' + sentences(1, 1250, u'm');
    ASSERT_EQ(text.size(), 2500);
    answer({QStringLiteral("Rättad text med karis.")});
    const auto result = runTask(processor.correct(text, recordProgress()));
    EXPECT_EQ(result, QStringLiteral("Rättad text med karies."));  // the dictionary runs again
    ASSERT_EQ(userTexts().size(), 1);
    EXPECT_EQ(userTexts()[0], QStringLiteral("Transkription att korrekturläsa:\n\n") + text +
                                  QStringLiteral("\n\nReturnera den korrigerade transkriptionen."));
    EXPECT_EQ(instructions()[0], processor.correctionInstruction());
    EXPECT_EQ(steps, (QList<Step>{{PipelinePhase::correcting, 0, 1}}));
  }
  steps.clear();
  {
    SCOPED_TRACE("2501 characters: two chunks, the unanswered one kept");
    // One character more than before, 1250 + 1 + 1250 = 2501, is enough to split the text at the
    // sentence boundary. The second chunk gets no answer and comes back as it was, joined to the
    // corrected first by a blank.
    const QString first = sentences(1, 1250);
    const QString second = sentences(1, 1250, u'm');
    answer({QStringLiteral("Första delen."), QString()});
    const auto result = runTask(processor.correct(first + u' ' + second, recordProgress()));
    EXPECT_EQ(result, QStringLiteral("Första delen. ") + second);
    // Three texts in all: the single call of the first part, then the two chunks at index 1 and 2.
    ASSERT_EQ(userTexts().size(), 3);
    EXPECT_EQ(userTexts()[1], QStringLiteral("Transkription att korrekturläsa (del 1 av 2):\n\n") + first +
                                  QStringLiteral("\n\nReturnera den korrigerade transkriptionen."));
    EXPECT_TRUE(userTexts()[2].startsWith(QStringLiteral("Transkription att korrekturläsa (del 2 av 2):\n\n") + second));
    EXPECT_EQ(steps, (QList<Step>{{PipelinePhase::correcting, 0, 2}, {PipelinePhase::correcting, 1, 2}}));
  }
}

// With a single chunk and no answer the result is empty, not the dictionary's version of the text,
// although that version is what the prompt carried.
TEST_F(TranscriptProcessorTest, CorrectionAppliesTheDictionaryFirstAndGivesNothingWithoutAnAnswer) {
  answer({QString()});
  const auto result = runTask(processor.correct(QStringLiteral("Hon hade karis i tentor."), {}));
  EXPECT_FALSE(result);
  ASSERT_EQ(userTexts().size(), 1);
  EXPECT_TRUE(userTexts()[0].contains(QStringLiteral("Hon hade karies i tänder.")));
}

// One answer for the first group of turns, with the texts its two turns should then hold; an empty
// firstAnswer means that the model gives none.
struct TurnCase {
  const char* name;
  QString firstAnswer;
  QStringList expectedFirstTexts;
};

TEST_F(TranscriptProcessorTest, TurnWiseAnswersThatLoseALineOrALabelLeaveTheirGroupUncorrected) {
  // The first two lines make one group (1282 + 1 + 1209 characters), the third its own.
  const QString dentistText(1270, u'd');
  const QString patientText(1200, u'p');
  // With the third line, "Talare 2: Det var karies." (25 characters), the group would grow from
  // 2492 to 2492 + 1 + 25 = 2518, so that line goes into a second call.
  const QList<TranscriptTurn> turns{{0, dentistText, 0.0, 4.0},
                                    {1, QStringLiteral(" ") + patientText + QStringLiteral(" "), 4.0, 9.0},
                                    {2, QStringLiteral("Det var karis."), 9.0, 11.0}};
  // The patient's turn was given with a blank on either side, yet is expected without them: an
  // uncorrected group still comes back trimmed.
  const QStringList unchanged{dentistText, patientText};
  // Only the first answer is usable: the empty line and the outer blanks are ignored, and the
  // dictionary turns "tentor" into "tänder" afterwards. In the others one bad line rejects the
  // whole group, so the good "Karies på 46." is dropped as well.
  const TurnCase cases[] = {
      {"answer keeps lines and labels", QStringLiteral("Tandläkare: Karies på 46.\n\n  Patient: Okej, tentor.  "),
       {QStringLiteral("Karies på 46."), QStringLiteral("Okej, tänder.")}},
      {"a line missing", QStringLiteral("Tandläkare: Karies på 46."), unchanged},
      {"a line too many", QStringLiteral("Tandläkare: A.\nPatient: B.\nPatient: C."), unchanged},
      {"second line relabelled", QStringLiteral("Tandläkare: Karies på 46.\nTandläkare: Okej."), unchanged},
      {"a label without text", QStringLiteral("Tandläkare: Karies på 46.\nPatient:"), unchanged},
      {"no answer", QString(), unchanged},
  };
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(c.name);
    runtime->script().answers.clear();
    // The recorded texts are not cleared between cases, so each case finds its own two calls from
    // this offset.
    const qsizetype before = userTexts().size();
    steps.clear();
    // The second group is always answered well, which shows that a rejected first group neither
    // empties the result nor affects its neighbour.
    answer({c.firstAnswer, QStringLiteral("Talare 2: Det var karies, sa hon.")});
    const auto result = runTask(processor.correctTurns(turns, recordProgress(), [] { return false; }));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->turns.size(), 3);
    EXPECT_EQ(result->turns[0].text, c.expectedFirstTexts[0]);
    EXPECT_EQ(result->turns[1].text, c.expectedFirstTexts[1]);
    EXPECT_EQ(result->turns[2].text, QStringLiteral("Det var karies, sa hon."));
    // The model sees only labels and words; speaker and times must come through from the input
    // turns untouched.
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(result->turns[k].speaker, turns[k].speaker);
      EXPECT_EQ(result->turns[k].start, turns[k].start);
      EXPECT_EQ(result->turns[k].end, turns[k].end);
    }
    EXPECT_EQ(result->transcript, TranscriptTurn::plainText(result->turns));
    ASSERT_EQ(userTexts().size(), before + 2);
    EXPECT_EQ(userTexts()[before], QStringLiteral("Transkription att korrekturläsa (del 1 av 2, en rad per replik):\n\n"
                                                  "Tandläkare: ") +
                                       dentistText + QStringLiteral("\nPatient: ") + patientText +
                                       QStringLiteral("\n\nReturnera den korrigerade transkriptionen med exakt "
                                                      "samma rader och talar-etiketter."));
    // The turn said "karis", so the dictionary has run before the prompt was built. Speaker 2 has
    // no role name and is labelled by its number.
    EXPECT_TRUE(userTexts()[before + 1].contains(QStringLiteral(":\n\nTalare 2: Det var karies.\n\n")));
    EXPECT_EQ(instructions().back(), processor.correctionInstruction(true));
    EXPECT_EQ(steps, (QList<Step>{{PipelinePhase::correcting, 0, 2}, {PipelinePhase::correcting, 1, 2}}));
  }
}

// No turns means no call at all. A lone turn does cause a call, but with no answer queued no group
// is corrected and the result is empty, unlike above, where one answered group was enough. Speaker
// -1 is labelled "Okänd".
TEST_F(TranscriptProcessorTest, TurnWiseCorrectionWithoutTurnsOrWithoutAnyAnswerGivesNothing) {
  EXPECT_FALSE(runTask(processor.correctTurns({}, {}, {})));
  EXPECT_EQ(calls(), 0);
  EXPECT_FALSE(runTask(processor.correctTurns({{-1, QStringLiteral("Hej."), 0.0, 1.0}}, {}, {})));
  ASSERT_EQ(userTexts().size(), 1);
  EXPECT_TRUE(userTexts()[0].contains(QStringLiteral("\n\nOkänd: Hej.\n\n")));
}

TEST_F(TranscriptProcessorTest, ExtractionReadsTheAnswerLinesAndSkipsBlankTexts) {
  // A blank text gives an empty list, meaning no findings, while a model that does not answer
  // gives no result at all, as the end of this test checks.
  EXPECT_EQ(runTask(processor.extractOdontogramMarksLlm(QStringLiteral("  \n "), QStringLiteral("x"), {}, {})),
            QList<TranscriptMark>{});
  EXPECT_EQ(calls(), 0);

  const QString transcript = QStringLiteral("Patient: Det ilar. Tandläkare: Karies på 46 mesialt.");
  const QString dentistText = QStringLiteral("Karies på 46 mesialt.");
  // The same finding twice must come out as one mark.
  answer({QStringLiteral("TAND=46; TYP=karies; YTOR=M; CITAT=\"Karies på 46 mesialt.\"\n"
                         "TAND=46; TYP=karies; YTOR=M; CITAT=\"Karies på 46 mesialt.\"")});
  const auto marks = runTask(processor.extractOdontogramMarksLlm(dentistText, transcript, recordProgress(), {}));
  ASSERT_TRUE(marks);
  ASSERT_EQ(marks->size(), 1);
  EXPECT_EQ(marks->front().fdi, 46);
  // The mark's position refers to the full transcript, not to the dentist's text that was sent:
  // here 31, after "Patient: Det ilar. Tandläkare: ", and not 0.
  EXPECT_EQ(marks->front().start, transcript.indexOf(dentistText));
  EXPECT_EQ(userTexts()[0], QStringLiteral("Transkription (del 1 av 1):\n\n") + dentistText +
                                QStringLiteral("\n\nLista fynden."));
  EXPECT_EQ(instructions()[0], transcript_prompts::extractionInstruction());
  EXPECT_EQ(steps, (QList<Step>{{PipelinePhase::extracting, 0, 1}}));

  answer({QString()});
  EXPECT_FALSE(runTask(processor.extractOdontogramMarksLlm(dentistText, transcript, {}, {})));
}

TEST_F(TranscriptProcessorTest, SummarisesUpTo6000CharactersInOneCall) {
  const QString text = sentences(1, 2999) + u' ' + sentences(1, 3000, u'm');
  ASSERT_EQ(text.size(), 6000);
  answer({QStringLiteral("Anteckning.")});
  // The last argument adds the speaker paragraph to the note instruction; the calls without it,
  // further down, expect the note instruction alone.
  EXPECT_EQ(runTask(processor.summarize(text, recordProgress(), {}, true)), QStringLiteral("Anteckning."));
  EXPECT_EQ(userTexts(), QStringList{QStringLiteral("Transkription:\n\n") + text +
                                     QStringLiteral("\n\nSkriv en kort, strukturerad journalanteckning på svenska.")});
  EXPECT_EQ(instructions()[0], transcript_prompts::noteInstruction() + u'\n' + transcript_prompts::speakerParagraph());
  EXPECT_EQ(steps, (QList<Step>{{PipelinePhase::summarizing, 0, 1}}));

  answer({QString()});
  EXPECT_FALSE(runTask(processor.summarize(text, {})));
}

// With only one part answered there is nothing to merge: its summary goes straight into the note
// prompt, under a heading in the singular, and no merging step is reported.
TEST_F(TranscriptProcessorTest, LongerTextsAreSummarisedByPartsAndUnansweredPartsAreLeftOut) {
  const QString text = sentences(2, 3000);  // 6001 characters: two chunks
  answer({QStringLiteral("Del ett."), QString(), QStringLiteral("Anteckning.")});
  EXPECT_EQ(runTask(processor.summarize(text, recordProgress())), QStringLiteral("Anteckning."));
  ASSERT_EQ(userTexts().size(), 3);
  EXPECT_EQ(userTexts()[0], QStringLiteral("Del 1 av 2:\n\n") + sentences(1, 3000) +
                                QStringLiteral("\n\nSammanfatta kort vad som sägs i denna del."));
  EXPECT_EQ(instructions()[0], transcript_prompts::partInstruction());
  EXPECT_EQ(userTexts()[2], QStringLiteral("Sammanfattning av besöket:\n\nDel ett.\n\nSkriv en kort, strukturerad "
                                           "journalanteckning på svenska som täcker hela besöket."));
  EXPECT_EQ(instructions()[2], transcript_prompts::noteInstruction());
  EXPECT_EQ(steps, (QList<Step>{{PipelinePhase::summarizing, 0, 2}, {PipelinePhase::summarizing, 1, 2}}));

  answer({QString(), QString()});
  EXPECT_FALSE(runTask(processor.summarize(text, {})));
}

TEST_F(TranscriptProcessorTest, AMergeGroupOfOneGoesOnUnchangedAndTheLastLevelWritesTheNote) {
  // a and b fit together (3000 + 2 + 1500 = 4502), but c would bring the group to 6004, so c is a
  // group of its own. It costs no call, which leaves three parts, one merge and the note: five
  // calls. It is still reported as merging step 1 of 2.
  const QString a = summaryText(QStringLiteral("A"), 3000);
  const QString b = summaryText(QStringLiteral("B"), 1500);
  const QString c = summaryText(QStringLiteral("C"), 1500);
  answer({a, b, c, QStringLiteral("Sammanslaget AB."), QStringLiteral("Anteckning.")});
  EXPECT_EQ(runTask(processor.summarize(sentences(3, 4000), recordProgress())), QStringLiteral("Anteckning."));
  ASSERT_EQ(calls(), 5);
  EXPECT_EQ(userTexts()[3], QStringLiteral("Delsammanfattningar:\n\nDel 1:\n") + a + QStringLiteral("\n\nDel 2:\n") +
                                b + QStringLiteral("\n\nSlå ihop dem till EN sammanfattning."));
  EXPECT_EQ(instructions()[3], transcript_prompts::mergeInstruction());
  EXPECT_EQ(userTexts()[4], QStringLiteral("Sammanfattningar av delar av besöket:\n\nDel 1:\nSammanslaget AB.\n\nDel 2:\n") +
                                c +
                                QStringLiteral("\n\nSkriv en kort, strukturerad journalanteckning på svenska som "
                                               "täcker hela besöket."));
  EXPECT_EQ(instructions()[4], transcript_prompts::noteInstruction());
  EXPECT_EQ(steps.mid(3), (QList<Step>{{PipelinePhase::merging, 0, 2},
                                       {PipelinePhase::merging, 1, 2},
                                       {PipelinePhase::merging, 0, 1}}));
}

TEST_F(TranscriptProcessorTest, PartialSummariesTooLongToPairAreShortenedNotClipped) {
  // Two summaries of 3000 make 6002 with their separator, too long for one group, so merging could
  // never bring the number down. Each is therefore shortened first, and the numbered tags show
  // that they stay in order.
  QStringList partials;
  QStringList shortened;
  for (int k = 1; k <= 8; ++k) {
    partials << summaryText(QStringLiteral("Del %1 av besöket").arg(k), 3000);
    shortened << summaryText(QStringLiteral("Kort %1").arg(k), 1000);
  }
  answer(partials);
  answer(shortened);
  answer({QStringLiteral("Första halvan."), QStringLiteral("Andra halvan."), QStringLiteral("Anteckning.")});

  EXPECT_EQ(runTask(processor.summarize(sentences(8, 4000), recordProgress())), QStringLiteral("Anteckning."));
  // The prompts stand in blocks: 0 to 7 the parts, 8 to 15 the shortenings, 16 and 17 the merges,
  // 18 the note.
  ASSERT_EQ(calls(), 8 + 8 + 2 + 1);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(instructions()[8 + k], transcript_prompts::shortenInstruction());
    EXPECT_EQ(userTexts()[8 + k], QStringLiteral("Delsammanfattning:\n\n") + partials[k] +
                                      QStringLiteral("\n\nKorta ner den till högst 2000 tecken."));
  }
  // Four shortened summaries fit one merge group (4 × 1000 + 3 × 2), five would not.
  EXPECT_TRUE(userTexts()[16].contains(QStringLiteral("Del 4:\n") + shortened[3] + QStringLiteral("\n\nSlå ihop")));
  EXPECT_TRUE(userTexts()[17].startsWith(QStringLiteral("Delsammanfattningar:\n\nDel 1:\n") + shortened[4]));
  EXPECT_EQ(userTexts()[18], QStringLiteral("Sammanfattningar av delar av besöket:\n\nDel 1:\nFörsta halvan.\n\nDel "
                                            "2:\nAndra halvan.\n\nSkriv en kort, strukturerad journalanteckning på "
                                            "svenska som täcker hela besöket."));
  // Shortening is reported under the merging phase, with one step for each summary.
  EXPECT_EQ(steps.mid(8, 8).front(), (Step{PipelinePhase::merging, 0, 8}));
}

TEST_F(TranscriptProcessorTest, SummariesTheModelCannotShortenReachTheNoteWhole) {
  // Partial summaries longer than one prompt: each is shortened in pieces of at most 5000.
  const QString first = summaryText(QStringLiteral("Första"), 6000);
  const QString second = summaryText(QStringLiteral("Andra"), 6000);
  // The four empty answers are for the shortenings, two pieces for each summary. As none succeeds,
  // no merge or note call follows, and the result is the partial summaries themselves under their
  // "Del" headings.
  answer({first, second, QString(), QString(), QString(), QString()});

  const auto note = runTask(processor.summarize(sentences(2, 4000), {}));
  ASSERT_EQ(calls(), 6);
  for (int k = 2; k < 6; ++k) {
    // Taking the fixed wording off the prompt leaves the length of the piece. Each of the two
    // pieces is asked for 1000 characters, where a summary sent whole is asked for 2000.
    const qsizetype piece = userTexts()[k].size() - QStringLiteral("Delsammanfattning:\n\n").size() -
                            QStringLiteral("\n\nKorta ner den till högst 1000 tecken.").size();
    EXPECT_LE(piece, 5000);
    EXPECT_TRUE(userTexts()[k].endsWith(QStringLiteral("\n\nKorta ner den till högst 1000 tecken.")));
  }
  EXPECT_EQ(note, QStringLiteral("Del 1:\n") + first + QStringLiteral("\n\nDel 2:\n") + second);
}

// Stopping is reported by an exception, which keeps it apart from the empty result of a model that
// did not answer.
TEST_F(TranscriptProcessorTest, AStopRequestEndsTheWorkBeforeAnyModelCall) {
  const auto stop = [] { return true; };
  EXPECT_THROW(runTask(processor.correct(QStringLiteral("Hej."), {}, stop)), PipelineAbortedException);
  EXPECT_THROW(runTask(processor.correctTurns({{0, QStringLiteral("Hej."), 0.0, 1.0}}, {}, stop)),
               PipelineAbortedException);
  EXPECT_THROW(runTask(processor.extractOdontogramMarksLlm(QStringLiteral("Karies 46."), QString(), {}, stop)),
               PipelineAbortedException);
  EXPECT_THROW(runTask(processor.summarize(QStringLiteral("Hej."), {}, stop)), PipelineAbortedException);
  EXPECT_EQ(calls(), 0);

  // Asked to stop while merging: no call after the request.
  int answered = 0;
  answer({summaryText(QStringLiteral("A"), 3000), summaryText(QStringLiteral("B"), 3000)});
  // Despite its name the counter counts how often the stop is asked for: twice it lets the work go
  // on, and the third time it stops. This fits only while the processor asks once per part, since
  // an extra question would end the work before both parts were summarised.
  const auto stopAfterParts = [&] { return ++answered > 2; };
  EXPECT_THROW(runTask(processor.summarize(sentences(2, 4000), {}, stopAfterParts)), PipelineAbortedException);
  EXPECT_EQ(calls(), 2);
}

}  // namespace

}  // namespace transcript_processor_test
