// The on-device visit's pane of the Recordings tab in a real window on an X server, for a look by
// eye: a visit waiting in the queue, one being processed, a finished one, a signed one and a failed
// one, each in two panes side by side (the summary and a second tab); and a press of play on a
// computer without a sound output, which the host's audio player refuses (the snack that says so).
// In the light and the dark theme and in Arabic from right to left.
// scripts/lib/local_recording_detail_pane_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <cstdio>

#include "engine/plugin_channels.h"
#include "odontogram/findings_cache.h"
#include "odontogram/findings_test_support.h"
#include "recording/note_signing_repo.h"
#include "recordings/views/local_recording_detail_pane.h"
#include "recordings/views/recordings_audio_strip.h"
#include "support/channel_fakes.h"
#include "support/local_pipeline_harness.h"
#include "support/silent_audio_player_port.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace local_recording_detail_pane_gallery {

namespace {

const QString kId = QStringLiteral("visit-1");

// The gallery's own sample texts (not the product's).
struct Texts {
  // The constants below fill these by position and all are strings, so a swapped pair would still
  // compile.
  QString locale, patient, transcript, dentist, patientTurn, summary, error, addendum;
};

const Texts kEnglish{QStringLiteral("en"),
                     QStringLiteral("Eva Ek"),
                     QStringLiteral("Good morning, Eva. There is caries on 46, buccal. The filling on 16 looks fine."),
                     QStringLiteral("Good morning, Eva. There is caries on 46, buccal surface."),
                     QStringLiteral("Is it deep?"),
                     QStringLiteral("Routine check-up. Caries 46 buccal; restoration 16 distal intact.\n"
                                    "Plan: filling 46 at the next visit."),
                     QStringLiteral("The language model stopped before the note was written."),
                     QStringLiteral("X-ray of 46 taken, no periapical change.")};
const Texts kArabic{QStringLiteral("ar"),
                    QStringLiteral("إيفا إيك"),
                    QStringLiteral("صباح الخير يا إيفا. يوجد تسوس في السن 46. الحشوة في 16 تبدو جيدة."),
                    QStringLiteral("صباح الخير يا إيفا. يوجد تسوس في السن 46 من الجهة الخدية."),
                    QStringLiteral("هل هو عميق؟"),
                    QStringLiteral("فحص روتيني. تسوس في السن 46؛ الحشوة في 16 سليمة.\nالخطة: حشوة 46 في الزيارة القادمة."),
                    QStringLiteral("توقف النموذج اللغوي قبل كتابة الملاحظة."),
                    QStringLiteral("تم تصوير السن 46 بالأشعة، لا تغيير.")};

// Unlike the summary and the audit, the transcript, turns and chart mark are filled for every
// status, even queued. Failed adds its error and then leaves with the other unfinished states;
// only done goes past the return.
LocalRecordingJob sample(const Texts& x, LocalJobStatus status) {
  LocalRecordingJob j;
  j.id = kId;
  j.createdAt = PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(8, 0)), 0);
  j.patientName = x.patient;
  j.patientSsn = QStringLiteral("19121212-1212");
  j.durationSec = 754;
  j.audioPath = QStringLiteral("/nowhere/visit-1.wav");
  j.rawTranscript = x.transcript;
  j.status = status;
  j.turns = QList<TranscriptTurn>{{0, x.dentist, 1.2, 5}, {1, x.patientTurn, 187.6, 189}, {0, x.transcript, 190, 200}};
  TranscriptMark caries;
  caries.fdi = 46;
  caries.type = FindingType::caries;
  caries.surfaces = parseSurfacesShorthand(QStringLiteral("B"));
  // The tooth number is written with the same digits in the English and the Arabic transcript, so
  // one mark serves both languages.
  caries.sentence = QStringLiteral("46");
  caries.start = 0;
  caries.end = 2;
  j.odontogramMarks = {caries};
  if (status == LocalJobStatus::failed) j.error = x.error;
  if (status != LocalJobStatus::done) return j;
  j.summary = x.summary;
  VisitAuditResult audit;
  audit.profileName = QStringLiteral("Journalkrav");
  audit.generatedAt = PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(8, 20)), 0);
  audit.auditedSource = QStringLiteral("summary");
  audit.verdicts = {
      VisitAuditVerdict{QStringLiteral("r1"), QStringLiteral("Anamnes"), VisitAuditRuleStatus::pass, QString()},
      VisitAuditVerdict{QStringLiteral("r2"), QStringLiteral("Status"), VisitAuditRuleStatus::warn,
                        QStringLiteral("Parodontalt status saknas.")}};
  j.auditResult = audit;
  return j;
}

