// The report tab: its pieces by the state of the data, the cells of the grid, the spark and ranked
// cards, and the layout editing through the views.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <memory>

#include "analytics/analytics_report_layout_model.h"
#include "analytics/analytics_report_tab_state.h"
#include "analytics/views/analytics_bar_views.h"
#include "analytics/views/analytics_cards.h"
#include "analytics/views/analytics_customize_bar.h"
#include "analytics/views/analytics_kpi_cards.h"
#include "analytics/views/analytics_report_cards.h"
#include "analytics/views/analytics_report_states.h"
#include "analytics/views/analytics_report_tab.h"
#include "analytics/analytics_fixtures.h"
#include "base/prefs/preferences.h"
#include "support/async_test.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace analytics_report_tab_test {

namespace {

using Block = AnalyticsReportBlock;
using Data = AnalyticsDashboardData;

// The preference keys the tab must use. Tests seed a stored layout through them and check what is
// written back, so a change of key in the tab fails here.
const QString kOrderKey = QStringLiteral("analyticsReportBlockOrder");
const QString kHiddenKey = QStringLiteral("analyticsReportHiddenBlocks");

// A window with a theme and a catalogue that holds one report tab.
struct Host {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  MemoryPreferences prefs;
  KvTextController prompt;
  // What the callbacks recorded: opened metrics in order, and plain counts for retry and submit.
  QList<AnalyticsMetricKey> opened;
  int retries = 0;
  int submits = 0;
  // Not owned here: the window deletes the tab as its child. Null until open() or the test itself
  // has set it.
  AnalyticsReportTabBody* tab = nullptr;

  explicit Host(int width = 1280, Brightness brightness = Brightness::Light) {
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QStringLiteral("en")));
    window->resize(width, 1000);
    window->show();
  }

  // Every callback holds this host, so it must stay in place while a tab built from these props is
  // alive. Tests call it again to hand the same tab new data with unchanged callbacks.
  AnalyticsReportTabBody::Props props(Data data, bool unavailable = false, bool showLoading = false) {
    return {.data = std::move(data),
            .showLoading = showLoading,
            .unavailable = unavailable,
            .promptController = &prompt,
            .onSubmitPrompt = [this] { ++submits; },
            .onRetry = [this] { ++retries; },
            .onOpenMetric = [this](AnalyticsMetricKey key) { opened.append(key); }};
  }

  AnalyticsReportTabBody* open(Data data, bool unavailable = false, bool showLoading = false) {
    tab = new AnalyticsReportTabBody(props(std::move(data), unavailable, showLoading), &prefs, window.get());
    // The tab takes the width of the window, so the width given to the host decides between the
    // wide and the compact grid.
    tab->setGeometry(0, 0, window->width(), 1000);
    tab->show();
    return tab;
  }

  // Reads the cells from the grid's props, not from widgets on screen, so the answer is current at
  // once after a change and needs no wait for layout.
  QList<Block> gridBlocks() const {
    QList<Block> out;
    for (const AnalyticsReportCellData& cell : tab->grid()->props().cells) out.append(cell.block);
    return out;
  }
  template <typename View>
  View* cellView(Block block) const {
    // Null has two causes: the block has no cell, or its view is of another class. A check against
    // null therefore tests the presence of the card and its type together.
    for (const AnalyticsReportCellData& cell : tab->grid()->props().cells)
      if (cell.block == block) return qobject_cast<View*>(cell.view);
    return nullptr;
  }
};

// Builds the dashboard data from a map of cached documents. A document left out of the map means
// that its card has no data.
Data cache(QMap<QString, DocMap> docs) { return Data::fromDocs(QStringLiteral("c1"), docs); }

Data fullData() { return cache(analytics_test::fullCache(analytics_test::cacheDoc(R"({"activePatients": 12})"))); }

// A single document, so the report has claims figures and nothing for the charts and rankings.
Data claimsOnly() {
  return cache({{Data::kClaimsSummaryDocId, analytics_test::cacheDoc(R"({"submittedCount": 4, "validatedCount": 3})")}});
}

// A tap once the view is laid out and shown.
void click(QWidget* w) {
  // A failed ASSERT leaves this helper, not the calling test. The click is then skipped, and the
  // caller's next check on its effect fails too.
  ASSERT_TRUE(spinUntil([w] { return w->isVisible() && !w->rect().isEmpty(); }));
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

}  // namespace

