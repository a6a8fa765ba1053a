// The stateless views of the settings kit: the switch row, the pill button, the plan switch, the
// tappable field row and the numbered card, each in the owner's hands and in a live theme change.
#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>
#include <algorithm>

#include "base/text/bidi_text.h"
#include "support/async_test.h"
#include "ui/kv/kv_card.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_segmented.h"
#include "ui/kv/kv_switch.h"
#include "ui/kv/kv_test_support.h"
#include "ui/settings_kit/field_row.h"
#include "ui/settings_kit/pill_button.h"
#include "ui/settings_kit/plan_switch.h"
#include "ui/settings_kit/section_header.h"
#include "ui/settings_kit/settings_card.h"
#include "ui/settings_kit/settings_glyph.h"
#include "ui/settings_kit/settings_helper.h"
#include "ui/settings_kit/settings_switch_row.h"
#include "ui/theme/kv_tokens.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace settings_kit_views_test {

namespace {

using kv_test::Host;
using kv_test::near;
using kv_test::pixel;

// A child whose height grows as it narrows, as wrapped text does: a fixed area of content.
class AreaView : public QWidget {
 public:
  // The size policy and the override below both announce that the height depends on the width, so
  // a layout that asks either of them will go on to call heightForWidth().
  AreaView() {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  bool hasHeightForWidth() const override { return true; }
  // The area stays near 40,000 pixels: a width of 400 gives a height of 100, and 200 gives 200.
  // The max() keeps a width of zero, which a widget can have before its first layout, from
  // dividing by zero.
  int heightForWidth(int width) const override { return 40'000 / std::max(width, 1); }
  // The preferred size is 400 by 100. A test that wants the height to matter has to give the view
  // less than 400 pixels of width, or the preferred height would already be enough.
  QSize sizeHint() const override { return {400, heightForWidth(400)}; }
};

// The props carry no onChanged, and that alone makes the row passive. There is no separate enabled
// flag to set.
TEST(SettingsSwitchRow, WithoutACallbackTheRowAndTheSwitchIgnoreTaps) {
  Host host;
  auto* row = host.add(new SettingsSwitchRow({.title = QStringLiteral("Audit each visit"), .value = true}));
  EXPECT_EQ(row->switchView()->knobPosition(), 1.0) << "a new row shows its value at once, without a move";
  row->setFixedWidth(400);
  host.show();
  // The first click lands on the row's own left edge and the second goes straight to the switch,
  // because the two take their mouse events as separate widgets.
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, row->height() / 2));
  QTest::mouseClick(row->switchView(), Qt::LeftButton);
  EXPECT_TRUE(row->switchView()->props().value);
  // The switch must have no onTap of its own here. Otherwise it would still react, and show a hand
  // cursor, inside a passive row.
  EXPECT_FALSE(row->switchView()->props().onTap);
  EXPECT_EQ(row->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(row->switchView()->cursor().shape(), Qt::ArrowCursor);
}

TEST(SettingsSwitchRow, ATapAnywhereReportsTheNegatedValueAndTheOwnerRebuilds) {
  Host host;
  QList<bool> reported;
  // The props stay in a local variable so that the test can play the owner: it changes the value
  // further down and hands the same set to the row again.
  SettingsSwitchRow::Props props{.title = QStringLiteral("Audit each visit"),
                                 .subtitle = QStringLiteral("Runs after the summary"),
                                 .value = false,
                                 .onChanged = [&](bool v) { reported << v; }};
  auto* row = host.add(new SettingsSwitchRow(props));
  row->setFixedWidth(400);
  host.show();
  EXPECT_EQ(row->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(row->subtitleView()->isVisible());

  struct Spot {
    const char* name;
    QWidget* target;
    QPoint at;
  };
  KvSwitch* view = row->switchView();
  // The positions are worked out after show(), since the layout has to place the switch before its
  // x can be used. The first spot lies half of kGap to the left of the switch, so it hits neither
  // the switch nor the title.
  const Spot spots[] = {
      {"the gap before the switch", row, QPoint(view->x() - SettingsSwitchRow::kGap / 2, row->height() / 2)},
      {"the padding above", row, QPoint(row->width() / 2, 2)},
      {"the title", row->titleView(), row->titleView()->rect().center()},
      {"the switch", view, view->rect().center()},
  };
  for (const Spot& s : spots) {
    SCOPED_TRACE(s.name);
    // With the list emptied for each spot, the comparison demands exactly one report. A tap
    // handled by both the child and the row would leave two entries and fail.
    reported.clear();
    QTest::mouseClick(s.target, Qt::LeftButton, {}, s.at);
    EXPECT_EQ(reported, QList<bool>{true});
    // The owner does nothing with the report in this loop, so the value stays false and each spot
    // reports true again, where a row that flipped itself would alternate.
    EXPECT_FALSE(view->props().value) << "the row shows the owner's value";
  }

  // Now the owner accepts the change. The row takes the new value through setProps(), and the next
  // tap reports its negation, false.
  props.value = true;
  row->setProps(props);
  EXPECT_TRUE(view->props().value);
  reported.clear();
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(reported, QList<bool>{false});
}

TEST(PillButton, ColoursByVariantAndState) {
  const KvTokens& t = KvTokens::light();
  struct Case {
    const char* name;
    PillVariant variant;
    bool enabled;
    QColor content, fill, border;
  };
  // Both variants turn their content to the muted colour when disabled. The solid one also swaps
  // its fill for a faint tint of that colour, while the ghost keeps its surface and its line.
  const Case cases[] = {
      {"solid", PillVariant::solid, true, Qt::white, t.accent, Qt::transparent},
      {"solid disabled", PillVariant::solid, false, t.mutedText, kvWithOpacity(t.mutedText, 0.2), Qt::transparent},
      {"ghost", PillVariant::ghost, true, t.text, t.surface, t.line},
      {"ghost disabled", PillVariant::ghost, false, t.mutedText, t.surface, t.line},
  };
  Host host;
  int presses = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PillButton::Props props{.label = QStringLiteral("Check for updates"), .icon = {0xE627}, .variant = c.variant};
    // A button counts as disabled when it has no onPressed, so the enabled column of the table is
    // expressed by setting the callback or leaving it out.
    if (c.enabled) props.onPressed = [&] { ++presses; };
    auto* button = host.add(new PillButton(props));
    // The colours are asked of the button directly and the host is not shown in this test, so the
    // result does not depend on painting or on where the mouse is.
    EXPECT_EQ(button->contentColor(), c.content);
    EXPECT_EQ(button->fillColor(), c.fill);
    EXPECT_EQ(button->borderColor(), c.border);
  }
}

TEST(PillButton, DisabledKeepsItsLayoutAndIgnoresTapsAndHover) {
  Host host;
  int presses = 0;
  PillButton::Props props{.label = QStringLiteral("Delete"), .icon = {0xE872}, .variant = PillVariant::ghost};
  // The order matters: idle is built while the props still lack a callback, and active from the
  // same props once it is set. The two differ in nothing else, which makes the comparison of their
  // sizes meaningful.
  auto* idle = host.add(new PillButton(props));
  props.onPressed = [&] { ++presses; };
  auto* active = host.add(new PillButton(props));
  auto* short36 = host.add(new PillButton({.label = QStringLiteral("Test"), .onPressed = [] {}, .height = 36}));
  host.show();
  EXPECT_EQ(idle->size(), active->size());
  // The height is 40 unless the props give another one, as the third button does with 36.
  EXPECT_EQ(active->height(), 40);
  EXPECT_EQ(short36->height(), 36);

  kv_test::hover(idle);
  QTest::mouseClick(idle, Qt::LeftButton);
  EXPECT_FALSE(idle->isHighlighted());
  EXPECT_EQ(presses, 0);
  EXPECT_EQ(idle->cursor().shape(), Qt::ArrowCursor);

  kv_test::hover(active);
  // The highlight is waited for, as it may need some turns of the event loop to arrive after the
  // pointer has moved.
  EXPECT_TRUE(spinUntil([&] { return active->isHighlighted(); }));
  QTest::mouseClick(active, Qt::LeftButton);
  EXPECT_EQ(presses, 1);
}

TEST(PillButton, TheLabelGivesWayWhenSpaceIsShort) {
  Host host;
  auto* button = host.add(new PillButton({.label = QStringLiteral("Download the recognition model"), .onPressed = [] {}}));
  // The label is the part that can shrink: the least width must fall below half of the preferred
  // one, while the height stays at 40. A button that insisted on its whole label would push a
  // narrow row wider than its space.
  EXPECT_LT(button->minimumSizeHint().width(), button->sizeHint().width() / 2);
  EXPECT_EQ(button->minimumSizeHint().height(), 40);
}

TEST(PlanSwitch, OneSegmentPerOptionWithTheSubtitleOnlyWhenThereIsOne) {
  Host host;
  QStringList chosen;
  auto* plan = host.add(new PlanSwitch(
      {.options = {{.value = QStringLiteral("free"), .icon = {0xE932}, .label = QStringLiteral("On-device"),
                    .subtitle = QString()},
                   {.value = QStringLiteral("plus"), .icon = {0xF15C}, .label = QStringLiteral("Cloud"),
                    .subtitle = QStringLiteral("Plus"), .disabled = true, .tooltip = QStringLiteral("Not on desktop")}},
       .selected = QStringLiteral("free"),
       .onChanged = [&](const QString& v) { chosen << v; }}));
  // The root is given a definite width before it is shown, so that the stretching checked below
  // has room to happen.
  host.root->resize(500, 200);
  host.show();
  const KvSegmented::Props& segmented = plan->segmented()->props();
  ASSERT_EQ(segmented.tabs.size(), 2);
  EXPECT_EQ(segmented.tabs.at(0).label, QStringLiteral("On-device"));
  EXPECT_EQ(segmented.tabs.at(0).id, QStringLiteral("free"));
  // The joined label may carry invisible direction marks around its parts. They are stripped
  // before the comparison, since a plain literal would not match them.
  EXPECT_EQ(bidi_text::withoutControls(segmented.tabs.at(1).label), QStringLiteral("Cloud · Plus"));
  EXPECT_TRUE(segmented.tabs.at(1).disabled);
  // The option's tooltip arrives as the segment's disabledTooltip, the text that explains why it
  // cannot be chosen.
  EXPECT_EQ(segmented.tabs.at(1).disabledTooltip, QStringLiteral("Not on desktop"));
  EXPECT_TRUE(segmented.expand);
  // The selection is given as a value and not as an index: "free" is the value of the first
  // option, hence segment 0.
  EXPECT_TRUE(plan->segmented()->isSelected(0));
  EXPECT_EQ(plan->segmented()->width(), plan->width()) << "stretched over the full width";

  // This segment is already the selected one, and the tap is still reported. The plan switch does
  // not filter out a repeated choice, so an owner must cope with being told its current value.
  QTest::mouseClick(plan->segmented()->segments().at(0), Qt::LeftButton);
  QTest::mouseClick(plan->segmented()->segments().at(1), Qt::LeftButton);
  EXPECT_EQ(chosen, QStringList{QStringLiteral("free")}) << "a disabled option is not chosen";
}

TEST(FieldRow, ATapAnywhereOnTheRowCallsItsCallback) {
  Host host;
  int taps = 0;
  auto* row = host.add(new FieldRow({.icon = {0xE7FD}, .caption = QStringLiteral("Clinic"),
                                     .value = QStringLiteral("Tandläkarhuset Södermalm"), .onTap = [&] { ++taps; }}));
  row->setFixedWidth(300);
  host.show();
  // The three clicks go to three different widgets: the row's corner, the value text and the
  // chevron. A total of 3 means that the children neither swallow a tap nor pass it on twice.
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(2, 2));
  QTest::mouseClick(row->valueView(), Qt::LeftButton);
  QTest::mouseClick(row->chevron(), Qt::LeftButton);
  EXPECT_EQ(taps, 3);
  EXPECT_GT(row->chevron()->x(), row->valueView()->x()) << "the chevron ends the line";
}

TEST(SettingsCard, HeaderFirstThenTheChildrenInOrderAndReplacedChildrenGo) {
  Host host;
  // A QPointer turns null when its widget is deleted. That is how the test can later see which
  // widgets the card has destroyed without touching a dangling pointer.
  QPointer<QWidget> first = new SettingsHelper({.text = QStringLiteral("Shown in the journal."), .padding = {0, 10, 0, 0}});
  QPointer<QWidget> second = new PillButton({.label = QStringLiteral("Save"), .onPressed = [] {}});
  QPointer<QWidget> trailing = new KvLabel({.text = QStringLiteral("Beta")});
  auto* card = host.add(new SettingsCard({.number = QStringLiteral("03"), .title = QStringLiteral("Summaries"),
                                          .trailing = trailing, .children = {first, second}}));
  card->setFixedWidth(420);
  host.show();
  EXPECT_EQ(card->header()->numberView()->accessibleName(), QStringLiteral("03"));
  EXPECT_EQ(card->header()->titleView()->text(), QStringLiteral("Summaries"));
  EXPECT_GT(trailing->x(), card->header()->titleView()->x());
  // Both positions are mapped to the card before they are compared, because a plain y() counts
  // from the widget's own parent and the two need not share one.
  EXPECT_LT(card->header()->mapTo(card, QPoint()).y(), first->mapTo(card, QPoint()).y());
  EXPECT_LT(first->mapTo(card, QPoint()).y(), second->mapTo(card, QPoint()).y());

  // The owner rebuilds with the children swapped and the helper gone.
  QPointer<QWidget> third = new KvLabel({.text = QStringLiteral("Template")});
  // The second child is handed over again and has to survive the rebuild, now in the last place.
  // The first child and the trailing widget are absent from the new props, so the card, which owns
  // what it was given, must delete them.
  card->setProps({.number = QStringLiteral("03"), .title = QStringLiteral("Summaries"), .children = {third, second}});
  // The deletion is waited for and not expected at once, since a widget may be removed only when
  // the event loop runs again.
  EXPECT_TRUE(spinUntil([&] { return first.isNull() && trailing.isNull(); }));
  EXPECT_LT(third->mapTo(card, QPoint()).y(), second->mapTo(card, QPoint()).y());
}

TEST(SettingsCard, ANarrowCardIsAsTallAsItsContentNeedsAtThatWidth) {
  // In a column that ends in a stretch, as on the settings screen: a card narrower than it would
  // like is not cut to the height it needs at its preferred width.
  Host host;
  auto* column = host.add(new QWidget());
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  QPointer<QWidget> area = new AreaView();
  auto* card = new SettingsCard({.number = QStringLiteral("02"), .title = QStringLiteral("Plan"), .children = {area}});
  layout->addWidget(card);
  // The stretch takes up the spare height, so the card gets what it asks for and no more. Without
  // it the card could fill the column and hide a request that is too small.
  layout->addStretch(1);
  // The column's 260 pixels are well below the 400 that the area prefers. Even with the full 260
  // the area would need 40,000 / 260 = 153 pixels of height, against 100 at its preferred width,
  // and the card's padding can only raise that.
  column->setFixedSize(260, 420);
  host.show();
  EXPECT_TRUE(spinUntil([&] { return area->height() == area->heightForWidth(area->width()); }))
      << area->height() << " for " << area->heightForWidth(area->width());
  // The area's bottom edge, seen from the card, must lie within the card. The right height alone
  // would not show that the content is not cut off below.
  EXPECT_LE(area->mapTo(card, QPoint(0, area->height())).y(), card->height());
}

TEST(SettingsKit, ViewsRepaintInTheNewThemesColours) {
  Host host;
  auto* card = host.add(new SettingsCard({.number = QStringLiteral("01"), .title = QStringLiteral("Account")}));
  card->setFixedWidth(300);
  auto* solid = host.add(new PillButton({.label = QString(), .onPressed = [] {}}));
  solid->setFixedWidth(80);
  host.show();
  // The point lies 30 pixels in from the left edge of the outline and 10 above its bottom, clear
  // of the border line and the rounded corner, so it shows the plain surface.
  const QPoint inCard = card->card()->outline().bottomLeft().toPoint() + QPoint(30, -10);
  // The middle of a button that is 80 wide and has the default height of 40.
  const QPoint inButton(40, 20);
  EXPECT_TRUE(near(pixel(card, inCard), KvTokens::light().surface)) << pixel(card, inCard).name().toStdString();
  EXPECT_TRUE(near(pixel(solid, inButton), KvTokens::light().accent));
  // The same widgets are kept and get no new props. The dark colours can only appear if the views
  // look up their tokens again when the theme changes.
  host.setTheme(Brightness::Dark);
  EXPECT_TRUE(near(pixel(card, inCard), KvTokens::dark().surface));
  EXPECT_TRUE(near(pixel(solid, inButton), KvTokens::dark().accent));
}

}  // namespace

}  // namespace settings_kit_views_test
