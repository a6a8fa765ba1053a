// The dictation's views: the status pill, the waveform, the live partial card and the entry chip.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "chart_views_test_support.h"
#include "odontogram/finding_type_meta.h"
#include "odontogram/views/dictation_cards.h"
#include "odontogram/views/dictation_status_pill.h"
#include "odontogram/views/finding_type_label.h"
#include "odontogram/views/waveform.h"
#include "support/async_test.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace dictation_views_test {

using namespace std::chrono_literals;

namespace {

// A themed window in a language and direction.
struct Host {
  // Widgets under test are created with this window as parent, so it deletes them when the host
  // goes out of scope and the tests never do.
  QWidget window;
  // Theme and language are installed on the window before a test adds its widgets, which take
  // their colours and words from there.
  explicit Host(const char* language = "en", Qt::LayoutDirection direction = Qt::LeftToRight) {
    theme_install::install(AppTheme::light(), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QString::fromLatin1(language)));
    window.setLayoutDirection(direction);
    window.resize(420, 200);
  }
};

// An empty tooth or type makes an entry that was only partly understood. The time is in
// milliseconds, so literals such as 3725s convert by themselves. The id is the same for each entry
// made here.
DictationEntry entryOf(std::optional<int> fdi, std::optional<FindingType> type, const char* surfaces,
                       std::chrono::milliseconds elapsed, const char* text = "karies 46 mesialt") {
  DictationEntry e;
  e.id = QStringLiteral("e1");
  e.parsed.fdi = fdi;
  e.parsed.type = type;
  e.parsed.surfaces = parseSurfacesShorthand(QString::fromLatin1(surfaces));
  e.parsed.text = QString::fromUtf8(text);
  e.elapsed = elapsed;
  return e;
}

}  // namespace

TEST(Waveform, BarsFillTheWidthAndRestAtTheirBaseLevel) {
  // With 32 bars of 8 and 31 gaps of 2, 256 + 62 fills the 318 exactly.
  EXPECT_DOUBLE_EQ(Waveform::barWidth(318), 8.0);
  const QRectF first = Waveform::barRect(0, 318, 40, 0.37, false);
  EXPECT_DOUBLE_EQ(Waveform::baseLevel(0), 0.65);
  // At rest the phase of 0.37 has no say in the height. A bar of 16.9 in a height of 40 leaves
  // 23.1, half of it above, so the bars are centred on the middle line.
  EXPECT_NEAR(first.height(), 16.9, 1e-9);
  EXPECT_NEAR(first.top(), (40 - 16.9) / 2, 1e-9);
  // The last bar ends at the full width, with no gap after it.
  EXPECT_DOUBLE_EQ(Waveform::barRect(31, 318, 40, 0, false).right(), 318.0);
  for (int i = 0; i < Waveform::kBars; ++i) {
    // At rest the phase changes nothing; active, the swing stays within its range.
    EXPECT_EQ(Waveform::barRect(i, 318, 40, 0.1, false), Waveform::barRect(i, 318, 40, 0.8, false));
    // The swing scales a bar between 0.4 and 1; the tiny allowance is for floating-point rounding
    // at the limits.
    const double s = Waveform::swing(i, 0.3, true);
    EXPECT_GE(s, 0.4 - 1e-12);
    EXPECT_LE(s, 1.0 + 1e-12);
  }
  // Counterpart to the check at rest: while active, a different phase must give a different bar.
  EXPECT_NE(Waveform::barRect(5, 318, 40, 0.1, true), Waveform::barRect(5, 318, 40, 0.35, true));

  // The clock runs only while active, and not when reduced motion is asked for.
  Host host;
  // The callback reads this variable by reference, so the test can switch reduced motion on
  // without building a new callback.
  bool reduced = false;
  auto* wave = new Waveform({.active = true, .reducedMotion = [&] { return reduced; }}, &host.window);
  wave->setProps({.active = false, .reducedMotion = [&] { return reduced; }});
  EXPECT_FALSE(wave->isClockRunning());
  wave->setProps({.active = true, .reducedMotion = [&] { return reduced; }});
  EXPECT_TRUE(wave->isClockRunning());
  reduced = true;
  // The props are sent again after the switch, which makes the widget ask the callback anew; being
  // active is then no longer enough to keep the clock running.
  wave->setProps({.active = true, .reducedMotion = [&] { return reduced; }});
  EXPECT_FALSE(wave->isClockRunning());
}

