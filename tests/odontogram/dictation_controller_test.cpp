// The dictation controller over a scripted microphone and a recognizer whose text the test
// delivers (its voice detector is scripted too), a fake clock for the settle wait and the tick, and
// a chart of the document-database emulator for saving.
#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QFileInfo>
#include <QPromise>
#include <QTemporaryDir>

#include "base/errors/repo_failure.h"
#include "dictation_recognizer_fake.h"
#include "findings_test_support.h"
#include "odontogram/dictation_controller.h"
#include "odontogram_test_support.h"
#include "recording/fake_microphone.h"
#include "recording/vad_test_audio.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace dictation_controller_test {

using namespace std::chrono_literals;

namespace {

// Used for both the repository and the seeded patient, which is how loadChart's patient becomes
// the chart that the repository loads.
const char* kPersonalId = "19121212-1212";

// "16 caries MO"; the tooth as 0 when none.
QString describe(const ParsedFinding& parse) {
  // The blank before the surfaces stays when there are none, so expected strings such as "16
  // caries " end in a space.
  return QStringLiteral("%1 %2 %3")
      .arg(parse.fdi.value_or(0))
      .arg(parse.type ? parse.type->name() : QStringLiteral("-"), surfacesShorthand(parse.surfaces));
}

QStringList described(const QList<DictationEntry>& entries) {
  QStringList out;
  for (const DictationEntry& e : entries) out << describe(e.parsed);
  return out;
}

// Stands in for everything around the controller. A test speaks through say, which calls the text
// callback the controller handed to its recognizer, and lets time pass through advance, which
// fires the controller's timers. Entries appear only when both have happened.
class DictationTest : public FindingsEmulatorTest {
 protected:
  void SetUp() override {
    FindingsEmulatorTest::SetUp();
    // A fatal failure or skip in the base SetUp only returns from that function, so it has to be
    // checked here before the repository is built.
    if (HasFatalFailure() || IsSkipped()) return;
    repo = repository(kPersonalId);
  }
  void TearDown() override {
    // The controller works on a reference to the repository, so it is disposed and destroyed
    // first, and the repository before the base fixture is torn down.
    if (controller) runTask(controller->dispose());
    controller.reset();
    if (repo) repo->dispose();
    repo.reset();
    FindingsEmulatorTest::TearDown();
  }

  // Replaces the controller of an earlier call, so a test that calls it twice must dispose the old
  // one first. The services read the fixture's fields when they are called, so a test can still
  // change modelOnDisk or holdPath afterwards.
  DictationController& make() {
    DictationController::Services s;
    s.microphone = FakeMicrophone::factory(mic);
    s.recognizers = [this](QString language, WhisperModel model, StreamingRecognizer::TextCallback onText) {
      ++recognizersMade;
      recognizerLanguage = language;
      recognizerModel = model.id;
      // Keeps the controller's callback for say. The recognizer gets a wrapper around the same
      // field, so both routes end in the controller.
      deliver = std::move(onText);
      return silentDictationRecognizer(language, model, [this](const QString& t) { deliver(t); }, audioDir.path(),
                                       detectorLog, recognizerTimers);
    };
    s.modelDownloaded = [this](WhisperModel) -> Task<bool> { co_return modelOnDisk; };
    s.newWavPath = [this]() -> Task<QString> {
      // While a test holds an unfinished promise here, a start is stuck in its preparation.
      // Without one the path is returned at once.
      if (holdPath) {
        co_await holdPath->future();
      }
      co_return audioDir.filePath(QStringLiteral("odontogram_dict_1.wav"));
    };
    s.timers = timers.factory();
    // The clinic and language given here are checked later, as createdBy on the stored findings
    // and as the recognizer's language.
    controller = std::make_unique<DictationController>(QStringLiteral("clinicA"), QStringLiteral("sv"), *repo,
                                                       std::move(s));
    return *controller;
  }

