// The key-figure cards and grid, the bar views and the drill-down sheet.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPointer>
#include <QTest>
#include <cmath>
#include <memory>

#include "analytics/views/analytics_bar_views.h"
#include "analytics/views/analytics_controls.h"
#include "analytics/views/analytics_kpi_cards.h"
#include "analytics/views/analytics_kpi_drilldown.h"
#include "support/async_test.h"
#include "ui/kv/kv_card.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace analytics_kpi_views_test {

namespace {

using K = AnalyticsMetricKey;
using Fields = AnalyticsDashboardData::Fields;

// Wraps the items in the shared, read-only form the record's fields take. Callers have to name T,
// since the compiler cannot deduce it from a nested braced list.
template <typename T>
AnalyticsDashboardData::List<T> list(std::vector<T> items) {
  return std::make_shared<const std::vector<T>>(std::move(items));
}

// The catalogue is looked up on the first call and then lives as long as the program, so the tests
// share one and may keep no copy. The owner is returned by reference, hence the `*english()` at
// the callers.
const std::unique_ptr<AppLocalizations>& english() {
  static const std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QStringLiteral("en"));
  return l10n;
}

// The figures are picked for the trends they give: bookings 120 against 100 make +20 %, collected
// 80 against 100 make -20 %, and billed has 0 in the period before, so there is nothing to compare
// it with. 1500 and 250000 are large enough to be shortened on their cards. Changing a number here
// changes the expected rows of the first test.
AnalyticsOverview overview() {
  AnalyticsOverview o;
  o.activePatients = 410;
  o.newPatientsThisPeriod = 12;
  o.bookingsThisPeriod = 120;
  o.bookingsPrevPeriod = 100;
  o.bookingsNext7d = 55;
  o.cancelledThisPeriod = 9;
  o.invoicesThisPeriod = 1500;
  o.billedThisPeriod = 250000;
  o.billedPrevPeriod = 0;
  o.collectedThisPeriod = 80;
  o.collectedPrevPeriod = 100;
  o.avgInvoiceValue = 950;
  return o;
}

// A record with every source and a daily series for each chart.
AnalyticsDashboardData fullData() {
  // The points carry default times, so the tests may rely on the order and amounts of a series but
  // not on its dates. The three claim counts all differ, which makes the 7 on the claims card
  // traceable to the second one.
  Fields f;
  f.overview = overview();
  f.bookingsDaily = list<AnalyticsDailyCountPoint>({{PreciseDateTime(), 3}, {PreciseDateTime(), 5}});
  f.newPatientsDaily = list<AnalyticsDailyCountPoint>({{PreciseDateTime(), 1}, {PreciseDateTime(), 2}});
  f.revenueDaily = list<AnalyticsRevenueDailyPoint>({{PreciseDateTime(), 700}, {PreciseDateTime(), 1300}});
  f.paymentsDaily = list<AnalyticsDailyAmountPoint>({{PreciseDateTime(), 100.5}, {PreciseDateTime(), 200}});
  f.claimsSummary = AnalyticsClaimsSummary{3, 7, 1};
  return AnalyticsDashboardData(f);
}

// A window with a theme and a catalogue, the host of the views under test.
struct Host {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  // The theme and the catalogue go in before the window is shown and before a view is placed, so
  // that a view finds both from the start. The default width of 1280 lies above the grid's limit
  // of 1120 for four columns.
  explicit Host(QSize size = {1280, 900}, const char* language = "en") {
    theme_install::install(AppTheme::forBrightness(Brightness::Light), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QString::fromLatin1(language)));
    window->resize(size);
    window->show();
  }
  template <typename View>
  View* place(View* view, QRect geometry) {
    // Gives the view to the window, which deletes it together with the Host. Qt hides a widget
    // when its parent changes, so show() has to come after this; the geometry is set in between so
    // that the view first appears at its final size.
    view->setParent(window.get());
    view->setGeometry(geometry);
    view->show();
    return view;
  }
};

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }

// Colours are compared as text so that a failed check prints readable digits. The alpha comes
// first and is compared too: 0xFF7A8C6A becomes "FF7A8C6A".
QString hex(const QColor& c) { return QString::number(c.rgba(), 16).toUpper(); }

}  // namespace

