// The chart page over a chart of the document-database emulator, with a scripted microphone and a
// recognizer whose text the test delivers: drafts from a recording's marks, the body by the
// chart's status, the microphone and the save button, the tooth sheet, and the texts in each
// language.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "odontogram/dictation_recognizer_fake.h"
#include "odontogram/findings_test_support.h"
#include "odontogram/odontogram_test_support.h"
#include "odontogram/views/big_arch_view.h"
#include "odontogram/views/big_tooth.h"
#include "odontogram/views/dictation_cards.h"
#include "odontogram/views/dictation_status_pill.h"
#include "odontogram/views/waveform.h"
#include "odontogram/views/manual_tap_sheet.h"
#include "odontogram/views/mini_mouth.h"
#include "odontogram/views/odontogram_page.h"
#include "recording/fake_microphone.h"
#include "recording/vad_test_audio.h"
#include "ui/kv/kv_button.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace odontogram_page_test {

using namespace std::chrono_literals;

namespace {

// Seeded patients carry this personal id unless a test brings its own; openLoaded() fills it in
// when the inputs leave the id empty.
const char* kPersonalId = "19121212-1212";

// Builds a mark that spans its whole sentence. The end is counted in QString characters and not in
// bytes of the literal, so "karies 16" gives 0 to 9. An empty surfaces text stands for a finding
// on the whole tooth, as the crown on 26 below.
TranscriptMark markOf(int fdi, FindingType type, const char* surfaces, const char* sentence) {
  TranscriptMark m;
  m.fdi = fdi;
  m.type = type;
  m.surfaces = parseSurfacesShorthand(QString::fromLatin1(surfaces));
  m.sentence = QString::fromUtf8(sentence);
  m.start = 0;
  m.end = int(m.sentence.size());
  return m;
}

// Holds one page at a time in a window of its own. The database side (options(), uid, clock,
// seeding) comes from the base fixture, and the dictation's surroundings are the members at the
// end of the class. The services read those members when they are called, so a test may change
// them while the page is open.
class OdontogramPageTest : public FindingsEmulatorTest {
 protected:
  void TearDown() override {
    // The page hands its dictation and chart to their disposal, which ends with the chart gone;
    // it must be over before the database client goes.
    QPointer<FindingsRepository> chart = page ? &page->repository() : nullptr;
    // The page is a child of the window and dies with it, which is why the pointer to its chart is
    // taken before this line.
    window.reset();
    // A QPointer turns null when its object is destroyed, so this waits for the real end of the
    // chart and not for a fixed time.
    EXPECT_TRUE(spinUntil([&] { return chart.isNull(); })) << "the page's chart outlived it";
    FindingsEmulatorTest::TearDown();
  }

