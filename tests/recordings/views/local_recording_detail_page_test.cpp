// The on-device visit page over the real pipeline service (job store in a temporary folder,
// scripted model runtime): what it shows by the job's state, its actions and their messages, and
// the section views' labels.
#include "recordings/views/local_recording_detail_page.h"

#include <gtest/gtest.h>

#include "base/text/bidi_text.h"

#include <QScrollBar>

#include <QScrollArea>
#include <QTextCursor>
#include <QLabel>

#include <QCoroFuture>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>

#include "base/errors/app_exception.h"
#include "odontogram/views/odontogram_overview_section.h"
#include "recording/note_signing_repo.h"
#include "recordings/views/highlighted_transcript_text.h"
#include "recordings/views/local_recording_detail_sections.h"
#include "recordings/views/local_recording_view_fixture.h"
#include "support/async_test.h"
#include "support/local_pipeline_harness.h"
#include "support/log_capture.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_switch.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace local_recording_detail_page_test {

using Page = LocalRecordingDetailPage;

namespace {

// Drives the visit page through its public actions and reads back its widgets, the service's job
// list and the messages shown. The fixture hands the page callbacks for confirming, saving,
// sharing and closing that read plain fields, so a test sets a field first and then runs the
// action. Jobs reach the page in two ways: seeded into the store before the service is made, or
// set straight into the service's published list, which the page follows. Actions that finish
// within the test go through runTask; those that must hang halfway are detached and held by a
// promise. The last test builds the header and transcript sections without a page or a service.
const QString kId = QStringLiteral("job-1");

// The transcript and the creation time are fixed because other checks count on them: mark offsets
// point into this text, and 2026-03-02 08:00 turns up in the header and in the audit PDF call.
LocalRecordingJob doneJob(const QString& id, std::optional<QString> summary) {
  LocalRecordingJob j;
  j.id = id;
  j.createdAt = PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(8, 0)), 0);
  j.rawTranscript = QStringLiteral("Karies på 16 och 26 ocklusalt.");
  j.summary = std::move(summary);
  j.status = LocalJobStatus::done;
  return j;
}

// The summary is deliberately different from the signed text, so a page that showed the current
// summary in place of what was signed would fail. The digest is passed in separately to allow a
// matching, a wrong or an absent one.
LocalRecordingJob signedJob(const QString& signedText, std::optional<QString> digest) {
  LocalRecordingJob j = doneJob(kId, QStringLiteral("Ändrad efteråt."));
  j.signedAt = PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(9, 15)), 0);
  j.signedByUid = QStringLiteral("uidAnna");
  j.signedByName = QStringLiteral("Anna Berg");
  j.signedNoteText = signedText;
  j.signedNoteSha256 = std::move(digest);
  return j;
}

// The range is half open and counts characters in doneJob's transcript: in "Karies på 16 och 26
// ocklusalt." the tooth number 16 takes positions 10 and 11, hence mark(16, 10, 12), and 26 takes
// 17 and 18, hence mark(26, 17, 19).
TranscriptMark mark(int fdi, int start, int end) {
  TranscriptMark m;
  m.fdi = fdi;
  m.type = FindingType::caries;
  m.sentence = QStringLiteral("karies");
  m.start = start;
  m.end = end;
  return m;
}

// The audit is stamped 08:30, half an hour after the job's creation time, so a check can tell
// which of the two times was used.
VisitAuditResult auditResult() {
  VisitAuditResult r;
  r.profileName = QStringLiteral("Journalkrav");
  r.generatedAt = PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(8, 30)), 0);
  r.auditedSource = QStringLiteral("summary");
  r.verdicts = {VisitAuditVerdict{QStringLiteral("r1"), QStringLiteral("Anamnes"), VisitAuditRuleStatus::warn,
                                  QStringLiteral("Delvis")}};
  return r;
}

// Adds the page and its scripted collaborators to the shared view fixture. The callbacks capture
// the fixture and read its fields when they are called, so a test may change an answer after the
// page has been opened.
class LocalRecordingDetailPageTest : public LocalRecordingViewTest {
 protected:
  // A test may have deleted the page already; the guarded pointer is null then and the delete does
  // nothing.
  void closeView() override { delete page.data(); }

  // Loads the seeded store and opens the page of `id`.
  Page& open(const QList<LocalRecordingJob>& jobs, const QString& id = kId) {
    // Seeding comes before the service is made, and loading is finished before the page is built,
    // so the page finds its job as soon as it is constructed.
    h.seed(jobs);
    service = h.make();
    runTask(service->ensureLoaded());
    return openPage(id);
  }
  // Needs `service` to be set already. Opening a second page does not delete the first, which
  // stays a child of the window, so a test that wants a new one deletes the old one itself.
  Page& openPage(const QString& id = kId) {
    Page::Services s;
    s.pipeline = service.get();
    s.isRecording = [this] { return recording; };
    // A plain lambda that forwards to a member coroutine. The coroutine's frame then holds the
    // fixture pointer and its own copies of the arguments, and can still resume after the page and
    // this lambda are gone, as happens when the page is closed during a save.
    s.saveMarks = [this](QList<TranscriptMark> marks, QString personalId, QString recordingId) {
      return saveMarks(std::move(marks), std::move(personalId), std::move(recordingId));
    };
    s.loadPdfTheme = []() -> Task<PdfTheme> { co_return PdfTheme{}; };
    // The failure comes before the call is noted, so pdfCalls lists only exports that got through.
    // As the body is a coroutine, the exception travels in the task to whoever awaits it.
    s.buildAuditPdf = [this](VisitAuditResult result, QString label, PdfTheme, QDateTime at) -> Task<QByteArray> {
      if (pdfFails) throw AppException(QStringLiteral("fonts missing"));
      pdfCalls << QStringList{result.profileName, label, at.toString(Qt::ISODate)}.join(u'|');
      co_return QByteArrayLiteral("%PDF");
    };
    s.sharePdf = [this](QByteArray, QString fileName) -> Task<bool> {
      shared << fileName;
      co_return true;
    };
    s.confirm = [this](QString title, QString, QString, QString, bool) -> Task<bool> {
      asked << title;
      co_return confirmAnswer;
    };
    s.askAddendum = [this]() -> Task<std::optional<QString>> {
      std::optional<QString> text = addendum;  // a copy: co_return of a member would move it out
      co_return text;
    };
    s.openChart = [this](OdontogramPage::Inputs inputs) { charts << inputs.patientPersonalId; };
    s.close = [this] { ++closes; };
    page = new Page(id, std::move(s), &window);
    page->resize(800, 860);
    return *page;
  }

