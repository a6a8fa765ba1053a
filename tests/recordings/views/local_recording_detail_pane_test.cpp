// The Recordings tab's pane of an on-device visit over the real pipeline service (job store in a
// temporary folder, scripted model runtime): what it shows by the job's state and tab, the
// transcript's turns, the note's export, signing, deletion, and playback through the host's real
// audio-player plugin of a spoken WAV made by espeak-ng (and what a computer without a sound output
// is told).
#include "recordings/views/local_recording_detail_pane.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <map>

#include "odontogram/findings_test_support.h"
#include "recording/note_signing_repo.h"
#include "recordings/views/local_recording_detail_sections.h"
#include "recordings/views/local_recording_view_fixture.h"
#include "recordings/views/recordings_audio_strip.h"
#include "recordings/views/recordings_detail_chrome.h"
#include "support/async_test.h"
#include "support/host_audio_player.h"
#include "support/host_microphone.h"
#include "support/local_pipeline_harness.h"
#include "support/silent_audio_player_port.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_segmented.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace local_recording_detail_pane_test {

using Pane = LocalRecordingDetailPane;
using namespace std::chrono_literals;

namespace {

// Runs a real pane over a real pipeline service, while the user's answers, the PDF share and the
// player come from functions that read and write the fixture's members. A test loads jobs, opens a
// pane on one id, sets members such as confirmAnswer, runs the pane's task to its end and then
// checks the pane, the service's job list and the snack bar. Jobs enter either through the store
// or directly through the service's jobs notifier. The pane answers a change with posted events,
// so the tests send these before they look up widgets again.
const QString kId = QStringLiteral("job-1");
// Expected for a blank transcript as well as for a blank summary: the pane uses the same words in
// both tabs.
const QString kNoSummary = QStringLiteral("No summary yet — tap Summarize to generate one.");

// The date, the time and the names are fixed because the tests compare them as finished text, such
// as "2026-03-02, 08:05" in the export. Without a summary argument the job has none at all, which
// is not the same as a blank one.
LocalRecordingJob job(const QString& id, LocalJobStatus status, std::optional<QString> summary = std::nullopt) {
  LocalRecordingJob j;
  j.id = id;
  j.createdAt = PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(8, 5)), 0);
  j.patientName = QStringLiteral("Eva Ek");
  j.patientSsn = QStringLiteral("19121212-1212");
  j.durationSec = 754;
  j.rawTranscript = QStringLiteral("Karies på 46 bukalt.");
  j.status = status;
  j.summary = std::move(summary);
  return j;
}

// The summary differs from the signed text on purpose, so a pane that read the summary of a signed
// job would be caught. The spaces around the signed text tell the tab, which shows them, from the
// export, which trims them.
LocalRecordingJob signedJob() {
  LocalRecordingJob j = job(kId, LocalJobStatus::done, QStringLiteral("Changed after signing."));
  j.signedAt = PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(9, 15)), 0);
  j.signedByUid = QStringLiteral("uidAnna");
  j.signedByName = QStringLiteral("Anna Berg");
  j.signedNoteText = QStringLiteral("  Karies 46 bukalt, signerad.  ");
  // Hashed from the field itself, spaces included, so that text and hash agree even when the
  // sample text is edited.
  j.signedNoteSha256 = NoteSigningRepo::sha256Hex(*j.signedNoteText);
  return j;
}

// One call of sharePdf. services() fills it by position and all five fields are strings, so a
// changed order would still compile and put the values in the wrong fields.
struct Shared {
  QString note, fileName, patientLine, dateLine, title;
};

class LocalRecordingDetailPaneTest : public LocalRecordingViewTest {
 protected:
  // Called by the base class before it lets the pipeline's held answers go. The pane may be gone
  // already; the QPointer is null then and the delete does nothing.
  void closeView() override { delete pane.data(); }

  // The jobs must be in the store before the service is made and loaded. A second call replaces
  // the service, to which an open pane still holds a plain pointer, so close the pane first. Tests
  // that need a job exactly as written load an empty list and set the notifier afterwards.
  void load(const QList<LocalRecordingJob>& jobs) {
    h.seed(jobs);
    service = h.make();
    runTask(service->ensureLoaded());
  }