// The cards come in a fixed order, and the later checks lean on it: index 2 is the bookings of 30
// days and index 9 the claims.
TEST(AnalyticsKpiCards, FiguresTrendsAndAbsentSources) {
  const QList<AnalyticsKpiCardData> full = buildAnalyticsKpiCards(fullData(), *english());
  // The loop below indexes the ten expected rows with the same i, so another size has to end the
  // test here rather than read past the table.
  ASSERT_EQ(full.size(), 10);
  struct Row {
    K key;
    const char* label;
    const char* value;
    // Without a value the card must have no trend at all, which is not the same as a trend of 0.
    std::optional<double> trend;
  };
  const Row rows[] = {
      {K::patients, "Active patients", "410", std::nullopt},
      {K::newPatients, "New patients", "12", std::nullopt},
      {K::bookings30, "Bookings 30 d", "120", 20.0},
      {K::bookingsNext7, "Bookings next 7 d", "55", std::nullopt},
      {K::cancellations, "Cancellations", "9", std::nullopt},
      {K::invoices, "Invoices 30 d", "1.5K", std::nullopt},
      {K::billed, "Billed 30 d", "250K", std::nullopt},  // nothing billed the period before
      {K::collected, "Collected 30 d", "80", -20.0},
      {K::averageInvoice, "Avg per invoice", "950", std::nullopt},
      {K::claims, "FK approved", "7", std::nullopt},
  };
  for (qsizetype i = 0; i < full.size(); ++i) {
    EXPECT_EQ(full[i].key, rows[i].key) << i;
    EXPECT_EQ(full[i].label, QString::fromUtf8(rows[i].label)) << i;
    EXPECT_EQ(full[i].value, QString::fromUtf8(rows[i].value)) << i;
    // Stops the test on a mismatch, because the next line reads the card's trend whenever the row
    // has one.
    ASSERT_EQ(full[i].trendPercent.has_value(), rows[i].trend.has_value()) << i;
    if (rows[i].trend) { EXPECT_NEAR(*full[i].trendPercent, *rows[i].trend, 1e-9) << i; }
  }

  Fields noBookings;
  noBookings.overview = overview();
  // Against the 100 of the period before, 0 would work out as -100 %. The card is expected to show
  // no trend in that case.
  noBookings.overview->bookingsThisPeriod = 0;
  EXPECT_FALSE(buildAnalyticsKpiCards(AnalyticsDashboardData(noBookings), *english())[2].trendPercent);

  // A record without any source still gives all ten cards, each with a dash for its figure, so the
  // grid keeps its shape while nothing is known.
  const QList<AnalyticsKpiCardData> empty = buildAnalyticsKpiCards(AnalyticsDashboardData(), *english());
  ASSERT_EQ(empty.size(), 10);
  for (const AnalyticsKpiCardData& card : empty) {
    EXPECT_EQ(card.value, QStringLiteral("—"));
    EXPECT_FALSE(card.trendPercent);
  }
  // The claims figure does not come from the overview: with that source alone, the last card stays
  // at a dash.
  Fields onlyOverview;
  onlyOverview.overview = overview();
  EXPECT_EQ(buildAnalyticsKpiCards(AnalyticsDashboardData(onlyOverview), *english())[9].value, QStringLiteral("—"));
}

TEST(AnalyticsTrendBadge, SignColourAndOneDecimal) {
  struct Case {
    double percent;
    const char* text;
    QRgb color;
    const char* arrow;
  };
  // The sign, colour and arrow follow the exact number, not the rounded text: 0.04 reads 0.0 but
  // keeps its plus and its rising arrow. Only what is greater than 0 counts as rising, so 0 takes
  // the falling look without a sign, and so does NaN, which is not greater than anything.
  const Case cases[] = {
      {20, "+20.0%", 0xFF7A8C6A, "trending_up"},   {-20, "-20.0%", 0xFFC8533A, "trending_down"},
      {0.04, "+0.0%", 0xFF7A8C6A, "trending_up"},  {0, "0.0%", 0xFFC8533A, "trending_down"},
      {NAN, "NaN%", 0xFFC8533A, "trending_down"},
  };
  for (const Case& c : cases) {
    const AnalyticsTrendBadge badge(c.percent);
    EXPECT_EQ(badge.text(), QString::fromUtf8(c.text)) << c.text;
    EXPECT_EQ(hex(badge.color()), hex(QColor::fromRgba(c.color))) << c.text;
    EXPECT_EQ(badge.arrow(), QString::fromUtf8(c.arrow)) << c.text;
  }
}