  // Stands in for the chart. The order matters: count and personal number are noted first, then
  // comes the optional wait, then the failure, then the result.
  Task<SaveMarksResult> saveMarks(QList<TranscriptMark> marks, QString personalId, QString) {
    ++saves;
    savedPersonalIds << personalId;
    // The counter has been raised by now, so a test that sees saves == 1 knows the save is under
    // way and stuck here until holdSave is finished.
    if (holdSave) {
      QFuture<void> released = holdSave->future();
      co_await released;
    }
    if (saveThrows) throw AppException(QStringLiteral("chart unreachable"));
    SaveMarksResult result;
    result.status = saveStatus;
    // Keys are reported back with the saved status alone; with another status the list stays
    // empty, so the page has nothing to record as saved.
    if (saveStatus == SaveMarksStatus::saved)
      for (const TranscriptMark& m : marks) result.savedKeys << m.key();
    co_return result;
  }

  // Reads the service's list and not the page, so it shows what the pipeline holds and still works
  // after the page is deleted. Returns a copy, or nothing once the job has been removed.
  std::optional<LocalRecordingJob> job() const {
    for (const LocalRecordingJob& j : service->jobs.value())
      if (j.id == kId) return j;
    return std::nullopt;
  }
  QString snack() const { return snacks->currentText(); }

  // Becomes null by itself when the page is destroyed, by a test or by its parent window.
  QPointer<Page> page;

  bool recording = false;
  // Answers both questions the page asks here, signing and deleting.
  bool confirmAnswer = true;
  // No value stands for a cancelled dialog; a blank text is a separate case.
  std::optional<QString> addendum;
  SaveMarksStatus saveStatus = SaveMarksStatus::saved;
  bool saveThrows = false;
  // Null means saves go straight through. To hold one, a test stores a started promise here before
  // the save begins and calls finish() to let it go on.
  std::shared_ptr<QPromise<void>> holdSave;
  bool pdfFails = false;
  int saves = 0;
  QStringList savedPersonalIds;
  // One entry per built PDF: profile name, patient label and ISO time, joined by "|".
  QStringList pdfCalls;
  QStringList shared;
  QStringList asked;
  QStringList charts;
  // The close callback just counts, so the page stays alive after asking to be closed and can
  // still be inspected.
  int closes = 0;
};

TEST_F(LocalRecordingDetailPageTest, AJobThatIsNotListedClosesThePageAfterTheFrame) {
  Page& p = open({doneJob(kId, QStringLiteral("Karies 16."))});
  ASSERT_NE(p.summaryLabel(), nullptr);
  // The job goes away while its page is open. The page empties itself as soon as the list changes,
  // while the request to close comes on a later turn of the event loop, which is why that one is
  // waited for.
  runTask(service->deleteJob(kId));
  EXPECT_FALSE(p.job());
  EXPECT_EQ(p.summaryLabel(), nullptr);
  ASSERT_TRUE(spinUntil([&] { return closes == 1; }));

  // An unknown id: nothing shown now, closed on the next turn.
  closes = 0;
  // The first page is deleted so that it cannot add to the count the second page is measured by.
  delete page.data();
  Page& unknown = openPage(QStringLiteral("nope"));
  EXPECT_EQ(unknown.visitHeader(), nullptr);
  // Closing from inside the constructor would reach a caller that does not have the page yet, so
  // the request must not have come at this point.
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(spinUntil([&] { return closes == 1; }));
}

