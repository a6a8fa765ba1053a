// The segmented control: selection, taps (also on the selected segment), disabled segments with
// their reason, and the width shared by what each label needs.
#include <gtest/gtest.h>

#include <QTest>
#include <QToolTip>

#include "base/text/bidi_text.h"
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

// The room of a row shared by what each segment needs: spare room widens the narrowest first (all
// equal once every need fits an equal share); too little room narrows the widest first.
TEST(KvSegmented, TheRowsRoomIsSharedByWhatEachSegmentNeeds) {
  struct Case {
    QList<int> needs;
    int room;
    QList<int> widths;
  };
  const Case cases[] = {
      {{40, 160, 40}, 480, {160, 160, 160}},  // every need fits an equal share
      {{40, 160, 60}, 300, {70, 160, 70}},    // the long one whole, the others share the rest
      {{40, 160, 60}, 240, {40, 140, 60}},    // short by 20: only the longest gives way
      {{40, 160, 150}, 250, {40, 105, 105}},  // short by 100: the two longest meet
      {{100, 100}, 51, {26, 25}},             // the odd pixel goes to the first
      {{50, 50}, 0, {0, 0}},
      {{}, 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.needs) + " in " + std::to_string(c.room));
    EXPECT_EQ(KvSegmented::shareByNeed(c.needs, c.room), c.widths);
  }
}

// The Recordings filter in Swedish and the plan switch in Arabic, stretched over a row: at widths
// where equal segments would cut the long label, every label shows whole; narrower still, only
// the long one gives way. The segments fill the tray, in reading order from the leading edge.
TEST(KvSegmented, ExpandedSegmentsShareTheWidthByWhatTheirLabelsNeed) {
  struct Case {
    QStringList labels;
    Qt::LayoutDirection direction;
  };
  const Case cases[] = {
      {{QStringLiteral("Alla"), QStringLiteral("Sammanfattade"), QStringLiteral("Bearbetas")}, Qt::LeftToRight},
      {{QStringLiteral("مجاني · على الجهاز"), bidi_text::joinIsolated({QStringLiteral("Plus"), QStringLiteral("ذكاء اصطناعي سحابي")},
                                                                        QStringLiteral(" · "))},
       Qt::RightToLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.labels.join(QStringLiteral(" | ")).toStdString());
    Host host;
    host.root->setLayoutDirection(c.direction);
    KvSegmented::Props props{.selectedId = QStringLiteral("0"), .expand = true};
    for (int i = 0; i < c.labels.size(); ++i) props.tabs << KvSegmentTab{.id = QString::number(i), .label = c.labels.at(i)};
    auto* control = host.add(new KvSegmented(std::move(props)));
    host.show();
    const QList<QWidget*> segments = control->segments();
    const int n = int(segments.size());
    int total = 0, widest = 0;
    for (QWidget* s : segments) {
      total += s->sizeHint().width();
      widest = std::max(widest, s->sizeHint().width());
    }
    const int chrome = 2 * KvSegmented::kInset + (n - 1) * KvSegmented::kGap;
    ASSERT_GT(widest * n, total + n) << "equal shares would cut the long label";
    for (const int room : {widest * n + 10, total + 6, total - 12}) {
      SCOPED_TRACE(room);
      control->setFixedWidth(room + chrome);
      ASSERT_TRUE(spinUntil([&] { return control->width() == room + chrome; }));
      int sum = 0;
      for (int i = 0; i < n; ++i) {
        const int need = segments.at(i)->sizeHint().width();
        sum += segments.at(i)->width();
        if (room >= total) {
          EXPECT_GE(segments.at(i)->width(), need) << i << " shows whole";
        } else if (need < widest) {
          EXPECT_EQ(segments.at(i)->width(), need) << i << " keeps its need";
        }
        if (room >= widest * n) {
          EXPECT_NEAR(segments.at(i)->width(), room / n, 1) << i << " equal";
        }
      }
      EXPECT_EQ(sum, room) << "the segments fill the tray";
      // The first segment at the leading edge, the next after it.
      const QRect first = segments.at(0)->geometry(), second = segments.at(1)->geometry();
      if (c.direction == Qt::LeftToRight) {
        EXPECT_EQ(first.left(), KvSegmented::kInset);
        EXPECT_EQ(second.left(), first.right() + 1 + KvSegmented::kGap);
      } else {
        EXPECT_EQ(first.right(), control->width() - 1 - KvSegmented::kInset);
        EXPECT_EQ(second.right(), first.left() - 1 - KvSegmented::kGap);
      }
    }
  }
}

}  // namespace

}  // namespace kv_segmented_test