TEST(DictationStatusPill, ShowsTheStateInCapitalsWithItsDotAndTheTimeWithinTheHour) {
  Host host;
  // The labels are in normal case; the pill itself turns them into capitals. That the middle dot
  // comes through is why the expected text is read as UTF-8.
  const DictationStatusPill::Labels labels{"Tap mic to begin", "Listening · charting", "Paused", "Review before save"};
  auto* pill = new DictationStatusPill({.state = DictationState::idle, .elapsed = 3725s, .labels = labels}, &host.window);
  const AppColorScheme& s = AppTheme::light().colorScheme;
  struct Case {
    DictationState state;
    const char* label;
    QColor dot;
    bool halo;
  };
  // Only listening has a halo. One pill goes through all states in this order, so paused also
  // shows that a pulse already started is stopped again.
  const Case cases[] = {
      {DictationState::idle, "TAP MIC TO BEGIN", s.onSurfaceVariant, false},
      {DictationState::listening, "LISTENING · CHARTING", s.primary, true},
      {DictationState::paused, "PAUSED", QColor::fromRgba(0xFF7A8C6A), false},
      {DictationState::review, "REVIEW BEFORE SAVE", QColor::fromRgba(0xFF7A8C6A), false},
  };
  for (const Case& c : cases) {
    pill->setProps({.state = c.state, .elapsed = 3725s, .labels = labels});
    EXPECT_EQ(pill->labelText(), QString::fromUtf8(c.label));
    // A tolerance of 1 instead of the usual 3, since the colours are compared directly and not
    // read from painted pixels.
    EXPECT_TRUE(near(pill->dotColor(), c.dot, 1)) << c.label << " " << describe(pill->dotColor());
    EXPECT_EQ(pill->showsHalo(), c.halo) << c.label;
    EXPECT_EQ(pill->isPulseRunning(), c.halo) << c.label;
  }
  // 3725 seconds are 1 h 2 min 5 s; the hour is dropped and the minutes are filled up to two
  // digits.
  EXPECT_EQ(pill->elapsedText(), "02:05");
}

TEST(DictationStatusPill, ReducedMotionStopsThePulseWhereItIs) {
  Host host;
  bool reduced = false;
  DictationStatusPill::Props props{.state = DictationState::listening, .reducedMotion = [&] { return reduced; }};
  auto* pill = new DictationStatusPill(props, &host.window);
  pill->setProps(props);
  host.window.show();
  // Waits until the pulse has visibly moved. Otherwise a pulse that never ran would pass the
  // checks for standing still.
  ASSERT_TRUE(spinUntil([&] { return pill->pulseValue() > 0.05; })) << "the halo does not pulse";
  reduced = true;
  pill->setProps(props);
  EXPECT_FALSE(pill->isPulseRunning());
  const double stopped = pill->pulseValue();
  // An exact comparison is right here: with the animation stopped nothing may write the value
  // again, so the least change is a failure.
  EXPECT_TRUE(holdsFor(60, [&] { return pill->pulseValue() == stopped; }));
  // Wherever the pulse stopped, the halo has to lie between its smallest and largest size.
  EXPECT_GE(pill->haloDiameter(), 10.0);
  EXPECT_LE(pill->haloDiameter(), 22.0);
}

TEST(LivePartialCard, QuotesTheWordsAndShowsWhatWasUnderstood) {
  Host host("sv");
  ParsedFinding parse;
  // The chips come in a fixed order of tooth, surfaces, type and follow-up, whatever order these
  // fields are set in.
  parse.fdi = 46;
  parse.surfaces = parseSurfacesShorthand(u"MO");
  parse.type = FindingType::caries;
  parse.flagFollowUp = true;
  auto* card = new LivePartialCard(QStringLiteral("karies 46 mo"), parse, &host.window);
  // The ellipsis stands inside the quotes, as the speaker may not have finished.
  EXPECT_EQ(card->quotedText(), "\"karies 46 mo…\"");
  EXPECT_EQ(card->chipTexts(), (QStringList{"TAND 46", "YTA MO", "TYP karies", "MARKERING uppföljning"}));

  // With neither words nor a parse the card shows the bare ellipsis, without quotes, and the chips
  // of the previous parse must be gone.
  card->setInputs(QString(), std::nullopt);
  EXPECT_EQ(card->quotedText(), "…");
  EXPECT_TRUE(card->chipTexts().isEmpty());
}

