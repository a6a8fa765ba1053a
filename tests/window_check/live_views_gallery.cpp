// The live recording views in a real window on an X server, for a look by eye, while a scripted
// PCM stream "records": the record buttons (recording, paused, idle) and the stop button, the level
// waveform at both heights fed from the stream, the small live waves (running and paused), the
// live transcript box with text and while listening, and four recorder pills (a recording at
// 61 minutes with its patient, a paused one without patient, one known only from the flag, one of
// another account than the signed-in one). In the light and the dark theme and in Arabic from right to left.
// scripts/lib/live_views_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QtEndian>
#include <cmath>

#include "base/async/stream.h"
#include "shell/kv_live_wave.h"
#include "shell/live_transcript_box.h"
#include "shell/mic_button.h"
#include "shell/recorder_pill.h"
#include "shell/recorder_pill_props.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/live_pcm_waveform.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace live_views_gallery {

namespace {

// The gallery's own sample texts (not the product's), in English and in Arabic.
struct Texts {
  QString locale, firstName, lastName, transcript;
};

const Texts kEnglish{QStringLiteral("en"), QStringLiteral("Oskar"), QStringLiteral("Nyström-Wallenberg af Lindqvist"),
                     QStringLiteral("Dentist: Good afternoon, have a seat. Any pain since last time?\n"
                                    "Patient: Only with cold drinks, on the upper right.\n"
                                    "Dentist: Caries on 16 mesial. The filling on 36 occlusal looks worn.\n"
                                    "Patient: Does it need to be replaced today?\n"
                                    "Dentist: Not today. We book a new visit for 36 in March.")};
const Texts kArabic{QStringLiteral("ar"), QStringLiteral("عبد الرحمن"), QStringLiteral("المنصوري بن يوسف الخطيب"),
                    QStringLiteral("الطبيب: مساء الخير، تفضل بالجلوس. هل شعرت بألم منذ المرة الماضية؟\n"
                                   "المريض: فقط مع المشروبات الباردة، في الأعلى على اليمين.\n"
                                   "الطبيب: تسوس في السن ١٦ من الجهة الإنسية. الحشوة في ٣٦ متآكلة.\n"
                                   "المريض: هل يجب استبدالها اليوم؟\n"
                                   "الطبيب: ليس اليوم. نحجز موعدًا جديدًا للسن ٣٦ في مارس.")};

// A made-up voice: syllables of a few mixed tones under an envelope, with pauses between words.
QByteArray scriptedPcm(int fromSample, int count) {
  QByteArray bytes(count * 2, Qt::Uninitialized);
  for (int i = 0; i < count; ++i) {
    const double t = (fromSample + i) / 16000.0;
    const double syllable = std::max(0.0, std::sin(2 * M_PI * 3.1 * t));
    const double word = std::sin(2 * M_PI * 0.45 * t) > -0.55 ? 1.0 : 0.04;
    const double tone = 0.6 * std::sin(2 * M_PI * 180 * t) + 0.3 * std::sin(2 * M_PI * 410 * t) +
                        0.1 * std::sin(2 * M_PI * 1250 * t);
    const double v = std::clamp(0.95 * std::pow(syllable, 1.6) * word * tone * (0.55 + 0.45 * std::sin(t * 1.7)), -1.0, 1.0);
    qToLittleEndian<qint16>(qint16(std::lround(v * 32767)), bytes.data() + 2 * i);
  }
  return bytes;
}

// A scripted recording for one pill.
struct PillSession {
  ValueNotifier<bool> flag{true};
  ValueNotifier<bool> active{true};
  ValueNotifier<bool> paused{false};
  std::chrono::milliseconds elapsed{0};
  std::optional<Patient> patient;
  bool ofAnotherAccount = false;

  RecorderPill::Services services() {
    RecorderPill::Session s;
    s.active = &active;
    s.paused = &paused;
    s.elapsed = [this] { return elapsed; };
    s.patient = [this] { return patient; };
    s.ofAnotherAccount = [this] { return ofAnotherAccount; };
    s.pause = []() -> Task<void> { co_return; };
    s.resume = []() -> Task<void> { co_return; };
    s.stop = []() -> Task<bool> { co_return false; };
    return {.session = s, .recordingFlag = &flag, .timers = {}};
  }
};

struct Gallery {
  StreamController<QByteArray> pcm;
  int fedSamples = 0;
  QTimer feeder;
  PillSession recording, pausedSession, flagOnly, anotherAccount;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  QList<RecorderPill*> pills;