  // Returns as soon as the window is shown, with the chart still loading, so that a test can look
  // at the first frame. Tests that need the findings go through openLoaded() or wait for the
  // repository's status themselves.
  OdontogramPage& open(OdontogramPage::Inputs inputs, const char* language = "en",
                       Qt::LayoutDirection direction = Qt::LeftToRight) {
    // Tests that walk a table call this once for each case. The former page goes first, and its
    // chart is awaited as in TearDown, so two charts never work on the same emulator data at once.
    if (page) {
      QPointer<FindingsRepository> chart = &page->repository();
      window.reset();
      page = nullptr;
      EXPECT_TRUE(spinUntil([&] { return chart.isNull(); }));
    }
    // Direction, theme and catalogue are put on the window before the page is built as its child,
    // so the page finds them from its first frame on.
    window = std::make_unique<QWidget>();
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::light(), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QString::fromLatin1(language)));
    OdontogramPage::Services s;
    s.repository = options();
    s.dictation.microphone = FakeMicrophone::factory(mic);
    // Keeping the callback lets the test play the recognizer: calling deliver(text) is the same as
    // the recognizer reporting text. The silent recognizer reports through `deliver` too, looked
    // up at the time of the call. Because `deliver` is set only here, it also shows whether a
    // recognizer was ever asked for.
    s.dictation.recognizers = [this](QString language, WhisperModel model, StreamingRecognizer::TextCallback onText) {
      deliver = std::move(onText);
      return silentDictationRecognizer(language, model, [this](const QString& t) { deliver(t); }, audioDir.path(),
                                       detectorLog, recognizerTimers);
    };
    // Asked anew at each call, so a test can let the model appear while the page is open.
    s.dictation.modelDownloaded = [this](WhisperModel) -> Task<bool> { co_return modelOnDisk; };
    // Each recording gets the same path, inside a folder that is removed with the fixture.
    s.dictation.newWavPath = [this]() -> Task<QString> { co_return audioDir.filePath(QStringLiteral("dict.wav")); };
    s.dictation.timers = dictationTimers.factory();
    // The author of a finding follows the base fixture's uid at the time of asking; no uid means
    // signed out, and then there is no account to give.
    s.actors = std::make_shared<ActorRepo>(
        [this]() -> std::optional<ActorRepo::Account> {
          if (!uid) return std::nullopt;
          return ActorRepo::Account{*uid, std::nullopt, QStringLiteral("Dr Berg")};
        },
        []() -> Task<std::optional<QString>> { co_return std::nullopt; });
    // This stays Swedish whatever catalogue is installed on the window. The phrases dictated below
    // are Swedish in the English tests too.
    s.languageCode = QStringLiteral("sv");
    // Snack texts are collected instead of shown. A save reports its end here, good or bad, so
    // tests wait for the list to be filled and clear it before they wait for a second text.
    s.showSnack = [this](const QString& text) { snacks << text; };
    s.onBack = [this] { ++backs; };
    // The window owns the page through the parent; the member `page` is only a way to reach it and
    // is reset when the window is replaced.
    page = new OdontogramPage(std::move(inputs), std::move(s), window.get());
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    window->resize(900, 1000);
    window->show();
    return *page;
  }
  // Seeds the patient before the page opens, so that the chart finds them, and returns with the
  // findings loaded. A test that calls it again seeds the same "p1" once more.
  OdontogramPage& openLoaded(OdontogramPage::Inputs inputs = {}, const char* language = "en",
                             Qt::LayoutDirection direction = Qt::LeftToRight) {
    if (inputs.patientPersonalId.isEmpty()) inputs.patientPersonalId = QString::fromLatin1(kPersonalId);
    seedPatient("p1", inputs.patientPersonalId);
    OdontogramPage& p = open(std::move(inputs), language, direction);
    // Two waits: the status turns ready when the chart has its patient, and the first snapshot is
    // what brings the stored findings.
    EXPECT_TRUE(spinUntil([&] { return p.repository().status() == RepoStatus::ready; }));
    EXPECT_TRUE(runTask(p.repository().firstSnapshot()));
    return p;
  }

  // The fake clock and the dictation's timers move together.
  void advance(std::chrono::milliseconds by) {
    // Moves in steps of at most 100 ms, so that timers due at different moments fire near their
    // own time: 1500 ms make 15 steps, 250 ms would make 100, 100 and 50.
    while (by > 0ms) {
      const auto step = std::min(by, 100ms);
      // The clock moves before the timers, so a callback that fires in this step already reads the
      // new time. The step is turned from milliseconds into microseconds: 100 ms are 100,000.
      clock = PreciseDateTime::fromMicrosSinceEpoch(clock.toMicrosSinceEpoch() + step.count() * 1000);
      dictationTimers.advance(step);
      by -= step;
    }
  }
  // Listens, says the phrases one after the other (each settles), and turns to review.
  void dictate(OdontogramPage& p, const QStringList& phrases) {
    // The fatal assertions in here leave only this helper and not the test, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. The page must not be listening yet, since the toggle would then
    // stop it.
    runTask(p.toggleListen());
    ASSERT_EQ(p.dictation().state(), DictationState::listening);
    QString text;
    for (const QString& phrase : phrases) {
      // The recognizer reports the whole text heard so far and not just the new words, so the
      // phrases add up: the second report is "karies 16 mesialt fyllning 26 distalt". The pause of
      // 1500 ms after each report is what lets a phrase settle into an entry.
      text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + phrase;
      deliver(text);
      advance(1500ms);
    }
    // One entry for each phrase shows that each one settled by itself; two phrases run together
    // would already fail here.
    ASSERT_EQ(p.dictation().entries().size(), phrases.size());
    runTask(p.toggleListen());
    ASSERT_EQ(p.dictation().state(), DictationState::review);
  }
  // Gives the overlay that holds an open tooth sheet, or null. One that is closing is passed over
  // although it is still a child of the window, so a test that needs the sheet gone looks for any
  // overlay at all instead.
  ModalOverlay* sheetOverlay() const {
    for (ModalOverlay* o : window->findChildren<ModalOverlay*>())
      if (!o->isClosing() && o->findChild<ManualTapSheet*>()) return o;
    return nullptr;
  }

  std::unique_ptr<QWidget> window;
  OdontogramPage* page = nullptr;
  std::shared_ptr<FakeMicrophoneState> mic = std::make_shared<FakeMicrophoneState>();
  std::shared_ptr<vad_test::DetectorLog> detectorLog = std::make_shared<vad_test::DetectorLog>();
  // advance() moves only these timers; the recognizer's own, below, are not moved by this fixture.
  FakeTimers dictationTimers;
  FakeTimers recognizerTimers;
  QTemporaryDir audioDir;
  // Empty until the page first starts to listen. Calling it before that would throw
  // std::bad_function_call.
  StreamingRecognizer::TextCallback deliver;
  QStringList snacks;
  int backs = 0;
  bool modelOnDisk = true;
};

