// The chart's views on one page, in a real window on an X server, for a look by eye: the mini
// mouth and the quadrant view of quadrants 1 and 3 over a chart with stored findings of every
// type, drafts and a missing tooth, one tooth selected, in the light and the dark theme and in
// Arabic from right to left (where the pictures of the mouth keep their left and right); and the
// dictation's views: the status pill in each state, the waveform at rest and moving, the live
// partial card and entry chips, one of them half swiped; and the manual tooth sheet open over the
// chart on an AI draft of tooth 16; and the chart page with a recording's drafts and a dictation
// in review beside the overview of a recording's marks.
// scripts/lib/odontogram_gallery.sh runs it under xvfb-run and names the folder for the pictures.
#include <QApplication>
#include <string>
#include <vector>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>

#include <QMouseEvent>

#include "odontogram/findings_read_model.h"
#include "odontogram/views/dictation_cards.h"
#include "odontogram/dictation_recognizer_fake.h"
#include "odontogram/findings_test_support.h"
#include "odontogram/views/dictation_status_pill.h"
#include "odontogram/views/manual_tap_sheet.h"
#include "odontogram/views/waveform.h"
#include "ui/l10n/app_localizations.h"
#include "ui/widgets/modal_overlay.h"
#include "odontogram/views/big_arch_view.h"
#include "odontogram/views/mini_mouth.h"
#include "odontogram/views/odontogram_overview_section.h"
#include "odontogram/views/odontogram_page.h"
#include "recording/fake_microphone.h"
#include "recording/vad_test_audio.h"
#include "support/fake_timers.h"
#include <QTemporaryDir>
#include "ui/kv/kv_page.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace odontogram_gallery {

using namespace Qt::Literals::StringLiterals;

namespace {

// A read model filled by hand in its constructor, so the chart views have findings to draw with no
// repository or loading behind them. Tooth 16 carries both a stored caries and a draft watch, so
// one picture shows the two kinds together.
struct Chart : FindingsRepositoryReadModel {
  Chart() {
    int day = 1;
    // Puts one finding into the given map and moves the day on by one, so the thirteen findings
    // get distinct times from 2024-05-01 to 2024-05-13. The day is padded to two digits, since day
    // 1 has to read as 01 in an ISO date. The parsed time is dereferenced unchecked, so the text
    // must stay a valid date.
    const auto add = [&](FindingMap& map, const char* id, int fdi, FindingType type, const char* surfaces) {
      Finding f;
      f.id = QString::fromLatin1(id);
      f.fdi = fdi;
      f.type = type;
      f.surfaces = parseSurfacesShorthand(QString::fromLatin1(surfaces));
      f.createdAt = *PreciseDateTime::fromIsoString(QStringLiteral("2024-05-%1T10:00:00Z").arg(day++, 2, 10, QLatin1Char('0')));
      map.put(f);
    };
    add(_stored, "s1", 16, FindingType::caries, "MO");
    add(_stored, "s2", 17, FindingType::restoration, "DOB");
    add(_stored, "s3", 15, FindingType::crown, "");
    add(_stored, "s4", 18, FindingType::missing, "");
    add(_stored, "s5", 11, FindingType::caries, "FI");
    add(_stored, "s6", 13, FindingType::watch, "L");
    add(_stored, "s7", 36, FindingType::endo, "");
    add(_stored, "s8", 34, FindingType::caries, "MOD");
    add(_stored, "s9", 31, FindingType::restoration, "P");
    add(_drafts, "d1", 14, FindingType::caries, "O");
    add(_drafts, "d2", 16, FindingType::watch, "B");
    add(_drafts, "d3", 37, FindingType::restoration, "OL");
    add(_drafts, "d4", 24, FindingType::caries, "D");
    // The calls above write straight into the two maps, so this has to come last, once both are
    // full.
    _rebuildByFdi();
  }
};

// The chart page for one look. The constructor sets the theme and the direction but no
// localizations: the caller installs those on the window before showing it.
struct Gallery {
  // Declared before the window, so it is destroyed after it: members go in reverse order, and the
  // views that were built on this chart go first.
  Chart chart;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