  static constexpr int kFeedSamples = 16000 * 4;  // four seconds

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    QWidget* w = window.get();

    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(18);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(24);
    buttons->addWidget(new MicButton({.recording = true, .paused = false, .onTap = [] {}, .size = 92}, w));
    buttons->addWidget(new StopButton({.onTap = [] {}, .size = 76}, w), 0, Qt::AlignVCenter);
    buttons->addWidget(new MicButton({.recording = true, .paused = true, .onTap = [] {}, .size = 92}, w));
    buttons->addWidget(new MicButton({.recording = false, .paused = false, .onTap = [] {}, .size = 92}, w));
    auto* waves = new QVBoxLayout();
    waves->setSpacing(12);
    waves->addWidget(new KvLiveWave({.color = AppTheme::forBrightness(brightness).colorScheme.primary, .bars = 7,
                                     .height = 16, .paused = false},
                                    w));
    waves->addWidget(new KvLiveWave({.color = AppTheme::forBrightness(brightness).colorScheme.primary, .bars = 4,
                                     .height = 12, .paused = false},
                                    w));
    waves->addWidget(new KvLiveWave({.color = QColor::fromRgba(RecorderPill::kAmber), .bars = 7, .height = 16,
                                     .paused = true},
                                    w));
    buttons->addLayout(waves);
    buttons->addStretch(1);
    column->addLayout(buttons);

    column->addWidget(new LivePcmWaveform({.stream = pcm.stream(), .height = 64, .maxBars = 64}, w));
    column->addWidget(new LivePcmWaveform({.stream = pcm.stream(), .height = 44, .maxBars = 64}, w));

    auto* boxes = new QHBoxLayout();
    boxes->setSpacing(18);
    auto* box = new LiveTranscriptBox({.text = x.transcript, .margin = QMargins()}, w);
    box->setFixedHeight(190);
    boxes->addWidget(box, 3);
    auto* listening = new LiveTranscriptBox({.text = QStringLiteral("   "), .margin = QMargins()}, w);
    listening->setFixedHeight(190);
    boxes->addWidget(listening, 2);
    column->addLayout(boxes);

    recording.elapsed = std::chrono::minutes(61);
    recording.patient = Patient();
    recording.patient->firstName = x.firstName;
    recording.patient->lastName = x.lastName;
    pausedSession.paused.set(true);
    pausedSession.elapsed = std::chrono::seconds(754);
    flagOnly.active.set(false);
    anotherAccount.elapsed = std::chrono::seconds(95);
    anotherAccount.ofAnotherAccount = true;
    for (PillSession* s : {&recording, &pausedSession, &flagOnly, &anotherAccount}) {
      auto* pill = new RecorderPill(recorderPillPropsFor(w, [] {}, [](bool) {}), w, s->services());
      pills.append(pill);
      column->addWidget(pill, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    window->setGeometry(0, 0, 1280, 900);

    // The stream "records" faster than real time, in chunks that split samples now and then.
    feeder.setInterval(4);
    QObject::connect(&feeder, &QTimer::timeout, [this] {
      const int chunk = (fedSamples / 800) % 3 == 0 ? 801 : 799;
      QByteArray bytes = scriptedPcm(fedSamples, chunk);
      if (chunk == 801) bytes.chop(1);  // an odd chunk: its last byte is dropped by the band
      pcm.add(bytes);
      fedSamples += chunk;
      if (fedSamples >= kFeedSamples) feeder.stop();
    });
    feeder.start();
  }

  bool settled() const {
    if (fedSamples < kFeedSamples) return false;
    for (RecorderPill* p : pills)
      if (p->isEntering()) return false;
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "live_views_gallery");
  if (!pictures) return 2;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& gallery, const auto& v) {
    if (!QTest::qWaitFor([&] { return gallery.settled(); }, 20000)) {
      std::fprintf(stderr, "the %s stream did not finish\n", v.name);
      return false;
    }
    return gallery::shoot(*pictures, QStringLiteral("live-views-%1").arg(QString::fromLatin1(v.name)));
  });
  return ok ? 0 : 1;
}

}  // namespace live_views_gallery