  // The functions capture the fixture and read its members when they are called, so a test can
  // change an answer after the pane has been opened.
  Pane::Services services() {
    Pane::Services s;
    s.pipeline = service.get();
    s.isRecording = [this] { return recording; };
    s.player = [] { return std::make_unique<SilentAudioPlayerPort>(); };
    s.teeth.repository = teethPeer.options();
    s.teeth.openChart = [](OdontogramPage::Inputs) {};
    s.sharePdf = [this](QString note, QString fileName, QString patient, QString date, QString title) -> Task<void> {
      // Thrown before the call is noted, so a failed share leaves the list as it was. The message
      // names the patient, while the snack bar is expected to show a fixed text without the name.
      if (shareFails) throw AppException(QStringLiteral("no printer for Eva Ek"));
      shared.push_back({note, fileName, patient, date, title});
      co_return;
    };
    s.confirmSign = [this](QWidget*) -> Task<bool> {
      ++signQuestions;
      co_return confirmAnswer;
    };
    s.askAddendum = [this](QWidget*) -> Task<std::optional<QString>> {
      std::optional<QString> text = addendum;  // a copy: co_return of a member would move it out
      co_return text;
    };
    s.confirmDelete = [this](QWidget*, QString name) -> Task<bool> {
      deleteQuestions << name;
      // Runs between the question and its answer, which lets a test change the job while the
      // question is still open.
      if (beforeDeleteAnswer) {
        Task<void> before = beforeDeleteAnswer();
        co_await std::move(before);
      }
      co_return confirmAnswer;
    };
    return s;
  }

  // Deletes the pane before it, so a reference returned by an earlier call dangles after the next
  // one. The new pane is a child of the window and starts with a state of its own.
  Pane& open(const QString& id = kId) {
    delete pane.data();
    pane = new Pane(id, {.onDeleted = [this] { ++deletions; }}, services(), &window);
    pane->resize(820, 860);
    pane->show();
    return *pane;
  }
  // Selects the tab and lets the new frame be built and shown.
  void showTab(const QString& tab) {
    pane->selectTab(tab);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
  }
  // Looks in the service's live list, not in the file on disk, and returns a copy. Call it again
  // after a task to see the change; it is empty when the id is not in the list.
  std::optional<LocalRecordingJob> stored(const QString& id = kId) const {
    for (const LocalRecordingJob& j : service->jobs.value())
      if (j.id == id) return j;
    return std::nullopt;
  }

  HungFindingsPeer teethPeer;
  // Becomes null when the pane is destroyed, whoever does it, so deleting through it twice is
  // harmless.
  QPointer<Pane> pane;

  bool recording = false;
  // Answers both the signing question and the delete question.
  bool confirmAnswer = true;
  bool shareFails = false;
  // Unset, the addendum question returns no text.
  std::optional<QString> addendum;
  // Keeps the closure of a coroutine lambda alive while its task runs, so it must not be reset
  // before that task has ended.
  std::function<Task<void>()> beforeDeleteAnswer;
  int signQuestions = 0;
  QStringList deleteQuestions;
  std::vector<Shared> shared;
  // Counts up through the whole test, like the lists of questions and shares, so later
  // expectations include the earlier steps.
  int deletions = 0;
};