  // The fake clock and the controller's timers move together, in steps of 100 ms.
  void advance(std::chrono::milliseconds by) {
    // The last step takes the remainder, so 1499 ms is fourteen steps of 100 and one of 99 and
    // stops just short of a 1500 ms timer.
    while (by > 0ms) {
      const auto step = std::min(by, 100ms);
      // The clock moves before the timers fire, so a callback that reads the time sees the moment
      // it is due. The factor turns milliseconds into microseconds.
      clock = PreciseDateTime::fromMicrosSinceEpoch(clock.toMicrosSinceEpoch() + step.count() * 1000);
      timers.advance(step);
      by -= step;
    }
  }
  // Takes the transcript from its beginning, not just the new words. The callback exists only once
  // the controller has asked for a recognizer, so start has to come first.
  void say(const QString& wholeText) { deliver(wholeText); }

  void loadChart() {
    seedPatient("p1", kPersonalId);
    runTask(repo->load());
    // A failed assertion leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    ASSERT_TRUE(runTask(repo->firstSnapshot()));
    ASSERT_EQ(repo->status(), RepoStatus::ready);
  }
  // Three committed entries: 16, 26 and 36.
  void dictateThree(DictationController& c) {
    // Each text repeats the phrases already committed. The count of three at the end shows that a
    // repeated phrase is not committed again.
    say("karies 16 mesialt");
    advance(1500ms);
    say("karies 16 mesialt fyllning 26 distalt");
    advance(1500ms);
    say("karies 16 mesialt fyllning 26 distalt krona 36");
    advance(1500ms);
    ASSERT_EQ(c.entries().size(), 3);
  }

  std::unique_ptr<FindingsRepository> repo;
  std::unique_ptr<DictationController> controller;
  std::shared_ptr<FakeMicrophoneState> mic = std::make_shared<FakeMicrophoneState>();
  std::shared_ptr<vad_test::DetectorLog> detectorLog = std::make_shared<vad_test::DetectorLog>();
  FakeTimers timers;
  // Separate from the controller's timers and not moved by advance, so passing the settle wait
  // does not run the recognizer's own timers.
  FakeTimers recognizerTimers;
  QTemporaryDir audioDir;
  StreamingRecognizer::TextCallback deliver;
  int recognizersMade = 0;
  QString recognizerLanguage;
  QString recognizerModel;
  std::shared_ptr<QPromise<void>> holdPath;
  bool modelOnDisk = true;
};

// One step of a dictation script.
struct Step {
  // The text belongs to say and the milliseconds to wait; pause and start use neither.
  enum Kind { say, wait, pause, start } kind;
  const char* text = "";
  int ms = 0;
};
Step said(const char* text) { return {Step::say, text}; }
Step waited(int ms) { return {Step::wait, "", ms}; }

struct SettleCase {
  const char* name;
  // The tooth given to each start of the case, or none to take the tooth from the speech.
  std::optional<int> scope;
  std::vector<Step> steps;
  QStringList entries;
};

}  // namespace