TEST_F(LocalRecordingDetailPageTest, WhatThePageOffersFollowsTheJobsState) {
  struct Case {
    const char* name;
    LocalRecordingJob job;
    bool summarize, sign, deleteOn, audit, addendum;
    QString error;
  };
  LocalRecordingJob queued = doneJob(kId, std::nullopt);
  queued.status = LocalJobStatus::queued;
  LocalRecordingJob failed = doneJob(kId, std::nullopt);
  failed.status = LocalJobStatus::failed;
  failed.error = QStringLiteral("Summarization returned no text");
  // A note of nothing but white space is the boundary case: "  \n " can be audited and summarized
  // again but not signed. Once signed, the job loses Summarize and Delete and gains the addendum.
  const QList<Case> cases = {
      {"queued", queued, true, false, true, false, false, {}},
      {"failed", failed, true, false, true, false, false, failed.error.value()},
      {"done, blank note", doneJob(kId, QStringLiteral("  \n ")), true, false, true, true, false, {}},
      {"done", doneJob(kId, QStringLiteral("Karies 16.")), true, true, true, true, false, {}},
      {"signed", signedJob(QStringLiteral("Karies 16."), std::nullopt), false, false, false, true, true, {}},
  };
  service = h.make();
  runTask(service->ensureLoaded());
  // The store is empty here, so the page starts without its job and is filled by the first set
  // below. One page serves the whole table, which also checks that leftovers of the previous state
  // disappear.
  openPage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the state into the published list directly, without running the pipeline. The checks
    // follow with no event loop turn between, so the page has to update during the call.
    service->jobs.set({c.job});
    Page& p = *page;
    EXPECT_EQ(p.summarizeButton() != nullptr, c.summarize);
    if (p.summarizeButton()) {
      EXPECT_TRUE(p.summarizeButton()->isEnabled());
    }
    EXPECT_EQ(p.signButton() != nullptr, c.sign);
    EXPECT_EQ(p.deleteButton()->isEnabled(), c.deleteOn);
    EXPECT_EQ(p.auditSection() != nullptr, c.audit);
    EXPECT_EQ(p.addendumButton() != nullptr, c.addendum);
    EXPECT_EQ(p.errorLabel() ? p.errorLabel()->text() : QString(), c.error);
    EXPECT_EQ(p.progressCard(), nullptr);
  }
  EXPECT_EQ(page->deleteButton()->props().tooltip, QStringLiteral("Signed notes cannot be deleted"));
  // A blank note is shown as it is; no note at all gives the hint.
  service->jobs.set({queued});
  ASSERT_NE(page->noSummaryLabel(), nullptr);
  EXPECT_EQ(page->noSummaryLabel()->text(), QStringLiteral("No summary yet — tap Summarize to generate one."));
  // A visit in which no words were recognised offers no summary; it can be deleted.
  LocalRecordingJob noWords = doneJob(kId, std::nullopt);
  noWords.status = LocalJobStatus::noWords;
  service->jobs.set({noWords});
  EXPECT_EQ(page->summarizeButton(), nullptr);
  EXPECT_TRUE(page->deleteButton()->isEnabled());
  // While a recording runs "Summarize" stays but cannot be pressed.
  recording = true;
  // `recording` is a plain field that tells nobody when it changes; publishing a different job
  // makes the page ask for it again.
  service->jobs.set({failed});
  ASSERT_NE(page->summarizeButton(), nullptr);
  EXPECT_FALSE(page->summarizeButton()->isEnabled());
}

TEST_F(LocalRecordingDetailPageTest, AProcessingJobShowsItsOwnProgressOnly) {
  LocalRecordingJob running = doneJob(kId, std::nullopt);
  running.status = LocalJobStatus::summarizing;
  service = h.make();
  runTask(service->ensureLoaded());
  openPage();
  service->jobs.set({running});
  // The third number is the zero-based step and the fourth the number of steps: 1 of 4 reads
  // "(2/4)" in the text, while the bar stands at 1, the steps already finished.
  service->progress.set(LocalJobProgress{kId, PipelinePhase::summarizing, 1, 4});
  Page& p = *page;
  ASSERT_NE(p.progressCard(), nullptr);
  EXPECT_EQ(p.progressCard()->statusText(), QStringLiteral("Summarizing… (2/4)"));
  EXPECT_EQ(p.progressCard()->bar()->maximum(), 4);
  EXPECT_EQ(p.progressCard()->bar()->value(), 1);
  EXPECT_EQ(p.summarizeButton(), nullptr);
  EXPECT_EQ(p.signButton(), nullptr);
  EXPECT_FALSE(p.deleteButton()->isEnabled());

  // Neither report gives a measurable bar: the first belongs to another job, and the second is
  // this job's but has a single step. A maximum of 0 makes QProgressBar show a busy indicator.
  for (const LocalJobProgress& other : {LocalJobProgress{QStringLiteral("other"), PipelinePhase::merging, 1, 4},
                                        LocalJobProgress{kId, PipelinePhase::auditing, 0, 1}}) {
    service->progress.set(other);
    ASSERT_NE(p.progressCard(), nullptr);
    EXPECT_EQ(p.progressCard()->bar()->maximum(), 0);  // indeterminate
  }
  // The loop's last report was the page's own, so its phase is named even though the bar is
  // indeterminate: step 0 of 1 reads "(1/1)".
  EXPECT_EQ(p.progressCard()->statusText(), QStringLiteral("Auditing visit… (1/1)"));
  service->progress.set(LocalJobProgress{QStringLiteral("other"), PipelinePhase::merging, 1, 4});
  // Another job's phase must not leak into this card, so the text falls back to the general one.
  EXPECT_EQ(p.progressCard()->statusText(), QStringLiteral("Processing…"));
}

