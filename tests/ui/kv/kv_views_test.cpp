// The kit's smaller views: switch, chip, card, spinner, decorative wave, avatar and logo mark.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "kv_test_support.h"
#include "support/async_test.h"
#include "ui/kv/kv_avatar.h"
#include "ui/kv/kv_card.h"
#include "ui/kv/kv_chip.h"
#include "ui/kv/kv_logo_mark.h"
#include "ui/kv/kv_spinner.h"
#include "ui/kv/kv_switch.h"
#include "ui/kv/kv_wave.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_tokens.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace kv_views_test {

namespace {

using kv_test::Host;
using kv_test::near;
using kv_test::pixel;

// A tap does not change the value by itself: the switch calls onTap, and the handler stores the
// new value through setProps. Without a handler, as for the second switch, a click changes nothing
// and the cursor stays an arrow.
TEST(KvSwitch, TapsReportOnlyWithAnActionAndTheOwnerFlipsTheValue) {
  Host host;
  int taps = 0;
  // Declared ahead of the switch because the handler captures the pointer by reference. It is
  // still null while the switch is built and is set by the time a click runs the handler.
  KvSwitch* toggle = nullptr;
  toggle = host.add(new KvSwitch({.value = false, .onTap = [&] {
                                    ++taps;
                                    // setProps takes a whole set of properties, so the handler has
                                    // to be handed over again; left out, it would fall back to its
                                    // default and later taps would go unreported.
                                    toggle->setProps({.value = !toggle->props().value, .onTap = toggle->props().onTap});
                                  }}));
  auto* readOnly = host.add(new KvSwitch({.value = true}));
  host.show();
  QTest::mouseClick(readOnly, Qt::LeftButton);
  EXPECT_TRUE(readOnly->props().value);
  EXPECT_EQ(readOnly->cursor().shape(), Qt::ArrowCursor);
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(toggle->props().value);
  EXPECT_EQ(toggle->cursor().shape(), Qt::PointingHandCursor);
  // The value flips at once but the knob gets there over time, hence the wait. The comparison is
  // exact, so the slide has to end on 1.0 itself.
  EXPECT_TRUE(spinUntil([&] { return toggle->knobPosition() == 1.0; })) << "the knob slides to the right";
}

// "On" is the trailing end: the knob stands at the right left to right and at the left right to
// left, and so do the white pixels of the drawn knob.
TEST(KvSwitch, TheKnobOfAnOnSwitchStandsAtTheTrailingEnd) {
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    for (const bool on : {false, true}) {
      SCOPED_TRACE(testing::Message() << (direction == Qt::RightToLeft ? "right to left" : "left to right")
                                      << (on ? ", on" : ", off"));
      Host host;
      host.root->setLayoutDirection(direction);
      auto* toggle = host.add(new KvSwitch({.value = on}));
      host.root->show();
      // Comparing two booleans covers the four cases: on with left to right gives true == true,
      // the right end; off with right to left gives false == false, the right end too; the two
      // mixed cases give the left.
      const bool knobAtRight = on == (direction == Qt::LeftToRight);
      const QRectF knob = toggle->knobRect();
      EXPECT_EQ(knob.center().x() > toggle->width() / 2.0, knobAtRight) << knob.center().x();
      const QImage drawn = toggle->grab().toImage();
      const double ratio = drawn.devicePixelRatio();
      // knobRect is in the widget's logical units while the grabbed image counts device pixels, so
      // the centre is scaled first: at a ratio of 2, (30, 12) is read at pixel (60, 24).
      const QColor centre = drawn.pixelColor(QPointF(knob.center() * ratio).toPoint());
      EXPECT_EQ(centre, QColor(Qt::white)) << "the knob is drawn where knobRect says";
    }
  }
}

TEST(KvSwitch, TrackColours) {
  const KvTokens& t = KvTokens::light();
  struct Case {
    const char* name;
    bool value, locked;
    QColor track;
  };
  // Locking changes the track only when the switch is on; an off switch has the line colour either
  // way.
  const Case cases[] = {
      {"on", true, false, t.accent},
      {"on, locked", true, true, t.mutedText},
      {"off", false, false, t.line},
      {"off, locked", false, true, t.line},
  };
  Host host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* s = host.add(new KvSwitch({.value = c.value, .locked = c.locked}));
    EXPECT_EQ(s->trackColor(), c.track);
  }
}