TEST_F(DictationTest, PhrasesCommitOnceTheTextHasSettled) {
  // The settle wait is pinned from both sides: nothing at 1499 ms, an entry at 1500. New text
  // restarts it, so "karies 16" extended after 1000 ms commits 1500 ms after the extension, as one
  // entry. With scope 36 both a missing tooth and a spoken 16 become 36.
  const SettleCase cases[] = {
      {"a phrase then 1500 ms", {}, {said("karies 16"), waited(1499)}, {}},
      {"a phrase then 1500 ms", {}, {said("karies 16"), waited(1500)}, {"16 caries "}},
      {"a type alone waits for its tooth",
       {},
       {said("karies"), waited(5000), said("karies 16 mesialt"), waited(1500)},
       {"16 caries M"}},
      {"two phrases within the wait are one tail",
       {},
       {said("karies 16"), waited(1000), said("karies 16 och fyllning 17"), waited(1500)},
       {"16 caries "}},
      {"the scope overrides the spoken tooth",
       36,
       {said("karies mesialt"), waited(1500), said("karies mesialt karies 16 mesialt"), waited(1500)},
       {"36 caries M", "36 caries M"}},
      {"a tooth without a type never commits", {}, {said("16 ser bra ut"), waited(10000)}, {}},
      {"a pause 1 s after a phrase commits nothing, and the timer restarts only on new text",
       {},
       {said("karies 16"), waited(1000), {Step::pause}, waited(5000), {Step::start}, waited(5000)},
       {}},
      {"after resuming the old tail commits once stable",
       {},
       {said("karies 16"), waited(1000), {Step::pause}, waited(5000), {Step::start}, said("karies 16 mesialt"),
        waited(1500)},
       {"16 caries M"}},
  };
  for (const SettleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the previous controller is shut down before make replaces
    // it.
    if (controller) runTask(controller->dispose());
    DictationController& dictation = make();
    runTask(dictation.start(c.scope));
    ASSERT_EQ(dictation.state(), DictationState::listening);
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case Step::say:
          say(QString::fromUtf8(step.text));
          break;
        case Step::wait:
          advance(std::chrono::milliseconds(step.ms));
          break;
        case Step::pause:
          runTask(dictation.pause());
          break;
        case Step::start:
          // Resuming passes the scope again, because a start without one clears it.
          runTask(dictation.start(c.scope));
          break;
      }
    }
    EXPECT_EQ(described(dictation.entries()), c.entries);
    // A commit must also clear the live parse and the partial text. Rows without entries are left
    // out, as their phrase may still be pending.
    if (!c.entries.isEmpty()) {
      EXPECT_FALSE(dictation.liveParse().has_value());
      EXPECT_EQ(dictation.currentPartialText(), "");
    }
  }
  EXPECT_EQ(recognizerModel, "kb-whisper-medium-int8");
  EXPECT_EQ(recognizerLanguage, "sv");
}

TEST_F(DictationTest, ElapsedCountsListeningTimeOnlyAndTicksEverySecond) {
  DictationController& dictation = make();
  int notes = 0;
  QObject::connect(&dictation, &DictationController::changed, [&] { ++notes; });
  runTask(dictation.start());
  // Drops the notifications of the start itself, so that only the ticks are counted.
  notes = 0;
  advance(10s);
  EXPECT_EQ(notes, 10) << "one notification per second of listening";
  runTask(dictation.pause());
  advance(5s);
  runTask(dictation.start());
  advance(3s);
  // 10 s before the pause and 3 s after it; the 5 s in between do not count.
  EXPECT_EQ(dictation.elapsed(), 13s);

  // An entry carries the listening time at its commit.
  say("karies 16");
  advance(1500ms);
  ASSERT_EQ(dictation.entries().size(), 1);
  // 13 s of listening plus the 1.5 s settle wait: the time is taken at the commit, not when the
  // phrase was heard.
  EXPECT_EQ(dictation.entries().front().elapsed, 14500ms);
  EXPECT_EQ(dictation.entries().front().at, clock);

  // An unknown id is ignored and removes nothing.
  dictation.undoEntry("not-an-entry");
  EXPECT_EQ(dictation.entries().size(), 1);
  dictation.undoEntry(dictation.entries().front().id);
  EXPECT_TRUE(dictation.entries().isEmpty());
}