TEST(EntryChip, ShowsTheEntryOrItsGaps) {
  Host host;
  // The empty second argument means no undo callback; this test only reads what the chip shows.
  auto* full = new EntryChip(entryOf(46, FindingType::caries, "MO", 3725s), {}, &host.window);
  EXPECT_EQ(full->squareText(), "46");
  EXPECT_EQ(full->typeText(), "Caries");
  EXPECT_EQ(full->surfacesText(), "MO");
  // The hour is dropped as in the status pill, but the minutes are not filled up: 2:05 here, 02:05
  // there.
  EXPECT_EQ(full->elapsedText(), "2:05");
  EXPECT_EQ(full->utteranceText(), "\"karies 46 mesialt\"");
  EXPECT_EQ(full->entryColor(), FindingTypeMeta::color(FindingType::caries));
  EXPECT_EQ(full->undoButton()->toolTip(), "Undo");
  const auto* early = new EntryChip(entryOf(46, FindingType::caries, "", 65s), {}, &host.window);
  // 65 seconds are 1 min 5 s; the seconds do keep two digits.
  EXPECT_EQ(early->elapsedText(), "1:05");

  auto* bare = new EntryChip(entryOf(std::nullopt, std::nullopt, "", 0s), {}, &host.window);
  EXPECT_EQ(bare->squareText(), "—");
  EXPECT_EQ(bare->typeText(), "Partial");
  EXPECT_EQ(bare->surfacesText(), "");
  EXPECT_EQ(bare->entryColor(), AppTheme::light().colorScheme.onSurfaceVariant);
}

// The direction that undoes follows the layout: to the left in English, to the right in Arabic.
// The opposite direction does nothing, however far the swipe goes.
TEST(EntryChip, ASwipeTowardTheReadingStartUndoesOnce) {
  struct Case {
    const char* language;
    Qt::LayoutDirection direction;
    int dx;  // along the x axis
    int undos;
  };
  const Case cases[] = {
      {"en", Qt::LeftToRight, -300, 1},
      {"en", Qt::LeftToRight, 300, 0},
      {"en", Qt::LeftToRight, -60, 0},  // too short: the card goes back
      {"ar", Qt::RightToLeft, 300, 1},
      {"ar", Qt::RightToLeft, -300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.language << " " << c.dx);
    Host host(c.language, c.direction);
    int undos = 0;
    auto* chip = new EntryChip(entryOf(16, FindingType::caries, "", 1s), [&] { ++undos; }, &host.window);
    // A fixed size makes (200, 29) the middle of the chip, with the same room on both sides.
    chip->setGeometry(0, 0, 400, 58);
    host.window.show();
    const QPoint from(200, 29);
    const QPoint to(200 + c.dx, 29);
    QTest::mousePress(chip, Qt::LeftButton, {}, from);
    // A move halfway makes it a drag in steps: for -300 the pointer goes from 200 over 50 to -100,
    // for -60 from 200 over 170 to 140.
    QTest::mouseMove(chip, (from + to) / 2);
    QTest::mouseMove(chip, to);
    QTest::mouseRelease(chip, Qt::LeftButton, {}, to);
    // A second swipe after the first undo calls nothing more.
    QTest::mousePress(chip, Qt::LeftButton, {}, from);
    QTest::mouseMove(chip, to);
    QTest::mouseRelease(chip, Qt::LeftButton, {}, to);
    // Checked after both swipes, so for the wrong direction or a short distance it also shows that
    // repeating the swipe does not add up to an undo.
    EXPECT_EQ(undos, c.undos);
    // A swipe that did not undo must leave the chip at its resting place. Nothing is expected of
    // the offset after an undo.
    if (c.undos == 0) {
      EXPECT_EQ(chip->dragOffset(), 0.0);
    }
  }
  // The button undoes too.
  Host host;
  int undos = 0;
  auto* chip = new EntryChip(entryOf(16, FindingType::caries, "", 1s), [&] { ++undos; }, &host.window);
  // A click needs no shown window and no drag, so this reaches the callback by the button alone.
  chip->undoButton()->click();
  EXPECT_EQ(undos, 1);
}

TEST(FindingTypeLabel, NamesEachTypeInTheUsersLanguage) {
  const auto en = lookupAppLocalizations(QStringLiteral("en"));
  const auto sv = lookupAppLocalizations(QStringLiteral("sv"));
  const auto ar = lookupAppLocalizations(QStringLiteral("ar"));
  // Endo is the same word in English and Swedish, so it cannot tell the two apart; the Swedish
  // word for a restoration does.
  EXPECT_EQ(findingTypeLabel(*en, FindingType::endo), "Endo");
  EXPECT_EQ(findingTypeLabel(*sv, FindingType::endo), "Endo");
  EXPECT_EQ(findingTypeLabel(*sv, FindingType::restoration), "Fyllning");
  EXPECT_EQ(findingTypeLabel(*ar, FindingType::caries), QString::fromUtf8("تسوس"));
}

}  // namespace dictation_views_test