// A failed job shows its error in all three tabs. A job in work hides the summary and the
// transcript but leaves the teeth tab usable, and a finished job with a blank summary gets the
// ordinary bodies.
TEST_F(LocalRecordingDetailPaneTest, TheBodyFollowsTheJobsStateInEveryTab) {
  // The old note stays on the job, so the missing note label below proves that the error takes the
  // note's place.
  LocalRecordingJob failed = job(QStringLiteral("failed"), LocalJobStatus::failed, QStringLiteral("Old note."));
  failed.error = QStringLiteral("The model stopped.");
  const LocalRecordingJob processing = job(QStringLiteral("busy"), LocalJobStatus::summarizing);
  const LocalRecordingJob blank = job(QStringLiteral("blank"), LocalJobStatus::done, QStringLiteral("   "));
  load({});
  // Set past the store, so the panes meet exactly these states and not what loading would make of
  // them.
  service->jobs.set({failed, processing, blank});

  struct Case {
    QString id, tab;
    Pane::Body body;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("failed"), QStringLiteral("summary"), Pane::Body::error},
      {QStringLiteral("failed"), QStringLiteral("transcript"), Pane::Body::error},
      {QStringLiteral("failed"), QStringLiteral("teeth"), Pane::Body::error},
      {QStringLiteral("busy"), QStringLiteral("summary"), Pane::Body::busy},
      {QStringLiteral("busy"), QStringLiteral("transcript"), Pane::Body::busy},
      {QStringLiteral("busy"), QStringLiteral("teeth"), Pane::Body::teeth},
      {QStringLiteral("blank"), QStringLiteral("summary"), Pane::Body::summary},
      {QStringLiteral("blank"), QStringLiteral("transcript"), Pane::Body::transcript},
      {QStringLiteral("blank"), QStringLiteral("teeth"), Pane::Body::teeth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString(c.id + u' ' + c.tab).toStdString());
    Pane& p = open(c.id);
    showTab(c.tab);
    EXPECT_EQ(p.body(), c.body);
    if (c.body == Pane::Body::error) {
      ASSERT_NE(p.errorLabel(), nullptr);
      EXPECT_EQ(p.errorLabel()->property("plainText").toString(), QStringLiteral("The model stopped."));
      EXPECT_EQ(p.noteLabel(), nullptr);
      EXPECT_EQ(p.summarizeButton(), nullptr);
    }
    if (c.body == Pane::Body::busy) {
      EXPECT_EQ(p.busyTitle(), QStringLiteral("Processing"));
    }
    if (c.body == Pane::Body::teeth) {
      ASSERT_NE(p.teethTab(), nullptr);
      // Asks for visibility relative to the window, so the answer does not depend on whether the
      // window itself is on screen.
      EXPECT_TRUE(p.teethTab()->isVisibleTo(&window));
    }
  }

  // Delete is off while processing; a blank summary offers no signing.
  Pane& busy = open(QStringLiteral("busy"));
  // An empty onTap is how the button is switched off; it stays in place and keeps its tooltip.
  EXPECT_FALSE(busy.deleteButton()->props().onTap);
  EXPECT_EQ(busy.deleteButton()->props().tooltip, QStringLiteral("Delete recording"));
  Pane& spaces = open(QStringLiteral("blank"));
  ASSERT_NE(spaces.noteLabel(), nullptr);
  // Three spaces count as no summary: the hint stands in for the note and Summarize is offered in
  // place of signing.
  EXPECT_EQ(spaces.noteLabel()->property("plainText").toString(), kNoSummary);
  EXPECT_EQ(spaces.signButton(), nullptr);
  ASSERT_NE(spaces.summarizeButton(), nullptr);
  EXPECT_TRUE(spaces.summarizeButton()->props().onPressed);
  EXPECT_TRUE(spaces.deleteButton()->props().onTap);
}