TEST(OdontogramPageDrafts, MarksBecomeTheFindingsTheyAreSavedAs) {
  const PreciseDateTime now = *PreciseDateTime::fromIsoString(u"2024-05-01T10:00:00Z");
  TranscriptMark mark = markOf(16, FindingType::caries, "MO", "karies 16");
  mark.flagFollowUp = true;
  // The function is static and takes the time as an argument, so this test needs neither a page
  // nor the emulator.
  const QList<Finding> fromRecording = OdontogramPage::draftsFromMarks({mark}, QStringLiteral("rec/1"), now);
  ASSERT_EQ(fromRecording.size(), 1);
  const Finding& f = fromRecording.front();
  // The id is "odo_", the recording's id, "_" and then tooth, type and surfaces parted by bars.
  // "rec/1" turns into "rec_1", since a slash would split a document path.
  EXPECT_EQ(f.id, "odo_rec_1_16|caries|MO") << "every / made _";
  // Drafts and saved findings must get the same id from the same mark: that is how the chart knows
  // a draft that has been stored already.
  EXPECT_EQ(f.id, markFindingId(mark, QStringLiteral("rec/1")));
  EXPECT_EQ(f.createdBy, "ai-draft");
  EXPECT_EQ(f.source, FindingSource::voice);
  // Only the id has its slash replaced; the reference to the recording keeps it.
  EXPECT_EQ(f.recordingId, "rec/1");
  EXPECT_EQ(f.utterance, "karies 16");
  EXPECT_TRUE(f.flagFollowUp);
  EXPECT_EQ(f.createdAt, now);
  EXPECT_EQ(f.revision, 1);

  const QList<Finding> withoutRecording = OdontogramPage::draftsFromMarks({mark}, std::nullopt, now);
  // Without a recording its part of the id is empty, which leaves the two underscores side by
  // side.
  EXPECT_EQ(withoutRecording.front().id, "odo__16|caries|MO");
  EXPECT_FALSE(withoutRecording.front().recordingId.has_value());
}

TEST(OdontogramPageTexts, CountedTextsFollowEachLanguage) {
  const auto en = lookupAppLocalizations(QStringLiteral("en"));
  EXPECT_EQ(OdontogramPage::saveLabel(1, *en), "Save 1 finding");
  EXPECT_EQ(OdontogramPage::saveLabel(3, *en), "Save 3 findings");
  // English has a single plural form, so 21 reads like 3. In Ukrainian, further down, 21 takes the
  // form of 1.
  EXPECT_EQ(OdontogramPage::saveLabel(21, *en), "Save 21 findings");
  const auto arabic = lookupAppLocalizations(QStringLiteral("ar"));
  // Arabic has a dual: the noun itself says "two", so no digit appears in the label.
  EXPECT_EQ(OdontogramPage::saveLabel(2, *arabic), "حفظ نتيجتين");

  struct Case {
    const char* language;
    int count;
    const char* snack;
  };
  // The Ukrainian rows cover its three forms: 1 and 21 share one, 3 takes the second and 5 the
  // third. Swedish "fynd" is the same in singular and plural, and Arabic writes one as a word,
  // without a digit.
  const Case cases[] = {
      {"en", 1, "Saved 1 finding to the odontogram"},
      {"en", 3, "Saved 3 findings to the odontogram"},
      {"sv", 1, "Sparade 1 fynd till odontogrammet"},
      {"sv", 4, "Sparade 4 fynd till odontogrammet"},
      {"uk", 1, "Збережено 1 знахідку до одонтограми"},
      {"uk", 3, "Збережено 3 знахідки до одонтограми"},
      {"uk", 5, "Збережено 5 знахідок до одонтограми"},
      {"uk", 21, "Збережено 21 знахідку до одонтограми"},
      {"ar", 1, "تم حفظ نتيجة واحدة في مخطط الأسنان"},
  };
  for (const Case& c : cases) {
    const auto l10n = lookupAppLocalizations(QString::fromLatin1(c.language));
    EXPECT_EQ(l10n->odo_overview_savedSnack(c.count), QString::fromUtf8(c.snack)) << c.language << " " << c.count;
  }
  const auto uk = lookupAppLocalizations(QStringLiteral("uk"));
  // 1, 2 and 7 again pick the three Ukrainian forms, this time for the noun "draft".
  EXPECT_EQ(uk->odo_draftOverlayBanner(1), "1 чернетка ШІ із запису — пунктиром, ще не збережено");
  EXPECT_EQ(uk->odo_draftOverlayBanner(2), "2 чернетки ШІ із запису — пунктиром, ще не збережено");
  EXPECT_EQ(uk->odo_draftOverlayBanner(7), "7 чернеток ШІ із запису — пунктиром, ще не збережено");
}