TEST(AnalyticsReportTabBody, PiecesByTheStateOfTheData) {
  {
    SCOPED_TRACE("nothing yet: only the loading card, with the loading flag");
    Host host;
    AnalyticsReportTabBody* tab = host.open(Data(), false, true);
    ASSERT_NE(tab->loadingCard(), nullptr);
    // The whole list is compared, so any further piece, or a different order from top to bottom,
    // fails.
    EXPECT_EQ(tab->shownPieces(), QList<QWidget*>({tab->loadingCard()}));
    EXPECT_TRUE(tab->loadingCard()->isBusy());
  }
  {
    SCOPED_TRACE("only a claims summary: the key figures and the claims card, no loading card");
    Host host;
    AnalyticsReportTabBody* tab = host.open(claimsOnly());
    EXPECT_EQ(tab->loadingCard(), nullptr);
    EXPECT_EQ(tab->shownPieces(), QList<QWidget*>({tab->promptBar(), tab->customizeBar(), tab->grid()}));
    // The key figures are there although no document for them exists; a chart without data gets no
    // cell.
    EXPECT_EQ(host.gridBlocks(), QList<Block>({Block::kpis, Block::claims}));
    EXPECT_NE(host.cellView<AnalyticsKpiGrid>(Block::kpis), nullptr);
    EXPECT_NE(host.cellView<AnalyticsClaimsListCard>(Block::claims), nullptr);
  }
  {
    SCOPED_TRACE("empty data marked unavailable: banner with a dash, prompt, customize bar, key figures");
    Host host;
    AnalyticsReportTabBody* tab = host.open(Data(), true);
    ASSERT_NE(tab->banner(), nullptr);
    EXPECT_EQ(tab->shownPieces(),
              QList<QWidget*>({tab->banner(), tab->promptBar(), tab->customizeBar(), tab->grid()}));
    // No document means no time to show, so a dash stands in its place, in the banner's sentence
    // as well.
    EXPECT_EQ(tab->bannerTimeText(), QStringLiteral("—"));
    // The message label may be built after the banner itself, so it is waited for before its text
    // is read.
    ASSERT_TRUE(spinUntil([&] { return tab->banner()->message() != nullptr; }));
    EXPECT_TRUE(tab->banner()->message()->text().contains(QStringLiteral("from —"))) << tab->banner()->message()->text().toStdString();
    // With the banner up the grid is still shown, holding the one card that needs no data.
    EXPECT_EQ(host.gridBlocks(), QList<Block>({Block::kpis}));
  }
}

TEST(AnalyticsReportTabBody, NewDataKeepsTheLayoutAndBringsBackCardsInTheirPlace) {
  Host host;
  // Names two of the ten blocks. The rest are not lost: they follow behind these in their default
  // order.
  host.prefs.setStringList(kOrderKey, {QStringLiteral("payments"), QStringLiteral("claims")});
  AnalyticsReportTabBody* tab = host.open(Data(), false, true);
  // The stored layout is in place before anything is shown.
  EXPECT_EQ(tab->state()->order().first(), Block::payments);

  tab->setProps(host.props(claimsOnly()));
  // Payments is first in the stored order but has no data, so it is passed over and claims leads.
  // The key figures come next as the first block that was not stored.
  EXPECT_EQ(host.gridBlocks(), QList<Block>({Block::claims, Block::kpis}));
  // Goes into editing through the pill, so the next change of data arrives in the middle of it.
  click(tab->customizeBar()->pills().first());
  EXPECT_TRUE(tab->grid()->props().editing);

  tab->setProps(host.props(fullData(), true));
  // New props replace the data, while the editing mode belongs to the tab's state and stays.
  EXPECT_TRUE(tab->grid()->props().editing);
  // Payments now has data and appears in its stored first place, before claims. The other eight
  // follow in the default order, with those two taken out.
  EXPECT_EQ(host.gridBlocks(),
            QList<Block>({Block::payments, Block::claims, Block::kpis, Block::revenueChart, Block::bookingsChart,
                          Block::topArticles, Block::caregivers, Block::salesByUser, Block::bookingStatus,
                          Block::newPatients}));
  EXPECT_EQ(tab->loadingCard(), nullptr);
  ASSERT_NE(tab->banner(), nullptr);

  // The banner shows the time of the figures; its retry may bring current ones before it returns.
  QMap<QString, DocMap> docs = analytics_test::fullCache(analytics_test::cacheDoc(R"({"activePatients": 12})"));
  // The overview document gets a known time, which the banner is then expected to show.
  docs[Data::kOverviewDocId] =
      analytics_test::cacheDoc(R"({"activePatients": 12})", analytics_test::at("2026-03-07T13:05:00Z"));
  AnalyticsReportTabBody::Props stale = host.props(cache(docs), true);
  // Replaces the host's own callback, so the count is raised by hand. setProps runs inside the
  // click on the banner's button and takes away the banner that is still handling that click, so
  // the tab must not destroy it under the running handler.
  stale.onRetry = [&host] {
    ++host.retries;
    host.tab->setProps(host.props(fullData(), false));
  };
  tab->setProps(std::move(stale));
  ASSERT_NE(tab->banner(), nullptr);
  // 13:05 UTC is turned into the zone of the machine, so the expectation holds wherever the test
  // runs.
  const QString localTime =
      QDateTime(QDate(2026, 3, 7), QTime(13, 5), Qt::UTC).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  EXPECT_EQ(tab->bannerTimeText(), QChar(0x2068) + localTime + QChar(0x2069));  // in its own order right to left
  ASSERT_TRUE(spinUntil([&] { return tab->banner()->retryButton() != nullptr; }));
  click(tab->banner()->retryButton());
  EXPECT_EQ(host.retries, 1);
  // Waited for, since the banner may go after the click has returned.
  ASSERT_TRUE(spinUntil([&] { return tab->banner() == nullptr; }));
  EXPECT_EQ(tab->shownPieces(), QList<QWidget*>({tab->promptBar(), tab->customizeBar(), tab->grid()}));
}