// Starts from the done sample because the hash dereferences the summary, which is empty in the
// other states. The signed text and the hash both come from that summary, so they match. The
// status stays done.
LocalRecordingJob signedSample(const Texts& x) {
  LocalRecordingJob j = sample(x, LocalJobStatus::done);
  j.signedAt = PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(9, 5)), 0);
  j.signedByName = QStringLiteral("Anna Berg");
  j.signedNoteText = j.summary;
  j.signedNoteSha256 = NoteSigningRepo::sha256Hex(*j.summary);
  NoteAmendment a;
  a.text = x.addendum;
  a.createdAt = PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(9, 40)), 0);
  a.actorName = QStringLiteral("Anna Berg");
  j.amendments = {a};
  return j;
}

// Makes a finding for the chart cache. The date is dereferenced unchecked, which holds only as
// long as the literal parses; keep it a valid ISO time.
Finding stored(const char* id, int fdi, FindingType type, const char* surfaces = "") {
  Finding f;
  f.id = QString::fromLatin1(id);
  f.fdi = fdi;
  f.type = type;
  f.surfaces = parseSurfacesShorthand(QString::fromLatin1(surfaces));
  f.createdAt = *PreciseDateTime::fromIsoString(u"2024-04-01T10:00:00Z");
  return f;
}

struct Look {
  const char* name;
  LocalJobStatus status;
  // When true, main calls signedSample, which always builds a done job, so the status beside it is
  // not read.
  bool isSigned;
  const char* secondTab;
};

}  // namespace