// Three marks, the first of which was stored earlier from the same recording. The banner starts at
// 3 and falls to 2 once the chart has loaded and the stored finding has taken the place of its
// draft.
TEST_F(OdontogramPageTest, BannerCountsOnlyTheMarksNotStoredYet) {
  const QList<TranscriptMark> marks = {markOf(16, FindingType::caries, "MO", "karies 16"),
                                       markOf(26, FindingType::crown, "", "krona 26"),
                                       markOf(36, FindingType::restoration, "O", "fyllning 36")};
  seedPatient("p1", kPersonalId);
  Json stored = Json::parse(R"({"fdi":16,"type":"caries","surfaces":["M","O"],"createdAt":"2024-04-01T10:00:00Z",
                                "createdBy":"clinicA","source":"voice"})");
  // The id is made with the same recording id that the page is opened with. With another one the
  // stored caries would count as a different finding, and the banner would stay at 3.
  stored["id"] = markFindingId(marks[0], QStringLiteral("rec1")).toStdString();
  seedFinding("p1", stored);

  OdontogramPage& p = open({.patientName = QStringLiteral("Eva Ek"),
                            .patientPersonalId = QString::fromLatin1(kPersonalId),
                            .draftMarks = marks,
                            .recordingId = QStringLiteral("rec1")});
  // The first frame shows the drafts, before the chart has loaded.
  EXPECT_EQ(p.bannerText(), "3 AI draft markings from the recording — shown dashed, not yet saved");
  EXPECT_TRUE(p.showsChart());
  // The name is shown in capitals, although it is passed in as "Eva Ek".
  EXPECT_EQ(p.patientNameText(), "EVA EK");
  EXPECT_EQ(p.titleText(), "Odontogram");

  ASSERT_TRUE(spinUntil([&] { return p.repository().status() == RepoStatus::ready; }));
  ASSERT_TRUE(runTask(p.repository().firstSnapshot()));
  // The banner may follow the snapshot a little later, so it is awaited. The space after the digit
  // keeps a count such as 20 from passing.
  ASSERT_TRUE(spinUntil([&] { return p.bannerText().startsWith(u"2 "); }));
  EXPECT_EQ(p.bannerText(), "2 AI draft markings from the recording — shown dashed, not yet saved");
  // Exactly one finding on 16: the draft was replaced and does not stand beside the stored one.
  ASSERT_EQ(p.repository().forFdi(16).size(), 1);
  EXPECT_EQ(p.repository().forFdi(16).front().createdBy, "clinicA") << "the stored finding, not its draft";
  // A mark that has no stored finding stays a draft after loading.
  EXPECT_TRUE(p.repository().isDraft(markFindingId(marks[1], QStringLiteral("rec1"))));
}

TEST_F(OdontogramPageTest, BodyFollowsTheChartStatus) {
  struct Case {
    const char* name;
    const char* personalId;
    bool signedIn;
    const char* language;
    const char* text;
  };
  // An id of blanks and an id that nobody has both end in the same text. The signed-out rows use
  // the id of the seeded patient, so only the missing account can be the reason for their text.
  const Case cases[] = {
      {"blank id", "  ", true, "en", "Patient not found."},
      {"unknown patient", "20000101-0000", true, "en", "Patient not found."},
      {"signed out", kPersonalId, false, "en", "Sign in to view this patient's chart."},
      {"signed out, Swedish", kPersonalId, false, "sv", "Logga in för att se patientens karta."},
  };
  seedPatient("p1", kPersonalId);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the page opens, as its chart starts to look for the patient from then on.
    uid = c.signedIn ? std::optional<QString>(QStringLiteral("clinicA")) : std::nullopt;
    OdontogramPage& p = open({.patientPersonalId = QString::fromLatin1(c.personalId)}, c.language);
    EXPECT_EQ(p.patientNameText(), "") << "no name, only the title";
    // The error text is empty while the chart is still loading, so its first appearance marks the
    // end of the attempt. The status number is printed to tell a wrong status from a slow one.
    EXPECT_TRUE(spinUntil([&] { return !p.errorText().isEmpty(); })) << "status " << int(p.repository().status());
    EXPECT_EQ(p.errorText(), QString::fromUtf8(c.text));
    EXPECT_FALSE(p.showsChart());
    EXPECT_EQ(p.bannerText(), "") << "no marks, no banner";
    EXPECT_EQ(p.repository().visibleDraftCount(), 0);
  }
}