  Gallery(Brightness brightness, Qt::LayoutDirection direction, const QString& title) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);
    auto* heading = new QLabel(title);
    column->addWidget(heading);
    auto* mouth = new MiniMouth(chart, {.activeQuadrant = Quadrant::upperRight, .onSelect = [](Quadrant) {}});
    mouth->setFixedWidth(460);
    column->addWidget(mouth);
    // Tooth 16 is selected here because it lies in this quadrant; the lower view below has no
    // selection, so the picture shows both cases.
    auto* upper = new BigArchView(chart, {.quadrant = Quadrant::upperRight, .selectedTooth = 16, .onToothTap = [](int) {}});
    upper->setFixedWidth(520);
    column->addWidget(upper);
    auto* lower = new BigArchView(chart, {.quadrant = Quadrant::lowerLeft, .onToothTap = [](int) {}});
    lower->setFixedWidth(380);
    column->addWidget(lower);
    column->addStretch(1);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new KvPageBody(page));
    window->setGeometry(0, 0, 1280, gallery::windowHeight(900));
  }
};

// Builds one dictated entry. Tooth and type may be nullopt, for a phrase that was heard but names
// no finding, such as e4 below; the surfaces may be an empty string, as for a crown.
DictationEntry entryOf(const char* id, std::optional<int> fdi, std::optional<FindingType> type, const char* surfaces,
                       int seconds, const QString& text) {
  DictationEntry e;
  e.id = QString::fromLatin1(id);
  e.parsed.fdi = fdi;
  e.parsed.type = type;
  e.parsed.surfaces = parseSurfacesShorthand(QString::fromLatin1(surfaces));
  e.parsed.text = text;
  e.elapsed = std::chrono::seconds(seconds);
  return e;
}