TEST(AnalyticsKpiGrid, FourColumnsOrTwoWhenNarrowWithSparkBarsOnlyForDailySeries) {
  // The grid is 1000 px wide in both rounds, so the number of columns must follow from the width
  // of the window. 1119 is the last width below the limit.
  for (const int windowWidth : {1280, 1119}) {
    Host host({windowWidth, 900});
    QList<K> opened;
    auto* grid = host.place(new AnalyticsKpiGrid(fullData(), [&](K key) { opened.append(key); }),
                            QRect(0, 0, 1000, 800));
    // The cards need not be there as soon as the grid is placed, so the event loop runs until all
    // ten are. The fixed indices further down depend on that.
    ASSERT_TRUE(spinUntil([&] { return grid->cards().size() == 10; }));
    const int columns = windowWidth >= 1120 ? 4 : 2;
    EXPECT_EQ(grid->columns(), columns) << windowWidth;
    const QList<KpiCard*> cards = grid->cards();
    // The gaps of 20 px are taken off first. Four columns give (1000 - 60) / 4 = 235 px a card,
    // two give (1000 - 20) / 2 = 490 px.
    const double cardWidth = (1000.0 - (columns - 1) * 20) / columns;
    for (qsizetype i = 0; i < cards.size(); ++i) {
      const QRect g = cards[i]->geometry();
      EXPECT_NEAR(g.width(), cardWidth, 1) << i;
      // With four columns, card 5 is in column 1 and starts at 235 + 20 = 255. The pixel of
      // tolerance allows for widths rounded to whole pixels.
      EXPECT_NEAR(g.left(), (i % columns) * (cardWidth + 20), 1) << i;
      // Has no tolerance and uses the card's own height for the rows above it, so it holds only
      // while all rows are equally high.
      EXPECT_EQ(g.top(), int(i / columns) * (g.height() + 20)) << i;
      // Cards without a daily series keep an empty 44 px space in place of the bars.
      const K key = cards[i]->data().key;
      // The other seven cards must have bars although the record holds just four daily series, so
      // a series may serve more than one card.
      const bool noSeries = key == K::patients || key == K::averageInvoice || key == K::claims;
      EXPECT_EQ(cards[i]->sparkBars() == nullptr, noSeries) << i;
      EXPECT_EQ(cards[i]->sparkSlot()->height(), 44) << i;
    }
    // Bookings rose by 20 % and get a badge; billed has no earlier amount and therefore none.
    EXPECT_EQ(cards[2]->badge() != nullptr, true);
    EXPECT_EQ(cards[6]->badge(), nullptr);

    // The clicks go against the order of the grid, so the list shows that each card reports its
    // own key, once, and in the order of the clicks.
    click(cards[8]->card());
    click(cards[2]->card());
    EXPECT_EQ(opened, (QList<K>{K::averageInvoice, K::bookings30}));
  }
}

TEST(KpiCard, BadgeOnlyForATrendThatIsNotZero) {
  Host host;
  // The three kinds of trend: none, exactly 0, and one so small that its text rounds to 0.
  for (const std::optional<double> trend : {std::optional<double>(), std::optional<double>(0.0), std::optional<double>(0.04)}) {
    auto* card = host.place(new KpiCard({QStringLiteral("Bookings 30 d"), QStringLiteral("120"),
                                         QStringLiteral("calendar_month_rounded"), K::bookings30, trend},
                                        {1, 2}, {}),
                            QRect(0, 0, 280, 200));
    // The exact value decides, not the text. 0.04 therefore gets a badge that reads "+0.0%", while
    // 0 gets none.
    EXPECT_EQ(card->badge() != nullptr, trend && *trend != 0);
    if (card->badge()) { EXPECT_EQ(card->badge()->text(), QStringLiteral("+0.0%")); }
  }
}