TEST(KvStateChip, StopsPulsingAtFullOpacityAndStartsTheCycleAgain) {
  Host host;
  auto* chip = host.add(new KvStateChip({.label = QStringLiteral("Summarizing"), .icon = {0xE1B8},
                                         .color = &KvTokens::amber, .pulsing = true}));
  host.show();
  ASSERT_TRUE(chip->isPulseRunning());
  // The chip has to dip before it is stopped, so that the return to 1.0 below starts from a faded
  // state and not from an opacity that had yet to move.
  ASSERT_TRUE(spinUntil([&] { return chip->opacity() < 0.9; }));
  chip->setProps({.label = QStringLiteral("Done"), .icon = {0xE86C}, .color = &KvTokens::sage, .pulsing = false});
  // Read straight after setProps, with no turn of the event loop between: stopping resets the
  // opacity at once instead of fading back.
  EXPECT_EQ(chip->opacity(), 1.0);
  EXPECT_FALSE(chip->isPulseRunning());
  chip->setProps({.label = QStringLiteral("Auditing"), .icon = {0xE1B8}, .color = &KvTokens::amber, .pulsing = true});
  EXPECT_TRUE(chip->isPulseRunning());
  EXPECT_TRUE(spinUntil([&] { return chip->opacity() < 0.9; }));
  // Never below the low point.
  EXPECT_TRUE(holdsFor(200, [&] { return chip->opacity() >= KvStateChip::kPulseLow - 1e-9; }));
}

TEST(KvCard, OnlyATappableCardHoversAndTakesTaps) {
  Host host;
  int taps = 0;
  auto* tappable = host.add(new KvCard(new QLabel(QStringLiteral("Anna Berg")), {.onTap = [&] { ++taps; }}));
  auto* still = host.add(new KvCard(new QLabel(QStringLiteral("Notes")), {}));
  host.show();
  // The card without onTap goes first: neither the pointer nor the click may leave a trace on it,
  // so its border keeps the resting line colour.
  kv_test::hover(still, still->rect().center());
  QTest::mouseClick(still, Qt::LeftButton);
  EXPECT_FALSE(still->isHovered());
  EXPECT_EQ(still->borderColor(), KvTokens::light().line);
  kv_test::hover(tappable, tappable->rect().center());
  EXPECT_TRUE(spinUntil([&] { return tappable->borderColor() == KvTokens::light().accent; }))
      << "the border turns to the accent";
  // A click on the child (a label takes no clicks) reaches the card.
  QTest::mouseClick(tappable->child(), Qt::LeftButton);
  // Exactly one: the click passes from the label to the card without being counted twice.
  EXPECT_EQ(taps, 1);
  // Moving the pointer to the other card takes the hover away from this one, whose border then
  // returns to the line colour.
  kv_test::hover(still, still->rect().center());
  EXPECT_TRUE(spinUntil([&] { return tappable->borderColor() == KvTokens::light().line; }));
}

TEST(KvCard, AClippingCardMasksItsContentToTheOutline) {
  Host host;
  auto* content = new QWidget();
  content->setFixedSize(200, 100);
  auto* card = host.add(new KvCard(content, {.padding = {}, .clip = true}));
  host.show();
  // QWidget::mask() is an empty region while no mask is set, so a non-empty one shows that the
  // card has applied its outline.
  ASSERT_TRUE(spinUntil([&] { return !content->mask().isEmpty(); }));
  // With no padding the content's corner falls on the card's corner, so (0, 0) lies outside the
  // rounded outline, while (100, 50), the middle of the 200 by 100 content, lies inside.
  EXPECT_FALSE(content->mask().contains(QPoint(0, 0))) << "the rounded corner is cut off";
  EXPECT_TRUE(content->mask().contains(QPoint(100, 50)));
  card->setProps({.padding = {}, .clip = false});
  // Turning clipping off has to take the mask away as well, or the content would stay cut to the
  // old outline.
  EXPECT_TRUE(content->mask().isEmpty());
}

