// The on-device visit page in a real window on an X server, for a look by eye: a visit waiting in
// the queue, one being written (with its own progress), a finished one with its audit and chart
// marks, and a signed one with an addendum; in the light and the dark theme.
// scripts/lib/local_recording_detail_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QTest>
#include <cstdio>

#include "recording/note_signing_repo.h"
#include "recordings/views/local_recording_detail_page.h"
#include "support/local_pipeline_harness.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace local_recording_detail_gallery {

namespace {

// Builds one sample visit in four stages, shows each stage in a window of its own, first in the
// light and then in the dark theme, and saves a picture of it. The sample functions fill a job
// only as far as its status has come, and main puts that job and its progress into one shared
// service before the page is built. The page gets just this id and the service, so the jobs and
// the progress entry all carry the same id. A window that fails does not end the run; it turns the
// exit code to 1.
const QString kId = QStringLiteral("visit-1");

// The gallery's own sample visit (not the product's).
LocalRecordingJob sample(LocalJobStatus status) {
  LocalRecordingJob j;
  j.id = kId;
  j.createdAt = PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(8, 0)), 0);
  j.patientName = QStringLiteral("Eva Ek");
  j.patientSsn = QStringLiteral("19121212-1212");
  j.durationSec = 754;
  j.rawTranscript = QStringLiteral("god morgon eva det finns karies på 46 bukalt fyllningen på 16 ser bra ut");
  j.status = status;
  // A queued visit stops here with nothing but its raw transcript. The early returns stack:
  // summarizing also gets the corrected text, the turns and the chart mark, and only done goes on
  // to the summary and the audit. A new field has to go above or below the right return, or it
  // turns up in a stage that should not have it yet.
  if (status == LocalJobStatus::queued) return j;
  j.correctedTranscript =
      QStringLiteral("God morgon, Eva. Det finns karies på 46 bukalt. Fyllningen på 16 ser bra ut.");
  j.turns = QList<TranscriptTurn>{{0, QStringLiteral("God morgon, Eva."), 0, 2},
                                  {1, QStringLiteral("God morgon."), 2, 3},
                                  {0, QStringLiteral("Det finns karies på 46 bukalt. Fyllningen på 16 ser bra ut."), 3, 9}};
  TranscriptMark caries;
  caries.fdi = 46;
  caries.type = FindingType::caries;
  caries.sentence = QStringLiteral("karies på 46 bukalt");
  caries.start = 28;
  caries.end = 47;
  j.odontogramMarks = {caries};
  if (status != LocalJobStatus::done) return j;
  j.summary = QStringLiteral("Rutinkontroll. Karies 46 bukalt; fyllning 16 distalt intakt.\nPlan: fyllning 46 vid nästa besök.");
  VisitAuditResult audit;
  audit.profileName = QStringLiteral("Journalkrav");
  audit.generatedAt = PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(8, 20)), 0);
  audit.auditedSource = QStringLiteral("summary");
  // One verdict each of pass, warn and fail, so that a single picture shows all three; the pass
  // has no remark.
  audit.verdicts = {
      VisitAuditVerdict{QStringLiteral("r1"), QStringLiteral("Anamnes"), VisitAuditRuleStatus::pass, QString()},
      VisitAuditVerdict{QStringLiteral("r2"), QStringLiteral("Status"), VisitAuditRuleStatus::warn,
                        QStringLiteral("Parodontalt status saknas.")},
      VisitAuditVerdict{QStringLiteral("r3"), QStringLiteral("Samtycke"), VisitAuditRuleStatus::fail,
                        QStringLiteral("Inget samtycke dokumenterat.")}};
  j.auditResult = audit;
  return j;
}

// Signing leaves the status at done; the fields set here are what tells the signed visit apart.
// The hash is taken over the same summary that is copied as the signed text, so the two agree.
// Dereferencing the summary relies on sample filling it, which it does for done alone. The times
// run in order: created 8:00, audited 8:20, signed 9:05, addendum 9:40.
LocalRecordingJob signedSample() {
  LocalRecordingJob j = sample(LocalJobStatus::done);
  j.signedAt = PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(9, 5)), 0);
  j.signedByName = QStringLiteral("Anna Berg");
  j.signedNoteText = j.summary;
  j.signedNoteSha256 = NoteSigningRepo::sha256Hex(*j.summary);
  NoteAmendment a;
  a.text = QStringLiteral("Röntgen 46 tagen, ingen periapikal förändring.");
  a.createdAt = PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(9, 40)), 0);
  a.actorName = QStringLiteral("Anna Berg");
  j.amendments = {a};
  return j;
}

struct Look {
  const char* name;
  LocalRecordingJob job;
  // Empty for the stages where nothing is being worked on.
  std::optional<LocalJobProgress> progress;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "local_recording_detail_gallery");
  if (!pictures) return 2;
  LocalRecordingJob processing = sample(LocalJobStatus::summarizing);
  const QList<Look> looks = {
      {"queued", sample(LocalJobStatus::queued), std::nullopt},
      {"processing", processing, LocalJobProgress{kId, PipelinePhase::summarizing, 1, 4}},
      {"done", sample(LocalJobStatus::done), std::nullopt},
      {"signed", signedSample(), std::nullopt},
  };
  LocalPipelineHarness harness;
  // Declared after the harness and outside the loops: the service is destroyed before the harness,
  // and each window, with the page that points to the service, is gone before either.
  auto service = harness.make();
  bool ok = true;
  for (Brightness brightness : {Brightness::Light, Brightness::Dark}) {
    for (const Look& look : looks) {
      QWidget window;
      theme_install::install(AppTheme::forBrightness(brightness), &window);
      AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en")));
      service->jobs.set({look.job});
      // Set on every round, also when empty. The service is shared, so the progress of the
      // processing look would otherwise still be there for the done look.
      service->progress.set(look.progress);
      LocalRecordingDetailPage::Services s;
      s.pipeline = service.get();
      s.isRecording = [] { return false; };
      s.close = [] {};
      auto* page = new LocalRecordingDetailPage(kId, std::move(s), &window);
      window.setGeometry(0, 0, 1000, 900);
      // The window has no layout, so the page takes its size by hand, and only after the window
      // has its own.
      page->setGeometry(window.rect());
      window.show();
      if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the %s window did not show\n", look.name);
        ok = false;
        continue;
      }
      QCoreApplication::sendPostedEvents();
      const QString name = QStringLiteral("local-detail-%1-%2")
                               .arg(QString::fromLatin1(look.name),
                                    brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"));
      // The &= does not short-circuit, so the picture is taken even when an earlier one failed.
      ok &= gallery::shoot(*pictures, name);
    }
  }
  return ok ? 0 : 1;
}

}  // namespace local_recording_detail_gallery
