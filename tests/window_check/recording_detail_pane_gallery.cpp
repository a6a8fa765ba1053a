// The cloud recording pane in a real window on an X server, for a look by eye: three panes of one
// linked recording side by side on its summary, transcript and teeth tabs (the chart from the
// device's copy; the chart never answers past it), and a fourth of an unlinked recording still
// uploading; then the first pane while its audio plays. In the light and the dark theme and in Arabic
// from right to left.
// scripts/lib/recording_detail_pane_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <cstdio>

#include "odontogram/findings_cache.h"
#include "odontogram/findings_test_support.h"
#include "recordings/views/recording_detail_pane.h"
#include "recordings/views/recordings_audio_strip.h"
#include "support/silent_audio_player_port.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace recording_detail_pane_gallery {

namespace {

// The gallery's own sample texts (not the product's).
struct Texts {
  // The locale picks the product's translations; the other three fill the recording: the patient's
  // name goes into the item, the summary and transcript come back from fetchTexts.
  QString locale, patient, summary, transcript;
};

// The texts name the same teeth as the findings Gallery writes to the cache, 46 buccal and 16
// distal, so change both together or the tabs will contradict each other.
const Texts kEnglish{QStringLiteral("en"), QStringLiteral("Eva Ek"),
                     QStringLiteral("Routine check-up. Caries on 46 buccal; restoration 16 distal is intact. "
                                    "Plan: filling 46 at the next visit."),
                     QStringLiteral("Good morning, Eva.\n\nThere is some caries on 46, buccal surface.\n\n"
                                    "The filling on 16 looks fine.")};
const Texts kArabic{QStringLiteral("ar"), QStringLiteral("إيفا إيك"),
                    QStringLiteral("فحص روتيني. تسوس في السن 46 من الجهة الخدية؛ الحشوة في 16 سليمة."),
                    QStringLiteral("صباح الخير يا إيفا.\n\nيوجد تسوس في السن 46.\n\nالحشوة في 16 تبدو جيدة.")};

// Builds one finding for the cached chart. Surfaces come in shorthand, such as "D" or "B"; the
// missing tooth passes none. The creation time is fixed, so it does not vary between runs.
Finding stored(const char* id, int fdi, FindingType type, const char* surfaces = "") {
  Finding f;
  f.id = QString::fromLatin1(id);
  f.fdi = fdi;
  f.type = type;
  f.surfaces = parseSurfacesShorthand(QString::fromLatin1(surfaces));
  f.createdAt = *PreciseDateTime::fromIsoString(u"2024-04-01T10:00:00Z");
  return f;
}

// A player whose reports the gallery sends (the first pane's, to show it playing).
struct GalleryAudioReports {
  StreamController<std::chrono::milliseconds> duration;
  StreamController<std::chrono::milliseconds> position;
  StreamController<AudioPlayerState> state;
};

// Replaces only the three streams the gallery drives; the rest stays as SilentAudioPlayerPort has
// it. The port shares ownership of the controllers, so they live as long as either the port or the
// gallery does.
struct GalleryAudioPort : SilentAudioPlayerPort {
  explicit GalleryAudioPort(std::shared_ptr<GalleryAudioReports> r) : reports(std::move(r)) {}
  Stream<std::chrono::milliseconds> onDurationChanged() override { return reports->duration.stream(); }
  Stream<std::chrono::milliseconds> onPositionChanged() override { return reports->position.stream(); }
  Stream<AudioPlayerState> onPlayerStateChanged() override { return reports->state.stream(); }
  std::shared_ptr<GalleryAudioReports> reports;
};

// Fills a pane's services with canned answers, so that what it shows depends only on the texts,
// the peer's cache and the reports. Without reports the pane gets a silent player.
RecordingDetailPane::Services servicesFor(const Texts& x, HungFindingsPeer& peer,
                                          std::shared_ptr<GalleryAudioReports> reports = nullptr) {
  RecordingDetailPane::Services s;
  const RecordingDetailTexts texts{x.transcript, x.summary};
  // The texts are copied into the lambda, but the coroutine reads them through the lambda object,
  // not its own frame: the stored function must outlive a task it has started.
  s.fetchTexts = [texts](QString, qint64) -> Task<std::optional<RecordingDetailTexts>> { co_return texts; };
  s.resolveAudio = [](QString) -> Task<std::optional<RecordingAudioSource>> { co_return std::nullopt; };
  s.cloudAvailable = [] { return false; };
  RecordingDetailAudioController::Functions audio;
  audio.preparePlayback = [](std::optional<RecordingAudioSource>, QString, std::optional<QString>,
                             std::chrono::milliseconds, std::function<void(double)>) -> Task<QString> {
    co_return QString();
  };
  audio.deleteLocalFile = [](QString) {};
  audio.unavailableText = [] { return QString(); };
  audio.playbackErrorText = [](std::exception_ptr) { return QString(); };
  s.audio = audio;
  // Each call makes a new port, but ports made from the same reports listen to the same
  // controllers.
  s.player = [reports]() -> std::unique_ptr<RecordingDetailAudioPlayerPort> {
    if (reports) return std::make_unique<GalleryAudioPort>(reports);
    return std::make_unique<SilentAudioPlayerPort>();
  };
  RecordingDetailOdontogramController::Functions odo;
  // No keys start as dismissed and saving drops them, so one look cannot change the next.
  odo.readDismissedKeys = []() -> Task<QSet<QString>> { co_return QSet<QString>{}; };
  odo.saveDismissedKeys = [](QSet<QString>) -> Task<void> { co_return; };
  odo.fetchSavedFindings = [](QString) -> Task<std::optional<QList<Finding>>> { co_return QList<Finding>{}; };
  odo.saveMarks = [](QString, QList<TranscriptMark>) -> Task<SaveMarksResult> { co_return SaveMarksResult{}; };
  s.odontogram = odo;
  s.teeth = {.repository = peer.options(), .openChart = [](OdontogramPage::Inputs) {}};
  s.integrationMode = [] { return QStringLiteral("DizoduRorari"); };
  return s;
}

// Members are destroyed in reverse order, so the window and its panes go before the peer that
// serves their charts. Keep the peer declared first.
struct Gallery {
  HungFindingsPeer peer;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  std::shared_ptr<GalleryAudioReports> reports = std::make_shared<GalleryAudioReports>();
  // Not owned here: the pane is a child of the window and dies with it.
  RecordingDetailPane* first = nullptr;

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    // The cache is written before any pane exists, because the chart has nothing but this copy to
    // open from.
    FindingsRepositoryCache::write(
        peer.prefs, FindingsRepositoryCache::_cacheKey(QStringLiteral("clinicA"), QStringLiteral("p1")),
        {stored("s16", 16, FindingType::restoration, "D"), stored("s46", 46, FindingType::caries, "B"),
         stored("s36", 36, FindingType::missing)});
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    for (const char* tab : {"summary", "transcript", "teeth"}) {
      auto item = std::make_shared<RecordingItem>(RecordingItem{
          .fileName = QStringLiteral("recording_20250102_093000.m4a"),
          .date = QDateTime(QDate(2025, 1, 2), QTime(9, 30)),
          .inCloud = true,
          .hasTranscript = true,
          .hasSummary = true,
          .patientName = x.patient,
          .personalId = QStringLiteral("19121212-1212")});
      // The reports go to the pane made while first is still null, the summary one. Setting first
      // before this line would leave no pane that can be shown playing.
      auto* pane = new RecordingDetailPane(std::move(item), {}, servicesFor(x, peer, first ? nullptr : reports), window.get());
      if (!first) first = pane;
      pane->selectTab(QString::fromLatin1(tab));
      row->addWidget(pane, 1);
    }
    // Only a name and a date are set; without a patient the recording counts as unlinked.
    auto uploading = std::make_shared<RecordingItem>(
        RecordingItem{.fileName = QStringLiteral("visit.m4a"), .date = QDateTime::fromSecsSinceEpoch(0, Qt::UTC)});
    row->addWidget(new RecordingDetailPane(std::move(uploading), {.onBack = [] {}}, servicesFor(x, peer), window.get()), 1);
    // 1900 px less two margins and three gaps of 16 px leaves 1820, so 455 px for each of the four
    // equally stretched panes if their minimum widths allow.
    window->setGeometry(0, 0, 1900, 900);
  }
};

}  // namespace