TEST_F(LocalRecordingDetailPageTest, ASignedJobShowsTheSignedTextAndWhetherItStillMatches) {
  const QString note = QStringLiteral("Karies 16.");
  struct Case {
    const char* name;
    QString text;
    std::optional<QString> digest;
    bool verified;
  };
  // The digest is worked out anew from the signed text and compared with the stored one. "Karies
  // 17." against the digest of "Karies 16." is a mismatch, and a missing digest counts as one too,
  // not as unknown.
  const QList<Case> cases = {
      {"as signed", note, NoteSigningRepo::sha256Hex(note), true},
      {"one character changed", QStringLiteral("Karies 17."), NoteSigningRepo::sha256Hex(note), false},
      {"no digest", note, std::nullopt, false},
  };
  service = h.make();
  runTask(service->ensureLoaded());
  openPage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service->jobs.set({signedJob(c.text, c.digest)});
    ASSERT_NE(page->signedBanner(), nullptr);
    EXPECT_EQ(page->signedTextLabel()->text(), c.text);  // never the later summary
    EXPECT_EQ(page->summaryLabel(), nullptr);
    EXPECT_EQ(page->signedBanner()->verified(), c.verified);
    EXPECT_EQ(page->signedBanner()->integrityText(),
              c.verified ? QStringLiteral("Integrity verified")
                         : QStringLiteral("Integrity mismatch — the text no longer matches the signature"));
    EXPECT_EQ(page->signedBanner()->signerText(), QStringLiteral("Signed by Anna Berg • 2026-03-02 – 09:15"));
  }
}

TEST_F(LocalRecordingDetailPageTest, SigningAndAddendaGoThroughThePipelineAndARefusalIsSaid) {
  Page& p = open({doneJob(kId, QStringLiteral("Karies 16."))});
  // Declined: nothing happens.
  confirmAnswer = false;
  runTask(p.signAndLock());
  EXPECT_EQ(asked, QStringList{QStringLiteral("Sign and lock this note?")});
  EXPECT_FALSE(job()->isSigned());
  // Nobody signed in: refused and said.
  confirmAnswer = true;
  // Without an account there is no signer, so the pipeline refuses although the user confirmed;
  // the job must stay unsigned.
  h.account.reset();
  runTask(p.signAndLock());
  EXPECT_FALSE(job()->isSigned());
  EXPECT_EQ(snack(), QStringLiteral("Could not sign — please try again."));
  // Clears the refusal message, so that the checks for an empty message further down do not see
  // it.
  freshSnacks();
  h.account = ActorRepo::Account{QStringLiteral("uidAnna"), std::nullopt, QStringLiteral("Anna Berg")};
  runTask(p.signAndLock());
  ASSERT_TRUE(job()->isSigned());
  ASSERT_NE(p.signedBanner(), nullptr);
  // Shows that signing stored a digest that fits the text it locked.
  EXPECT_TRUE(p.signedBanner()->verified());

  // A cancelled or blank addendum stores and says nothing.
  for (const std::optional<QString>& text : {std::optional<QString>(), std::optional<QString>(QStringLiteral("  \n"))}) {
    addendum = text;
    runTask(p.addAddendum());
    EXPECT_TRUE(job()->amendments.isEmpty());
    EXPECT_TRUE(snack().isEmpty());
  }
  addendum = QStringLiteral("Röntgen tagen.");
  runTask(p.addAddendum());
  ASSERT_EQ(job()->amendments.size(), 1);
  ASSERT_NE(p.addendumButton(), nullptr);
  // A refused addendum says so with the signing text.
  h.account.reset();
  // `addendum` still holds the text that was accepted a moment ago, so the missing account is the
  // sole reason for this refusal.
  runTask(p.addAddendum());
  EXPECT_EQ(job()->amendments.size(), 1);
  EXPECT_EQ(snack(), QStringLiteral("Could not sign — please try again."));
}

TEST_F(LocalRecordingDetailPageTest, AnAddendumOrAnAuditLeavesTheReaderWhereTheyWere) {
  // The sentence is repeated 120 times to make the note far taller than the 420 pixel page set on
  // the next line; otherwise there would be nothing to scroll.
  Page& p = open({doneJob(kId, QStringLiteral("Karies 16 mesialt, fyllning planeras. ").repeated(120))});
  p.resize(800, 420);
  // Looks among direct children only, so that a scroll area inside a section cannot be mistaken
  // for the page's own.
  auto* scroll = p.findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(scroll, nullptr);
  runTask(p.signAndLock());
  ASSERT_TRUE(job()->isSigned());
  // The scroll range is known only after layout has run, hence the wait. A maximum above 400 puts
  // the middle at 200 or more, clear of both ends, so a jump to the top or bottom would show.
  ASSERT_TRUE(spinUntil([&] { return scroll->verticalScrollBar()->maximum() > 400; }));
  const int place = scroll->verticalScrollBar()->maximum() / 2;
  scroll->verticalScrollBar()->setValue(place);

  addendum = QStringLiteral("Röntgen tagen.");
  runTask(p.addAddendum());
  ASSERT_EQ(job()->amendments.size(), 1);
  // The position may be restored some event loop turns after the section has been rebuilt, so it
  // is waited for.
  EXPECT_TRUE(spinUntil([&] { return scroll->verticalScrollBar()->value() == place; }))
      << scroll->verticalScrollBar()->value() << " instead of " << place;

  runTask(p.runAudit());
  // Here the position has to stay put for a while. A wait for the first match could succeed at
  // once and miss a later layout that moves the page.
  EXPECT_TRUE(holdsFor(50, [&] { return scroll->verticalScrollBar()->value() == place; }))
      << scroll->verticalScrollBar()->value() << " instead of " << place;
}