TEST_F(LocalRecordingDetailPaneTest, TheFrameShowsTheVisitTheStripAndTheSignedState) {
  LocalRecordingJob done = job(kId, LocalJobStatus::done, QStringLiteral("Karies 46."));
  done.audioPath = QStringLiteral("/tmp/visit.wav");
  LocalRecordingJob silent = job(QStringLiteral("silent"), LocalJobStatus::queued);
  silent.durationSec = 0;
  silent.patientName.clear();
  silent.patientSsn.clear();
  // Listed as they are: loading the store lets go of a finished job's audio.
  load({});
  service->jobs.set({done, silent});

  Pane& p = open();
  // The locale is passed in, so the weekday and month names do not follow the machine's settings.
  EXPECT_EQ(Pane::eyebrowText(done, QLocale(QLocale::English, QLocale::UnitedKingdom)),
            QStringLiteral("Mon 2 Mar, 2026 · 08:05"));
  EXPECT_EQ(p.chrome()->titleLine()->shownAt(2000).title, QStringLiteral("Eva Ek"));
  ASSERT_NE(p.audioStrip()->playButton(), nullptr);
  // 754 seconds are 12 × 60 = 720 and 34 more, hence 12:34.
  EXPECT_EQ(Pane::durationLabel(done), QStringLiteral("12:34"));
  ASSERT_NE(p.signButton(), nullptr);
  EXPECT_TRUE(p.signButton()->props().primary);
  // The seed must come from the id's characters and be the same for equal strings, and it has to
  // stay within 0 to 255.
  EXPECT_EQ(Pane::waveSeed(kId), Pane::waveSeed(QStringLiteral("job-1")));
  EXPECT_GE(Pane::waveSeed(kId), 0);
  EXPECT_LE(Pane::waveSeed(kId), 255);

  // Without audio there is nothing to play; under one second the length is unknown.
  Pane& q = open(QStringLiteral("silent"));
  EXPECT_EQ(q.audioStrip()->playButton(), nullptr);
  EXPECT_EQ(Pane::durationLabel(silent), QStringLiteral("--:--"));
  EXPECT_TRUE(q.chrome()->titleLine()->isPlaceholder());
  EXPECT_EQ(q.chrome()->titleLine()->shownAt(2000).title, QStringLiteral("Unlinked recording"));
  EXPECT_EQ(q.signButton(), nullptr);

  // Signed elsewhere: the pane shows the signed copy, the lock, and offers an addendum.
  Pane& s = open();
  // The job is signed while another tab is up, so the summary has to be right on coming back to it
  // and not only when it was in view at the change.
  s.selectTab(QStringLiteral("transcript"));
  service->jobs.set({signedJob(), silent});
  QCoreApplication::sendPostedEvents();
  showTab(QStringLiteral("summary"));
  ASSERT_NE(s.signedBanner(), nullptr);
  // The signed copy is shown with its outer spaces. Had the pane read the summary, "Changed after
  // signing." would stand here.
  EXPECT_EQ(s.noteLabel()->property("plainText").toString(), *signedJob().signedNoteText);
  EXPECT_NE(s.addendumButton(), nullptr);
  EXPECT_EQ(s.signButton(), nullptr);
  EXPECT_FALSE(s.deleteButton()->props().onTap);
  EXPECT_EQ(s.deleteButton()->props().tooltip, QStringLiteral("Signed notes cannot be deleted"));

  // Another job is a new pane: back on the summary, not playing, not signing.
  s.selectTab(QStringLiteral("teeth"));
  Pane& fresh = open(QStringLiteral("silent"));
  EXPECT_EQ(fresh.selectedTab(), QStringLiteral("summary"));
  EXPECT_EQ(fresh.body(), Pane::Body::summary);
  EXPECT_FALSE(fresh.isPlaying());
  EXPECT_FALSE(fresh.isSigning());
}

