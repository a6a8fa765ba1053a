// The kit's buttons: who reacts to the pointer, the colours of each kind, and a live theme change.
#include <gtest/gtest.h>

#include <QTest>

#include "kv_test_support.h"
#include "support/async_test.h"
#include "ui/kv/kv_button.h"
#include "ui/theme/kv_tokens.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace kv_button_test {

namespace {

using kv_test::Host;
using kv_test::near;
using kv_test::pixel;

TEST(KvButton, WithoutAnActionItIgnoresClicksAndHoverButKeepsItsColours) {
  Host host;
  int calls = 0;
  auto* active = host.add(new KvButton({.label = QStringLiteral("Save"), .onPressed = [&] { ++calls; }}));
  // The two buttons differ only in that this one has no `onPressed`, so a difference between them
  // in the checks below comes from the missing action alone.
  auto* idle = host.add(new KvButton({.label = QStringLiteral("Save")}));
  host.show();

  QTest::mouseClick(idle, Qt::LeftButton);
  kv_test::hover(idle);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(idle->isHighlighted());
  // Same fill, border and text as the active button at rest.
  EXPECT_EQ(idle->fillColor(), active->fillColor());
  EXPECT_EQ(idle->borderColor(), active->borderColor());
  EXPECT_EQ(idle->contentColor(), active->contentColor());
  EXPECT_EQ(idle->cursor().shape(), Qt::ArrowCursor);

  // The window's first focus is no keyboard move: no highlight until the pointer comes.
  EXPECT_FALSE(active->isHighlighted());
  kv_test::hover(active);
  // The highlight is waited for rather than read at once, as it need not be there the moment the
  // pointer arrives.
  EXPECT_TRUE(spinUntil([&] { return active->isHighlighted(); })) << "the active button shows its hover";
  QTest::mouseClick(active, Qt::LeftButton);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(active->cursor().shape(), Qt::PointingHandCursor);
  QTest::keyClick(active, Qt::Key_Space);
  // The count runs on through the test: one from the mouse click and one from the Space key.
  EXPECT_EQ(calls, 2) << "the keyboard presses it too";
}

TEST(KvButton, ColoursOfEachKind) {
  const KvTokens& t = KvTokens::light();
  // `fromRgba` keeps the alpha held in the constant, while the `QColor` constructor that takes a
  // `QRgb` ignores it.
  const QColor red = QColor::fromRgba(KvButton::kDestructive);
  struct Case {
    const char* name;
    bool primary, destructive;
    QColor fill, border, content;
  };
  // Destructive red colours the text of a plain button but the fill of a primary one, whose text
  // stays white.
  const Case cases[] = {
      {"plain", false, false, t.surface, t.line, t.text},
      {"plain destructive", false, true, t.surface, t.line, red},
      {"primary", true, false, t.accent, Qt::transparent, Qt::white},
      {"primary destructive", true, true, red, Qt::transparent, Qt::white},
  };
  Host host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* b = host.add(new KvButton({.label = QStringLiteral("Delete"), .onPressed = [] {}, .primary = c.primary,
                                     .destructive = c.destructive}));
    EXPECT_EQ(b->fillColor(), c.fill);
    // Borders are first compared by whether they are invisible. `Qt::transparent` is black with
    // alpha 0, and an invisible border may carry other RGB values, so the exact colour is compared
    // only where a visible border is expected.
    EXPECT_EQ(b->borderColor().alpha() == 0, c.border.alpha() == 0);
    if (c.border.alpha()) {
      EXPECT_EQ(b->borderColor(), c.border);
    }
    EXPECT_EQ(b->contentColor(), c.content);
  }
}

TEST(KvButton, SmallIsLowerThanNormalAndWidthFollowsTheLabel) {
  Host host;
  auto* normal = host.add(new KvButton({.label = QStringLiteral("Open schedule"), .icon = {0xEBCC}}));
  auto* small = host.add(new KvButton({.label = QStringLiteral("Open schedule"), .icon = {0xEBCC}, .small = true}));
  auto* shorter = host.add(new KvButton({.label = QStringLiteral("Open"), .icon = {0xEBCC}}));
  EXPECT_LT(small->sizeHint().height(), normal->sizeHint().height());
  EXPECT_LT(shorter->sizeHint().width(), normal->sizeHint().width());
  // 11 px above and below the 19 px icon.
  EXPECT_GE(normal->sizeHint().height(), 41);
}

TEST(KvButton, RepaintsInTheNewThemeColours) {
  Host host;
  // With an empty label no text can lie under the sampled pixel, which leaves only the fill to
  // compare with the accent.
  auto* button = host.add(new KvButton({.label = QString(), .onPressed = [] {}, .primary = true}));
  // The fixed size keeps the sampled point at half the height and 10 px in from the left edge,
  // clear of the border.
  button->setFixedSize(80, 40);
  host.show();
  const QPoint inside(10, 20);
  EXPECT_TRUE(near(pixel(button, inside), KvTokens::light().accent)) << pixel(button, inside).name().toStdString();
  // The same button is sampled again after the switch, so it has to pick up the new theme without
  // being rebuilt.
  host.setTheme(Brightness::Dark);
  EXPECT_TRUE(near(pixel(button, inside), KvTokens::dark().accent));
}

TEST(KvIconButton, ReactsOnlyWithAnAction) {
  Host host;
  int taps = 0;
  auto* active = host.add(new KvIconButton({.icon = {0xE5CD}, .onTap = [&] { ++taps; }, .tooltip = QStringLiteral("Close")}));
  auto* idle = host.add(new KvIconButton({.icon = {0xE5CD}, .size = 32}));
  host.show();
  // No size was given for this button, so 40 is the default; the other asked for 32.
  EXPECT_EQ(active->size(), QSize(40, 40));
  EXPECT_EQ(idle->size(), QSize(32, 32));
  EXPECT_EQ(active->toolTip(), QStringLiteral("Close"));
  QTest::mouseClick(idle, Qt::LeftButton);
  EXPECT_EQ(taps, 0);
  QTest::mouseClick(active, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
}

// An action that replaces the button's own properties runs to its end.
TEST(KvButton, AnActionMayReplaceTheButtonsProperties) {
  Host host;
  KvButton* button = nullptr;
  int calls = 0;
  // The action captures `button` by reference because the pointer is assigned only after the
  // constructor returns; it is set by the time the click runs the action.
  button = host.add(new KvButton({.label = QStringLiteral("Start"), .onPressed = [&] {
                                    ++calls;
                                    // This replaces the properties that hold the running action.
                                    // The increment after it still reads the lambda's captures, so
                                    // the callable must outlive the replacement; a count of 2
                                    // shows that the action ran on past this call.
                                    button->setProps({.label = QStringLiteral("Started")});
                                    ++calls;
                                  }}));
  host.show();
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(button->text(), QStringLiteral("Started"));
  // The new properties carry no `onPressed`, and a button without an action is disabled.
  EXPECT_FALSE(button->isEnabled());
}

}  // namespace

}  // namespace kv_button_test