// New figures, and the switch into editing, make every card afresh: the control a keyboard user is
// on, in whichever card, still has the focus afterwards.
TEST(AnalyticsReportTabBody, NewDataAndEditingLeaveTheKeyboardFocusWhereItWas) {
  Host host;
  AnalyticsReportTabBody* tab = host.open(fullData());
  host.window->activateWindow();
  // A widget has the focus only in an active window, so without this every hasFocus() below would
  // be false.
  ASSERT_TRUE(QTest::qWaitForWindowActive(host.window.get()));
  // Lists the controls that Tab can reach in a card: the view itself first, if it takes the focus,
  // then its enabled children. The place in this list is what identifies a control across two
  // builds of the same card.
  const auto stopsOf = [](QWidget* view) {
    QList<QWidget*> stops;
    if (view->focusPolicy() & Qt::TabFocus) stops << view;
    for (QWidget* child : view->findChildren<QWidget*>())
      if (child->isEnabled() && (child->focusPolicy() & Qt::TabFocus)) stops << child;
    return stops;
  };
  // Looked up anew at each use, because setProps puts other views into the cells.
  const auto viewOf = [&](Block block) -> QWidget* {
    for (const AnalyticsReportCellData& cell : tab->grid()->props().cells)
      if (cell.block == block) return cell.view;
    return nullptr;
  };
  int tried = 0;
  // gridBlocks() gives a list of its own, so the loop is not disturbed when the grid is rebuilt
  // inside it.
  for (const Block block : host.gridBlocks()) {
    QList<QWidget*> stops = stopsOf(viewOf(block));
    for (qsizetype i = 0; i < stops.size(); ++i) {
      SCOPED_TRACE(QStringLiteral("card %1, control %2").arg(int(block)).arg(i).toStdString());
      stops[i]->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(stops[i]->hasFocus());
      // A guarded pointer, because the old control may be deleted. It turns null then, whereas a
      // bare address could be reused by the new control and make the two look the same.
      const QPointer<QWidget> before = stops[i];
      // Equal figures, yet still a rebuild: the cards are made again without a comparison of the
      // data.
      tab->setProps(host.props(fullData()));
      // value() gives null when the new card has fewer stops, so the check below fails cleanly
      // where an index would run past the end.
      QWidget* after = stopsOf(viewOf(block)).value(i);
      ASSERT_NE(after, nullptr);
      EXPECT_NE(after, before.data()) << "the card is made anew";
      EXPECT_TRUE(after->hasFocus()) << "the focus is on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
      // The pointers in the old list belong to the replaced card, so the list is taken again
      // before the next round.
      stops = stopsOf(viewOf(block));
      ++tried;
    }
  }
  // Without a lower bound the loops could find no stop at all and the test would pass with nothing
  // checked.
  EXPECT_GE(tried, 3) << "the report has cards that Tab reaches";

  // The second stop of the key figures, so a tab that simply focuses the first control of the card
  // would be found out.
  QWidget* kpi = stopsOf(viewOf(Block::kpis)).value(1);
  ASSERT_NE(kpi, nullptr);
  kpi->setFocus(Qt::TabFocusReason);
  tab->state()->toggleCustomizing();
  ASSERT_TRUE(tab->grid()->props().editing);
  // The very same widget is asked, not a successor at its place: on this switch the card has to be
  // carried into its frame with the focus intact.
  EXPECT_TRUE(kpi->hasFocus()) << "the same card, now in its edit frame";
}