// Covers the three sources of the transcript: turns, a corrected text without turns, and a raw
// text that is blank.
TEST_F(LocalRecordingDetailPaneTest, TheTranscriptShowsTurnsWithTheirSpeakersAndStarts) {
  LocalRecordingJob turns = job(kId, LocalJobStatus::done, QStringLiteral("Note."));
  // The starts are rounded to whole seconds: 187.6 becomes 188, which is 3 × 60 + 8, so 03:08.
  // Minutes run on past an hour: 3725 is 62 × 60 + 5, so 62:05, and 3725.49 rounds down to the
  // same. Speaker 0 is the dentist and 1 the patient; other numbers, even -1, are shown as they
  // are.
  turns.turns = QList<TranscriptTurn>{{0, QStringLiteral("God morgon."), 0.4, 1},
                                      {1, QStringLiteral("Hej."), 187.6, 189},
                                      {2, QStringLiteral("Jag är tolk."), 3725, 3726},
                                      {-1, QStringLiteral("Ohörbart."), 3725.49, 3727}};
  LocalRecordingJob corrected = job(QStringLiteral("corrected"), LocalJobStatus::done);
  // Wins over the raw transcript that job() fills in, and is trimmed before it is shown.
  corrected.correctedTranscript = QStringLiteral("  Karies på 46 bukalt, korrigerad. ");
  LocalRecordingJob empty = job(QStringLiteral("empty"), LocalJobStatus::queued);
  empty.rawTranscript = QStringLiteral("   ");
  load({turns, corrected, empty});

  open();
  showTab(QStringLiteral("transcript"));
  EXPECT_EQ(pane->transcriptTexts(), (QStringList{QStringLiteral("00:00|Dentist|God morgon."),
                                                  QStringLiteral("03:08|Patient|Hej."),
                                                  QStringLiteral("62:05|Speaker 2|Jag är tolk."),
                                                  QStringLiteral("62:05|Speaker -1|Ohörbart.")}));
  // The dentist in the accent colour, everyone else in the green-grey one.
  std::map<QString, KvColor> colours;
  // emplace keeps the first colour found for a text. The search covers the eyebrows of the whole
  // pane, so the speakers are looked up by their names afterwards.
  for (const KvEyebrow* e : pane->findChildren<KvEyebrow*>()) colours.emplace(e->text(), e->props().color);
  ASSERT_TRUE(colours.count(QStringLiteral("Dentist")) && colours.count(QStringLiteral("Speaker -1")));
  // Compared by theme token and not by colour value, so a change of the palette does not break the
  // test.
  EXPECT_EQ(colours.at(QStringLiteral("Dentist")), KvColor(&KvTokens::accent));
  EXPECT_EQ(colours.at(QStringLiteral("Patient")), KvColor(&KvTokens::sage));
  EXPECT_EQ(colours.at(QStringLiteral("Speaker -1")), KvColor(&KvTokens::sage));

  open(QStringLiteral("corrected"));
  showTab(QStringLiteral("transcript"));
  EXPECT_EQ(pane->transcriptTexts(), QStringList{QStringLiteral("Karies på 46 bukalt, korrigerad.")});
  open(QStringLiteral("empty"));
  showTab(QStringLiteral("transcript"));
  EXPECT_EQ(pane->transcriptTexts(), QStringList{kNoSummary});
}

// Another job's change leaves the frame alone; a change of the pane's own job shows.
TEST_F(LocalRecordingDetailPaneTest, OnlyItsOwnJobsChangeMakesTheFrameAnew) {
  const LocalRecordingJob own = job(kId, LocalJobStatus::done, QStringLiteral("Karies 46."));
  LocalRecordingJob other = job(QStringLiteral("other"), LocalJobStatus::summarizing);
  load({own, other});
  Pane& p = open();
  // Lets the work of opening finish first; a late first build would otherwise be counted as an
  // answer to the other job's change.
  QCoreApplication::sendPostedEvents();
  const int builds = p.builds();
  for (LocalJobStatus status : {LocalJobStatus::correcting, LocalJobStatus::summarizing, LocalJobStatus::done}) {
    other.status = status;
    service->jobs.set({own, other});
  }
  // This state of the service belongs to no single job, and its change must not cost a build
  // either.
  service->noteUnavailable.set(LocalNoteBlock{});
  // A build asked for by one of the changes above would run here, so an unchanged count means that
  // none was asked for.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(p.builds(), builds);

  LocalRecordingJob changed = own;
  changed.summary = QStringLiteral("Karies 46 och 47.");
  service->jobs.set({changed, other});
  // Asks for more builds, not for exactly one, since the number of builds per change is not part
  // of the promise.
  ASSERT_TRUE(spinUntil([&] { return p.builds() > builds; }));
  ASSERT_NE(p.noteLabel(), nullptr);
  EXPECT_EQ(p.noteLabel()->property("plainText").toString(), QStringLiteral("Karies 46 och 47."));
}

