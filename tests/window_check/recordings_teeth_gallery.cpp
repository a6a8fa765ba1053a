// The teeth tab of a recording's detail pane in a real window on an X server, for a look by eye: in
// the pane's frame, a chart with stored findings of every type (from the device's copy; the chart
// never answers past it) and the recording's drafts over them, tooth 16 selected; beside it the tab
// of a recording without a patient. In the light and the dark theme and in Arabic from right to
// left, where the arches keep their sides. scripts/lib/recordings_teeth_gallery.sh runs it under
// xvfb-run.
#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <cstdio>

#include "odontogram/findings_cache.h"
#include "odontogram/findings_test_support.h"
#include "recordings/views/recordings_audio_strip.h"
#include "recordings/views/recordings_detail_chrome.h"
#include "recordings/views/recordings_odontogram_tab.h"
#include "ui/kv/kv_segmented.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace recordings_teeth_gallery {

namespace {

// The gallery's own sample texts (not the product's), in English and in Arabic.
struct Texts {
  QString locale, eyebrow, title, tabSummary, tabTranscript, tabTeeth;
};

const Texts kEnglish{QStringLiteral("en"),          QStringLiteral("Wednesday 12 March 2025 · 14:05"),
                     QStringLiteral("Eva Ek"),      QStringLiteral("Summary"),
                     QStringLiteral("Transcript"), QStringLiteral("Teeth")};
const Texts kArabic{QStringLiteral("ar"),         QStringLiteral("الأربعاء ١٢ مارس ٢٠٢٥ · ١٤:٠٥"),
                    QStringLiteral("إيفا إيك"), QStringLiteral("الملخص"),
                    QStringLiteral("التفريغ"),  QStringLiteral("الأسنان")};

Finding stored(const char* id, int fdi, FindingType type, const char* surfaces = "") {
  Finding f;
  f.id = QString::fromLatin1(id);
  f.fdi = fdi;
  f.type = type;
  f.surfaces = parseSurfacesShorthand(QString::fromLatin1(surfaces));
  f.createdAt = *PreciseDateTime::fromIsoString(u"2024-04-01T10:00:00Z");
  return f;
}

TranscriptMark markOf(int fdi, FindingType type, const char* surfaces) {
  TranscriptMark m;
  m.fdi = fdi;
  m.type = type;
  m.surfaces = parseSurfacesShorthand(QString::fromLatin1(surfaces));
  m.sentence = QStringLiteral("…");
  return m;
}

struct Gallery {
  HungFindingsPeer peer;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    FindingsRepositoryCache::write(
        peer.prefs, FindingsRepositoryCache::_cacheKey(QStringLiteral("clinicA"), QStringLiteral("p1")),
        {stored("s16", 16, FindingType::restoration, "D"), stored("s17", 17, FindingType::restoration, "MOD"),
         stored("s21", 21, FindingType::crown), stored("s26", 26, FindingType::watch),
         stored("s36", 36, FindingType::missing), stored("s37", 37, FindingType::endo),
         stored("s46", 46, FindingType::caries, "B")});
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    QWidget* w = window.get();

    auto* tab = new RecordingsOdontogramTab(
        {.patientName = x.title,
         .patientPersonalId = QStringLiteral("19121212-1212"),
         .marks = {markOf(16, FindingType::caries, "MO"), markOf(36, FindingType::caries, "O"),
                   markOf(24, FindingType::caries, "D"), markOf(45, FindingType::restoration, "MO")},
         .recordingId = QStringLiteral("r1")},
        {.repository = peer.options(), .openChart = [](OdontogramPage::Inputs) {}}, w);
    tab->selectTooth(16);
    auto* frame = new RecordingsDetailChrome(
        {.eyebrow = x.eyebrow,
         .title = x.title,
         .secondaryTitle = QStringLiteral("19121212-1212"),
         .audioStrip = new RecordingsAudioStrip({.timeLabel = QStringLiteral("12:40"), .waveSeed = 42}, w),
         .tabs = new KvSegmented({.tabs = {{.id = QStringLiteral("summary"), .label = x.tabSummary},
                                           {.id = QStringLiteral("transcript"), .label = x.tabTranscript},
                                           {.id = QStringLiteral("teeth"), .label = x.tabTeeth}},
                                  .selectedId = QStringLiteral("teeth"),
                                  .onChanged = [](const QString&) {}}),
         .body = tab},
        w);

    auto* unlinked = new RecordingsOdontogramTab({.marks = {markOf(16, FindingType::caries, "MO")}}, {}, w);

    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(20);
    row->addWidget(frame, 3);
    row->addWidget(unlinked, 2, Qt::AlignTop);
    window->setGeometry(0, 0, 1280, gallery::windowHeight(900));
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "recordings_teeth_gallery");
  if (!pictures) return 2;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic, false), [&](Gallery& gallery, const auto& v) {
    // The chart reads the device's copy once the first frame is out.
    const bool ready = QTest::qWaitFor([&] {
      for (auto* tab : gallery.window->findChildren<RecordingsOdontogramTab*>()) {
        if (tab->repository()) return tab->repository()->status() == RepoStatus::ready;
      }
      return false;
    }, 5000);
    if (!ready) std::printf("the chart did not open from the device's copy\n");
    return ready && gallery::shoot(*pictures, QStringLiteral("recordings-teeth-%1").arg(QString::fromLatin1(v.name)));
  });
  return ok ? 0 : 1;
}

}  // namespace recordings_teeth_gallery