TEST_F(LocalRecordingDetailPageTest, ABusyOrFailedAuditIsSaid) {
  LocalRecordingJob done = doneJob(kId, QStringLiteral("Karies 16."));
  Page& p = open({done});
  h.auditFails = true;
  runTask(p.runAudit());
  EXPECT_EQ(snack(), QStringLiteral("The audit could not be completed — try again."));
  freshSnacks();

  // While the queue runs, an audit is not started.
  runTask(service->enqueue([] {
    LocalJobFields f;
    f.rawTranscript = QStringLiteral("16 karis");
    f.durationSec = 60;
    return f;
  }()));
  h.answer({QStringLiteral("16 karies"), QString(), QStringLiteral("Karies 16.")});
  // Answers are held before the queue starts; otherwise the scripted replies could run through and
  // leave the model free before the audit is tried.
  h.runtime->holdAnswers();
  ASSERT_TRUE(service->maybeStartAfterRecording(std::nullopt));
  // Waits for the queue's first model call, the point from which the model is certain to be
  // occupied.
  ASSERT_TRUE(spinUntil([&] { return h.modelCalls() == 1; }));
  runTask(p.runAudit());
  EXPECT_EQ(snack(), QStringLiteral("The model is busy — try again in a moment."));
  // Lets the held call go, so the queue is not left waiting when the test ends.
  h.runtime->releaseAnswers();
}

TEST_F(LocalRecordingDetailPageTest, TheAuditSectionsButtonsFollowTheJobAndTheRecorder) {
  struct Case {
    const char* name;
    LocalJobStatus status;
    bool withResult;
    bool recordingNow;
    QString run;  // empty: no run button
    bool runEnabled;
    bool exportShown;
  };
  // A running audit hides both buttons even when an older result is there. A recording in progress
  // only disables the run button, because exporting a finished result does not need the model.
  const QList<Case> cases = {
      {"done without result", LocalJobStatus::done, false, false, QStringLiteral("Run audit"), true, false},
      {"auditing with result", LocalJobStatus::auditing, true, false, QString(), false, false},
      {"done while recording", LocalJobStatus::done, true, true, QStringLiteral("Audit again"), false, true},
  };
  service = h.make();
  runTask(service->ensureLoaded());
  openPage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the job is published, because the page reads the flag while it updates.
    recording = c.recordingNow;
    LocalRecordingJob j = doneJob(kId, QStringLiteral("Karies 16."));
    j.status = c.status;
    if (c.withResult) j.auditResult = auditResult();
    service->jobs.set({j});
    LocalVisitAuditSection* audit = page->auditSection();
    ASSERT_NE(audit, nullptr);
    EXPECT_EQ(audit->runButton() ? audit->runButton()->text() : QString(), c.run);
    if (audit->runButton()) {
      EXPECT_EQ(audit->runButton()->isEnabled(), c.runEnabled);
    }
    EXPECT_EQ(audit->exportButton() != nullptr, c.exportShown);
    if (audit->exportButton()) {
      EXPECT_TRUE(audit->exportButton()->isEnabled());
    }
    if (c.withResult) {
      // The stored source "summary" is shown as "journal note", and the time is that of the audit,
      // 08:30, not that of the visit.
      EXPECT_EQ(audit->sourceText(), QStringLiteral("Journalkrav - 2026-03-02 – 08:30 - audited against the journal note"));
      // The row joins the rule's title and the worded status, warn becoming "Partial"; the
      // verdict's last value, "Delvis", is not part of it.
      EXPECT_EQ(audit->verdictTexts(), QStringList{QStringLiteral("Anamnes - Partial")});
    }
  }
}

TEST_F(LocalRecordingDetailPageTest, TheAuditPdfIsSharedUnderItsNameAndAFailureIsLoggedAndSaid) {
  LocalRecordingJob j = doneJob(kId, QStringLiteral("Karies 16."));
  j.patientName = QStringLiteral("Anna Svensson");
  j.patientSsn = QStringLiteral("19121212-1212");
  j.auditResult = auditResult();
  Page& p = open({j});
  runTask(p.exportAudit(auditResult()));
  // The time handed to the PDF is the visit's 08:00, not the audit's 08:30. The file name below is
  // made from the job id and carries no patient data.
  EXPECT_EQ(pdfCalls, QStringList{QStringLiteral("Journalkrav|Anna Svensson · 19121212-1212|2026-03-02T08:00:00")});
  EXPECT_EQ(shared, QStringList{QStringLiteral("granskning_job-1.pdf")});
  EXPECT_TRUE(snack().isEmpty());

  // Capturing starts after the successful export, so what is read below comes from the failing
  // one.
  LogCapture log;
  pdfFails = true;
  runTask(p.exportAudit(auditResult()));
  EXPECT_EQ(snack(), QStringLiteral("PDF export failed — please try again."));
  const QString logged = log.messages().join(u'\n');
  EXPECT_TRUE(logged.contains(QStringLiteral("visit audit PDF export failed: "))) << logged.toStdString();
  EXPECT_TRUE(logged.contains(QStringLiteral("fonts missing")));
  // The patient label with the personal number was passed to the failing call, yet it must not end
  // up in the log.
  EXPECT_FALSE(logged.contains(QStringLiteral("19121212-1212")));

  // With neither name nor personal number the label is empty, without a stray separator.
  LocalRecordingJob anonymous = doneJob(kId, std::nullopt);
  EXPECT_EQ(Page::patientLabel(anonymous), QString());
}