// Walks the microphone button through its states: idle to listening, listening to review, review
// to listening, and paused to listening.
TEST_F(OdontogramPageTest, MicrophoneSwitchesBetweenListeningAndReview) {
  OdontogramPage& p = openLoaded();
  EXPECT_EQ(p.statusPill()->labelText(), "TAP MIC TO BEGIN");
  EXPECT_FALSE(p.saveButton());
  ASSERT_TRUE(p.editButton());
  EXPECT_FALSE(p.editButton()->isEnabled()) << "no tooth selected";

  p.micButton()->click();
  // The click only starts the work; the state changes when the asynchronous start is through, so
  // it is awaited.
  ASSERT_TRUE(spinUntil([&] { return p.dictation().state() == DictationState::listening; }));
  EXPECT_TRUE(p.waveform()->props().active);
  // The clock is not advanced after this, so the words never settle into an entry. That gives the
  // review without entries checked further down.
  deliver(QStringLiteral("karies 16"));
  ASSERT_TRUE(p.partialCard()) << "the words heard show while listening";
  EXPECT_TRUE(p.partialCard()->quotedText().contains(u"karies 16")) << p.partialCard()->quotedText().toStdString();

  p.micButton()->click();
  ASSERT_TRUE(spinUntil([&] { return p.dictation().state() == DictationState::review; }));
  EXPECT_FALSE(p.waveform()->props().active);
  EXPECT_FALSE(p.partialCard());
  EXPECT_FALSE(p.saveButton()) << "review without entries shows no save button";

  p.micButton()->click();
  ASSERT_TRUE(spinUntil([&] { return p.dictation().state() == DictationState::listening; }));
  // The test pauses through the controller, as the button itself goes from listening to review. A
  // click while paused takes up listening again.
  runTask(p.dictation().pause());
  ASSERT_EQ(p.dictation().state(), DictationState::paused);
  p.micButton()->click();
  ASSERT_TRUE(spinUntil([&] { return p.dictation().state() == DictationState::listening; }));
  // The page's own microphone listens for the whole mouth; only the one in the tooth sheet narrows
  // the dictation to a tooth.
  EXPECT_FALSE(p.dictation().scopeToFdi().has_value());
}

TEST_F(OdontogramPageTest, OpenedForAToothItShowsThatToothsQuadrant) {
  struct Case {
    std::optional<int> tooth;
    Quadrant quadrant;
    std::optional<int> selected;
  };
  // The first digit of a tooth number names the quadrant: 1 upper right, 2 upper left, 3 lower
  // left, 4 lower right. So 36 opens the lower left. 99 is no tooth and is treated like no tooth
  // at all: upper right, nothing selected.
  const Case cases[] = {{36, Quadrant::lowerLeft, 36}, {47, Quadrant::lowerRight, 47}, {21, Quadrant::upperLeft, 21},
                        {std::nullopt, Quadrant::upperRight, std::nullopt}, {99, Quadrant::upperRight, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tooth.value_or(0));
    OdontogramPage& p = openLoaded({.tooth = c.tooth});
    // The page, the arch and the small mouth picture must agree on the quadrant, and the edit
    // button is enabled only with a tooth selected.
    EXPECT_EQ(p.selectedQuadrant(), c.quadrant);
    EXPECT_EQ(p.archView()->props().quadrant, c.quadrant);
    EXPECT_EQ(p.miniMouth()->props().activeQuadrant, c.quadrant);
    EXPECT_EQ(p.selectedTooth(), c.selected);
    EXPECT_EQ(p.editButton()->isEnabled(), c.selected.has_value());
  }
}

