// The views of the Recordings detail frame: what each shows from its fields (buttons present or
// not, the spinner over the play state, the state chips, titles cut to one line).
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QTest>

#include "recordings/views/recordings_audio_strip.h"
#include "recordings/views/recordings_detail_chrome.h"
#include "recordings/views/recordings_frame_parts.h"
#include "recordings/views/recordings_state_chip.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_spinner.h"
#include "ui/kv/kv_wave.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/material_symbols.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace recordings_frame_views_test {

namespace {

// A window with the English catalogue, so that the views' texts do not depend on the machine.
struct EnglishHost {
  QWidget window;
  // The catalogue is attached to the window, so a view created with `window` as its parent takes
  // its texts from there. Tests that check translated texts therefore pass `&host.window` as the
  // parent.
  EnglishHost() { AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en"))); }
};

// Runs the four combinations of playing and loading. The tooltip and the wave follow `playing`
// alone and the spinner follows `loading` alone, so the last case has a spinner on a button that
// still says "Pause".
TEST(RecordingsAudioStrip, ButtonShowsSpinnerWhileLoadingWhateverThePlayState) {
  struct Case {
    bool playing, loading;
    bool spinner;
    const char* tooltip;
  };
  const Case cases[] = {
      {false, false, false, "Play"},
      {true, false, false, "Pause"},
      {false, true, true, "Play"},
      {true, true, true, "Pause"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "playing " << c.playing << " loading " << c.loading);
    EnglishHost host;
    int taps = 0;
    // The strip is a child of the host's window and is deleted with it at the end of each pass.
    auto* strip = new RecordingsAudioStrip(
        {.timeLabel = QStringLiteral("04:12"), .waveSeed = 7, .playing = c.playing, .loading = c.loading,
         .onPlayPause = [&] { ++taps; }},
        &host.window);
    RecordingsPlayButton* button = strip->playButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->spinner() != nullptr, c.spinner);
    EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.tooltip));
    EXPECT_EQ(strip->wave()->props().animate, c.playing);
    EXPECT_EQ(strip->wave()->props().bars, RecordingsAudioStrip::kBars);
    // The spinner does not block the button. `taps` starts at 0 in each pass, so the expected
    // count is 1 in all four.
    QTest::mouseClick(button, Qt::LeftButton);  // also while loading
    EXPECT_EQ(taps, 1);
  }
}

TEST(RecordingsAudioStrip, WithoutCallbackStartsWithTheWave) {
  // Playing and loading are both set, to show that the absent callback alone decides that there is
  // no button and so no spinner either.
  RecordingsAudioStrip strip({.timeLabel = QStringLiteral("00:00"), .playing = true, .loading = true});
  EXPECT_EQ(strip.playButton(), nullptr);
  EXPECT_EQ(strip.findChildren<QAbstractButton*>().size(), 0);
  // The wave takes the first place in the layout: no empty slot or spacer is left where the button
  // would stand.
  EXPECT_EQ(strip.layout()->itemAt(0)->widget(), strip.wave());
}

TEST(RecordingsDetailChrome, LeavesOutWhatItIsNotGiven) {
  RecordingsDetailChrome bare({.eyebrow = QStringLiteral("12 March"), .title = QStringLiteral("Anna Berg")});
  EXPECT_EQ(bare.backButton(), nullptr);
  EXPECT_EQ(bare.actionsRow(), nullptr);
  EXPECT_EQ(bare.findChildren<KvIconButton*>().size(), 0);
  // At a width of 2000 the short title fits easily, so an empty second part comes from the field
  // not being given, not from a cut.
  EXPECT_TRUE(bare.titleLine()->shownAt(2000).secondary.isEmpty());

  int backs = 0;
  RecordingsDetailChrome full({.eyebrow = QStringLiteral("12 March"),
                               .title = QStringLiteral("Anna Berg"),
                               .secondaryTitle = QStringLiteral("19850312-1234"),
                               .actions = {new QWidget(), new QWidget()},
                               .onBack = [&] { ++backs; }});
  ASSERT_NE(full.backButton(), nullptr);
  ASSERT_NE(full.actionsRow(), nullptr);
  // Exactly the two given widgets: a spacer or stretch added to this row would raise the count.
  EXPECT_EQ(full.actionsRow()->layout()->count(), 2);
  QTest::mouseClick(full.backButton(), Qt::LeftButton);
  EXPECT_EQ(backs, 1);
  const RecordingsTitleLine::Shown wide = full.titleLine()->shownAt(2000);
  EXPECT_EQ(wide.title, QStringLiteral("Anna Berg"));
  // The three leading spaces belong to the shown text. They are the gap between the title and the
  // second part on the one line.
  EXPECT_EQ(wide.secondary, QStringLiteral("   19850312-1234"));
}