TEST_F(LocalRecordingDetailPageTest, RemovingTheSelectedMarkClearsItAndUndoPutsItBackInOrder) {
  LocalRecordingJob j = doneJob(kId, QStringLiteral("Karies 16."));
  j.correctedTranscript = QStringLiteral("Karies på 16 och 26 ocklusalt.");
  j.odontogramMarks = {mark(16, 10, 12), mark(26, 17, 19)};
  // Two known speakers make the page start in the speaker view, which the tap below has to leave.
  j.turns = QList<TranscriptTurn>{{0, QStringLiteral("Karies på 16"), 0, 2}, {1, QStringLiteral("och 26."), 2, 4}};
  Page& p = open({j});
  ASSERT_NE(p.transcriptSection()->speakerView(), nullptr);
  ASSERT_NE(p.draftSection(), nullptr);

  // A copy, because the original is removed from the job while the test still needs its key.
  const TranscriptMark second = j.odontogramMarks[1];
  // Selecting a mark also turns the speaker view off, since the running text is the view that
  // highlights the selected key.
  p.tapMark(second);
  EXPECT_EQ(p.selectedMarkKey(), second.key());
  EXPECT_FALSE(p.showSpeakers());
  ASSERT_NE(p.transcriptSection()->highlightedText(), nullptr);
  EXPECT_EQ(p.transcriptSection()->highlightedText()->props().selectedKey, second.key());

  runTask(p.removeMark(second));
  EXPECT_FALSE(p.selectedMarkKey());
  ASSERT_EQ(job()->odontogramMarks.size(), 1);
  EXPECT_EQ(snack(), QStringLiteral("Draft marking removed"));
  ASSERT_NE(snacks->actionButton(), nullptr);
  EXPECT_EQ(snacks->actionButton()->text(), QStringLiteral("Undo"));
  snacks->actionButton()->click();
  // Undo runs from the button's click and not from a task the test can await, so the result is
  // polled.
  ASSERT_TRUE(spinUntil([&] { return job()->odontogramMarks.size() == 2; }));
  // Compares the whole list, so a mark put back in the wrong place or with altered values would
  // fail too.
  EXPECT_EQ(job()->odontogramMarks, j.odontogramMarks);
}