TEST_F(OdontogramPageTest, WithoutTheSpeechModelTheMicrophoneSaysSoAndNothingListens) {
  modelOnDisk = false;
  OdontogramPage& p = openLoaded();
  p.micButton()->click();
  ASSERT_TRUE(spinUntil([&] { return !snacks.isEmpty(); }));
  // The text names the model that is missing, taken from the controller, so the test holds when
  // another model is chosen for dictation.
  EXPECT_TRUE(snacks.back().contains(DictationController::dictationModel().displayName)) << snacks.back().toStdString();
  EXPECT_TRUE(snacks.back().contains(u"not downloaded")) << snacks.back().toStdString();
  EXPECT_EQ(p.dictation().state(), DictationState::idle);
  EXPECT_EQ(p.statusPill()->labelText(), "TAP MIC TO BEGIN");
  EXPECT_FALSE(p.waveform()->props().active);
  // The model is looked for before the recognizer is made, so the factory has not run and the
  // callback is still empty.
  EXPECT_FALSE(deliver) << "no recognizer was made";

  // Once the model is there, the same page listens.
  modelOnDisk = true;
  p.micButton()->click();
  ASSERT_TRUE(spinUntil([&] { return p.dictation().state() == DictationState::listening; }));
  // Still the one text from the first click: a start that succeeds reports nothing.
  EXPECT_EQ(snacks.size(), 1);
}

TEST_F(OdontogramPageTest, SavingTheDictationStoresTheEntriesAndSaysSoInSwedish) {
  OdontogramPage& p = openLoaded({}, "sv");
  ASSERT_NO_FATAL_FAILURE(dictate(p, {QStringLiteral("karies 16 mesialt"), QStringLiteral("fyllning 26 distalt"),
                                      QStringLiteral("krona 36")}));
  ASSERT_TRUE(p.saveButton());
  EXPECT_EQ(p.saveButton()->props().label, "Spara 3 fynd") << "in the page's language, not the root view's";
  EXPECT_FALSE(p.editButton()) << "the save button takes the edit button's place";
  ASSERT_EQ(p.entryChips().size(), 3);
  EXPECT_EQ(p.entryChips().front()->entry().parsed.fdi, 36) << "newest first";

  // The chips stand newest first, so the first click takes back "krona 36" and the second, which
  // asks for the chips again, "fyllning 26". "karies 16 mesialt" is left.
  p.entryChips()[0]->undoButton()->click();
  p.entryChips()[0]->undoButton()->click();
  ASSERT_TRUE(spinUntil([&] { return p.entryChips().size() == 1; }));
  EXPECT_EQ(p.saveButton()->props().label, "Spara 1 fynd");
  // Read before the save, which empties the entries. The entry's id is also the id of the stored
  // document, as the lookup below shows.
  const QString id = p.dictation().entries().front().id;

  p.saveButton()->click();
  ASSERT_TRUE(spinUntil([&] { return !snacks.isEmpty(); }));
  EXPECT_EQ(snacks, QStringList{"Sparade 1 fynd till odontogrammet"});
  EXPECT_TRUE(storedFinding("p1", id).has_value());
  EXPECT_EQ(p.dictation().state(), DictationState::idle);
  EXPECT_TRUE(p.entryChips().isEmpty());

  // Nothing to save: no snack bar.
  snacks.clear();
  // Called directly, since without entries there is no save button to click.
  runTask(p.saveAllFromDictation());
  EXPECT_TRUE(snacks.isEmpty());
}

// A save that does not reach the database says so and keeps the entries for another try.
TEST_F(OdontogramPageTest, FailedSaveShowsTheErrorAndKeepsTheEntries) {
  OdontogramPage& p = openLoaded();
  ASSERT_NO_FATAL_FAILURE(
      dictate(p, {QStringLiteral("karies 16 mesialt"), QStringLiteral("fyllning 26 distalt")}));
  // The rules turn read-only after the chart has loaded and the dictation is done, so the write is
  // the only thing that can fail.
  runTask(emulator->setRules(kReadOnly));
  p.saveButton()->click();
  ASSERT_TRUE(spinUntil([&] { return !snacks.isEmpty(); }));
  EXPECT_EQ(snacks, QStringList{"Couldn't save to the odontogram — try again"});
  EXPECT_EQ(p.dictation().entries().size(), 2);
  ASSERT_TRUE(p.saveButton());
  EXPECT_EQ(p.saveButton()->props().label, "Save 2 findings");

  // With writing allowed again, the same two entries are saved without being dictated anew.
  runTask(emulator->setRules(kAllowAll));
  snacks.clear();
  p.saveButton()->click();
  ASSERT_TRUE(spinUntil([&] { return !snacks.isEmpty(); }));
  EXPECT_EQ(snacks, QStringList{"Saved 2 findings to the odontogram"});
}