// Returns 2 when there is no picture folder, 1 when a window, snack or picture failed, and 0
// otherwise.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "local_recording_detail_pane_gallery");
  if (!pictures) return 2;
  const std::vector<Look> states = {
      {"queued", LocalJobStatus::queued, false, "transcript"},
      {"processing", LocalJobStatus::summarizing, false, "teeth"},
      {"done", LocalJobStatus::done, false, "transcript"},
      {"signed", LocalJobStatus::done, true, "teeth"},
      {"failed", LocalJobStatus::failed, false, "transcript"},
  };
  LocalPipelineHarness harness;
  auto service = harness.make();
  // The host's audio player as it answers on a computer without a sound output.
  FakeMethodHandler host(QString::fromLatin1(plugin_channels::kAudioPlayer), [](const QString& method, const QVariant&) {
    // Only the calls that start sound are refused. The rest succeed, so the press fails at play
    // itself and not at a step before it.
    if (method == u"play" || method == u"resume")
      return engine::MethodResult::error(QString::fromLatin1(plugin_channels::kAudioPlayerNoOutput),
                                        QStringLiteral("This computer has no sound output"));
    return engine::MethodResult::success();
  });
  FakeEventHandler events(QString::fromLatin1(plugin_channels::kAudioPlayerEvents));
  bool ok = true;
  for (const auto& v : gallery::looks(kEnglish, kArabic, false)) {
    // Set for the whole application as well as on each window, and again on every round, so that
    // right to left does not carry over into a later look.
    QApplication::setLayoutDirection(v.direction);
    for (const Look& look : states) {
      // A new peer for each state, declared before the window: locals are destroyed in reverse
      // order, so the panes go first and the peer they got their options from goes last.
      HungFindingsPeer peer;
      // Two stored findings, on teeth 16 and 36, are put in the cache before any pane exists, so
      // that they are there when a chart loads.
      FindingsRepositoryCache::write(
          peer.prefs, FindingsRepositoryCache::_cacheKey(QStringLiteral("clinicA"), QStringLiteral("p1")),
          {stored("s16", 16, FindingType::restoration, "D"), stored("s36", 36, FindingType::missing)});
      service->jobs.set({look.isSigned ? signedSample(*v.texts) : sample(*v.texts, look.status)});
      QWidget window;
      window.setLayoutDirection(v.direction);
      theme_install::install(AppTheme::forBrightness(v.brightness), &window);
      AppLocalizationsScope::install(&window, lookupAppLocalizations(v.texts->locale));
      auto* row = new QHBoxLayout(&window);
      row->setContentsMargins(16, 16, 16, 16);
      row->setSpacing(16);
      QList<LocalRecordingDetailPane*> panes;
      // The services are built anew for each pane because they are moved into it. Both panes get
      // an equal stretch: of 1280 pixels, 32 go to the margins and 16 to the gap, which leaves
      // about 616 for each.
      for (const char* tab : {"summary", look.secondTab}) {
        LocalRecordingDetailPane::Services s;
        s.pipeline = service.get();
        s.isRecording = [] { return false; };
        s.player = [] { return std::make_unique<SilentAudioPlayerPort>(); };
        s.teeth = {.repository = peer.options(), .openChart = [](OdontogramPage::Inputs) {}};
        auto* pane = new LocalRecordingDetailPane(kId, {}, std::move(s), &window);
        pane->selectTab(QString::fromLatin1(tab));
        row->addWidget(pane, 1);
        panes << pane;
      }
      window.setGeometry(0, 0, 1280, 900);
      window.show();
      if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the %s window did not show\n", look.name);
        ok = false;
        continue;
      }
      QCoreApplication::sendPostedEvents();
      // A pane without a teeth tab, or whose tab has no repository, counts as ready; otherwise a
      // state that shows only the transcript could wait out the full five seconds.
      const bool ready = QTest::qWaitFor([&] {
        for (LocalRecordingDetailPane* pane : panes) {
          if (pane->teethTab() && pane->teethTab()->repository() &&
              pane->teethTab()->repository()->status() != RepoStatus::ready) {
            return false;
          }
        }
        return true;
      }, 5000);
      // Only reported: the picture is still taken and the exit code does not change.
      if (!ready) std::printf("the chart did not load\n");
      ok &= gallery::shoot(*pictures, QStringLiteral("local-pane-%1-%2")
                                          .arg(QString::fromLatin1(look.name), QString::fromLatin1(v.name)));
    }

    // Play on a computer without a sound output.
    HungFindingsPeer peer;
    service->jobs.set({sample(*v.texts, LocalJobStatus::done)});
    QWidget window;
    gallery::dressWindow(&window, v.brightness, v.direction, v.texts->locale);
    auto* snacks = new SnackMessenger(&window);
    // Far longer than the 15000 ms that the two waits below can take together, so the snack is
    // still up when the picture is taken.
    snacks->setDisplayDuration(600000);
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(16, 16, 16, 16);
    // No player is given here, while the panes above get a silent one; play then goes to the host
    // channel, which answers that there is no sound output.
    LocalRecordingDetailPane::Services s;
    s.pipeline = service.get();
    s.isRecording = [] { return false; };
    s.teeth = {.repository = peer.options(), .openChart = [](OdontogramPage::Inputs) {}};
    auto* pane = new LocalRecordingDetailPane(kId, {}, std::move(s), &window);
    row->addWidget(pane, 1);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
      std::fprintf(stderr, "the playback window did not show\n");
      ok = false;
      continue;
    }
    QCoreApplication::sendPostedEvents();
    // If the strip or its button is missing, nothing is pressed, and the wait below runs out and
    // marks the run as failed.
    if (pane->audioStrip() && pane->audioStrip()->playButton()) pane->audioStrip()->playButton()->click();
    if (!QTest::qWaitFor([&] { return !snacks->currentText().isEmpty(); }, 10000)) {
      std::fprintf(stderr, "nothing was said about the play\n");
      ok = false;
    }
    // The text can be set before the bar is on screen, so its visibility is waited for separately.
    // After a failed wait the picture is still taken, to show what was there.
    if (!QTest::qWaitFor([&] { return snacks->isVisible(); }, 5000)) {
      std::fprintf(stderr, "the snack bar did not show\n");
      ok = false;
    }
    ok &= gallery::shoot(*pictures, QStringLiteral("local-pane-no-sound-output-%1").arg(QString::fromLatin1(v.name)));
  }
  return ok ? 0 : 1;
}

}  // namespace local_recording_detail_pane_gallery