TEST_F(LocalRecordingDetailPageTest, SavingMarksToTheChartSavesOnlyWhatIsLeftAndSaysHowItWent) {
  LocalRecordingJob j = doneJob(kId, QStringLiteral("Karies 16."));
  j.patientSsn = QStringLiteral("19121212-1212");
  j.odontogramMarks = {mark(16, 10, 12)};
  Page& p = open({j});
  runTask(p.saveMarksToChart());
  EXPECT_EQ(snack(), QStringLiteral("Saved 1 finding to the odontogram"));
  // The saved key is written to the job; this is what makes the next save skip the mark.
  EXPECT_TRUE(job()->savedMarkKeys.contains(j.odontogramMarks[0].key()));
  EXPECT_EQ(savedPersonalIds, QStringList{j.patientSsn});
  freshSnacks();

  // Everything saved already: nothing.
  runTask(p.saveMarksToChart());
  // The count is still 1: with no unsaved mark left, the page does not call the chart at all.
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(snack().isEmpty());

  struct Case {
    const char* name;
    SaveMarksStatus status;
    bool throws;
    QString message;
  };
  // A reported error and a thrown one give the user the same message and differ in the log, where
  // only the exception leaves a line. In the thrown case the status is not reached, since the
  // exception comes first.
  const QList<Case> cases = {
      {"nothing to save", SaveMarksStatus::nothingToSave, false, QString()},
      {"signed out", SaveMarksStatus::unauthenticated, false, QStringLiteral("Sign in to view this patient's chart.")},
      {"no such patient", SaveMarksStatus::patientNotFound, false, QStringLiteral("Patient not found.")},
      {"error", SaveMarksStatus::error, false, QStringLiteral("Couldn't save to the odontogram — try again")},
      {"thrown", SaveMarksStatus::saved, true, QStringLiteral("Couldn't save to the odontogram — try again")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // `j` was copied before the first save and so has no saved keys; with the mark for 26 there is
    // something to save in each round.
    LocalRecordingJob fresh = j;
    fresh.odontogramMarks = {mark(26, 17, 19)};
    service->jobs.set({fresh});
    saveStatus = c.status;
    saveThrows = c.throws;
    LogCapture log;
    runTask(p.saveMarksToChart());
    EXPECT_EQ(snack(), c.message);
    // The busy flag has to be cleared on failure as well, after an exception too, or further saves
    // would be turned away.
    EXPECT_FALSE(p.isSavingMarks());
    EXPECT_EQ(log.messages().join(u'\n').contains(QStringLiteral("saveMarksToChart failed: ")), c.throws);
    freshSnacks();
  }
}

TEST_F(LocalRecordingDetailPageTest, ASaveWithoutPersonalNumberOrDuringASaveDoesNothing) {
  LocalRecordingJob j = doneJob(kId, QStringLiteral("Karies 16."));
  // White space counts as no personal number.
  j.patientSsn = QStringLiteral("   ");
  j.odontogramMarks = {mark(16, 10, 12)};
  Page& p = open({j});
  ASSERT_NE(p.draftSection(), nullptr);
  EXPECT_TRUE(p.draftSection()->showsNoPatientNote());
  EXPECT_FALSE(p.draftSection()->overview()->props().onSave);
  // The overview has no save callback now, but the action can still be called directly, so it has
  // to check the personal number itself.
  runTask(p.saveMarksToChart());
  EXPECT_EQ(saves, 0);

  j.patientSsn = QStringLiteral("19121212-1212");
  service->jobs.set({j});
  holdSave = std::make_shared<QPromise<void>>();
  holdSave->start();
  // Detached, because runTask would wait for a save that cannot end until the promise is finished
  // further down.
  detach(p.saveMarksToChart(), "test");
  ASSERT_TRUE(spinUntil([&] { return saves == 1; }));
  EXPECT_TRUE(p.isSavingMarks());
  // Returns at once without a second call to the chart and without a message; otherwise the same
  // marks could be written twice.
  runTask(p.saveMarksToChart());
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(snack().isEmpty());
  holdSave->finish();
  EXPECT_TRUE(spinUntil([&] { return snack() == QStringLiteral("Saved 1 finding to the odontogram"); }));
}

TEST_F(LocalRecordingDetailPageTest, ClosingThePageWhileSavingToTheChartStillRecordsWhatWasSaved) {
  LocalRecordingJob j = doneJob(kId, QStringLiteral("Karies 16."));
  j.patientSsn = QStringLiteral("19121212-1212");
  j.odontogramMarks = {mark(16, 10, 12)};
  Page& p = open({j});
  holdSave = std::make_shared<QPromise<void>>();
  holdSave->start();
  detach(p.saveMarksToChart(), "test");
  ASSERT_TRUE(spinUntil([&] { return saves == 1; }));
  // The save is suspended at this moment. From here on `p` refers to a destroyed object, so the
  // check below goes through the service.
  delete page.data();
  holdSave->finish();
  // The chart already has the finding, so its key must reach the job even without a page;
  // otherwise the mark would be offered for saving again.
  EXPECT_TRUE(spinUntil([&] { return job() && job()->savedMarkKeys.contains(j.odontogramMarks[0].key()); }));
}

TEST_F(LocalRecordingDetailPageTest, DeletingAsksFirstAndClosesThePage) {
  Page& p = open({doneJob(kId, QStringLiteral("Karies 16."))});
  confirmAnswer = false;
  runTask(p.confirmDelete());
  EXPECT_TRUE(job());
  confirmAnswer = true;
  runTask(p.confirmDelete());
  EXPECT_EQ(asked.last(), QStringLiteral("Delete this recording?"));
  EXPECT_FALSE(job());
  // At least one request: the job's disappearance from the list is by itself a reason for the page
  // to close, so the exact number is left open.
  EXPECT_TRUE(spinUntil([&] { return closes >= 1; }));
}

// A selection in the transcript, and the page as it stands, outlive what the pipeline says about
// another job; the page's own job's change makes anew only the sections whose content changed.
TEST_F(LocalRecordingDetailPageTest, AnotherJobLeavesThePageAsItIsAndItsOwnJobUpdatesWhatChanged) {
  LocalRecordingJob own = doneJob(kId, QStringLiteral("Karies 16."));
  LocalRecordingJob other = doneJob(QStringLiteral("job-2"), std::nullopt);
  other.status = LocalJobStatus::summarizing;
  Page& p = open({own, other});
  window.show();
  ASSERT_NE(p.transcriptSection(), nullptr);
  HighlightedTranscriptText* text = p.transcriptSection()->highlightedText();
  ASSERT_NE(text, nullptr);
  text->setFocus();
  // textCursor() returns a copy. Moving the anchor to 0 and the position to 6 selects "Karies",
  // but this takes effect in the view only with setTextCursor.
  QTextCursor cursor = text->textCursor();
  cursor.setPosition(0);
  cursor.setPosition(6, QTextCursor::KeepAnchor);
  text->setTextCursor(cursor);
  ASSERT_EQ(text->textCursor().selectedText(), QStringLiteral("Karies"));
  // Two counters: one for building the whole body, one for building single sections. Together with
  // the widget pointers kept below they tell an untouched page from one rebuilt to look the same.
  const int bodies = p.builds();
  const int sections = p.sectionBuilds();
  QLabel* summary = p.summaryLabel();
  LocalVisitAuditSection* audit = p.auditSection();

  // Another job's progress reports and changes.
  for (int i = 0; i < 5; ++i) service->progress.set(LocalJobProgress{other.id, PipelinePhase::summarizing, i, 5});
  other.summary = QStringLiteral("Annat besök.");
  service->jobs.set({own, other});
  // Widgets discarded with deleteLater live until the event loop destroys them. Doing that now
  // means a replaced section is really gone before the pointers are compared.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(p.builds(), bodies);
  EXPECT_EQ(p.sectionBuilds(), sections);
  // Has to stop the test on failure, because the next line uses `text`, which would be dangling if
  // the section had been replaced.
  ASSERT_EQ(p.transcriptSection() ? p.transcriptSection()->highlightedText() : nullptr, text);
  EXPECT_EQ(text->textCursor().selectedText(), QStringLiteral("Karies"));
  EXPECT_EQ(p.summaryLabel(), summary);
  EXPECT_EQ(p.auditSection(), audit);

  // Its own job's audit result and note: those sections show the new values, the transcript and
  // its selection stay.
  own.auditResult = auditResult();
  own.summary = QStringLiteral("Karies 16 och 26.");
  service->jobs.set({own, other});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The changed sections are made anew inside the existing body, so the body count must not move.
  EXPECT_EQ(p.builds(), bodies);
  ASSERT_NE(p.auditSection(), nullptr);
  EXPECT_EQ(p.auditSection()->verdictTexts(), QStringList{QStringLiteral("Anamnes - Partial")});
  ASSERT_NE(p.summaryLabel(), nullptr);
  EXPECT_EQ(p.summaryLabel()->text(), QStringLiteral("Karies 16 och 26."));
  EXPECT_EQ(p.transcriptSection() ? p.transcriptSection()->highlightedText() : nullptr, text);
  EXPECT_EQ(text->textCursor().selectedText(), QStringLiteral("Karies"));

  // A corrected transcript is what the transcript section shows.
  own.correctedTranscript = QStringLiteral("Karies på 16, 26 och 36 ocklusalt.");
  service->jobs.set({own, other});
  ASSERT_NE(p.transcriptSection(), nullptr);
  ASSERT_NE(p.transcriptSection()->highlightedText(), nullptr);
  EXPECT_EQ(p.transcriptSection()->highlightedText()->props().text, *own.correctedTranscript);
  // Once there is a corrected transcript, the raw one gets a section of its own.
  EXPECT_NE(p.rawSection(), nullptr);
  EXPECT_EQ(p.summaryLabel()->text(), QStringLiteral("Karies 16 och 26."));

  // Its own job's progress moves the card in place, and another job's report after it shows that
  // the page's job no longer has a step to show.
  own.status = LocalJobStatus::summarizing;
  service->jobs.set({own, other});
  ASSERT_NE(p.progressCard(), nullptr);
  // Kept to prove that progress reports alter this same card and do not create a new one for each
  // step.
  LocalRecordingProgressCard* card = p.progressCard();
  const int sectionsWhileRunning = p.sectionBuilds();
  service->progress.set(LocalJobProgress{kId, PipelinePhase::summarizing, 2, 4});
  EXPECT_EQ(p.progressCard(), card);
  EXPECT_EQ(card->statusText(), QStringLiteral("Summarizing… (3/4)"));
  EXPECT_EQ(card->bar()->value(), 2);
  service->progress.set(LocalJobProgress{other.id, PipelinePhase::merging, 1, 4});
  // The report now names another job, so the card drops its step and turns indeterminate, again
  // without a section being rebuilt.
  EXPECT_EQ(card->statusText(), QStringLiteral("Processing…"));
  EXPECT_EQ(card->bar()->maximum(), 0);
  EXPECT_EQ(p.sectionBuilds(), sectionsWhileRunning);
}

TEST(LocalRecordingDetailSectionsTest, HeaderLabelsAndTranscriptWithoutKnownSpeakers) {
  QWidget host;
  // Theme and texts are installed on the host before any section is created, because the sections
  // are its children and look them up there.
  theme_install::install(AppTheme::dark(), &host);
  AppLocalizationsScope::install(&host, lookupAppLocalizations(QStringLiteral("en")));
  struct Case {
    QString name, ssn;
    qint64 seconds;
    QString title, details;
  };
  // Empty parts are left out together with their separators. 3725 seconds is 62 minutes and 5
  // seconds, shown as "62:05 min": minutes run past 60 and are not turned into hours.
  const QList<Case> cases = {
      {QString(), QString(), 0, QStringLiteral("Unknown patient"), QStringLiteral("2026-03-02 – 08:00")},
      {QStringLiteral("Anna"), QStringLiteral("19121212-1212"), 3725, QStringLiteral("Anna"),
       QStringLiteral("19121212-1212 - 2026-03-02 – 08:00 - 62:05 min")},
  };
  for (const Case& c : cases) {
    LocalRecordingJob j = doneJob(kId, std::nullopt);
    j.patientName = c.name;
    j.patientSsn = c.ssn;
    j.durationSec = c.seconds;
    LocalRecordingVisitHeader header(j, &host);
    EXPECT_EQ(header.nameText(), c.title);
    // The details carry invisible direction marks that keep mixed texts in order; they are
    // stripped so that the visible characters can be compared.
    EXPECT_EQ(bidi_text::withoutControls(header.detailsText()), c.details);
  }

  // Turns that all have an unknown speaker: no switch, the running text although the flag is on.
  LocalRecordingJob j = doneJob(kId, std::nullopt);
  j.turns = QList<TranscriptTurn>{{-1, QStringLiteral("Karies"), 0, 1}, {-1, QStringLiteral("på 16"), 1, 2}};
  // The second argument asks for the speaker view, and -1 marks an unknown speaker. With no known
  // speaker the request is overruled.
  LocalTranscriptSection unknown(j, true, {}, std::nullopt, std::make_shared<TranscriptAnchorKey>(), &host);
  EXPECT_EQ(unknown.speakerSwitch(), nullptr);
  EXPECT_EQ(unknown.speakerView(), nullptr);
  ASSERT_NE(unknown.highlightedText(), nullptr);
  EXPECT_EQ(unknown.highlightedText()->props().text, j.rawTranscript);

  // A known speaker gets a label; an unknown one shows its text alone.
  j.turns = QList<TranscriptTurn>{{3, QStringLiteral("Hej"), 0, 1}, {-1, QStringLiteral("Mm"), 1, 2}};
  LocalTranscriptSection tagged(j, true, {}, std::nullopt, std::make_shared<TranscriptAnchorKey>(), &host);
  ASSERT_NE(tagged.speakerView(), nullptr);
  EXPECT_NE(tagged.speakerSwitch(), nullptr);
  // One known speaker is enough for the speaker view. The number is shown as stored, 3 giving
  // "Speaker 3", without counting from one.
  EXPECT_EQ(tagged.speakerView()->paragraphs(), (QStringList{QStringLiteral("Speaker 3: Hej"), QStringLiteral("Mm")}));
}

}  // namespace

}  // namespace local_recording_detail_page_test