// The chart was never ready: the save fails the same way instead of passing unseen.
TEST_F(OdontogramPageTest, SaveOnAChartThatIsNotReadyShowsTheError) {
  // No patient with this id was seeded, so the chart ends in patientNotFound. Dictating works all
  // the same, as it does not need the chart; only saving does.
  OdontogramPage& p = open({.patientPersonalId = QStringLiteral("20000101-0000")});
  ASSERT_TRUE(spinUntil([&] { return p.repository().status() == RepoStatus::patientNotFound; }));
  ASSERT_NO_FATAL_FAILURE(dictate(p, {QStringLiteral("karies 16 mesialt")}));
  runTask(p.saveAllFromDictation());
  EXPECT_EQ(snacks, QStringList{"Couldn't save to the odontogram — try again"});
  EXPECT_EQ(p.dictation().entries().size(), 1);
}

TEST_F(OdontogramPageTest, ToothSheetOpensFromTheArchAndItsMicrophoneDictatesForTheTooth) {
  OdontogramPage& p = openLoaded();
  // The upper right arch runs from the back tooth to the middle: index 0 is 18, 1 is 17 and 2 is
  // 16. The assertion below guards the position.
  BigTooth* tooth16 = p.archView()->tooth(2);
  ASSERT_EQ(tooth16->props().fdi, 16);
  tooth16->click();
  ASSERT_TRUE(spinUntil([&] { return sheetOverlay() != nullptr; }));
  EXPECT_EQ(p.selectedTooth(), 16);
  EXPECT_TRUE(p.archView()->tooth(2)->props().selected);

  ModalOverlay* overlay = sheetOverlay();
  overlay->findChild<ManualTapSheet*>()->dictateButton()->click();
  ASSERT_TRUE(spinUntil([&] { return p.dictation().state() == DictationState::listening; }));
  // The sheet closes and hands its tooth on as the scope of the dictation.
  EXPECT_EQ(p.dictation().scopeToFdi(), 16);
  // Asks for any overlay, since sheetOverlay() already gives null while the sheet is still
  // closing.
  ASSERT_TRUE(spinUntil([&] { return window->findChildren<ModalOverlay*>().isEmpty(); })) << "the sheet closed";

  // The tooth stays selected, so the edit button opens it again.
  EXPECT_EQ(p.selectedTooth(), 16);
  // Stops listening. As nothing was said there are no entries, so the edit button is shown and not
  // the save button.
  runTask(p.toggleListen());
  ASSERT_TRUE(p.editButton());
  EXPECT_TRUE(p.editButton()->isEnabled());
  p.editButton()->click();
  ASSERT_TRUE(spinUntil([&] { return sheetOverlay() != nullptr; }));
  sheetOverlay()->close();
  ASSERT_TRUE(spinUntil([&] { return window->findChildren<ModalOverlay*>().isEmpty(); }));

  // Another quadrant: the tooth is no longer on screen and no longer selected.
  p.miniMouth()->cell(Quadrant::lowerLeft)->click();
  ASSERT_TRUE(spinUntil([&] { return p.selectedQuadrant() == Quadrant::lowerLeft; }));
  EXPECT_EQ(p.archView()->props().quadrant, Quadrant::lowerLeft);
  EXPECT_FALSE(p.selectedTooth().has_value());
  EXPECT_FALSE(p.editButton()->isEnabled());
}

