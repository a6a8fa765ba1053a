// The report's card layout: the order and hidden cards made from stored names, a move, and the
// tab's layout state over an in-memory preferences store.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <functional>

#include "analytics/analytics_dashboard_data.h"
#include "analytics/analytics_report_layout_model.h"
#include "analytics/analytics_report_tab_state.h"
#include "analytics/report_layout_preferences_repo.h"
#include "analytics_fixtures.h"
#include "base/prefs/preferences.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace analytics_analytics_report_layout_test {

namespace {

using Block = AnalyticsReportBlock;

// The two keys are spelled out here, so a changed key, which would leave layouts already stored
// unread, makes the tests below fail.
const QString kOrderKey = QStringLiteral("analyticsReportBlockOrder");
const QString kHiddenKey = QStringLiteral("analyticsReportHiddenBlocks");

QStringList names(std::initializer_list<const char*> list) {
  QStringList out;
  for (const char* n : list) out.append(QString::fromLatin1(n));
  return out;
}

// The default order, which is also the declared order of the enumeration. Cases whose move changes
// nothing expect exactly this list.
const QStringList kDeclared = names({"kpis", "revenueChart", "bookingsChart", "topArticles", "caregivers",
                                     "salesByUser", "claims", "bookingStatus", "newPatients", "payments"});

}  // namespace

// A moved card leaves its old place first and then goes in directly before its target. With kpis
// before claims, taking kpis from index 0 shifts claims from 6 to 5, and kpis lands at 5 with
// claims after it at 6.
TEST(AnalyticsReportLayoutModel, OrderMovedBeforeItsTargetOrToTheEnd) {
  struct Case {
    const char* name;
    Block card;
    // Empty stands for the zone behind the last card, which no card can name as a target.
    std::optional<Block> target;
    QStringList expected;
  };
  const Case cases[] = {
      {"later card before an earlier one", Block::payments, Block::revenueChart,
       names({"kpis", "payments", "revenueChart", "bookingsChart", "topArticles", "caregivers", "salesByUser", "claims",
              "bookingStatus", "newPatients"})},
      {"earlier card before a later one", Block::kpis, Block::claims,
       names({"revenueChart", "bookingsChart", "topArticles", "caregivers", "salesByUser", "kpis", "claims",
              "bookingStatus", "newPatients", "payments"})},
      {"to the front", Block::claims, Block::kpis,
       names({"claims", "kpis", "revenueChart", "bookingsChart", "topArticles", "caregivers", "salesByUser",
              "bookingStatus", "newPatients", "payments"})},
      {"no target: to the end", Block::kpis, std::nullopt,
       names({"revenueChart", "bookingsChart", "topArticles", "caregivers", "salesByUser", "claims", "bookingStatus",
              "newPatients", "payments", "kpis"})},
      {"the last card to the end", Block::payments, std::nullopt, kDeclared},
      {"onto itself", Block::claims, Block::claims, kDeclared},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the default order again, so no move builds on the one before. A card
    // that is its own target has to come out with the order unchanged, although taking it out
    // first would leave no target to find.
    EXPECT_EQ(analyticsReportBlockNames(analyticsReportOrderMoved(analyticsReportDefaultOrder(), c.card, c.target)),
              c.expected);
  }
}

TEST(AnalyticsReportLayoutModel, HiddenFromNamesSkipsUnknownNamesAndRepeats) {
  // Nothing stored and an empty stored list mean the same: no card is hidden.
  EXPECT_TRUE(analyticsReportHiddenFromNames(std::nullopt).isEmpty());
  EXPECT_TRUE(analyticsReportHiddenFromNames(QStringList()).isEmpty());
  // Five names leave two cards: "Claims" differs in case, "gone" names no card, and the second
  // "claims" adds nothing.
  EXPECT_EQ(analyticsReportHiddenFromNames(names({"claims", "Claims", "gone", "kpis", "claims"})),
            AnalyticsReportHidden({Block::claims, Block::kpis}));
}

TEST(AnalyticsReportLayoutModel, SpansAndDataConditions) {
  // In declared order: kpis 12, the two charts 6 each, the five cards from topArticles to
  // bookingStatus 4 each, newPatients and payments 6 each. A new card needs an entry here, since
  // the loop indexes this list by the card's position.
  const QList<int> spans{12, 6, 6, 4, 4, 4, 4, 4, 6, 6};
  const AnalyticsDashboardData empty;
  const AnalyticsDashboardData full = AnalyticsDashboardData::fromDocs(
      QStringLiteral("c1"), analytics_test::fullCache(analytics_test::cacheDoc(R"({"activePatients": 3})")));
  for (size_t i = 0; i < kAllAnalyticsReportBlocks.size(); ++i) {
    const Block block = kAllAnalyticsReportBlocks[i];
    SCOPED_TRACE(analyticsReportBlockName(block).toStdString());
    EXPECT_EQ(analyticsReportBlockSpan(block), spans[qsizetype(i)]);
    // The kpis card counts as having data even on an empty dashboard, so it is never dropped for
    // lack of data; the other nine are.
    EXPECT_EQ(analyticsReportBlockHasData(block, empty), block == Block::kpis);
    EXPECT_TRUE(analyticsReportBlockHasData(block, full));
  }
}

