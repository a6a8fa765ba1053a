// The cloud recording detail page in a real window on an X server, for a look by eye: two pages
// side by side, on the left in the clinic's own register with developer mode (the lone regenerate
// button, the chart marks and the transcript open on a tapped mark), on the right in the journal
// mode with the summary configuration open and a template chosen. In the light and the dark theme
// and in Arabic from right to left.
// scripts/lib/recording_detail_page_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cstdio>

#include "base/async/value_notifier.h"
#include "recordings/views/highlighted_transcript_text.h"
#include "recordings/views/recording_detail_page.h"
#include "recordings/views/recording_detail_sections.h"
#include "recordings/views/recording_view_rig.h"
#include "support/silent_audio_player_port.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace recording_detail_page_gallery {

namespace {

// The gallery's own sample texts (not the product's).
struct Texts {
  // The summary is HTML, while the transcript is plain text that names teeth by number so that
  // chart marks can point into it.
  QString locale, patient, summary, transcript, templateName, templateText;
};

const Texts kEnglish{
    QStringLiteral("en"), QStringLiteral("Eva Ek"),
    QStringLiteral("<h3>Visit</h3>\n<p>Routine check-up. <b>Caries</b> on 46 buccal; the crown on 17 is intact.</p>"
                   "<ul><li>Filling 46 at the next visit</li><li>Recall in 12 months</li></ul>"),
    QStringLiteral("Good morning, Eva. Let us look at the teeth. Tooth 17 crown looks fine. "
                   "There is some caries on 46 buccal. We will fill it next time."),
    QStringLiteral("Visit note"), QStringLiteral("Write a short visit note with findings and plan.")};
// The transcript keeps its tooth phrases in English amid the Arabic, which also puts text of both
// directions into one paragraph.
const Texts kArabic{QStringLiteral("ar"), QStringLiteral("إيفا إيك"),
                    QStringLiteral("<p>فحص روتيني. تسوس في السن 46؛ التاج على 17 سليم.</p>"),
                    QStringLiteral("صباح الخير يا إيفا. Tooth 17 crown. 46 caries buccal."),
                    QStringLiteral("ملاحظة الزيارة"), QStringLiteral("اكتب ملاحظة قصيرة عن الزيارة.")};

// Builds services that answer from fixed data, with no server behind them. The two notifiers are
// passed on as bare pointers, so they must outlive the page that receives these services.
RecordingDetailPage::Services servicesFor(const Texts& x, ValueNotifier<QString>* mode, ValueNotifier<bool>* developer) {
  RecordingDetailPage::Services s;
  // Copied out of x and then captured by value, so the lambda below holds no reference to the
  // caller's texts.
  const RecordingDetailTexts texts{x.transcript, x.summary};
  s.fetchTexts = [texts](QString, qint64) -> Task<std::optional<RecordingDetailTexts>> { co_return texts; };
  // Names under the reserved invalid domain never resolve, so this source can be shown but not
  // fetched.
  s.resolveAudio = [](QString) -> Task<std::optional<RecordingAudioSource>> {
    co_return RecordingAudioSource{QStringLiteral("u1/audio/a.m4a"), QStringLiteral("https://storage.invalid/a.m4a")};
  };
  s.cloudAvailable = [] { return false; };
  RecordingDetailAudioController::Functions audio;
  // Finishes at once without using its arguments; the progress callback is never called.
  audio.preparePlayback = [](std::optional<RecordingAudioSource>, QString, std::optional<QString>,
                             std::chrono::milliseconds, std::function<void(double)>) -> Task<QString> {
    co_return QString();
  };
  audio.deleteLocalFile = [](QString) {};
  audio.unavailableText = [] { return QString(); };
  audio.playbackErrorText = [](std::exception_ptr) { return QString(); };
  s.audio = audio;
  // A factory rather than one shared player: each call makes a new silent one.
  s.player = [] { return std::make_unique<SilentAudioPlayerPort>(); };
  s.odontogram = recording_view_rig::emptyChart();
  // Starts from the rig's set of functions and replaces just the two that supply a template and
  // the default choice.
  RecordingDetailTemplateController::Functions t = recording_view_rig::noTemplates();
  const QList<TolbekTemplate> templates{TolbekTemplate{QStringLiteral("t1"), x.templateName, x.templateText}};
  t.fetchTemplates = [templates]() -> Task<QList<TolbekTemplate>> { co_return templates; };
  // Must be the id of the template above. Main waits until the journal page has a selected
  // template before it takes the picture.
  t.fetchDefaultTemplateId = []() -> Task<std::optional<QString>> { co_return QStringLiteral("t1"); };
  s.templates = t;
  s.integrationMode = mode;
  s.developerMode = developer;
  s.clinicIdChanges = [] { return Stream<std::optional<QString>>(); };
  // An empty list inside a filled optional, which is a different answer from std::nullopt: the
  // lookup gave a result, and it holds no patients. The register lookup below does the same.
  s.fetchJournalPatients = []() -> Task<std::optional<QList<PatientSelectionRecord>>> { co_return QList<PatientSelectionRecord>{}; };
  s.fetchRegisterPatients = []() -> Task<std::optional<QList<PatientPickerRecord>>> { co_return QList<PatientPickerRecord>{}; };
  // Reports success without storing anything. Of the other actions, regenerate yields no summary
  // and deleteArtifacts reports false.
  s.savePatientLink = [](QString, PatientSelectionRecord) -> Task<bool> { co_return true; };
  s.regenerate = [](QString, std::optional<QString>, std::optional<QString>) -> Task<std::optional<RegeneratedSummary>> {
    co_return std::nullopt;
  };
  s.targetLanguage = []() -> Task<QString> { co_return QStringLiteral("en"); };
  s.deleteArtifacts = [](QString) -> Task<bool> { co_return false; };
  s.onBack = [] {};
  return s;
}

struct Gallery {
  // Each page gets a mode notifier of its own, which lets one window show both modes at once. The
  // developer flag further down is shared by the two pages.
  ValueNotifier<QString> ownMode{QStringLiteral("DizoduRorari")};
  ValueNotifier<QString> journalMode{QStringLiteral("Tolbek")};
  ValueNotifier<bool> developer{true};
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  // Both pages are created with the window as parent, so it deletes them; these pointers only give
  // main access.
  RecordingDetailPage* own = nullptr;
  RecordingDetailPage* journal = nullptr;

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Makes a new item on each call. With one shared item, clearing the patient for the journal
    // page would also clear it on the other page.
    auto item = [&x] {
      return std::make_shared<RecordingItem>(RecordingItem{.fileName = QStringLiteral("recording_20250102_093000.m4a"),
                                                           .date = QDateTime(QDate(2025, 1, 2), QTime(9, 30)),
                                                           .inCloud = true,
                                                           .hasTranscript = true,
                                                           .hasSummary = true,
                                                           .patientName = x.patient,
                                                           .personalId = QStringLiteral("19121212-1212")});
    };
    own = new RecordingDetailPage(item(), servicesFor(x, &ownMode, &developer), window.get());
    auto unlinked = item();
    // The journal page shows a recording that is not linked to a patient, so both name and id are
    // emptied.
    unlinked->patientName.clear();
    unlinked->personalId.clear();
    journal = new RecordingDetailPage(unlinked, servicesFor(x, &journalMode, &developer), window.get());
    // Equal stretch shares the width evenly: 1600 less the 12 of spacing leaves about 794 for each
    // page.
    row->addWidget(own, 1);
    row->addWidget(journal, 1);
    window->setGeometry(0, 0, 1600, 1000);
  }
  // Deletes the pages along with the window while the notifiers they point to are still alive. The
  // member order gives the same result, as the window is declared after them; keep it so if
  // members are moved.
  ~Gallery() { window.reset(); }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "recording_detail_page_gallery");
  if (!pictures) return 2;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic, false), [&](Gallery& g, const auto& v) {
    // The pages load their data through coroutines, so neither content can be counted on right
    // after construction.
    bool ready = QTest::qWaitFor([&] { return g.own->content() && g.journal->content(); }, 5000);
    if (ready) {
      // Opens the summary configuration on the right-hand page; the wait below looks for its
      // template box.
      g.journal->toggleConfig();
      const QList<TranscriptMark> marks = g.own->odontogram()->visibleMarks();
      // Tapping a mark opens the transcript at the matching place. The list is checked first
      // because first() must not be called on an empty one.
      if (!marks.isEmpty()) g.own->onOdoMarkTap(marks.first());
      // The tests run from the outside in, so each pointer is known to be set before the next call
      // goes through it. The content is asked for anew each time instead of being kept from an
      // earlier check.
      ready = QTest::qWaitFor([&] {
        return g.journal->content() && g.journal->content()->config() && g.journal->content()->config()->templateBox() &&
               g.journal->templates()->selectedTemplateId() && g.own->content() &&
               g.own->content()->highlightedTranscript();
      }, 5000);
      // The tapped mark scrolls into view where the page has room to scroll; the picture is taken
      // either way.
      if (ready) (void)QTest::qWaitFor([&] {
        RecordingDetailContent* c = g.own->content();
        // The anchor is the child widget at the tapped mark's place. While there is none, the
        // check reports false and the wait goes on.
        QWidget* anchor = c && c->highlightedTranscript() ? c->highlightedTranscript()->anchorChild() : nullptr;
        if (!anchor) return false;
        // Measured from the top edge of the visible area, so the value is negative while the
        // anchor lies above it.
        const int y = anchor->mapTo(c->scrollArea()->viewport(), QPoint(0, 0)).y();
        // Holds once the page has scrolled at all and the anchor lies in the upper half: in a
        // viewport 900 high, y must be from 0 to 449.
        return c->scrollArea()->verticalScrollBar()->value() > 0 && y >= 0 && y < c->scrollArea()->viewport()->height() / 2;
      }, 5000);
    }
    if (!ready) std::printf("the pages did not load\n");
    // When the pages are not ready, no picture is taken and the look counts as failed, which makes
    // the program end with 1.
    return ready && gallery::shoot(*pictures, QStringLiteral("recording-page-%1").arg(QString::fromLatin1(v.name)));
  });
  return ok ? 0 : 1;
}

}  // namespace recording_detail_page_gallery
