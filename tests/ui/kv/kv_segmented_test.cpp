// The segmented control: selection, taps (also on the selected segment), disabled segments with
// their reason, and the shared width.
#include <gtest/gtest.h>

#include <QTest>
#include <QToolTip>

#include "kv_test_support.h"
#include "support/async_test.h"
#include "ui/kv/kv_segmented.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace kv_segmented_test {

namespace {

using kv_test::Host;

QList<KvSegmentTab> modeTabs() {
  return {
      {.id = QStringLiteral("free"), .label = QStringLiteral("On-device"), .icon = {0xE932}},
      {.id = QStringLiteral("plus"), .label = QStringLiteral("Cloud · Plus"), .icon = {0xF15C}},
      {.id = QStringLiteral("team"), .label = QStringLiteral("Team"), .disabled = true,
       .disabledTooltip = QStringLiteral("Ask your administrator")},
      {.id = QStringLiteral("old"), .label = QStringLiteral("Legacy"), .disabled = true},
  };
}

struct Control {
  Host host;
  QStringList reported;
  KvSegmented* control;

  explicit Control(QString selected, bool withAction = true) {
    KvSegmented::Props props{.tabs = modeTabs(), .selectedId = std::move(selected)};
    if (withAction) props.onChanged = [this](const QString& id) { reported << id; };
    control = host.add(new KvSegmented(std::move(props)));
    host.show();
  }
  QWidget* segment(int i) const { return control->segments().at(i); }
  void click(int i) { QTest::mouseClick(segment(i), Qt::LeftButton); }
};

TEST(KvSegmented, TapsReportTheSegmentsIdAlsoForTheSelectedOne) {
  Control c(QStringLiteral("free"));
  EXPECT_TRUE(c.control->isSelected(0));
  EXPECT_FALSE(c.control->isSelected(1));
  c.click(1);
  c.click(0);
  EXPECT_EQ(c.reported, (QStringList{QStringLiteral("plus"), QStringLiteral("free")}));
  // The control itself does not move the selection: the owner does.
  EXPECT_TRUE(c.control->isSelected(0));
}

TEST(KvSegmented, ASelectionMatchingNoTabHighlightsNone) {
  Control c(QStringLiteral("Free"));  // the comparison is exact
  for (int i = 0; i < c.control->segments().size(); ++i) EXPECT_FALSE(c.control->isSelected(i)) << i;
}

TEST(KvSegmented, DisabledSegmentsNeverReportAndShowTheirLockAndCursor) {
  Control c(QStringLiteral("free"));
  c.click(2);
  c.click(3);
  EXPECT_TRUE(c.reported.isEmpty());
  for (int i : {2, 3}) {
    EXPECT_FALSE(c.control->reacts(i));
    EXPECT_EQ(c.segment(i)->cursor().shape(), Qt::ForbiddenCursor);
  }
  EXPECT_EQ(c.segment(0)->cursor().shape(), Qt::PointingHandCursor);
  // The lock takes room behind the label: a disabled segment is wider than the same one enabled.
  KvSegmented enabled({.tabs = {{.id = QStringLiteral("old"), .label = QStringLiteral("Legacy")}}});
  EXPECT_GT(c.segment(3)->sizeHint().width(), enabled.segments().at(0)->sizeHint().width());
}

TEST(KvSegmented, OnlyADisabledSegmentWithAReasonShowsATooltipAfterTheWait) {
  Control c(QStringLiteral("free"));
  kv_test::hover(c.segment(0));
  EXPECT_TRUE(holdsFor(KvSegmented::kTooltipDelayMs + 200, [] { return !QToolTip::isVisible(); }))
      << "enabled segments have no tooltip";
  kv_test::hover(c.segment(3));
  EXPECT_TRUE(holdsFor(KvSegmented::kTooltipDelayMs + 200, [] { return !QToolTip::isVisible(); }))
      << "no reason, no tooltip";
  kv_test::hover(c.segment(2));
  EXPECT_FALSE(QToolTip::isVisible()) << "not at once";
  EXPECT_TRUE(spinUntil([] { return QToolTip::isVisible(); }));
  EXPECT_EQ(QToolTip::text(), QStringLiteral("Ask your administrator"));
  kv_test::hover(c.segment(0));
  EXPECT_TRUE(spinUntil([] { return !QToolTip::isVisible(); }));
}

TEST(KvSegmented, WithoutAnActionNoSegmentReacts) {
  Control c(QStringLiteral("free"), false);
  c.click(1);
  kv_test::hover(c.segment(1));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(c.control->reacts(i)) << i;
  EXPECT_FALSE(c.control->isHighlighted(1));
  EXPECT_EQ(c.segment(1)->cursor().shape(), Qt::ArrowCursor);
}

TEST(KvSegmented, HoverHighlightsOnlyEnabledUnselectedSegments) {
  Control c(QStringLiteral("free"));
  kv_test::hover(c.segment(1));
  EXPECT_TRUE(spinUntil([&] { return c.control->isHighlighted(1); }));
  kv_test::hover(c.segment(0));
  EXPECT_TRUE(spinUntil([&] { return !c.control->isHighlighted(1); }));
  EXPECT_FALSE(c.control->isHighlighted(0)) << "the selected segment";
  kv_test::hover(c.segment(2));
  EXPECT_TRUE(holdsFor(50, [&] { return !c.control->isHighlighted(2); })) << "a disabled segment";
}

TEST(KvSegmented, ExpandedSegmentsShareTheWidth) {
  Host host;
  auto* control = host.add(new KvSegmented({.tabs = {{.id = QStringLiteral("a"), .label = QStringLiteral("A")},
                                                     {.id = QStringLiteral("b"), .label = QStringLiteral("A much longer label")},
                                                     {.id = QStringLiteral("c"), .label = QStringLiteral("C")}},
                                            .selectedId = QStringLiteral("a"),
                                            .expand = true}));
  control->setFixedWidth(500);
  host.show();
  const QList<QWidget*> segments = control->segments();
  ASSERT_TRUE(spinUntil([&] { return segments.at(0)->width() > 0; }));
  EXPECT_NEAR(segments.at(0)->width(), segments.at(1)->width(), 1);
  EXPECT_NEAR(segments.at(1)->width(), segments.at(2)->width(), 1);
  // 4 px inset on each side and 2 px between neighbours.
  EXPECT_NEAR(segments.at(0)->width() * 3 + 2 * KvSegmented::kGap + 2 * KvSegmented::kInset, 500, 2);
}

}  // namespace

}  // namespace kv_segmented_test