TEST(AnalyticsSparkBars, DashOrBarsOfTheSeries) {
  struct Case {
    QList<double> values;
    double width;
    bool dash;
    QList<double> widths;
    // Left empty where the opacities are not checked, as for the ten equal bars.
    QList<double> opacities;
  };
  // Bars are 3 px apart. Three of them on 100 px leave 100 - 6 = 94 px, a third each; ten leave
  // 100 - 27 = 73 px, so 7.3 each. The dash stands for an empty series only: two zeros are a
  // series, though one without a bar to draw.
  const Case cases[] = {
      {{}, 100, true, {}, {}},
      {{0, 0}, 100, false, {}, {}},
      {{5}, 100, false, {100}, {1.0}},
      {{1, 2, 4}, 100, false, {94.0 / 3, 94.0 / 3, 94.0 / 3}, {0.55, 0.55, 1.0}},
      {QList<double>(10, 1.0), 100, false, QList<double>(10, 7.3), {}},
  };
  for (const Case& c : cases) {
    AnalyticsSparkBars view(c.values, QColor::fromRgba(0xFFC8533A), 44, false);
    EXPECT_EQ(view.showsDash(), c.dash);
    // The painter lays the bars out for the size it is given, so this test needs neither a window
    // nor a shown view.
    const QList<AnalyticsChartBar> bars = view.painter().bars(QSizeF(c.width, 44));
    // The loop reads the expected widths by the index of the bars, so the two lists must be
    // equally long.
    ASSERT_EQ(bars.size(), c.widths.size());
    for (qsizetype i = 0; i < bars.size(); ++i) {
      EXPECT_NEAR(bars[i].rect.width(), c.widths[i], 1e-9) << i;
      if (!c.opacities.isEmpty()) { EXPECT_NEAR(bars[i].opacity, c.opacities[i], 1e-9) << i; }
    }
    if (c.values.size() == 10) { EXPECT_DOUBLE_EQ(view.painter().cornerRadius(QSizeF(c.width, 44)), 3); }
  }
  // The highest value does not fill the full height: of 44 px the bar takes 40 and leaves 4 free
  // above it.
  EXPECT_EQ(AnalyticsSparkBars({5}, Qt::red, 44, false).painter().bars(QSizeF(100, 44)).at(0).rect, QRectF(0, 4, 100, 40));
}

TEST(AnalyticsBarViews, RankedRowsDailyBarsAndTheirCaptions) {
  Host host;
  const QColor color = QColor::fromRgba(0xFF3F6AA8);
  auto* ranked = host.place(new AnalyticsRankedBars({{QStringLiteral("Anna"), 50, QStringLiteral("50")},
                                                     {QString(), 25, QStringLiteral("25")},
                                                     {QStringLiteral("Cia"), 0, QStringLiteral("0")}},
                                                    color),
                            QRect(0, 0, 400, 200));
  ASSERT_EQ(ranked->rows().size(), 3);
  // The bars are measured against the real track, whose width depends on the layout. The highest
  // value, 50, fills it, 25 takes half, and 0 leaves no bar.
  const double track = ranked->rows()[0]->trackRect().width();
  EXPECT_DOUBLE_EQ(ranked->rows()[0]->barRect().width(), track);
  EXPECT_DOUBLE_EQ(ranked->rows()[1]->barRect().width(), track / 2);
  EXPECT_TRUE(ranked->rows()[2]->barRect().isEmpty());
  // A row without a name still gets a dash, so its bar and figure do not stand unlabelled.
  EXPECT_EQ(ranked->rows()[1]->shownLabel(), QStringLiteral("—"));

  // Here the highest value is itself 0, so a row's share cannot be had by dividing by it. The rows
  // stay, with empty bars.
  auto* zeros = host.place(new AnalyticsRankedBars({{QStringLiteral("A"), 0, QStringLiteral("0")},
                                                    {QStringLiteral("B"), 0, QStringLiteral("0")}},
                                                   color),
                           QRect(0, 200, 400, 100));
  for (const RankedBarRow* row : zeros->rows()) { EXPECT_TRUE(row->barRect().isEmpty()); }
  // Without rows the view asks for no height and so leaves no gap in a layout.
  EXPECT_EQ(AnalyticsRankedBars({}, color).sizeHint().height(), 0);

  // Thirty zeros are still a series: no bar is drawn, but the captions stay. The empty list at the
  // end of this test gets a dash and no captions.
  auto* flat = host.place(new AnalyticsDailyBars(QList<double>(30, 0.0), color), QRect(0, 300, 400, 130));
  EXPECT_TRUE(flat->painter().bars(flat->barsArea().size()).isEmpty());
  EXPECT_EQ(flat->captions(), (QStringList{QStringLiteral("30 d ago"), QStringLiteral("15 d"), QStringLiteral("Today")}));

  QList<double> rising(30, 1.0);
  rising.last() = 9;
  auto* daily = host.place(new AnalyticsDailyBars(rising, color), QRect(0, 430, 400, 130));
  const QList<AnalyticsChartBar> bars = daily->painter().bars(daily->barsArea().size());
  ASSERT_EQ(bars.size(), 30);
  // The highest bar is 82 px, reckoned from 96 px and not from the 130 px of the whole view.
  EXPECT_DOUBLE_EQ(bars.last().rect.height(), 96 - 14);
  // The last bar is solid; in this series it is also the highest one.
  EXPECT_TRUE(bars.last().solid);

  auto* none = host.place(new AnalyticsDailyBars({}, color), QRect(0, 560, 400, 96));
  EXPECT_TRUE(none->showsDash());
  EXPECT_TRUE(none->captions().isEmpty());
}