// Inside a namespace this is an ordinary function, so the implicit return 0 of a global main does
// not apply.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "recording_detail_pane_gallery");
  if (!pictures) return 2;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic, false), [&](Gallery& gallery, const auto& v) {
    // Polls while events keep running, for at most five seconds, until no pane is loading and each
    // chart that exists is ready. A pane without a teeth tab or repository does not hold up the
    // wait.
    const bool ready = QTest::qWaitFor([&] {
      for (auto* pane : gallery.window->findChildren<RecordingDetailPane*>()) {
        if (pane->body() == RecordingDetailPane::Body::loading) return false;
        if (pane->teethTab() && pane->teethTab()->repository() &&
            pane->teethTab()->repository()->status() != RepoStatus::ready) {
          return false;
        }
      }
      return true;
    }, 5000);
    if (!ready) std::printf("the panes did not load\n");
    bool shot = ready && gallery::shoot(*pictures, QStringLiteral("recording-pane-%1").arg(QString::fromLatin1(v.name)));
    // The first pane plays: its strip shows the position, the rest of the pane stays as it was.
    gallery.reports->duration.add(std::chrono::milliseconds(272000));
    gallery.reports->state.add(AudioPlayerState::playing);
    gallery.reports->position.add(std::chrono::milliseconds(83000));
    const bool playing = QTest::qWaitFor([&] {
      // The strip is looked up afresh on each poll; a null one just means not yet.
      auto* strip = qobject_cast<RecordingsAudioStrip*>(gallery.first->chrome()->audioStrip());
      // 83000 ms is 83 s, or 01:23, and 272000 ms is 272 s, or 04:32.
      return strip && strip->timeText() == QStringLiteral("01:23 / 04:32");
    }, 5000);
    if (!playing) std::printf("the first pane does not show its audio playing\n");
    // Since &= does not short-circuit, this picture is still taken after a failed first one, but
    // the look stays failed.
    shot &= playing && gallery::shoot(*pictures, QStringLiteral("recording-pane-playing-%1").arg(QString::fromLatin1(v.name)));
    return shot;
  });
  return ok ? 0 : 1;
}

}  // namespace recording_detail_pane_gallery
