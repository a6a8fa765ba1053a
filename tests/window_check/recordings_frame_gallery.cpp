// The Recordings detail frame in a real window on an X server, for a look by eye: a frame with a
// back arrow, a long title with its secondary text and a long eyebrow, actions, the audio strip
// (loading while playing), the four state chips, a summary block with the AI notice and the
// highlighted transcript; beside it a frame without back arrow or play button whose body is the
// waiting view. In the light and the dark theme and in Arabic from right to left.
// scripts/lib/recordings_frame_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>

#include "recordings/views/audio_panel.h"
#include "recordings/views/highlighted_transcript_text.h"
#include "recordings/views/recordings_audio_strip.h"
#include "recordings/views/recordings_detail_chrome.h"
#include "recordings/views/recordings_frame_parts.h"
#include "recordings/views/recordings_state_chip.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_segmented.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace recordings_frame_gallery {

namespace {

// The gallery's own sample texts (not the product's), in English and in Arabic.
struct Texts {
  QString locale, eyebrow, title, secondary, busyTitle, summaryLabel, summary, transcript, marked, tabSummary,
      tabTranscript, tabTeeth, exportPdf, time;
};

const Texts kEnglish{
    QStringLiteral("en"),
    QStringLiteral("Wednesday 12 March 2025 · 14:05 · 58 minutes · recorded in room 3 by Dr Lindqvist"),
    QStringLiteral("Oskar Nyström-Wallenberg af Lindqvist-Holmgren"),
    QStringLiteral("19850312-1234"),
    QStringLiteral("Transcribing…"),
    QStringLiteral("Summary"),
    QStringLiteral("Check-up. Caries on 16 mesial, old filling on 36 to be replaced later."),
    QStringLiteral("Good afternoon, have a seat. Any pain since last time? Only with cold drinks. "
                   "Caries on 16 mesial. The filling on 36 occlusal looks worn. Crown on 21 is fine. "
                   "Rinse now, please, we are nearly done."),
    QStringLiteral("Caries on 16 mesial."),
    QStringLiteral("Summary"), QStringLiteral("Transcript"), QStringLiteral("Teeth"), QStringLiteral("Export PDF"),
    QStringLiteral("12:40 / 58:02")};

const Texts kArabic{QStringLiteral("ar"),
                    QStringLiteral("الأربعاء ١٢ مارس ٢٠٢٥ · ١٤:٠٥ · ٥٨ دقيقة · سُجّلت في الغرفة ٣ لدى الدكتور خالد"),
                    QStringLiteral("عبد الرحمن المنصوري بن يوسف الخطيب"),
                    QStringLiteral("19850312-1234"),
                    QStringLiteral("جارٍ التفريغ النصي…"),
                    QStringLiteral("الملخص"),
                    QStringLiteral("فحص دوري. تسوس في السن ١٦ من الجهة الإنسية، وحشوة قديمة في ٣٦."),
                    QStringLiteral("مساء الخير، تفضل بالجلوس. هل شعرت بألم منذ المرة الماضية؟ فقط مع المشروبات الباردة. "
                                   "تسوس في السن ١٦ من الجهة الإنسية. الحشوة في ٣٦ متآكلة. التاج على ٢١ سليم."),
                    QStringLiteral("تسوس في السن ١٦ من الجهة الإنسية."),
                    QStringLiteral("الملخص"), QStringLiteral("التفريغ"), QStringLiteral("الأسنان"),
                    QStringLiteral("تصدير PDF"), QStringLiteral("12:40 / 58:02")};

KvSegmented* tabs(const Texts& x, const QString& selected) {
  return new KvSegmented({.tabs = {{.id = QStringLiteral("summary"), .label = x.tabSummary},
                                   {.id = QStringLiteral("transcript"), .label = x.tabTranscript},
                                   {.id = QStringLiteral("teeth"), .label = x.tabTeeth}},
                          .selectedId = selected,
                          .onChanged = [](const QString&) {}});
}

struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    QWidget* w = window.get();