TEST(AnalyticsKpiDrilldownSheet, CardsFollowTheMetricContent) {
  Host host;
  // Has no series, no ranking and no trend, so whatever a case finds on the sheet comes from its
  // own change.
  AnalyticsMetricSpec base;
  base.label = QStringLiteral("Bookings 30 d");
  base.value = QStringLiteral("120");
  base.icon = QStringLiteral("calendar_month_rounded");
  base.key = K::bookings30;
  // Two of the cases capture this list by reference, so it has to be declared before them and
  // outlive the loop.
  const QList<AnalyticsRankedBarItem> ranked{{QStringLiteral("Anna"), 4, QStringLiteral("4")}};

  struct Case {
    const char* name;
    std::function<void(AnalyticsMetricSpec&)> change;
    QStringList titles;
    bool badge;
  };
  // The two kinds of content treat a missing title differently: a series without one gets no card,
  // while a ranking falls back to "Distribution per practitioner". A trend of 0 gives no badge,
  // just as on the cards of the grid.
  const Case cases[] = {
      {"series with its title and a trend",
       [](AnalyticsMetricSpec& s) {
         s.series = {1, 2};
         s.seriesTitle = QStringLiteral("Bookings per day");
         s.trendPercent = 20;
       },
       {QStringLiteral("Bookings per day")}, true},
      {"a series without a title gets no card", [](AnalyticsMetricSpec& s) { s.series = {1, 2}; }, {}, false},
      {"neither series nor ranking", [](AnalyticsMetricSpec&) {}, {}, false},
      {"a ranking without a title", [&](AnalyticsMetricSpec& s) { s.rankedItems = ranked; },
       {QStringLiteral("Distribution per practitioner")}, false},
      {"a ranking with its title and a trend of 0",
       [&](AnalyticsMetricSpec& s) {
         s.rankedItems = ranked;
         s.rankedTitle = QStringLiteral("Top articles");
         s.trendPercent = 0;
       },
       {QStringLiteral("Top articles")}, false},
  };
  for (const Case& c : cases) {
    // Each case changes its own copy, so nothing carries over to the next one.
    AnalyticsMetricSpec metric = base;
    c.change(metric);
    auto* sheet = host.place(new AnalyticsKpiDrilldownSheet(metric, host.window.get()), QRect(0, 0, 600, 700));
    EXPECT_EQ(sheet->cardTitles(), c.titles) << c.name;
    EXPECT_EQ(sheet->hero()->badge() != nullptr, c.badge) << c.name;
    // The caption is expected in every case, also where there is no badge to compare with.
    EXPECT_EQ(sheet->hero()->caption(), QStringLiteral("vs. previous 30 days")) << c.name;
    EXPECT_EQ(sheet->askPill()->props().label, QStringLiteral("Ask about")) << c.name;
    EXPECT_EQ(sheet->sharePill()->props().label, QStringLiteral("Share")) << c.name;
    // Deleting the sheet also takes it out of the window's children, so the window does not delete
    // it again and the next case starts without it.
    delete sheet;
  }
}