TEST(KvSpinner, TurnsWhileShownAndDrawsItsArcAgainOnlyForANewColour) {
  Host host;
  auto* spinner = host.add(new KvSpinner({.color = QColor(Qt::red), .size = 30}));
  host.show();
  EXPECT_TRUE(spinner->isSpinning());
  ASSERT_TRUE(spinUntil([&] { return spinner->arcRenderCount() == 1; }));
  // Two grabs that differ while the count stays at 1 show that turning reuses the arc already
  // drawn instead of drawing it for each frame.
  const QImage first = spinner->grab().toImage();
  EXPECT_TRUE(spinUntil([&] { return spinner->grab().toImage() != first; })) << "the arc turns";
  EXPECT_EQ(spinner->arcRenderCount(), 1);
  // The size is the same, so the new colour alone makes the drawn arc stale.
  spinner->setProps({.color = QColor(Qt::blue), .size = 30});
  EXPECT_TRUE(spinUntil([&] { return spinner->arcRenderCount() == 2; }));
  spinner->hide();
  EXPECT_FALSE(spinner->isSpinning());
}

TEST(KvStaticWave, BarsOfTheStillAndTheMovingWave) {
  // Too narrow for 10 bars with their gaps: nothing.
  EXPECT_TRUE(kv_wave::bars(27, 40, 10, 0, std::nullopt).isEmpty());
  EXPECT_TRUE(kv_wave::bars(300, 40, 0, 0, std::nullopt).isEmpty());
  const QList<QRectF> still = kv_wave::bars(400, 44, 56, 4, std::nullopt);
  ASSERT_EQ(still.size(), 56);
  // 56 bars have 55 gaps of 3, or 165 of the 400; the remaining 235 shared out give about 4.196
  // each. Bar 1 then starts at about 7.196 and the last bar ends at 400.
  const double w = (400 - 55 * 3.0) / 56;
  for (int i = 0; i < still.size(); ++i) {
    EXPECT_NEAR(still[i].x(), i * (w + 3), 1e-9);
    EXPECT_NEAR(still[i].width(), w, 1e-9);
    EXPECT_NEAR(still[i].center().y(), 22, 1e-9);
    EXPECT_NEAR(still[i].height(), kv_wave::baseHeight(i, 4, 44), 1e-9);
    EXPECT_GE(still[i].height(), 3);
    EXPECT_LE(still[i].height(), 44);
  }
  // A low band still gets bars 3 high; a moving wave never goes below that either.
  for (const QRectF& bar : kv_wave::bars(200, 4, 20, 1, std::nullopt)) EXPECT_GE(bar.height(), 3);
  for (double t : {0.0, 0.4, 13.37, 59.9})
    for (const QRectF& bar : kv_wave::bars(400, 30, 64, 2, t)) EXPECT_GE(bar.height(), 3) << t;
  // Bar 0 at t = 0: u = 0, so its height is a quarter of its base height (at least 3).
  EXPECT_NEAR(kv_wave::bars(400, 44, 56, 4, 0.0)[0].height(), qMax(3.0, 0.25 * kv_wave::baseHeight(0, 4, 44)), 1e-9);
}

TEST(KvStaticWave, StillAt45PercentMovingAt90AndNothingInATooNarrowBand) {
  Host host;
  auto* wave = host.add(new KvStaticWave({.color = QColor(Qt::black), .bars = 56, .height = 44, .pattern = 4}));
  wave->setFixedWidth(400);
  host.show();
  EXPECT_NEAR(wave->barColor().alphaF(), 0.45, 0.01);
  EXPECT_FALSE(wave->isAnimating());
  wave->setProps({.color = QColor(Qt::black), .bars = 56, .height = 44, .pattern = 4, .animate = true});
  EXPECT_TRUE(wave->isAnimating());
  EXPECT_NEAR(wave->barColor().alphaF(), 0.9, 0.01);
  EXPECT_TRUE(spinUntil([&] { return wave->phase() > 0; }));
  // The comma operator runs setProps first and then yields phase(), so this is the phase right
  // after stopping. Leaving out animate is what stops the wave, as the field falls back to its
  // default.
  const double stoppedAt = (wave->setProps({.color = QColor(Qt::black), .bars = 56, .height = 44, .pattern = 4}), wave->phase());
  EXPECT_FALSE(wave->isAnimating());
  EXPECT_GT(stoppedAt, 0) << "stopped where it was";

  // The 55 gaps between 56 bars need 165, more than the 100 there is.
  wave->setFixedWidth(100);
  wave->setProps({.color = QColor(Qt::black), .bars = 56, .height = 44, .pattern = 4});
  ASSERT_TRUE(spinUntil([&] { return wave->width() == 100; }));
  const QImage image = wave->grab().toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      ASSERT_NE(image.pixelColor(x, y), QColor(Qt::black)) << "no bar is drawn";
}