TEST_F(DictationTest, StartingAgainSharesTheRecorderAndRecognizer) {
  DictationController& dictation = make();
  // Two starts while the first one prepares.
  holdPath = std::make_shared<QPromise<void>>();
  holdPath->start();
  bool firstDone = false;
  bool secondDone = false;
  // Task and flag are passed as parameters, so the coroutine keeps its own copies while it is
  // suspended. The flags show when each start has ended.
  auto run = [](Task<void> t, bool* done) -> Task<void> {
    co_await std::move(t);
    *done = true;
  };
  run(dictation.start(), &firstDone);
  run(dictation.start(16), &secondDone);
  // The second start has to wait for the first one's preparation instead of returning early or
  // preparing a recorder of its own.
  EXPECT_TRUE(holdsFor(30, [&] { return !firstDone && !secondDone; }));
  holdPath->finish();
  ASSERT_TRUE(spinUntil([&] { return firstDone && secondDone; }));
  EXPECT_EQ(dictation.state(), DictationState::listening);
  // The scope of the later start wins, although it joined a start already under way.
  EXPECT_EQ(dictation.scopeToFdi(), 16);

  // While listening a start only sets the scope.
  runTask(dictation.start(36));
  EXPECT_EQ(dictation.state(), DictationState::listening);
  EXPECT_EQ(dictation.scopeToFdi(), 36);
  runTask(dictation.review());
  EXPECT_EQ(dictation.state(), DictationState::review);
  runTask(dictation.start());
  EXPECT_EQ(dictation.state(), DictationState::listening);
  EXPECT_EQ(dictation.scopeToFdi(), std::nullopt);

  EXPECT_EQ(recognizersMade, 1);
  EXPECT_EQ(mic->created, 1);
  // One stream for the two joined starts and one for the start after the review; the start made
  // while listening adds none.
  EXPECT_EQ(mic->calls.count("startStream"), 2) << mic->calls.join(',').toStdString();

  // The microphone's chunks reach the recognizer's detector.
  mic->push(vad_test::silence(0.1));
  EXPECT_TRUE(spinUntil([&] { return !detectorLog->windows.empty(); }));
}

TEST_F(DictationTest, ARefusedMicrophoneLeavesItIdle) {
  mic->permission = false;
  LogCapture log;
  DictationController& dictation = make();
  runTask(dictation.start());
  // The refusal does not come out of start as an exception: the state stays idle and the reason
  // goes to the log.
  EXPECT_EQ(dictation.state(), DictationState::idle);
  const QStringList lines = log.startingWith("DictationController.start error: ");
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines.front().contains("Microphone permission denied")) << lines.front().toStdString();

  // Once allowed, the same controller starts.
  mic->permission = true;
  runTask(dictation.start());
  EXPECT_EQ(dictation.state(), DictationState::listening);
  EXPECT_EQ(recognizersMade, 1);
}

TEST_F(DictationTest, WithoutItsModelNothingListensAndTheControllerSaysSo) {
  modelOnDisk = false;
  LogCapture log;
  DictationController& dictation = make();
  int missing = 0;
  QObject::connect(&dictation, &DictationController::modelMissing, [&missing] { ++missing; });
  runTask(dictation.start());
  EXPECT_EQ(dictation.state(), DictationState::idle);
  EXPECT_EQ(missing, 1);
  // The model is checked before a recognizer or an audio path is asked for, so a missing model
  // leaves nothing behind.
  EXPECT_EQ(recognizersMade, 0);
  EXPECT_FALSE(dictation.audioPath().has_value()) << "no microphone, no audio file";
  EXPECT_EQ(log.startingWith("DictationController.start: the model").size(), 1);

  modelOnDisk = true;
  runTask(dictation.start());
  EXPECT_EQ(dictation.state(), DictationState::listening);
  EXPECT_EQ(missing, 1);
}