// A card's label takes a second line before it is shortened, so that a narrow card still names its
// figure; what does not fit two lines ends in an ellipsis.
TEST(AnalyticsElidedLine, ALabelWrapsOntoItsSecondLineBeforeItIsShortened) {
  Host host;
  const QFont font = kv_paint::font(host.window.get(), 13, 500);
  const QFontMetricsF metrics(font);
  // The lines live on the stack and are declared after the host, so they are gone before the
  // window they were handed. In the other order the window could outlive its host's use of them.
  AnalyticsElidedLine twoLines(QStringLiteral("Bookings this period"), font, true, host.window.get(), 2);
  // The width is measured with the font in use, so the break falls after the second word whatever
  // font the machine has. Rounding up and 2 px more keep those words from missing the line by a
  // fraction.
  const int width = int(std::ceil(metrics.horizontalAdvance(QStringLiteral("Bookings this")))) + 2;
  EXPECT_EQ(twoLines.linesFor(width), (QStringList{"Bookings this", "period"}));
  EXPECT_EQ(twoLines.linesFor(1000), QStringList{"Bookings this period"});
  // The line keeps room for two lines of text from the start.
  EXPECT_GE(twoLines.height(), int(2 * metrics.height()));
  AnalyticsElidedLine longer(QStringLiteral("Claims not yet sent to the insurer"), font, true, host.window.get(), 2);
  const QStringList lines = longer.linesFor(width);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
  // Without the last argument a single line is allowed, so the same text at the same width may not
  // wrap.
  AnalyticsElidedLine oneLine(QStringLiteral("Bookings this period"), font, true, host.window.get());
  EXPECT_EQ(oneLine.linesFor(width).size(), 1);
}

// Both pills close the sheet; Share, which has nowhere to send to here, says so instead of nothing.
TEST(AnalyticsKpiDrilldownSheet, EitherPillClosesTheSheetAndShareSaysItCannotShareHere) {
  Host host;
  // The window owns the messenger. It is there before the first sheet opens, so that Share has
  // somewhere to put its message.
  auto* snacks = new SnackMessenger(host.window.get());
  AnalyticsMetricSpec metric;
  metric.label = QStringLiteral("Active patients");
  metric.value = QStringLiteral("410");
  metric.icon = QStringLiteral("people_alt_rounded");
  // Ask has to go first: both rounds use the same messenger, and the text left by Share would fail
  // the check that Ask says nothing.
  for (const bool ask : {true, false}) {
    // The pointer turns null once the overlay is deleted, which is what the wait after the click
    // looks for.
    QPointer<ModalOverlay> overlay = AnalyticsKpiDrilldownSheet::open(host.window.get(), metric);
    ASSERT_TRUE(overlay);
    AnalyticsKpiDrilldownSheet* sheet = nullptr;
    ASSERT_TRUE(spinUntil([&] {
      // Looks the sheet up anew on each turn, since it may appear only some time after open(), and
      // first checks that the overlay still exists.
      sheet = overlay ? overlay->findChild<AnalyticsKpiDrilldownSheet*>() : nullptr;
      return sheet && sheet->isVisible();
    }));
    int closed = 0;
    // The counter is connected before the click and lives until the round ends, by which time the
    // overlay has been deleted.
    QObject::connect(overlay, &ModalOverlay::closed, [&closed] { ++closed; });
    click(ask ? sheet->askPill() : sheet->sharePill());
    ASSERT_TRUE(spinUntil([&] { return overlay.isNull(); }));
    // Closing must be reported exactly once, though the pill and the overlay both take part in it.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(host.window->findChildren<ModalOverlay*>().size(), 0);
    if (ask) {
      EXPECT_TRUE(snacks->currentText().isEmpty());
    } else {
      // The message may come later than the overlay's end, so it is waited for; on a timeout the
      // text that was there instead is printed.
      EXPECT_TRUE(spinUntil([&] { return snacks->currentText() == u"Sharing is not available on this computer yet."; }))
          << snacks->currentText().toStdString();
    }
  }
}

}  // namespace analytics_kpi_views_test