    // The full frame.
    auto* body = new QWidget(w);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(16);
    auto* chips = new QHBoxLayout();
    chips->setSpacing(8);
    for (RecordingsMasterState s : {RecordingsMasterState::summarized, RecordingsMasterState::transcribing,
                                    RecordingsMasterState::uploading, RecordingsMasterState::failed})
      chips->addWidget(new RecordingsStateChip(s, w));
    chips->addStretch(1);
    bodyColumn->addLayout(chips);
    auto* summary = new KvLabel({.text = x.summary, .fontSize = 14, .maxLines = 3});
    bodyColumn->addWidget(new RecordingsSummaryBlock(x.summaryLabel, summary, w));
    bodyColumn->addWidget(new RecordingsAiNotice({new KvButton({.label = x.exportPdf, .onPressed = [] {}})}, w));
    const int start = int(x.transcript.indexOf(x.marked));
    TranscriptMark mark;
    mark.fdi = 16;
    mark.type = FindingType::caries;
    mark.surfaces = {Surface::M};
    mark.sentence = x.marked;
    mark.start = start;
    mark.end = start + int(x.marked.size());
    bodyColumn->addWidget(new HighlightedTranscriptText(
        {.text = x.transcript, .marks = {mark}, .selectedKey = mark.key(),
         .anchorKey = std::make_shared<TranscriptAnchorKey>()},
        w));

    auto* full = new RecordingsDetailChrome(
        {.eyebrow = x.eyebrow,
         .title = x.title,
         .secondaryTitle = x.secondary,
         .actions = {new KvButton({.label = x.exportPdf, .onPressed = [] {}}),
                     new KvIconButton({.icon = SymbolIcon{0xE872}, .onTap = [] {}})},  // delete
         .audioStrip = new RecordingsAudioStrip({.timeLabel = x.time, .waveSeed = 42, .playing = true, .loading = true,
                                                 .onPlayPause = [] {}},
                                                w),
         .tabs = tabs(x, QStringLiteral("summary")),
         .body = body,
         .onBack = [] {}},
        w);

    // A frame without back arrow or play button, still processing.
    auto* busy = new RecordingsDetailChrome(
        {.eyebrow = x.eyebrow,
         .title = x.title,
         .titleIsPlaceholder = true,
         .audioStrip = new RecordingsAudioStrip({.timeLabel = x.time, .waveSeed = 9}, w),
         .tabs = tabs(x, QStringLiteral("transcript")),
         .body = new RecordingsBusyView(x.busyTitle, w)},
        w);

    // The audio panel in its states: playing past an hour, paused at the start, preparing with
    // a known download share, preparing without one, an error, and no audio.
    using namespace std::chrono_literals;
    auto* panels = new QWidget(w);
    auto* panelColumn = new QVBoxLayout(panels);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->setSpacing(6);
    const auto panel = [&](AudioPanel::Props props) {
      props.audioLocation = props.audioLocation.value_or(QStringLiteral("https://example.invalid/a.aac"));
      auto* p = new AudioPanel(panels);
      p->setProps(std::move(props));
      panelColumn->addWidget(p);
    };
    panel({.duration = 3'725'000ms, .position = 1'200'000ms, .state = AudioPlayerState::playing});
    panel({.duration = 3'599'000ms, .state = AudioPlayerState::paused});
    panel({.preparing = true, .downloadProgress = 0.424});
    panel({.preparing = true});
    panel({.error = x.busyTitle});
    auto* none = new AudioPanel(panels);
    none->setProps({});
    panelColumn->addWidget(none);
    panelColumn->addStretch(1);

    auto* side = new QVBoxLayout;
    side->setSpacing(20);
    side->addWidget(busy, 1);
    side->addWidget(panels, 1);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(20);
    row->addWidget(full, 3);
    row->addLayout(side, 2);
    window->setGeometry(0, 0, 1280, 900);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "recordings_frame_gallery");
  if (!pictures) return 2;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic, false), [&](Gallery& gallery, const auto& v) {
    return gallery::shoot(*pictures, QStringLiteral("recordings-frame-%1").arg(QString::fromLatin1(v.name)));
  });
  return ok ? 0 : 1;
}

}  // namespace recordings_frame_gallery