// Dictated and hand-charted findings both land as documents with their events.
TEST_F(OdontogramPageTest, DictationAndManualEntryBothLand) {
  OdontogramPage& p = openLoaded();
  ASSERT_NO_FATAL_FAILURE(dictate(p, {QStringLiteral("karies 16 mesialt")}));
  // The id is kept before the save, because the entries are gone after it.
  const QString dictated = p.dictation().entries().front().id;
  p.saveButton()->click();
  ASSERT_TRUE(spinUntil([&] { return !snacks.isEmpty(); }));

  p.miniMouth()->cell(Quadrant::lowerLeft)->click();
  ASSERT_TRUE(spinUntil([&] { return p.archView()->props().quadrant == Quadrant::lowerLeft; }));
  // The lower left arch starts at the middle: index 0 is 31, so index 5 is 36.
  BigTooth* tooth36 = p.archView()->tooth(5);
  ASSERT_EQ(tooth36->props().fdi, 36);
  tooth36->click();
  ASSERT_TRUE(spinUntil([&] { return sheetOverlay() != nullptr; }));
  ManualTapSheet* sheet = sheetOverlay()->findChild<ManualTapSheet*>();
  // The crown needs no surface: choosing the type and pressing add is enough to store it.
  sheet->typeChip(FindingType::crown)->click();
  sheet->addButton()->click();
  ASSERT_TRUE(spinUntil([&] { return window->findChildren<ModalOverlay*>().isEmpty(); })) << "saved, the sheet goes";

  ASSERT_EQ(p.repository().forFdi(36).size(), 1);
  const QString manual = p.repository().forFdi(36).front().id;
  // A missing document becomes an empty object, so the checks below fail with a readable value
  // where an empty optional would end the test badly.
  const Json dictatedDoc = storedFinding("p1", dictated).value_or(Json::object());
  EXPECT_EQ(dictatedDoc.value("source", ""), "voice");
  EXPECT_EQ(dictatedDoc.value("fdi", 0), 16);
  const Json manualDoc = storedFinding("p1", manual).value_or(Json::object());
  EXPECT_EQ(manualDoc.value("source", ""), "manual");
  EXPECT_EQ(manualDoc.value("type", ""), "crown");
  // Each finding must have left an event that names it. The order and the number of events are
  // left open.
  const auto events = collection("p1", QStringLiteral("finding_events"));
  QStringList eventFindings;
  for (const auto& event : events) eventFindings << event.second.value(QStringLiteral("findingId")).toString();
  EXPECT_TRUE(eventFindings.contains(dictated)) << eventFindings.join(u',').toStdString();
  EXPECT_TRUE(eventFindings.contains(manual)) << eventFindings.join(u',').toStdString();
}

// In Arabic the pictures of the mouth keep the patient's right on the viewer's left.
TEST_F(OdontogramPageTest, ArabicKeepsThePicturesOfTheMouth) {
  OdontogramPage& p = openLoaded({}, "ar", Qt::RightToLeft);
  EXPECT_EQ(p.titleText(), "مخطط الأسنان");
  // Positions are compared on the screen, because the widgets have different parents and their own
  // x values would not be comparable.
  const auto x = [](QWidget* w) { return w->mapToGlobal(QPoint(0, 0)).x(); };
  EXPECT_LT(x(p.miniMouth()->cell(Quadrant::upperRight)), x(p.miniMouth()->cell(Quadrant::upperLeft)));
  // Index 0 is the back tooth, 18, and index 7 the front tooth, 11. The mirrored layout must not
  // turn the row round, or the picture would show the wrong side of the mouth.
  EXPECT_EQ(p.archView()->tooth(0)->props().fdi, 18);
  EXPECT_LT(x(p.archView()->tooth(0)), x(p.archView()->tooth(7)));
  // The app bar is a row of text: the back button at the reading start, on the right.
  EXPECT_GT(x(p.backButton()), x(p.statusPill()));
  p.backButton()->click();
  EXPECT_EQ(backs, 1);
}

}  // namespace

namespace {

// Pushed over a window as a page of its own (signed out here: it asks to sign in), and popped by
// its back button.
TEST(OdontogramPageRoute, OpensOverTheWindowAndItsBackButtonPopsIt) {
  QWidget window;
  theme_install::install(AppTheme::light(), &window);
  AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en")));
  window.resize(900, 800);
  window.show();
  bool gone = false;
  // The lambda captures nothing and takes its pointers as arguments: arguments are copied into the
  // coroutine's frame, while captures would die with the lambda at the end of this statement,
  // before the page is popped.
  [](QWidget* context, bool* done) -> Task<void> {
    OdontogramPage::Inputs inputs{.patientName = QStringLiteral("Eva Ek"),
                                  .patientPersonalId = QString::fromLatin1(kPersonalId)};
    // The task ends when the page is popped, so `gone` turning true is the sign that the route is
    // over.
    Task<void> shown = openOdontogramPage(context, std::move(inputs));
    co_await std::move(shown);
    *done = true;
  }(&window, &gone);
  // Looked up without waiting: the page is already under the window when the call returns.
  OdontogramPage* page = window.findChild<OdontogramPage*>();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->patientNameText(), "EVA EK");
  ASSERT_TRUE(spinUntil([&] { return page->errorText() == u"Sign in to view this patient's chart."; }));
  // Two things are awaited below: the end of the route's task, and the deletion of the page
  // itself, which may come on a later turn of the event loop.
  QPointer<OdontogramPage> shown = page;
  page->backButton()->click();
  ASSERT_TRUE(spinUntil([&] { return gone; }));
  EXPECT_TRUE(spinUntil([&] { return shown.isNull(); }));
}

}  // namespace

}  // namespace odontogram_page_test