TEST(AnalyticsReportTabBody, EditingMovesHidesAndRestoresThroughTheViews) {
  Host host;
  AnalyticsReportTabBody* tab = host.open(fullData());
  // isVisibleTo asks whether the tray would show with the tab, so the answer does not depend on
  // the window being on screen.
  EXPECT_FALSE(tab->tray()->isVisibleTo(tab)) << "not customizing, nothing hidden";

  tab->state()->_remove(Block::claims);
  EXPECT_FALSE(tab->tray()->isVisibleTo(tab)) << "a card hidden, but not customizing";

  // Now both conditions hold, editing and at least one hidden card, and the tray appears.
  click(tab->customizeBar()->pills().first());
  ASSERT_TRUE(tab->state()->customizing());
  EXPECT_TRUE(tab->tray()->isVisibleTo(tab));
  ASSERT_EQ(tab->tray()->props().entries.size(), 1);
  // The title of this card is Swedish under the English catalogue too.
  EXPECT_EQ(tab->tray()->props().entries[0].title, QStringLiteral("Försäkringskassan"));
  EXPECT_FALSE(host.gridBlocks().contains(Block::claims));

  // A drop of payments on the daily revenue card, then on the tail zone.
  tab->grid()->props().onMove(Block::payments, Block::revenueChart);
  // The dragged card lands before its target: kpis, revenueChart becomes kpis, payments,
  // revenueChart, and the old place of payments near the end is closed.
  EXPECT_EQ(host.gridBlocks().mid(0, 3), QList<Block>({Block::kpis, Block::payments, Block::revenueChart}));
  // Without a target the card goes behind all the others.
  tab->grid()->props().onMove(Block::kpis, std::nullopt);
  EXPECT_EQ(host.gridBlocks().last(), Block::kpis);
  // The full order is stored, hidden cards included: nine on show and claims make ten. That is how
  // a restored card finds its place again.
  EXPECT_EQ(host.prefs.getStringList(kOrderKey)->size(), 10);

  // Restoring from the tray: the card is back, the tray and the hidden key are gone.
  ASSERT_TRUE(spinUntil([&] { return tab->tray()->pills().size() == 1; }));
  click(tab->tray()->pills().first());
  EXPECT_TRUE(host.gridBlocks().contains(Block::claims));
  EXPECT_FALSE(tab->tray()->isVisibleTo(tab));
  // With nothing hidden the key is removed, not left behind with an empty list.
  EXPECT_FALSE(host.prefs.contains(kHiddenKey));

  // Reset stays in editing; Done leaves it.
  tab->grid()->props().onRemove(Block::topArticles);
  // Undoes the two moves and the removal above at once. Both keys leave the preferences, so a
  // default layout is stored as nothing at all.
  tab->customizeBar()->props().onReset();
  EXPECT_EQ(analyticsReportBlockNames(tab->state()->order()), analyticsReportBlockNames(analyticsReportDefaultOrder()));
  EXPECT_TRUE(tab->grid()->props().editing);
  EXPECT_FALSE(tab->tray()->isVisibleTo(tab));
  EXPECT_TRUE(host.prefs.all().isEmpty());
  // Done uses the same toggle that opened the editing, so one call from here leaves it.
  tab->customizeBar()->props().onToggle();
  EXPECT_FALSE(tab->grid()->props().editing);
}