// The dictation's views stacked in one column, with texts given here in English or Arabic. Show
// the window first, then call halfSwipe, which needs the chips laid out.
struct DictationGallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  // The chip that halfSwipe drags; the widget tree owns it. The constructor sets it while building
  // the chips, and it stays null if no entry has the id e5.
  EntryChip* swiped = nullptr;

  DictationGallery(Brightness brightness, Qt::LayoutDirection direction, bool arabic) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    // There are just two languages here, chosen by the flag and not by a language code. With
    // GALLERY_LANGUAGES set to sv, this page is therefore in English while the chart page is in
    // Swedish.
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(arabic ? u"ar"_s : u"en"_s));
    // The four texts are given by position, in the same order as the states listed below: idle,
    // listening, paused, review. Swapping two of them would put the wrong words on a pill.
    const DictationStatusPill::Labels labels =
        arabic ? DictationStatusPill::Labels{u"انقر على الميكروفون للبدء"_s, u"جارٍ الاستماع · التدوين"_s,
                                             u"متوقف مؤقتًا"_s, u"المراجعة قبل الحفظ"_s}
               : DictationStatusPill::Labels{u"Tap mic to begin"_s, u"Listening · charting"_s, u"Paused"_s,
                                             u"Review before save"_s};
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    const DictationState states[] = {DictationState::idle, DictationState::listening, DictationState::paused,
                                     DictationState::review};
    auto* pills = new QHBoxLayout();
    pills->setSpacing(12);
    for (DictationState state : states) {
      // The pills share one elapsed time, 3725 seconds, which is 1 hour, 2 minutes and 5 seconds,
      // so the picture shows a time past the hour. The narrow pill below has 65 seconds, just past
      // the minute.
      pills->addWidget(new DictationStatusPill({.state = state, .elapsed = std::chrono::seconds(3725), .labels = labels}));
    }
    // Takes up the spare width of the row, so the pills stay side by side at the reading start
    // instead of spreading out.
    pills->addStretch(1);
    column->addLayout(pills);
    auto* narrow = new DictationStatusPill({.state = DictationState::review, .elapsed = std::chrono::seconds(65), .labels = labels});
    narrow->setFixedWidth(150);
    column->addWidget(narrow);
    auto* resting = new Waveform({.active = false});
    resting->setFixedWidth(318);
    column->addWidget(resting);
    auto* moving = new Waveform({.active = true});
    moving->setFixedWidth(318);
    column->addWidget(moving);

    // The parse is written by hand to match the sentence shown on the card: tooth 46, caries,
    // mesial and occlusal, with a follow-up. No parser runs here, so a change to one needs the
    // same change to the other.
    ParsedFinding parse;
    parse.fdi = 46;
    parse.surfaces = parseSurfacesShorthand(u"MO");
    parse.type = FindingType::caries;
    parse.flagFollowUp = true;
    auto* partial = new LivePartialCard(u"karies 46 mesialt ocklusalt, följ upp"_s, parse);
    partial->setFixedWidth(520);
    column->addWidget(partial);
    // The same card before anything has been heard: no text and no parse.
    auto* empty = new LivePartialCard(QString(), std::nullopt);
    empty->setFixedWidth(520);
    column->addWidget(empty);

    // The entries cover the cases a chip has to draw: surfaces and none, a sentence too long for
    // its line, and a phrase with neither tooth nor type. The one with the id e5 stands last and
    // is the one that gets dragged.
    const QList<DictationEntry> entries = {
        entryOf("e1", 46, FindingType::caries, "MO", 3725, u"karies 46 mesialt ocklusalt"_s),
        entryOf("e2", 21, FindingType::crown, "", 65, u"krona på 21"_s),
        entryOf("e3", 36, FindingType::restoration, "DOB", 130,
                u"fyllning 36 distalt ocklusalt buckalt, en lång mening som inte får plats på en rad"_s),
        entryOf("e4", std::nullopt, std::nullopt, "", 7, u"ser bra ut"_s),
        entryOf("e5", 11, FindingType::endo, "", 12, u"rotfyllning 11"_s),
    };
    for (const DictationEntry& entry : entries) {
      auto* chip = new EntryChip(entry, [] {});
      chip->setFixedWidth(520);
      column->addWidget(chip);
      if (entry.id == u"e5") swiped = chip;
    }
    column->addStretch(1);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new KvPageBody(page));
    window->setGeometry(0, 0, 1280, gallery::windowHeight(900));
  }

  // Drags the last chip a third of its width toward the reading start, and holds it there.
  void halfSwipe() {
    // The reading start is on the left in a left-to-right window and on the right in Arabic. For a
    // chip 520 wide the drag runs from x = 260 to about 87 in the first case, and to about 433 in
    // the second.
    const double towardStart = window->layoutDirection() == Qt::RightToLeft ? 1 : -1;
    const QPointF from(swiped->width() / 2.0, swiped->height() / 2.0);
    const QPointF to = from + QPointF(towardStart * swiped->width() / 3.0, 0);
    QMouseEvent press(QEvent::MouseButtonPress, from, swiped->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
    // sendEvent delivers the event before it returns, so the event can live on the stack. No
    // release follows the press and the move, which is what keeps the chip half open for the
    // picture.
    QCoreApplication::sendEvent(swiped, &press);
    // A move names no button of its own; the left button appears just in the set of buttons held
    // down, which is what marks this as a drag.
    QMouseEvent move(QEvent::MouseMove, to, swiped->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(swiped, &move);
  }
};

// Builds one mark of a recording. A negative start means that its sentence has no place in the
// final transcript.
TranscriptMark markOf(int fdi, FindingType type, const char* surfaces, const QString& sentence, int start) {
  TranscriptMark m;
  m.fdi = fdi;
  m.type = type;
  m.surfaces = parseSurfacesShorthand(QString::fromLatin1(surfaces));
  m.sentence = sentence;
  m.start = start;
  // The end is one past the last character: "krona 26" has 8 characters, so with start 60 it ends
  // at 68. A mark without a place gets -1 at both ends.
  m.end = start < 0 ? -1 : start + int(sentence.size());
  return m;
}

// The chart page of a recording's patient (a chart that never loads past the device's copy, so
// its drafts show) with a dictation of two entries in review, beside the overview of the
// recording's marks with one saved, one selected and one that is not in the final transcript.
struct PageGallery {
  // The fields from here down to the window serve the page through the services built in the
  // constructor. They are declared before the window so that the window, and the page it owns, is
  // destroyed while they still exist.
  HungFindingsPeer peer;
  std::shared_ptr<FakeMicrophoneState> mic = std::make_shared<FakeMicrophoneState>();
  std::shared_ptr<vad_test::DetectorLog> detectorLog = std::make_shared<vad_test::DetectorLog>();
  FakeTimers timers;
  // A clock of its own for the recognizer. dictate moves just the other one, so the recognizer's
  // timers stand still during the dictation.
  FakeTimers recognizerTimers;
  QTemporaryDir audioDir;
  // The page's own callback for recognized text, empty until the page asks for a recognizer.
  // dictate speaks through it.
  StreamingRecognizer::TextCallback deliver;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  OdontogramPage* page = nullptr;

  PageGallery(Brightness brightness, Qt::LayoutDirection direction, const QString& language) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(language));
    // The order matters: the overview below takes the first mark as the selected one and the
    // second as the saved one, by index.
    const QList<TranscriptMark> marks = {
        markOf(16, FindingType::caries, "MO", u"karies på 16 mesialt och ocklusalt"_s, 10),
        markOf(26, FindingType::crown, "", u"krona 26"_s, 60),
        markOf(36, FindingType::missing, "", u"36 saknas"_s, 80),
        markOf(46, FindingType::restoration, "DO", u"fyllning 46 distalt ocklusalt, följ upp vid nästa besök"_s, -1),
    };
    OdontogramPage::Services services;
    services.repository = peer.options();
    services.dictation.microphone = FakeMicrophone::factory(mic);
    // Keeps the page's callback in the field and hands the recognizer a small forwarder to it, so
    // text from the recognizer and text from dictate reach the page the same way. The lambda holds
    // this, so the gallery must stay where it was built.
    services.dictation.recognizers = [this](QString language, WhisperModel model,
                                            StreamingRecognizer::TextCallback onText) {
      deliver = std::move(onText);
      return silentDictationRecognizer(language, model, [this](const QString& t) { deliver(t); }, audioDir.path(),
                                       detectorLog, recognizerTimers);
    };
    services.dictation.modelDownloaded = [](WhisperModel) -> Task<bool> { co_return true; };
    // A coroutine lambda reads its captures through the lambda object, so the object kept in the
    // services has to live until the task has run.
    services.dictation.newWavPath = [this]() -> Task<QString> { co_return audioDir.filePath(u"dict.wav"_s); };
    services.dictation.timers = timers.factory();
    // The dictation stays Swedish whatever the language of the window, because the phrases in
    // dictate are Swedish.
    services.languageCode = u"sv"_s;
    services.showSnack = [](const QString&) {};
    page = new OdontogramPage({.patientName = u"Eva Ek"_s,
                               .patientPersonalId = u"19121212-1212"_s,
                               .draftMarks = marks,
                               .recordingId = u"rec1"_s},
                              std::move(services), window.get());
    auto* side = new QWidget(window.get());
    auto* section = new OdontogramOverviewSection({.marks = marks,
                                                   .onMarkTap = [](const TranscriptMark&) {},
                                                   .selectedMarkKey = marks[0].key(),
                                                   .onRemove = [](const TranscriptMark&) {},
                                                   .onSave = [] {},
                                                   .onOpenChart = [] {},
                                                   .savedMarkKeys = {marks[1].key()}},
                                                  side);
    auto* sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(20, 24, 20, 24);
    sideColumn->addWidget(section);
    sideColumn->addStretch(1);
    // With no margins or spacing in the row, this leaves 1280 - 470 = 810 pixels for the page.
    side->setFixedWidth(470);
    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(page, 1);
    row->addWidget(side);
    window->setGeometry(0, 0, 1280, gallery::windowHeight(900));
  }

  // Two phrases heard and settled, then the dictation turns to review.
  bool dictate() {
    // Has to finish first: starting to listen is what makes the page ask for a recognizer, and
    // that fills the callback used below.
    bool ok = runUntilDone(page->toggleListen());
    if (!deliver) return false;
    deliver(u"karies 14 distalt"_s);
    timers.advance(std::chrono::milliseconds(1600));
    // Recognized text is given as the whole utterance so far, so the first phrase comes again with
    // the second behind it. It must not count twice: two entries are expected at the end, not
    // three.
    deliver(u"karies 14 distalt krona 12"_s);
    // Moves the fake clock by 1600 milliseconds, so the phrase settles without real waiting.
    // Without this step the dictation would turn to review before the second phrase had its pause.
    timers.advance(std::chrono::milliseconds(1600));
    ok &= runUntilDone(page->toggleListen());
    return ok && page->dictation().entries().size() == 2;
  }

  // Runs a task to its end while the event loop keeps turning, and gives false if that takes
  // longer than 10 seconds.
  static bool runUntilDone(Task<void> task) {
    bool done = false;
    // The task and the flag are passed as parameters, not captured. Parameters are kept in the
    // coroutine's own frame, while captures would be gone with this temporary lambda as soon as
    // the statement ends.
    [](Task<void> t, bool* finished) -> Task<void> {
      co_await std::move(t);
      *finished = true;
    }(std::move(task), &done);
    return QTest::qWaitFor([&] { return done; }, 10000);
  }
};

}  // namespace