// Covers a signed note, an unsigned one without a patient, a job without any note, and a share
// that throws.
TEST_F(LocalRecordingDetailPaneTest, ExportSharesTheSignedTextOrSaysThereIsNothing) {
  LocalRecordingJob unlinked = job(QStringLiteral("unlinked"), LocalJobStatus::done, QStringLiteral(" Karies 46. "));
  unlinked.patientName.clear();
  load({signedJob(), unlinked, job(QStringLiteral("none"), LocalJobStatus::queued)});

  open();
  runTask(pane->exportPdf());
  ASSERT_EQ(shared.size(), 1u);
  // The signed text goes out trimmed, and not the summary that was changed after signing.
  EXPECT_EQ(shared[0].note, QStringLiteral("Karies 46 bukalt, signerad."));
  EXPECT_EQ(shared[0].fileName, QStringLiteral("summary_job-1.pdf"));
  EXPECT_EQ(shared[0].patientLine, QStringLiteral("Patient: Eva Ek"));
  EXPECT_EQ(shared[0].dateLine, QStringLiteral("2026-03-02, 08:05"));
  EXPECT_EQ(shared[0].title, QStringLiteral("Summary"));

  open(QStringLiteral("unlinked"));
  runTask(pane->exportPdf());
  ASSERT_EQ(shared.size(), 2u);
  EXPECT_EQ(shared[1].note, QStringLiteral("Karies 46."));
  EXPECT_EQ(shared[1].patientLine, QStringLiteral("Patient: (Unknown patient)"));

  open(QStringLiteral("none"));
  runTask(pane->exportPdf());
  // The count stays at two, so the empty note never reached the share function.
  EXPECT_EQ(shared.size(), 2u);
  EXPECT_EQ(snacks->currentText(), QStringLiteral("Nothing to export for \"Summary\"."));

  // A share that fails says so instead of passing for done.
  freshSnacks();
  open();
  shareFails = true;
  // The pane has to catch the failure itself and turn it into the message.
  runTask(pane->exportPdf());
  EXPECT_EQ(snacks->currentText(), QStringLiteral("PDF export failed — please try again."));
}

// The steps build on each other: a refusal leaves the job unsigned, the second try signs it, and
// only then can a further try be turned down.
TEST_F(LocalRecordingDetailPaneTest, SigningAsksFirstAndARefusalSaysSo) {
  load({job(kId, LocalJobStatus::done, QStringLiteral("Karies 46."))});
  Pane& p = open();

  confirmAnswer = false;
  runTask(p.signAndLock());
  EXPECT_EQ(signQuestions, 1);
  EXPECT_FALSE(stored()->isSigned());

  confirmAnswer = true;
  runTask(p.signAndLock());
  ASSERT_TRUE(stored()->isSigned());
  // Signing copies the summary of that moment into the job.
  EXPECT_EQ(stored()->signedNoteText, QStringLiteral("Karies 46."));
  EXPECT_FALSE(p.isSigning());
  QCoreApplication::sendPostedEvents();
  EXPECT_NE(p.signedBanner(), nullptr);

  // Signed already: the pipeline refuses and the pane says so.
  runTask(p.signAndLock());
  EXPECT_EQ(snacks->currentText(), QStringLiteral("Could not sign — please try again."));

  // A blank addendum is not stored; a real one is.
  addendum = QStringLiteral("   ");
  // Spaces alone count as no text, so the job's list of amendments stays empty.
  runTask(p.addAddendum());
  EXPECT_TRUE(stored()->amendments.isEmpty());
  addendum = QStringLiteral("Röntgen tagen.");
  runTask(p.addAddendum());
  ASSERT_EQ(stored()->amendments.size(), 1);
  EXPECT_EQ(stored()->amendments[0].text, QStringLiteral("Röntgen tagen."));
}