TEST(AnalyticsReportTabBody, ANarrowWindowGivesEveryCellARow) {
  // One width on each side of the limit of 1120 that the test expects for the compact grid.
  for (const int width : {1280, 900}) {
    SCOPED_TRACE(width);
    Host host(width);
    AnalyticsReportTabBody* tab = host.open(fullData());
    const bool narrow = width < 1120;
    EXPECT_EQ(tab->grid()->props().compact, narrow);
    const QList<QList<Block>> rows = tab->grid()->rows();
    if (narrow) {
      // As many rows as there are cards with full data.
      EXPECT_EQ(rows.size(), 10);
      for (const QList<Block>& row : rows) EXPECT_EQ(row.size(), 1);
    } else {
      // The default order broken into full rows; a narrow window keeps this order and changes
      // nothing but the breaks.
      EXPECT_EQ(rows, (QList<QList<Block>>{{Block::kpis},
                                           {Block::revenueChart, Block::bookingsChart},
                                           {Block::topArticles, Block::caregivers, Block::salesByUser},
                                           {Block::claims, Block::bookingStatus},
                                           {Block::newPatients, Block::payments}}));
    }
  }
}

TEST(AnalyticsReportTabBody, RankedCardsLabelsAndTheTopArticlesTap) {
  Host host;
  QMap<QString, DocMap> docs = analytics_test::fullCache(analytics_test::cacheDoc(R"({"activePatients": 12})"));
  // Two documents are replaced with known items so that the labels and numbers can be compared
  // exactly; the practitioners' bookings keep the fixture's own figures.
  docs[Data::kSalesPerUserDocId] =
      analytics_test::cacheDoc(R"({"items": [{"label": "Anna", "value": 12500}, {"label": "Bo", "value": 950.5}]})");
  // The two statuses take different paths: CONFIRMED gets a label from the catalogue, while
  // NO_SHOW has none and is shown as it came.
  docs[Data::kBookingsByStatusDocId] = analytics_test::cacheDoc(
      R"({"items": [{"status": "CONFIRMED", "count": 1200}, {"status": "NO_SHOW", "count": 3}]})");
  host.open(cache(docs));

  struct Case {
    Block block;
    QString title;
    // No value means that the header has no subtitle, which differs from an empty one.
    std::optional<QString> caption;
    QStringList labels, values;
  };
  // Values are shortened from a thousand up: 12500 reads 12.5K and 1200 reads 1.2K, while 950.5
  // and 3 stay as they are.
  const Case cases[] = {
      {Block::salesByUser, QStringLiteral("Sales per practitioner"), QStringLiteral("SEK · 30 days"),
       {QStringLiteral("Anna"), QStringLiteral("Bo")}, {QStringLiteral("12.5K"), QStringLiteral("950.5")}},
      {Block::bookingStatus, QStringLiteral("Booking status"), std::nullopt,
       {QStringLiteral("Confirmed"), QStringLiteral("NO_SHOW")}, {QStringLiteral("1.2K"), QStringLiteral("3")}},
      {Block::caregivers, QStringLiteral("Bookings per practitioner"), QStringLiteral("Last 30 days"),
       {QStringLiteral("Dr B")}, {QStringLiteral("2")}},
  };
  // All three blocks use the same card class, so one loop reads the rows of each in the order
  // shown.
  for (const Case& c : cases) {
    SCOPED_TRACE(analyticsReportBlockName(c.block).toStdString());
    auto* card = host.cellView<AnalyticsRankedCard>(c.block);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(spinUntil([&] { return card->header() != nullptr; }));
    EXPECT_EQ(card->header()->props().title, c.title);
    EXPECT_EQ(card->header()->props().subtitle, c.caption);
    QStringList labels, values;
    for (const RankedBarRow* row : card->rankedBars()->rows()) {
      labels.append(row->shownLabel());
      values.append(row->item().valueLabel);
    }
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(values, c.values);
  }

  auto* articles = host.cellView<AnalyticsTopArticlesCard>(Block::topArticles);
  ASSERT_NE(articles, nullptr);
  ASSERT_TRUE(spinUntil([&] { return articles->surface() != nullptr; }));
  click(articles->surface());
  // The top articles card has no metric of its own here: its tap opens the revenue metric, once.
  EXPECT_EQ(host.opened, QList<AnalyticsMetricKey>({AnalyticsMetricKey::revenue}));
}