// Takes four pictures for each variant: the chart, the dictation views, the sheet and the whole
// page, so twelve by default. Exit code 2 means no folder for the pictures, 1 that a window, a
// wait or a picture failed, and 0 that it all worked.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "odontogram_gallery");
  if (!pictures) return 2;
  const QString& folder = *pictures;
  struct Variant {
    // Ends the file names of the variant's pictures, so it has to differ between variants.
    std::string name;
    QString title;
    Brightness brightness;
    Qt::LayoutDirection direction;
    QString language;
  };
  std::vector<Variant> variants = {
      {"light", u"Odontogram"_s, Brightness::Light, Qt::LeftToRight, u"en"_s},
      {"dark", u"Odontogram"_s, Brightness::Dark, Qt::LeftToRight, u"en"_s},
      {"arabic-rtl", u"مخطط الأسنان"_s, Brightness::Light, Qt::RightToLeft, u"ar"_s},
  };
  // GALLERY_LANGUAGES ("sv,uk,ar"): each language once, in the light theme.
  if (qEnvironmentVariableIsSet("GALLERY_LANGUAGES")) {
    variants.clear();
    // Empty parts are skipped, so "sv,,ar" gives two variants. Arabic is the one code laid out
    // from right to left. A variable that is set but empty leaves no variants, and the run ends
    // with 0 and no pictures.
    for (const QString& code : qEnvironmentVariable("GALLERY_LANGUAGES").split(u',', Qt::SkipEmptyParts))
      variants.push_back({code.toStdString(), lookupAppLocalizations(code)->odo_page_title(), Brightness::Light,
                          code == u"ar" ? Qt::RightToLeft : Qt::LeftToRight, code});
  }
  // Gathers the results with &=, which still evaluates its right side after a failure, so one bad
  // picture does not keep the later ones from being taken.
  bool ok = true;
  for (const Variant& v : variants) {
    // Set before the views are built, because widgets made without a parent start with the
    // application's direction.
    QApplication::setLayoutDirection(v.direction);
    // This variable has the same name as the gallery namespace. Calls such as gallery::shoot still
    // work, since a name before :: is looked up among namespaces and types and not among
    // variables.
    Gallery gallery(v.brightness, v.direction, v.title);
    AppLocalizationsScope::install(gallery.window.get(), lookupAppLocalizations(v.language));
    gallery.window->show();
    if (!QTest::qWaitForWindowExposed(gallery.window.get())) return 1;
    // Delivers what is waiting in the queue, such as layout requests, and then lets the window
    // paint, so the picture shows the finished layout.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ok &= gallery::shoot(folder, QStringLiteral("odontogram-%1").arg(QString::fromStdString(v.name)));
    gallery.window->hide();

    DictationGallery dictation(v.brightness, v.direction, v.direction == Qt::RightToLeft);
    dictation.window->show();
    if (!QTest::qWaitForWindowExposed(dictation.window.get())) return 1;
    // Comes after the window is exposed, because the drag is worked out from the chip's laid-out
    // width and place on the screen.
    dictation.halfSwipe();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ok &= gallery::shoot(folder, QStringLiteral("odontogram-dictation-%1").arg(QString::fromStdString(v.name)));
    dictation.window->hide();

    // The sheet over the chart, on a chart that never loads (its drafts show at once).
    HungFindingsPeer peer;
    FindingsRepository repository(QStringLiteral("19121212-1212"), {}, peer.options());
    Finding draft;
    draft.id = QStringLiteral("odo_r1_16|caries|MO");
    draft.fdi = 16;
    draft.type = FindingType::caries;
    draft.surfaces = {Surface::M, Surface::O};
    draft.createdAt = *PreciseDateTime::fromIsoString(u"2024-05-01T10:00:00Z");
    draft.createdBy = QStringLiteral("ai-draft");
    // This repository serves the sheet alone. The chart behind it draws the samples of its own
    // Chart, so the draft made here does not appear there.
    repository.setSessionDrafts({draft});
    Gallery chart(v.brightness, v.direction, v.title);
    AppLocalizationsScope::install(chart.window.get(),
                                   lookupAppLocalizations(v.language));
    chart.window->show();
    if (!QTest::qWaitForWindowExposed(chart.window.get())) return 1;
    bool sheetClosed = false;
    // As in runUntilDone, what the coroutine needs is passed as parameters so that it outlives the
    // temporary lambda. The finding is copied; the host and the repository are pointers and must
    // outlive the sheet.
    [](QWidget* host, FindingsRepository* repo, Finding existing, bool* done) -> Task<void> {
      // Into a named task first: GCC 12 destroys the temporaries of a co_await expression twice.
      Task<void> sheet = showManualTapSheet(host, u"clinicA"_s, existing, 16, [] {}, *repo);
      co_await std::move(sheet);
      *done = true;
    }(chart.window.get(), &repository, draft, &sheetClosed);
    // Once the sheet has faded and slid in, the overlay drops its fade.
    ok &= QTest::qWaitFor([&] {
      // Looked up afresh at each poll, since the overlay may not be there yet at the first one.
      auto* overlay = chart.window->findChild<ModalOverlay*>();
      return overlay && overlay->content() && !overlay->content()->graphicsEffect();
    }, 5000);
    ok &= gallery::shoot(folder, QStringLiteral("odontogram-sheet-%1").arg(QString::fromStdString(v.name)));
    if (auto* overlay = chart.window->findChild<ModalOverlay*>()) overlay->close();
    // The sheet's task holds a reference to the repository, so it has to finish before the
    // repository is disposed of below.
    ok &= QTest::qWaitFor([&] { return sheetClosed; }, 5000);
    repository.dispose();

    PageGallery pages(v.brightness, v.direction, v.language);
    pages.window->show();
    if (!QTest::qWaitForWindowExposed(pages.window.get())) return 1;
    // Waits for the chart and for the banner's text, so the dictation starts on a page that has
    // settled.
    ok &= QTest::qWaitFor([&] { return pages.page->showsChart() && !pages.page->bannerText().isEmpty(); }, 10000);
    const bool dictated = pages.dictate();
    if (!dictated) std::fprintf(stderr, "the dictation of the page gallery did not reach review\n");
    ok &= dictated;
    // Taken even if the dictation failed, so there is a picture of how far the page got; the exit
    // code still reports the failure.
    ok &= gallery::shoot(folder, QStringLiteral("odontogram-page-%1").arg(QString::fromStdString(v.name)));
    pages.window->hide();
  }
  return ok ? 0 : 1;
}

}  // namespace odontogram_gallery
