// A visit whose on-device note cannot be written, in a real window on an X server, for a look by
// eye: the Home tab with its notice after the stop and the visit among the recent ones, then the
// visit's on-device pane of the Recordings tab and its on-device detail page on the real pipeline
// service whose engine runs over the real runtime binding without its library, and the Home tab
// while the job store cannot be written and after a crash left a recording. In English and in
// Arabic from right to left.
// scripts/lib/note_unavailable_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <cstdio>

#include "jobs/gemma_engine.h"
#include "platform/native_language_model_runtime.h"
#include "recordings/views/local_recording_detail_page.h"
#include "recordings/views/local_recording_detail_pane.h"
#include "shell/dashboard_fakes.h"
#include "support/local_pipeline_harness.h"
#include "support/silent_audio_player_port.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace note_unavailable_gallery {

namespace {

// The gallery's own sample texts (not the product's).
struct Texts {
  QString locale, patient, transcript;
};
const Texts kEnglish{QStringLiteral("en"), QStringLiteral("Eva Ek"),
                     QStringLiteral("Good morning, Eva. There is caries on 46, buccal. The filling on 16 looks fine.")};
const Texts kArabic{QStringLiteral("ar"), QStringLiteral("إيفا إيك"),
                    QStringLiteral("صباح الخير يا إيفا. يوجد تسوس في السن 46. الحشوة في 16 تبدو جيدة.")};

void dress(QWidget* window, const Texts& x, Qt::LayoutDirection direction) {
  window->setLayoutDirection(direction);
  theme_install::install(AppTheme::forBrightness(Brightness::Light), window);
  AppLocalizationsScope::install(window, lookupAppLocalizations(QLocale(x.locale)));
}

bool shown(QWidget* window, const char* what) {
  window->setGeometry(0, 0, 1280, 900);
  window->show();
  if (!QTest::qWaitForWindowExposed(window)) {
    std::fprintf(stderr, "the %s window did not show\n", what);
    return false;
  }
  QCoreApplication::sendPostedEvents();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "note_unavailable_gallery");
  if (!pictures) return 2;

  // The real pipeline over the real runtime binding, where no runtime library is installed.
  LocalPipelineHarness harness;
  GemmaEngine withoutRuntime{
      std::make_shared<NativeLanguageModelRuntime>(QStringList{QStringLiteral("/nonexistent/dr_lm_runtime")}),
      QStringLiteral("windows_x64")};
  LocalPipelineService::Options options = harness.options();
  options.engine = &withoutRuntime;
  LocalPipelineService pipeline(options);

  bool ok = true;
  const struct {
    const char* name;
    const Texts* texts;
    Qt::LayoutDirection direction;
  } looks[] = {{"en", &kEnglish, Qt::LeftToRight}, {"ar", &kArabic, Qt::RightToLeft}};
  for (const auto& v : looks) {
    QApplication::setLayoutDirection(v.direction);
    LocalJobFields fields;
    fields.rawTranscript = v.texts->transcript;
    fields.languageTag = v.texts->locale;
    fields.durationSec = 754;
    fields.patientName = v.texts->patient;
    fields.patientSsn = QStringLiteral("19121212-1212");
    const LocalRecordingJob job = runTask(pipeline.enqueue(fields));
    pipeline.maybeStartAfterRecording(std::nullopt);
    if (!QTest::qWaitFor([&] { return pipeline.noteUnavailable.value() && !pipeline.busy.value(); }, 10000)) {
      std::fprintf(stderr, "the pipeline did not find the runtime missing\n");
      return 1;
    }

    {
      // The Home tab: the visit among the recent ones and the notice the stop leaves.
      DashboardFakes fakes;
      fakes.jobs.set(pipeline.jobs.value());
      QWidget window;
      dress(&window, *v.texts, v.direction);
      auto* page = new DashboardPage(fakes.page(), [](const QString&) {}, &window);
      auto* messenger = new SnackMessenger(&window);
      page->setGeometry(0, 0, 1280, 900);
      if (!shown(&window, "Home")) return 1;
      fakes.signIn();
      fakes.noteUnavailable.set(pipeline.noteUnavailable.value());
      if (!QTest::qWaitFor([&] { return !messenger->currentText().isEmpty() && messenger->isVisible(); }, 5000)) {
        std::fprintf(stderr, "the notice did not show\n");
        ok = false;
      }
      ok &= gallery::shoot(*pictures, QStringLiteral("note-unavailable-home-%1").arg(QString::fromLatin1(v.name)));
    }
    {
      // The visit's on-device pane.
      QWidget window;
      dress(&window, *v.texts, v.direction);
      auto* row = new QHBoxLayout(&window);
      row->setContentsMargins(16, 16, 16, 16);
      LocalRecordingDetailPane::Services s;
      s.pipeline = &pipeline;
      s.isRecording = [] { return false; };
      s.player = [] { return std::make_unique<SilentAudioPlayerPort>(); };
      row->addWidget(new LocalRecordingDetailPane(job.id, {}, std::move(s), &window));
      if (!shown(&window, "pane")) return 1;
      ok &= gallery::shoot(*pictures, QStringLiteral("note-unavailable-pane-%1").arg(QString::fromLatin1(v.name)));
    }
    {
      // The visit's on-device detail page.
      QWidget window;
      dress(&window, *v.texts, v.direction);
      LocalRecordingDetailPage::Services s;
      s.pipeline = &pipeline;
      s.isRecording = [] { return false; };
      s.close = [] {};
      auto* page = new LocalRecordingDetailPage(job.id, std::move(s), &window);
      page->setGeometry(0, 0, 1280, 900);
      if (!shown(&window, "detail page")) return 1;
      ok &= gallery::shoot(*pictures, QStringLiteral("note-unavailable-page-%1").arg(QString::fromLatin1(v.name)));
    }
    {
      // The Home tab while visits cannot be saved, with a recording a crash left and visits of the
      // store that did not read.
      DashboardFakes fakes;
      fakes.jobs.set(pipeline.jobs.value());
      fakes.storeUnwritable.set(QStringLiteral("No space left on device"));
      fakes.keptRecordings.set({QStringLiteral("/home/clinic/Documents/anon_3f2a9c1e-5b7d-4e8a-9c0f-1d2e3f4a5b6c.wav")});
      fakes.unreadableJobs.set(LocalJobStore::Unreadable{
          2, {QStringLiteral("/home/clinic/Documents/local_pipeline_jobs.unreadable-20260302-090000.json"),
              QStringLiteral("/home/clinic/Documents/local_pipeline_jobs.unreadable-20260303-081500.json")}});
      QWidget window;
      dress(&window, *v.texts, v.direction);
      auto* page = new DashboardPage(fakes.page(), [](const QString&) {}, &window);
      new SnackMessenger(&window);
      page->setGeometry(0, 0, 1280, 900);
      if (!shown(&window, "Home alerts")) return 1;
      fakes.signIn();
      ok &= gallery::shoot(*pictures, QStringLiteral("store-unwritable-home-%1").arg(QString::fromLatin1(v.name)));
    }
  }
  runTask(pipeline.flush());
  return ok ? 0 : 1;
}

}  // namespace note_unavailable_gallery