TEST(AnalyticsReportTabBody, SparkCardsTitlesCaptionsAndColours) {
  struct Case {
    Block block;
    QString title, caption;
    // Colours as ARGB with full alpha, since they are compared with QColor::rgba(), which includes
    // the alpha.
    QRgb light, dark;
  };
  // These two cards take the solid accent of their metric, the same in light and dark. The revenue
  // and bookings cards have a colour for each brightness.
  const QRgb newPatients = AnalyticsMetricAccent::of(AnalyticsMetricKey::newPatients).solid.rgba();
  const QRgb payments = AnalyticsMetricAccent::of(AnalyticsMetricKey::payments).solid.rgba();
  const Case cases[] = {
      {Block::revenueChart, QStringLiteral("Daily revenue"), QStringLiteral("Thousand SEK · 30 days"), 0xFFD68B3E,
       0xFFE8A55E},
      {Block::bookingsChart, QStringLiteral("Bookings per day"), QStringLiteral("30 days"), 0xFF7A8C6A, 0xFF9EB088},
      {Block::newPatients, QStringLiteral("New patients per day"), QStringLiteral("30 days"), newPatients, newPatients},
      {Block::payments, QStringLiteral("Payments per day"), QStringLiteral("Thousand SEK · 30 days"), payments,
       payments},
  };
  // A host for each brightness, because the theme is installed when the host is made.
  for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
    Host host(1280, brightness);
    host.open(fullData());
    for (const Case& c : cases) {
      SCOPED_TRACE(analyticsReportBlockName(c.block).toStdString());
      auto* card = host.cellView<AnalyticsReportSparkCard>(c.block);
      ASSERT_NE(card, nullptr);
      EXPECT_EQ(card->header()->props().title, c.title);
      EXPECT_EQ(card->header()->props().subtitle, c.caption);
      EXPECT_EQ(card->color().rgba(), brightness == Brightness::Light ? c.light : c.dark);
      EXPECT_EQ(card->bars()->sizeHint().height(), AnalyticsReportSparkCard::kBarsHeight);
      // Rising shading: the first bar fainter than the last.
      const QList<AnalyticsChartBar> bars = card->bars()->painter().bars(QSizeF(300, 110));
      // Stops the round here, because first() and last() must not be called on an empty list.
      ASSERT_FALSE(bars.isEmpty());
      // A single bar has nothing to be compared with.
      if (bars.size() > 1) {
        EXPECT_LT(bars.first().opacity, bars.last().opacity);
      }
    }
  }
}

TEST(AnalyticsReportTabBody, PlainFormShowsTheFullReportCards) {
  Host host;
  // The form of the cells is set before the tab is made, so open() cannot be used. The tab is
  // stored in the host all the same, because cellView reads it from there.
  AnalyticsReportTabBody::Props props = host.props(fullData());
  props.cellForm = AnalyticsReportCellForm::plain;
  host.tab = new AnalyticsReportTabBody(std::move(props), &host.prefs, host.window.get());
  host.tab->show();
  // The same blocks as in the default form, but with other classes: revenueChart is no longer a
  // spark card, and claims no longer a list card.
  EXPECT_NE(host.cellView<AnalyticsRevenueDailyCard>(Block::revenueChart), nullptr);
  EXPECT_NE(host.cellView<AnalyticsClaimsSummaryCard>(Block::claims), nullptr);
  EXPECT_NE(host.cellView<AnalyticsDailyBarsSurfaceCard>(Block::payments), nullptr);
  auto* sales = host.cellView<AnalyticsSalesByUserCard>(Block::salesByUser);
  ASSERT_NE(sales, nullptr);
  ASSERT_TRUE(spinUntil([&] { return sales->surface() != nullptr; }));
  click(sales->surface());
  // Sales by user opens the sales metric, which shows that the plain cards are wired to the same
  // callback.
  EXPECT_EQ(host.opened, QList<AnalyticsMetricKey>({AnalyticsMetricKey::sales}));
}

TEST(AnalyticsReportTabBody, BuildsWithoutALanguageScope) {
  MemoryPreferences prefs;
  KvTextController prompt;
  // Stands alone: no window, no installed theme or catalogue, and no callbacks. The preferences
  // and the prompt are declared before the tab, so they outlive it.
  AnalyticsReportTabBody tab({.data = fullData(), .promptController = &prompt}, &prefs);
  tab.resize(1280, 900);
  tab.show();
  ASSERT_NE(tab.grid(), nullptr);
  // The full report is built even so, with a cell for each of the ten blocks.
  EXPECT_EQ(tab.grid()->props().cells.size(), 10);
}

}  // namespace analytics_report_tab_test