TEST(KvAvatar, InitialsOrAQuestionMarkOnTheThemesTint) {
  struct Case {
    QString name;
    QString shown;
  };
  // Initials are upper-cased, a single word gives a single letter, and a name of spaces counts as
  // no name.
  const Case cases[] = {{QStringLiteral("anna berg"), QStringLiteral("AB")},
                        {QStringLiteral("Cher"), QStringLiteral("C")},
                        {QString(), QStringLiteral("?")},
                        {QStringLiteral("   "), QStringLiteral("?")}};
  for (const Case& c : cases) EXPECT_EQ(KvAvatar({.name = c.name}).shownText(), c.shown) << c.name.toStdString();

  for (Brightness b : {Brightness::Light, Brightness::Dark}) {
    Host host(b);
    auto* avatar = host.add(new KvAvatar({.name = QString(), .size = 44}));
    host.show();
    QColor tint = AppTheme::forBrightness(b).colorScheme.primary;
    tint.setAlphaF(b == Brightness::Dark ? 0.18 : 0.12);
    const QColor page = AppTheme::forBrightness(b).scaffoldBackground;
    // The tint laid over the page by hand, channel by channel: page + (tint - page) * alpha. A
    // page value of 1.0 under a tint of 0.5 at 0.12 gives 0.94.
    const QColor expected = QColor::fromRgbF(page.redF() + (tint.redF() - page.redF()) * tint.alphaF(),
                                             page.greenF() + (tint.greenF() - page.greenF()) * tint.alphaF(),
                                             page.blueF() + (tint.blueF() - page.blueF()) * tint.alphaF());
    // Halfway down the 44 high avatar but near its left edge, clear of the question mark in the
    // middle. The tolerance of 4 takes up rounding in the blend.
    EXPECT_TRUE(near(pixel(avatar, QPoint(6, 22)), expected, 4)) << (b == Brightness::Dark ? "dark" : "light");
  }
}

TEST(KvLogoMark, TheImageIsMadeForTheTheme) {
  // The second colour comes in with alpha 0x80, yet the fill is plain #fdfbf7: the alpha is
  // dropped. The last argument selects the fainter 0.12 disc; the dark theme below gets 0.18.
  EXPECT_EQ(kv_logo::svg(QColor::fromRgba(0xFFC8533A), QColor::fromRgba(0x80FDFBF7), false),
            QStringLiteral(
                "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 48 48\">"
                "<circle cx=\"24\" cy=\"24\" r=\"22\" fill=\"#c8533a\" fill-opacity=\"0.12\"/>"
                "<path d=\"M24 10 C 16.5 10, 12 16, 12.6 23.5 C 13.2 31, 15 38, 16.5 42 C 17.4 44.6, 20.4 46, 22.4 43 "
                "C 23.4 41.4, 23.6 39, 24 39 C 24.4 39, 24.6 41.4, 25.6 43 C 27.6 46, 30.6 44.6, 31.5 42 "
                "C 33 38, 34.8 31, 35.4 23.5 C 36 16, 31.5 10, 24 10 Z\" fill=\"#fdfbf7\" stroke=\"#c8533a\" "
                "stroke-width=\"2.2\"/></svg>"));
  Host host(Brightness::Dark);
  auto* mark = host.add(new KvLogoMark({.size = 52}));
  host.show();
  EXPECT_TRUE(mark->currentSvg().contains(QStringLiteral("fill=\"#e87a5e\" fill-opacity=\"0.18\"")));
  EXPECT_TRUE(mark->currentSvg().contains(QStringLiteral("fill=\"#231e19\"")));
  // The tooth's middle is drawn in the surface colour.
  EXPECT_TRUE(near(pixel(mark, QPoint(26, 26)), AppTheme::dark().colorScheme.surface, 6));
  // The mark is already shown, so it has to make its image anew when the theme changes.
  host.setTheme(Brightness::Light);
  EXPECT_TRUE(mark->currentSvg().contains(QStringLiteral("fill-opacity=\"0.12\"")));
}

}  // namespace

}  // namespace kv_views_test