TEST(RecordingsDetailChrome, CutsLongTitlesAndEyebrowsToOneLine) {
  const QString longTitle = QStringLiteral("Oskar Nyström-Wallenberg af Lindqvist-Holmgren den yngre");
  const QString longEyebrow = QStringLiteral("Wednesday 12 March 2025 · 14:05 · 58 minutes · cloud recording");
  RecordingsDetailChrome chrome({.eyebrow = longEyebrow, .title = longTitle, .secondaryTitle = QStringLiteral("12:40")});
  // When space runs out the second part goes whole, and the title alone carries the ellipsis.
  const RecordingsTitleLine::Shown narrow = chrome.titleLine()->shownAt(200);
  EXPECT_TRUE(narrow.title.endsWith(QStringLiteral("…"))) << narrow.title.toStdString();
  EXPECT_TRUE(narrow.secondary.isEmpty());
  // The eyebrow is asked for its lines at a width it does not fit: one line ending in an ellipsis
  // means it is cut, not wrapped.
  const QStringList eyebrowLines = chrome.eyebrow()->linesForWidth(200);
  ASSERT_EQ(eyebrowLines.size(), 1);
  EXPECT_TRUE(eyebrowLines.front().endsWith(QStringLiteral("…")));

  // The `true` marks the title as a placeholder, which is set in italics to tell it from a real
  // name.
  RecordingsTitleLine placeholder(QStringLiteral("Unlinked recording"), true, {});
  EXPECT_TRUE(placeholder.titleFont().italic());
}

TEST(RecordingsStateChip, ShowsEachStateInItsOwnColourAndMotion) {
  struct Case {
    RecordingsMasterState state;
    const char* label;
    QRgb color;
    bool pulsing;
  };
  // The two states still under way pulse; the two that have ended, well or badly, stand still.
  const Case cases[] = {
      {RecordingsMasterState::summarized, "Summarized", 0xFF7A8C6A, false},
      {RecordingsMasterState::transcribing, "Transcribing", 0xFFD68B3E, true},
      {RecordingsMasterState::uploading, "Uploading", 0xFF8A7D72, true},
      {RecordingsMasterState::failed, "Failed", 0xFFB3402C, false},
  };
  EnglishHost host;
  // Collects the icon of each state. Four different code points at the end prove that no two
  // states share an icon, which comparing the chips one by one would not show.
  QSet<char32_t> icons;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingsStateChip chip(c.state, &host.window);
    EXPECT_EQ(chip.props().label, QString::fromUtf8(c.label));
    EXPECT_EQ(chip.props().color.resolve(&chip), QColor::fromRgba(c.color));
    EXPECT_EQ(chip.props().pulsing, c.pulsing);
    EXPECT_TRUE(material_symbols::hasGlyph(chip.props().icon));
    icons.insert(chip.props().icon.codePoint);
  }
  EXPECT_EQ(icons.size(), 4);
}

TEST(RecordingsFrameParts, ShowTheirFixedTexts) {
  EnglishHost host;
  RecordingsBusyView busy(QStringLiteral("Transcribing…"), &host.window);
  EXPECT_EQ(busy.title()->text(), QStringLiteral("Transcribing…"));
  EXPECT_EQ(busy.spinner()->props().size, 30);
  RecordingsAiNotice notice({new QWidget()}, &host.window);
  EXPECT_EQ(notice.text()->text(), QStringLiteral("AI-generated draft — review before sending to the journal."));
  // One widget is passed in, yet the row holds three items, so the count also covers what the
  // notice adds itself.
  EXPECT_EQ(notice.layout()->count(), 3);
  RecordingsSummaryBlock block(QStringLiteral("Summary"), new QWidget());
  // The dash is put in front by the block; callers pass the bare label.
  EXPECT_EQ(block.shownLabel(), QStringLiteral("— Summary"));
}

}  // namespace

}  // namespace recordings_frame_views_test