// Three rounds over two jobs: a cancelled question, a job that gets signed during the question,
// and a plain deletion.
TEST_F(LocalRecordingDetailPaneTest, DeleteRemovesTheJobAndARefusedOneStillClearsTheSelection) {
  load({job(kId, LocalJobStatus::done, QStringLiteral("Karies 46.")), job(QStringLiteral("other"), LocalJobStatus::done)});

  // Cancelled: nothing happens.
  confirmAnswer = false;
  runTask(open().confirmDelete());
  EXPECT_EQ(deleteQuestions, QStringList{QStringLiteral("Eva Ek")});
  EXPECT_TRUE(stored());
  EXPECT_EQ(deletions, 0);

  // Signed while the question was open: the pipeline keeps the job, the tab still hears of it.
  confirmAnswer = true;
  // The captured this lives in the closure, which beforeDeleteAnswer holds until runTask has
  // returned. The job is signed before the delete question gets its yes.
  beforeDeleteAnswer = [this]() -> Task<void> {
    Task<bool> signing = service->signJob(kId);
    co_await std::move(signing);
  };
  runTask(open().confirmDelete());
  EXPECT_TRUE(stored());
  // The callback comes even though the job was kept, so the owner of the pane can drop its
  // selection.
  EXPECT_EQ(deletions, 1);

  // Cleared so that the next deletion is not preceded by another signing.
  beforeDeleteAnswer = nullptr;
  runTask(open(QStringLiteral("other")).confirmDelete());
  EXPECT_FALSE(stored(QStringLiteral("other")));
  EXPECT_EQ(deletions, 2);
  QCoreApplication::sendPostedEvents();
  // The pane outlives its job: with the job gone from the list it is empty, without body or
  // chrome, until its owner removes it.
  EXPECT_EQ(pane->body(), Pane::Body::none);
  EXPECT_EQ(pane->chrome(), nullptr);
}

TEST_F(LocalRecordingDetailPaneTest, PlayPausesResumesAndAfterTheEndStartsAgain) {
  // Long enough to be paused after 800 ms with speech left over for the resume.
  const SpokenWav spoken(QStringLiteral("Good morning. There is caries on tooth forty six, buccal surface. "
                                            "The filling on sixteen looks fine. We will see you again in six months."));
  ASSERT_TRUE(spoken.ready());
  const QString wav = spoken.path();

  LocalRecordingJob withAudio = job(kId, LocalJobStatus::done, QStringLiteral("Karies 46."));
  withAudio.audioPath = wav;
  load({});
  // Set after an empty load, because loading would drop the finished job's audio path.
  service->jobs.set({withAudio});
  HostAudioPlayerPlugin plugin;

  // The pane's own player, watched from here.
  std::vector<std::chrono::milliseconds> positions;
  int completions = 0;
  std::vector<Subscription> watching;
  Pane::Services s = services();
  // The subscriptions have to be made before the port is handed over, since the pane owns it from
  // then on. Both panes of this test use this function and report into the same lists.
  s.player = [&] {
    auto port = std::make_unique<PlatformRecordingDetailAudioPlayer>();
    watching.push_back(port->onPositionChanged().listen([&](const std::chrono::milliseconds& v) { positions.push_back(v); }));
    watching.push_back(port->onPlayerComplete().listen([&](const AudioPlayerCompletion&) { ++completions; }));
    return port;
  };
  pane = new Pane(kId, {}, s, &window);
  pane->show();
  // Looks the button up anew at each press, because a change of state can replace it. The
  // assertion in here leaves only the lambda, not the test.
  auto press = [&] {
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(pane->audioStrip()->playButton(), nullptr);
    pane->audioStrip()->playButton()->click();
  };

  press();
  ASSERT_TRUE(spinUntil([&] { return pane->isPlaying(); }, 30000));
  // Playing on past 800 ms makes a resume distinguishable from a fresh start: with the allowance
  // below, a pause at 800 must go on at 650 or later, not near 0.
  ASSERT_TRUE(spinUntil([&] { return !positions.empty() && positions.back() >= 800ms; }, 30000));
  press();
  ASSERT_TRUE(spinUntil([&] { return !pane->isPlaying(); }, 30000));
  QCoreApplication::sendPostedEvents();
  const std::chrono::milliseconds pausedAt = positions.back();
  EXPECT_TRUE(pane->audioStrip()->playButton() && !pane->audioStrip()->playButton()->isPlaying());

  // Play again: on from where it paused.
  const size_t beforeResume = positions.size();
  press();
  ASSERT_TRUE(spinUntil([&] { return pane->isPlaying(); }, 30000));
  ASSERT_TRUE(spinUntil([&] { return positions.size() > beforeResume; }, 30000));
  // Leaves 150 ms for a backend that steps back a little when it resumes.
  EXPECT_GE(positions[beforeResume], pausedAt - 150ms);

  // To the end, then a press starts from the beginning: a fresh pane played through without a pause
  // (the end of a stream that was paused and resumed is not always reported by the media backend on a
  // busy machine).
  delete pane.data();
  // Drops the first pane's listeners and numbers, so that the completion awaited below can only be
  // the second pane's.
  watching.clear();
  positions.clear();
  completions = 0;
  pane = new Pane(kId, {}, s, &window);
  pane->show();
  press();
  ASSERT_TRUE(spinUntil([&] { return pane->isPlaying(); }, 30000));
  // Waits longer than the others, as the whole recording is played at its own speed.
  ASSERT_TRUE(spinUntil([&] { return completions == 1; }, 60000));
  ASSERT_TRUE(spinUntil([&] { return !pane->isPlaying(); }, 30000));
  const size_t beforeRestart = positions.size();
  press();
  ASSERT_TRUE(spinUntil([&] { return pane->isPlaying(); }, 30000));
  // Skips reports of zero and returns the first real position after the restart, or nothing while
  // there is none. A run that went on from the end would report a position near the full length.
  auto firstMoving = [&] {
    for (size_t i = beforeRestart; i < positions.size(); ++i)
      if (positions[i] > 0ms) return std::optional<std::chrono::milliseconds>(positions[i]);
    return std::optional<std::chrono::milliseconds>();
  };
  ASSERT_TRUE(spinUntil([&] { return firstMoving().has_value(); }, 30000));
  EXPECT_LT(*firstMoving(), 2000ms);

  // The pane frees its player when it goes.
  delete pane.data();
  watching.clear();
}