// The layout cases: what is stored before the tab's state is made, what the user does, and the
// layout and store after it.
TEST(AnalyticsReportTabState, LayoutFromTheStoreAndChangesWrittenBack) {
  struct Case {
    const char* name;
    QVariantMap stored;
    // Gets the store as well as the state, so that a case can make the store fail partway through.
    std::function<void(AnalyticsReportTabState&, MemoryPreferences&)> act;
    QStringList order;
    QStringList hidden;  // in display order
    // The whole content of the store, so a key written without need fails a case just as a wrong
    // value does.
    QVariantMap storedAfter;
    bool customizing = false;
  };
  const auto nothing = [](AnalyticsReportTabState&, MemoryPreferences&) {};
  const QStringList paymentsFirst = names({"payments", "kpis", "revenueChart", "bookingsChart", "topArticles",
                                           "caregivers", "salesByUser", "claims", "bookingStatus", "newPatients"});
  const QStringList paymentsBeforeRevenue = names({"kpis", "payments", "revenueChart", "bookingsChart", "topArticles",
                                                   "caregivers", "salesByUser", "claims", "bookingStatus", "newPatients"});
  // In the second case the stored names payments and kpis lead, the unknown name and the repeated
  // kpis are dropped, and the eight cards not named follow in declared order. The store keeps its
  // four names as they were: reading a layout does not write the tidied list back. Hidden cards
  // are likewise reported in display order, whatever order they were stored in.
  const Case cases[] = {
      {"nothing stored", {}, nothing, kDeclared, {}, {}},
      {"a stored order with an unknown name and a repeat",
       {{kOrderKey, names({"payments", "kpis", "noSuchCard", "kpis"})}},
       nothing,
       paymentsFirst,
       {},
       {{kOrderKey, names({"payments", "kpis", "noSuchCard", "kpis"})}}},
      {"only hidden cards stored",
       {{kHiddenKey, names({"claims", "revenueChart"})}},
       nothing,
       kDeclared,
       names({"revenueChart", "claims"}),
       {{kHiddenKey, names({"claims", "revenueChart"})}}},
      {"hidden cards are stored in display order",
       {{kOrderKey, paymentsFirst}},
       [](AnalyticsReportTabState& s, MemoryPreferences&) {
         // Removed as kpis, then payments, yet stored as payments, kpis: the list follows the
         // display order and not the order of the clicks.
         s._remove(Block::kpis);
         s._remove(Block::payments);
       },
       paymentsFirst,
       names({"payments", "kpis"}),
       {{kOrderKey, paymentsFirst}, {kHiddenKey, names({"payments", "kpis"})}}},
      {"restoring the last hidden card removes the key",
       {{kHiddenKey, names({"claims"})}},
       [](AnalyticsReportTabState& s, MemoryPreferences&) { s._restore(Block::claims); },
       kDeclared,
       {},
       {}},
      {"payments onto revenueChart stores all ten names",
       {},
       [](AnalyticsReportTabState& s, MemoryPreferences&) { s._move(Block::payments, Block::revenueChart); },
       paymentsBeforeRevenue,
       {},
       {{kOrderKey, paymentsBeforeRevenue}}},
      {"a card onto itself stores the unchanged order",
       {},
       [](AnalyticsReportTabState& s, MemoryPreferences&) { s._move(Block::claims, Block::claims); },
       kDeclared,
       {},
       {{kOrderKey, kDeclared}}},
      {"the tail zone moves a card to the end",
       {},
       [](AnalyticsReportTabState& s, MemoryPreferences&) { s._move(Block::kpis, std::nullopt); },
       names({"revenueChart", "bookingsChart", "topArticles", "caregivers", "salesByUser", "claims", "bookingStatus",
              "newPatients", "payments", "kpis"}),
       {},
       {{kOrderKey, names({"revenueChart", "bookingsChart", "topArticles", "caregivers", "salesByUser", "claims",
                           "bookingStatus", "newPatients", "payments", "kpis"})}}},
      {"reset removes both keys while customizing stays on",
       {{kOrderKey, paymentsFirst}, {kHiddenKey, names({"claims"})}},
       [](AnalyticsReportTabState& s, MemoryPreferences&) {
         // Customizing is switched on first, to show that the reset touches the layout and leaves
         // this switch alone.
         s.toggleCustomizing();
         s._resetLayout();
       },
       kDeclared,
       {},
       {},
       true},
      {"a store that refuses writes leaves the change on screen",
       {},
       [](AnalyticsReportTabState& s, MemoryPreferences& prefs) {
         // From here on nothing reaches the store, so it stays empty, while the state still shows
         // payments in front and claims hidden.
         prefs.setFailing(true);
         s._move(Block::payments, Block::kpis);
         s._remove(Block::claims);
       },
       paymentsFirst,
       names({"claims"}),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryPreferences prefs;
    // The store is filled before the state is made, because the state takes its layout from it at
    // that moment and no later load is asked for.
    for (auto it = c.stored.begin(); it != c.stored.end(); ++it) prefs.setValue(it.key(), it.value());
    // Braces are needed: with round brackets the line would declare a function. The store is
    // declared first and so outlives the state that writes to it.
    AnalyticsReportTabState state{ReportLayoutPreferencesRepo(&prefs)};
    EXPECT_FALSE(state.customizing());
    c.act(state, prefs);
    EXPECT_EQ(analyticsReportBlockNames(state.order()), c.order);
    EXPECT_EQ(analyticsReportBlockNames(state.hiddenInDisplayOrder()), c.hidden);
    EXPECT_EQ(prefs.all(), c.storedAfter);
    EXPECT_EQ(state.customizing(), c.customizing);
  }
}

TEST(AnalyticsReportTabState, ANewStateReadsBackTheStoredNamesOutsideCustomizing) {
  MemoryPreferences prefs;
  {
    // The inner scope ends this state before the next one is made, so whatever the second knows
    // must have come through the store.
    AnalyticsReportTabState first{ReportLayoutPreferencesRepo(&prefs)};
    first.toggleCustomizing();
    first._move(Block::claims, Block::kpis);
    first._remove(Block::revenueChart);
  }
  // The stored form is the value names, as plain lists of texts.
  EXPECT_EQ(prefs.getStringList(kOrderKey)->mid(0, 2), names({"claims", "kpis"}));
  EXPECT_EQ(prefs.getStringList(kHiddenKey), names({"revenueChart"}));

  AnalyticsReportTabState second{ReportLayoutPreferencesRepo(&prefs)};
  EXPECT_FALSE(second.customizing());
  // The hidden revenueChart keeps its third place in the order. Hiding is recorded apart from the
  // order, so a restored card returns to where it was.
  EXPECT_EQ(second.order().mid(0, 3), AnalyticsReportOrder({Block::claims, Block::kpis, Block::revenueChart}));
  EXPECT_EQ(second.hidden(), AnalyticsReportHidden({Block::revenueChart}));
}

// The stored layout is in place as the state is made: a quick first change by the user is never
// replaced afterwards by the stored layout, on screen or in the store.
TEST(AnalyticsReportTabState, AQuickFirstChangeIsNotUndoneByTheStoredLayout) {
  MemoryPreferences prefs;
  // One stored name is enough to lead the order; the other nine cards follow it.
  prefs.setStringList(kOrderKey, names({"payments"}));
  prefs.setStringList(kHiddenKey, names({"claims"}));
  AnalyticsReportTabState state{ReportLayoutPreferencesRepo(&prefs)};
  // Checked before any event is processed, so a layout that arrived later through the event loop
  // would fail here.
  ASSERT_EQ(state.order().first(), Block::payments);
  ASSERT_EQ(state.hidden(), AnalyticsReportHidden({Block::claims}));

  int changes = 0;
  QObject::connect(&state, &AnalyticsReportTabState::changed, [&] { ++changes; });
  state._move(Block::kpis, Block::payments);
  state._restore(Block::claims);
  // Delivers whatever was posted during construction or by the two changes, giving a late load its
  // chance to overwrite them.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();

  // One signal for the move and one for the restore. A third would mean that something else had
  // changed the layout.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(state.order().mid(0, 2), AnalyticsReportOrder({Block::kpis, Block::payments}));
  EXPECT_TRUE(state.hidden().isEmpty());
  EXPECT_EQ(prefs.getStringList(kOrderKey)->mid(0, 2), names({"kpis", "payments"}));
  // Claims was the only hidden card, so its restore removes the key and leaves no empty list
  // behind.
  EXPECT_FALSE(prefs.contains(kHiddenKey));
}

TEST(AnalyticsReportTabState, ShownBlocksSkipHiddenCardsAndCardsWithoutData) {
  MemoryPreferences prefs;
  // Makes the order claims, payments, kpis and then the rest in declared order.
  prefs.setStringList(kOrderKey, names({"claims", "payments"}));
  AnalyticsReportTabState state{ReportLayoutPreferencesRepo(&prefs)};
  const AnalyticsDashboardData claimsOnly = AnalyticsDashboardData::fromDocs(
      QStringLiteral("c1"), {{AnalyticsDashboardData::kClaimsSummaryDocId,
                              analytics_test::cacheDoc(R"({"submittedCount": 4})")}});
  // Payments is second in the order but has no data and is skipped. Kpis has none either, yet
  // counts as filled, so it moves up behind claims.
  EXPECT_EQ(state.shownBlocks(claimsOnly), QList<Block>({Block::claims, Block::kpis}));
  // Now claims has data but is hidden: either condition alone keeps a card off the page.
  state._remove(Block::claims);
  EXPECT_EQ(state.shownBlocks(claimsOnly), QList<Block>({Block::kpis}));
}

}  // namespace analytics_analytics_report_layout_test