TEST_F(DictationTest, TheAudioIsTheOwnersAloneAndGoesWithTheController) {
  LogCapture log;
  DictationController& dictation = make();
  runTask(dictation.start());
  ASSERT_TRUE(dictation.audioPath().has_value());
  const QString path = *dictation.audioPath();
  ASSERT_TRUE(QFileInfo::exists(path));
  // Qt can report the current user's rights beside the owner's, so those bits are masked out. What
  // remains must be exactly owner read and write; a group or other bit fails the check.
  EXPECT_EQ(QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // Gives the log check at the end a spoken word to look for.
  say("karies 16 mesialt");
  advance(1500ms);
  ASSERT_EQ(dictation.entries().size(), 1);

  runTask(dictation.dispose());
  // The file is gone once dispose has completed, while the controller object still exists.
  EXPECT_FALSE(QFileInfo::exists(path));
  for (const QString& line : log.messages()) EXPECT_FALSE(line.contains("karies")) << line.toStdString();
}

TEST_F(DictationTest, SavingWritesEveryEntryUnderItsIdAndLeavesTheUnsettledTail) {
  ASSERT_NO_FATAL_FAILURE(loadChart());
  DictationController& dictation = make();
  runTask(dictation.start());
  ASSERT_NO_FATAL_FAILURE(dictateThree(dictation));
  // Heard but not settled.
  say("karies 16 mesialt fyllning 26 distalt krona 36 karies 47");
  // Shorter than the 1500 ms wait, so tooth 47 is still a tail when the review begins.
  advance(500ms);
  runTask(dictation.review());
  // A copy, since a successful save empties the controller's list and the ids are needed to look
  // up what was stored.
  const QList<DictationEntry> entries = dictation.entries();

  EXPECT_EQ(runTask(dictation.saveAll()), 3);
  EXPECT_TRUE(dictation.entries().isEmpty());
  EXPECT_EQ(dictation.state(), DictationState::idle);
  for (const DictationEntry& entry : entries) {
    const std::optional<Json> stored = storedFinding("p1", entry.id);
    ASSERT_TRUE(stored.has_value()) << entry.id.toStdString();
    EXPECT_EQ((*stored)["source"], "voice");
    EXPECT_EQ((*stored)["createdBy"], "clinicA");
    EXPECT_EQ((*stored)["fdi"], *entry.parsed.fdi);
  }
  EXPECT_EQ(repo->forFdi(47).size(), 0) << "the unsettled tail was saved";
  // The tail is neither saved nor thrown away: it is still there as the live parse after the save.
  EXPECT_TRUE(dictation.liveParse().has_value());
}

// A save that is not written keeps the dictation: the entries, the state and the error.
TEST_F(DictationTest, ASaveThatIsNotWrittenKeepsTheEntriesAndFails) {
  DictationController& dictation = make();
  runTask(dictation.start());
  ASSERT_NO_FATAL_FAILURE(dictateThree(dictation));
  runTask(dictation.review());
  const QList<DictationEntry> entries = dictation.entries();

  // The chart has not loaded: the adds would be ignored.
  EXPECT_THROW(runTask(dictation.saveAll()), RepoFailure);
  EXPECT_EQ(dictation.entries().size(), 3);
  EXPECT_EQ(dictation.state(), DictationState::review);

  // The database refuses the writes.
  ASSERT_NO_FATAL_FAILURE(loadChart());
  // Set after the chart has loaded, so that this time it is the write that fails and not the
  // missing chart.
  runTask(emulator->setRules(kReadOnly));
  EXPECT_THROW(runTask(dictation.saveAll()), RepoFailure);
  EXPECT_EQ(dictation.entries().size(), 3);
  EXPECT_EQ(dictation.state(), DictationState::review);
  // Looks in the database itself: the refused save has left no document for the first entry.
  EXPECT_FALSE(storedFinding("p1", entries.front().id).has_value());

  // The retry writes the same ids.
  runTask(emulator->setRules(kAllowAll));
  // The entries kept their ids through both failures, so the documents are found under the ids
  // copied before the first attempt.
  EXPECT_EQ(runTask(dictation.saveAll()), 3);
  for (const DictationEntry& entry : entries) EXPECT_TRUE(storedFinding("p1", entry.id).has_value());
  EXPECT_EQ(dictation.state(), DictationState::idle);
}

}  // namespace dictation_controller_test
