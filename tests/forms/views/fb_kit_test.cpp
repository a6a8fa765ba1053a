// The builder's view kit offscreen: tokens, frame, language strip and banner, primitives and the
// dashed outline's pixels.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>

#include "forms/views/dashed_border.h"
#include "forms/views/fb_frame.h"
#include "forms/views/fb_language_strip.h"
#include "forms/views/fb_primitives.h"
#include "support/async_test.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/kv_tokens.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace fb_kit_test {

namespace {

// Must stay wider than the 320 pixels the elision test gives its widgets, or nothing would be cut.
const QString kLong = QStringLiteral("A very long name for a health declaration that never fits on one narrow line");

// Clicks the centre of the widget's current area, which is why the tests give a widget its size
// and show it before tapping.
void tap(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

}  // namespace

// Compares the builder's colours with the design tokens field by field in both themes. The
// eleventh, amberTint, is checked against a literal value instead.
TEST(FbTokens, ElevenColoursPerThemeAndTheFirstTenFollowTheDesignTokens) {
  const struct {
    const FbTokens* fb;
    const KvTokens* kv;
    // Written as alpha, red, green, blue: 0x1A is 26 of 255, so the amber shows at about a tenth
    // of full strength.
    QRgb amberTint;
  } themes[] = {{&FbTokens::light(), &KvTokens::light(), 0x1AD68B3E}, {&FbTokens::dark(), &KvTokens::dark(), 0x1AE8A55E}};
  for (const auto& t : themes) {
    SCOPED_TRACE(t.kv->isDark ? "dark" : "light");
    EXPECT_EQ(t.fb->pageBackground, t.kv->pageBackground);
    EXPECT_EQ(t.fb->text, t.kv->text);
    EXPECT_EQ(t.fb->mutedText, t.kv->mutedText);
    EXPECT_EQ(t.fb->surface, t.kv->surface);
    EXPECT_EQ(t.fb->raisedSurface, t.kv->raisedSurface);
    EXPECT_EQ(t.fb->line, t.kv->line);
    EXPECT_EQ(t.fb->accent, t.kv->accent);
    EXPECT_EQ(t.fb->accentTint, t.kv->accentTint);
    EXPECT_EQ(t.fb->sage, t.kv->sage);
    EXPECT_EQ(t.fb->amber, t.kv->amber);
    EXPECT_EQ(t.fb->amberTint.rgba(), t.amberTint);
  }
  // The loop above would still pass if both token sets changed together, so two colours are pinned
  // to fixed values, one opaque and one translucent.
  EXPECT_EQ(FbTokens::light().accent.rgba(), 0xFFC8533Au);
  EXPECT_EQ(FbTokens::dark().accentTint.rgba(), 0x2EE87A5Eu);
}

// The texts stand in the order English, Swedish, Ukrainian, Arabic. Arabic is also the fallback,
// so an unknown or empty code gives it rather than an empty string.
TEST(FbText, TheCatalogueLanguagePicksTheTextAndAnyOtherGetsArabic) {
  const FbText text{"Save", "Spara", "Зберегти", "حفظ"};
  const std::pair<const char*, const char*> cases[] = {
      {"en", "Save"}, {"sv", "Spara"}, {"uk", "Зберегти"}, {"ar", "حفظ"}, {"de", "حفظ"}, {"", "حفظ"}};
  for (const auto& [code, expected] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(text.inLanguage(QString::fromUtf8(code)), QString::fromUtf8(expected));
  }
  QWidget root;
  AppLocalizationsScope::install(&root, lookupAppLocalizations(QStringLiteral("sv")));
  // The catalogue is installed on the parent only; the child has to find it through its ancestors.
  QWidget child(&root);
  EXPECT_EQ(text.in(&child), "Spara");
}

TEST(FbFrame, ATapOnTheSelectedTabReportsAgain) {
  QList<int> taps;
  FbTabBar bar(FbTokens::light(), 1, [&](int i) { taps << i; });
  bar.resize(480, 60);
  bar.show();
  // Stops here if the count is wrong, since the lines below index into the list.
  ASSERT_EQ(bar.tabs().size(), 4);
  EXPECT_TRUE(bar.tabs()[1]->isSelected());
  tap(bar.tabs()[1]);
  tap(bar.tabs()[1]);
  tap(bar.tabs()[3]);
  // The second tap on tab 1 must be reported too: the bar doesn't filter out taps on the tab that
  // is already selected.
  EXPECT_EQ(taps, (QList<int>{1, 1, 3}));
}

// The bottom margin is 10 plus the inset, so 12 gives 22, but it is limited at both ends: 40 gives
// 32 instead of 50, and -5 counts as 0.
TEST(FbFrame, TheBottomBarKeepsRoomForTheSystemInset) {
  const std::pair<int, int> cases[] = {{40, 32}, {0, 10}, {12, 22}, {-5, 10}};
  for (const auto& [inset, below] : cases) {
    SCOPED_TRACE(inset);
    FbBottomBar bar(FbTokens::light(), {}, {}, inset);
    EXPECT_EQ(bar.layout()->contentsMargins().bottom(), below);
  }
  int saved = 0, discarded = 0;
  FbBottomBar bar(FbTokens::dark(), [&] { ++saved; }, [&] { ++discarded; });
  bar.resize(600, 80);
  bar.show();
  tap(bar.saveButton());
  tap(bar.discardButton());
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(discarded, 1);
}

TEST(FbFrame, OneLineTextsAreCutWithAnEllipsis) {
  const FbTokens& tokens = FbTokens::light();
  FbAppBar appBar(tokens, FbAppBar::Props{kLong, {}, {}, {}, false});
  QTextDocument doc;
  // The input works on a document it is handed, so the document is declared first and is destroyed
  // after it.
  FbInput input(tokens, FbInput::Props{kLong, &doc, {}, 1});
  FbField field(tokens, QStringLiteral("Template"), kLong, QStringLiteral("assignment"), nullptr);
  // Pairs each widget with the text view inside it: the outer one is resized, and the inner one
  // must cut its text to the room it gets.
  const std::pair<QWidget*, FbElidedText*> cases[] = {
      {&appBar, appBar.titleView()}, {&input, input.captionView()}, {&field, field.valueView()}};
  for (const auto& [host, text] : cases) {
    host->resize(320, host->sizeHint().height());
    host->show();
    const QString shown = text->shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LT(shown.size(), text->text().size());
    // Rules out wrapping, which would also make the text fit but at a greater height.
    EXPECT_EQ(text->height(), text->sizeHint().height()) << "one line high";
  }
}

TEST(FbLanguageStrip, TheEditedLanguageTakes24PartsAndDisabledOnesCanBeChosen) {
  OrderedMap<bool> enabled;
  enabled.insert(QStringLiteral("sv"), true);
  enabled.insert(QStringLiteral("en"), false);
  enabled.insert(QStringLiteral("uk"), true);  // "ar" is missing: it counts as disabled
  QStringList chosen;
  FbLanguageStrip strip(FbTokens::light(), QStringLiteral("uk"), enabled, [&](const QString& code) { chosen << code; });
  // Leaves 540 pixels for the items once the three gaps are taken off. The edited item takes 24
  // parts and the other three 10 each, 54 in all, so a part is 10 pixels and the widths are 240
  // and 100.
  strip.resize(540 + 3 * FbLanguageStrip::kSpacing, 38);
  strip.show();

  const auto& items = strip.items();
  ASSERT_EQ(items.size(), 4);
  QStringList codes;
  for (const LangItem* item : items) codes << item->code();
  // All four codes appear in a fixed order, including "ar", which the map doesn't have.
  EXPECT_EQ(codes, (QStringList{"sv", "en", "uk", "ar"}));
  EXPECT_EQ(items[2]->width(), 240);
  for (int i : {0, 1, 3}) EXPECT_EQ(items[i]->width(), 100);
  EXPECT_TRUE(items[2]->isEdited());
  EXPECT_FALSE(items[0]->showsDisabledMark());
  EXPECT_TRUE(items[1]->showsDisabledMark());
  EXPECT_TRUE(items[3]->showsDisabledMark()) << "a code missing from the map is disabled";

  tap(items[1]);
  tap(items[3]);
  tap(items[2]);
  // The strip reports disabled languages as well as the one being edited; it leaves it to the page
  // to decide what a tap means.
  EXPECT_EQ(chosen, (QStringList{"en", "ar", "uk"}));
  EXPECT_TRUE(fbLanguageDisabled(enabled, QStringLiteral("ar")));
  EXPECT_FALSE(fbLanguageDisabled(enabled, QStringLiteral("sv")));

  // Another edited language: drawn anew at once, the widths move over to it.
  strip.setEdited(QStringLiteral("ar"), enabled);
  // Fetched again after the change, because setEdited draws the strip anew and the earlier items
  // can't be relied on.
  const auto& next = strip.items();
  ASSERT_EQ(next.size(), 4);
  EXPECT_TRUE(next[3]->isEdited());
  EXPECT_FALSE(next[3]->showsDisabledMark()) << "the edited item shows its name instead";
  EXPECT_EQ(next[3]->width(), 100) << "it starts from its old width";
  // The widths change over time, from 100 to 240 for "ar" and from 240 to 100 for "uk", so the
  // test waits for both to arrive instead of checking at once.
  ASSERT_TRUE(spinUntil([&] { return next[3]->width() == 240 && next[2]->width() == 100; }));
}

TEST(FbDisabledBanner, NamesTheLanguageInTheCatalogueLanguage) {
  QWidget root;
  AppLocalizationsScope::install(&root, lookupAppLocalizations(QStringLiteral("en")));
  FbDisabledBanner banner(FbTokens::light(), QStringLiteral("uk"), &root);
  // Only the sentence follows the English catalogue; the language is called by its own name.
  EXPECT_EQ(banner.titleView()->text(), "Українська is disabled");
}

TEST(FbInput, GrowsWithinItsLinesAndTakesEnterOnlyWhenMultiline) {
  const FbTokens& tokens = FbTokens::light();
  {
    SCOPED_TRACE("2 to 4 lines");
    QTextDocument doc;
    QStringList reported;
    // The last two values are the smallest and the largest number of visible lines. The document
    // may hold more lines than are shown.
    FbInput input(tokens, FbInput::Props{QStringLiteral("Body"), &doc, [&](const QString& t) { reported << t; }, 2, 4});
    input.resize(300, input.sizeHint().height());
    input.show();
    EXPECT_EQ(input.shownLines(), 2);
    input.editor()->setFocus();
    QTest::keyClicks(input.editor(), QStringLiteral("a"));
    QTest::keyClick(input.editor(), Qt::Key_Return);
    QTest::keyClicks(input.editor(), QStringLiteral("b"));
    EXPECT_EQ(doc.toPlainText(), "a\nb");
    EXPECT_EQ(reported.last(), "a\nb") << "every change reports the whole text";
    // Adds five breaks to a text of two lines. The document then has seven, but the height stops
    // at four.
    for (int i = 0; i < 5; ++i) QTest::keyClick(input.editor(), Qt::Key_Return);
    EXPECT_EQ(input.shownLines(), 4) << "grows to the maximum, no further";
  }
  {
    SCOPED_TRACE("one line");
    QTextDocument doc;
    FbInput input(tokens, FbInput::Props{QStringLiteral("Name"), &doc, {}, 1});
    input.resize(300, input.sizeHint().height());
    input.show();
    QTest::keyClicks(input.editor(), QStringLiteral("ab"));
    // Enter must leave no break in a one-line input, neither in the document nor in the height.
    QTest::keyClick(input.editor(), Qt::Key_Return);
    EXPECT_EQ(doc.toPlainText(), "ab");
    EXPECT_EQ(input.shownLines(), 1);
    EXPECT_EQ(input.maxLines(), 1);
  }
}

TEST(FbInput, AOneLineInputTurnsPastedLineBreaksIntoSpaces) {
  const FbTokens& tokens = FbTokens::light();
  // U+2028 is tested beside the plain newline because a text document treats it as a line break
  // inside a block, so it wouldn't raise the block count checked below.
  for (const QString& pasted : {QStringLiteral("Line one\nLine two"), QStringLiteral("Line one\u2028Line two")}) {
    SCOPED_TRACE(pasted.toStdString());
    QTextDocument doc;
    QStringList reported;
    FbInput input(tokens, FbInput::Props{QStringLiteral("Name"), &doc, [&](const QString& t) { reported << t; }, 1});
    input.resize(300, input.sizeHint().height());
    input.show();
    input.editor()->setFocus();
    // The brackets typed before and after the paste show that the text lands at the cursor and
    // that typing goes on behind it.
    QTest::keyClicks(input.editor(), QStringLiteral("<"));
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(input.editor(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClicks(input.editor(), QStringLiteral(">"));
    const QString expected = QStringLiteral("<Line one Line two>");
    EXPECT_EQ(doc.toPlainText(), expected);
    EXPECT_EQ(doc.blockCount(), 1);
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_EQ(reported.last(), expected);
    // Looks at every report, not only the last, to catch a break that is passed on first and
    // replaced afterwards.
    for (const QString& text : reported) EXPECT_FALSE(text.contains(u'\n')) << "no line break is ever reported";
    EXPECT_EQ(input.shownLines(), 1);
  }
}

// The callback alone decides: without one the pill is drawn at half opacity and ignores taps, with
// one it is fully opaque and clickable.
TEST(FbPrimitives, APillWithoutCallbackIsDimmedAndInert) {
  const FbTokens& tokens = FbTokens::light();
  FbPillButton inert(tokens, QStringLiteral("delete"), QStringLiteral("Remove"));
  EXPECT_DOUBLE_EQ(inert.look().opacity, 0.5);
  EXPECT_FALSE(inert.reactsToTaps());
  inert.resize(160, 36);
  inert.show();
  tap(&inert);  // nothing to call, nothing happens

  int taps = 0;
  FbPillButton live(tokens, QStringLiteral("delete"), QStringLiteral("Remove"), std::nullopt, std::nullopt, [&] { ++taps; });
  EXPECT_DOUBLE_EQ(live.look().opacity, 1.0);
  live.resize(160, 36);
  live.show();
  tap(&live);
  EXPECT_EQ(taps, 1);
}

TEST(FbPrimitives, TheSwitchReportsTheNegatedValueAndLooksTheSameDisabled) {
  for (const bool value : {true, false}) {
    QList<bool> reported;
    FbSwitch sw(FbTokens::light(), value, [&](bool v) { reported << v; });
    sw.show();
    tap(&sw);
    EXPECT_EQ(reported, QList<bool>{!value});
    // The switch doesn't flip itself on a tap. It reports the opposite value and waits for its
    // owner to give it a new one.
    EXPECT_EQ(sw.value(), value) << "it shows only what it is given";
    const QImage enabled = sw.grab().toImage();
    sw.setEnabled(false);
    // Compares the pictures pixel by pixel. The value hasn't changed between the two, so any
    // difference would come from the disabled state.
    EXPECT_EQ(sw.grab().toImage(), enabled);
  }
}

TEST(DashedBorderPainter, DashesOfFiveAndGapsOfFourAlongTheInsetOutline) {
  // A transparent background lets the alpha of a pixel tell whether something was painted there.
  QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the image is read.
    QPainter p(&image);
    DashedBorderPainter(Qt::red, 16, 1.5).paint(p, QSizeF(200, 60));
  }
  // The contour starts where the top edge leaves the corner: x = 0.75 + 16, on the row y = 0.75.
  const double start = 16.75;
  // A dash of 5 and a gap of 4 repeat every 9 pixels. The samples sit near the middle of each, 2.5
  // and 7 from the start of the period, to stay clear of softened edges: for k = 0 they are x = 19
  // and x = 23. Row 0 lies wholly within the stroke, which covers y from 0 to 1.5.
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    const int dash = static_cast<int>(start + 9 * k + 2.5);
    const int gap = static_cast<int>(start + 9 * k + 7);
    EXPECT_GT(qAlpha(image.pixel(dash, 0)), 200);
    EXPECT_EQ(qAlpha(image.pixel(gap, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(dash, 3)), 0) << "the stroke is 1.5 wide";
  }
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the corner is rounded";
  EXPECT_EQ(qAlpha(image.pixel(100, 30)), 0) << "nothing inside";

  const DashedBorderPainter red(Qt::red, 16, 1.5);
  // Equal colour, radius and width need no new painting; a different colour does.
  EXPECT_FALSE(DashedBorderPainter(Qt::red, 16, 1.5).shouldRepaint(red));
  EXPECT_TRUE(DashedBorderPainter(Qt::blue, 16, 1.5).shouldRepaint(red));
}

// The callback redraws the strip while the tapped item is still handling its click, so setEdited
// must not destroy that item on the spot.
TEST(FbLanguageStrip, ThePageMayRedrawTheStripFromItsTap) {
  OrderedMap<bool> enabled;
  enabled.insert(QStringLiteral("sv"), true);
  FbLanguageStrip* strip = nullptr;
  QStringList chosen;
  FbLanguageStrip view(FbTokens::light(), QStringLiteral("sv"), enabled, [&](const QString& code) {
    chosen << code;
    strip->setEdited(code, enabled);
  });
  // The callback reaches the strip through this pointer, which is null until here, so it has to be
  // set before the first tap.
  strip = &view;
  view.resize(558, 38);
  view.show();
  tap(view.items()[1]);
  // Asks for the items again, since the first tap has already redrawn the strip.
  tap(view.items()[2]);
  EXPECT_EQ(chosen, (QStringList{"en", "uk"}));
  EXPECT_TRUE(view.items()[2]->isEdited());
}

}  // namespace fb_kit_test