// On a computer without a sound output a press of play says so, in the pane's language, and nothing
// plays.
TEST_F(LocalRecordingDetailPaneTest, APlayWithoutASoundOutputSaysThatNothingCanBePlayed) {
  const SpokenWav spoken(QStringLiteral("Caries on tooth forty six."));
  ASSERT_TRUE(spoken.ready());
  const QString wav = spoken.path();
  LocalRecordingJob withAudio = job(kId, LocalJobStatus::done, QStringLiteral("Karies 46."));
  withAudio.audioPath = wav;
  load({});
  service->jobs.set({withAudio});
  HostAudioPlayerPlugin plugin;
  WithoutSoundOutput silent(spoken.server());
  // The cases mean nothing while a sound output is still there.
  ASSERT_TRUE(silent.gone());

  const struct {
    const char* language;
    QString said;
  } cases[] = {
      {"en", QStringLiteral("Nothing can be played — this computer has no sound output.")},
      {"ar", QStringLiteral("لا يمكن تشغيل أي شيء — لا يوجد مخرج صوت على هذا الحاسوب.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // Installed before the pane is made. The second language shows that the message follows the
    // pane's language and is not a fixed English text.
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QString::fromLatin1(c.language)));
    freshSnacks();
    Pane::Services s = services();
    s.player = [] { return std::make_unique<PlatformRecordingDetailAudioPlayer>(); };
    delete pane.data();
    pane = new Pane(kId, {}, s, &window);
    pane->show();
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(pane->audioStrip()->playButton(), nullptr);
    pane->audioStrip()->playButton()->click();
    ASSERT_TRUE(spinUntil([&] { return snacks->currentText() == c.said; }, 30000)) << snacks->currentText().toStdString();
    // Watches for a while, because a start of playback is reported late and a single look could
    // come too early.
    EXPECT_TRUE(holdsFor(200, [&] { return !pane->isPlaying(); }));
  }
  // Has to go before the plugin, which is a local of this test.
  delete pane.data();
}

}  // namespace

}  // namespace local_recording_detail_pane_test
