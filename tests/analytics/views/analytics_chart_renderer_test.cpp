// The chart renderer: which view each chart gets, and what the views draw from the chart's data.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "analytics/views/analytics_chart_renderer.h"
#include "analytics/views/analytics_chart_views.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace analytics_chart_renderer_test {

namespace {

// Builds the smallest spec for a type. Without data the datasets stay unset, which differs from a
// list whose first dataset is empty; labels likewise stay unset unless given.
AiChartSpec chart(const char* type, std::optional<std::vector<double>> data = std::nullopt,
                  std::optional<QStringList> labels = std::nullopt) {
  AiChartSpec answer;
  answer.chartType = QString::fromLatin1(type);
  if (data) answer.datasets = std::vector<AiChartDataset>{{QStringLiteral("series"), *data}};
  answer.labels = std::move(labels);
  return answer;
}

// The labels expected for n bars when the chart has none: n empty strings, not an empty list.
QStringList blanks(int n) { return QStringList(n, QString()); }

// A window with the theme and the language that the charts are drawn with. Both are installed
// before the first renderer is made as its child. The window is never shown, so render() sets the
// geometry by hand.
struct Host {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  explicit Host(const char* language = "en") {
    theme_install::install(AppTheme::light(), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QString::fromLatin1(language)));
    window->resize(600, 800);
  }
  // The window owns the returned renderer through Qt's parent link, so the pointer and its view
  // are valid only while the Host lives. Several renderers may pile up in one Host; the tests look
  // at each by its own pointer.
  AnalyticsChartRenderer* render(const AiChartSpec& answer, int width = 400) {
    auto* r = new AnalyticsChartRenderer(answer, window.get());
    // A renderer that shows nothing hints at a height of 0, which is raised to 1 here.
    r->setGeometry(0, 0, width, std::max(r->sizeHint().height(), 1));
    // The view gets the full width and its own preferred height. The expected plot rectangle of
    // the line chart is worked out from this width of 400.
    if (r->view()) r->view()->setGeometry(0, 0, width, r->view()->sizeHint().height());
    return r;
  }
};

using Shown = AnalyticsChartRenderer::Shown;

}  // namespace

TEST(AnalyticsChartRenderer, DispatchesOnTheExactChartType) {
  Host host;
  AiChartSpec table = chart("table");
  table.columns = QStringList{QStringLiteral("Name")};
  AiChartSpec tableWithoutColumns = chart("table");
  // An empty column list, as opposed to the unset one of chart("table"); both must show nothing.
  tableWithoutColumns.columns = QStringList{};
  AiChartSpec emptySeries = chart("bar");
  emptySeries.datasets = std::vector<AiChartDataset>{{QStringLiteral("s"), {}}};
  struct Case {
    const char* name;
    AiChartSpec answer;
    Shown shown;
    QString fallback;
  };
  // The type is matched with its case, so "Bar" is unknown and reaches the fallback text
  // unchanged. A known type without usable data shows nothing instead of the fallback, except for
  // a metric, which gets its view even without a value.
  const std::vector<Case> cases{
      {"text", chart("text", std::vector<double>{1}), Shown::nothing, {}},
      {"donut", chart("donut", std::vector<double>{1}), Shown::unknownType, QStringLiteral("Unknown chart type: donut")},
      {"Bar with a capital", chart("Bar", std::vector<double>{1}), Shown::unknownType,
       QStringLiteral("Unknown chart type: Bar")},
      {"bar", chart("bar", std::vector<double>{1}), Shown::bar, {}},
      {"line", chart("line", std::vector<double>{1}), Shown::line, {}},
      {"pie", chart("pie", std::vector<double>{1}), Shown::pie, {}},
      {"metric without a value", chart("metric"), Shown::metric, {}},
      {"table", table, Shown::table, {}},
      {"table without columns", tableWithoutColumns, Shown::nothing, {}},
      {"table with no column list", chart("table"), Shown::nothing, {}},
      {"bar without datasets", chart("bar"), Shown::nothing, {}},
      {"bar with an empty first dataset", emptySeries, Shown::nothing, {}},
      {"pie without datasets", chart("pie"), Shown::nothing, {}},
      {"line without datasets", chart("line"), Shown::nothing, {}},
  };
  for (const Case& c : cases) {
    AnalyticsChartRenderer* r = host.render(c.answer);
    EXPECT_EQ(r->shown(), c.shown) << c.name;
    EXPECT_EQ(r->fallbackText(), c.fallback) << c.name;
    // Nothing means no view at all and no space taken in the surrounding layout, not an empty
    // panel.
    if (c.shown == Shown::nothing) {
      EXPECT_EQ(r->view(), nullptr) << c.name;
      EXPECT_EQ(r->sizeHint(), QSize(0, 0)) << c.name;
    }
  }
}

TEST(AnalyticsChartRenderer, FallbackTextInEveryLanguage) {
  const std::vector<std::pair<const char*, QString>> cases{
      {"en", QStringLiteral("Unknown chart type: donut")},
      {"sv", QStringLiteral("Okänd diagramtyp: donut")},
      {"uk", QStringLiteral("Невідомий тип діаграми: donut")},
      {"ar", QStringLiteral("نوع مخطط غير معروف: donut")},
  };
  for (const auto& [language, expected] : cases) {
    // The language is installed when a Host is constructed, so each one needs a Host of its own.
    // The chart type is put into the translated text as it came.
    Host host(language);
    EXPECT_EQ(host.render(chart("donut"))->fallbackText(), expected) << language;
  }
}

TEST(AnalyticsMiniBars, HeightsAndLabels) {
  Host host;
  struct Case {
    const char* name;
    std::vector<double> values;
    std::optional<QStringList> labels;
    QList<double> heights;
    QStringList shownLabels;
  };
  // A bar's height is its value over the largest, times 64, and at least 4: 5 of 10 gives 32, 1 of
  // 5 gives 12.8, and 1 of 100 would give 0.64 and is raised to 4. Zeros and negatives get the
  // same 4, also when no value is positive. Labels are matched by position, and bars beyond the
  // last label get an empty one.
  const std::vector<Case> cases{
      {"[10, 5]", {10, 5}, QStringList{QStringLiteral("a"), QStringLiteral("b")}, {64, 32}, {QStringLiteral("a"), QStringLiteral("b")}},
      {"zeros", {0, 0, 0}, std::nullopt, {4, 4, 4}, blanks(3)},
      {"negatives only", {-3, -1}, std::nullopt, {4, 4}, blanks(2)},
      {"a tiny value keeps 4 px, a negative beside a positive too", {100, 1, -5}, std::nullopt, {64, 4, 4}, blanks(3)},
      {"three labels for five values", {1, 2, 3, 4, 5},
       QStringList{QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed")}, {12.8, 25.6, 38.4, 51.2, 64},
       {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"), QString(), QString()}},
  };
  for (const Case& c : cases) {
    AnalyticsChartRenderer* r = host.render(chart("bar", c.values, c.labels));
    ASSERT_EQ(r->shown(), Shown::bar) << c.name;
    // The casts are unchecked; the assertion on shown() above is what makes them valid.
    AnalyticsMiniBars* bars = static_cast<AiBarChart*>(r->view())->bars();
    const QList<AnalyticsMiniBars::Column> columns = bars->columns(400);
    // Stops here on a wrong count, because the loop indexes the expected heights and labels and
    // the checks after it need a first and a last column.
    ASSERT_EQ(columns.size(), qsizetype(c.values.size())) << c.name;
    for (qsizetype i = 0; i < columns.size(); ++i) {
      EXPECT_NEAR(columns[i].bar.height(), c.heights[i], 1e-9) << c.name << " bar " << i;
      EXPECT_DOUBLE_EQ(columns[i].bar.bottom(), AnalyticsMiniBars::kBarArea) << c.name;  // standing on one line
      EXPECT_EQ(columns[i].label, c.shownLabels[i]) << c.name << " label " << i;
    }
    // Equal columns 6 px apart across the full width.
    EXPECT_DOUBLE_EQ(columns.first().bar.left(), 0) << c.name;
    // The gaps lie only between columns, so the last one ends exactly at the right edge: two
    // columns in 400 are (400 - 6) / 2 = 197 wide each.
    EXPECT_NEAR(columns.last().bar.right(), 400, 1e-9) << c.name;
    if (columns.size() > 1) {
      EXPECT_NEAR(columns[1].bar.left() - columns[0].bar.right(), 6, 1e-9) << c.name;
    }
  }
}

// With the usual 6 px, the 364 gaps would need 2184 px in a strip of 300. The gaps therefore have
// to give way, while each bar keeps a positive width, none overlaps the next and the last still
// ends at the edge.
TEST(AnalyticsMiniBars, ALongSeriesInANarrowStripKeepsEveryBar) {
  AnalyticsMiniBars bars(QList<double>(365, 1.0), {}, Qt::red);
  const QList<AnalyticsMiniBars::Column> columns = bars.columns(300);
  ASSERT_EQ(columns.size(), 365);
  for (const AnalyticsMiniBars::Column& c : columns) ASSERT_GT(c.bar.width(), 0);
  EXPECT_NEAR(columns.last().bar.right(), 300, 1e-9);
  for (qsizetype i = 1; i < columns.size(); ++i) ASSERT_GE(columns[i].bar.left(), columns[i - 1].bar.right());
  // An empty series has no columns to lay out and shows a dash in their place.
  EXPECT_TRUE(AnalyticsMiniBars({}, {}, Qt::red).showsDash());
}

TEST(AiLineChart, PointsAndEndLabels) {
  Host host;
  const QString mon = QStringLiteral("Mon"), tue = QStringLiteral("Tue");
  struct Case {
    const char* name;
    std::vector<double> values;
    std::optional<QStringList> labels;
    QString left;
    QString right;
  };
  // Only the first and the last label are shown, whatever the number of values: one value with two
  // labels still fills both ends. A single label goes to the left and is not repeated on the
  // right.
  const std::vector<Case> cases{
      {"one value, one label", {7}, QStringList{mon}, mon, {}},
      {"two labels", {7}, QStringList{mon, tue}, mon, tue},
      {"five labels", {1, 2, 3, 4, 5},
       QStringList{mon, tue, QStringLiteral("Wed"), QStringLiteral("Thu"), QStringLiteral("Fri")}, mon,
       QStringLiteral("Fri")},
      {"no labels", {1, 2}, std::nullopt, {}, {}},
      {"zeros keep the panel and its labels", {0, 0, 0}, QStringList{mon, tue}, mon, tue},
  };
  for (const Case& c : cases) {
    AnalyticsChartRenderer* r = host.render(chart("line", c.values, c.labels));
    ASSERT_EQ(r->shown(), Shown::line) << c.name;
    auto* line = static_cast<AiLineChart*>(r->view());
    EXPECT_EQ(line->leftLabel(), c.left) << c.name;
    EXPECT_EQ(line->rightLabel(), c.right) << c.name;
    // Labels may add to the height but must not eat into the panel.
    EXPECT_GE(line->sizeHint().height(), AiLineChart::kPanelHeight) << c.name;
  }

  // One value: its dot at half the width, 12 px below the top of the plot.
  auto* single = static_cast<AiLineChart*>(host.render(chart("line", std::vector<double>{7}))->view());
  const QRectF plot = single->plotRect();
  // 16 px of padding on each side of a panel 400 wide and 180 high leave a plot of 368 × 148.
  EXPECT_EQ(plot, QRectF(16, 16, 400 - 32, 180 - 32));
  ASSERT_EQ(single->points().size(), 1);
  // In the view's coordinates this is (200, 28): the middle of the plot at 16 + 184, and 12 below
  // its top at 16.
  EXPECT_EQ(single->points()[0], QPointF(plot.center().x(), plot.top() + 12));
  // All zeros: the tinted panel without a line.
  auto* zeros = static_cast<AiLineChart*>(host.render(chart("line", std::vector<double>{0, 0}))->view());
  // The view exists and keeps its size, unlike for an empty dataset, where the renderer makes no
  // view.
  EXPECT_TRUE(zeros->points().isEmpty());
}

TEST(AiPieChart, LegendShares) {
  Host host;
  const QStringList abc{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
  struct Case {
    const char* name;
    std::vector<double> values;
    QStringList labels;
    QStringList legend;
  };
  // A share is the value over the sum, with negatives taken as 0: -2, 1, 1 sum to 2 and give 0%,
  // 50% and 50%. Zeros have no sum to divide by, so the labels stand alone. The legend stops at
  // the shorter of the two lists, and 1 of 3 is rounded to 33%, 2 of 3 to 67%.
  const std::vector<Case> cases{
      {"[1, 1, 2]", {1, 1, 2}, abc, {QStringLiteral("A (25%)"), QStringLiteral("B (25%)"), QStringLiteral("C (50%)")}},
      {"zeros list the bare labels", {0, 0, 0}, abc, abc},
      {"a negative value counts as 0", {-2, 1, 1}, abc,
       {QStringLiteral("A (0%)"), QStringLiteral("B (50%)"), QStringLiteral("C (50%)")}},
      {"only as many entries as values with labels", {1, 3}, abc, {QStringLiteral("A (25%)"), QStringLiteral("B (75%)")}},
      {"rounded to whole percent", {1, 2}, {QStringLiteral("x"), QStringLiteral("y")},
       {QStringLiteral("x (33%)"), QStringLiteral("y (67%)")}},
      {"no labels, no legend", {1, 2}, {}, {}},
  };
  for (const Case& c : cases) {
    AnalyticsChartRenderer* r = host.render(chart("pie", c.values, c.labels));
    ASSERT_EQ(r->shown(), Shown::pie) << c.name;
    EXPECT_EQ(static_cast<AiPieChart*>(r->view())->legendTexts(), c.legend) << c.name;
  }
  // A ninth slice takes the first colour again.
  EXPECT_EQ(analyticsChartPalette().size(), 8);
  // The painters' test fixes the same first colour, so a change to the palette's start has to be
  // made in both.
  EXPECT_EQ(analyticsChartPalette().first(), QColor::fromRgba(0xFFC8533A));
}

TEST(AiMetricDisplay, CompactValueAndOptionalUnit) {
  Host host;
  struct Case {
    const char* name;
    std::optional<double> value;
    std::optional<QString> unit;
    QString shownValue;
    QString shownUnit;
  };
  // The value is shortened by thousands, so 12500 reads 12.5K. A missing value reads as 0, and an
  // empty unit counts as no unit.
  const std::vector<Case> cases{
      {"no value", std::nullopt, std::nullopt, QStringLiteral("0"), {}},
      {"12500 with a unit", 12500, QStringLiteral("SEK"), QStringLiteral("12.5K"), QStringLiteral("SEK")},
      {"an empty unit is not shown", 42, QString(), QStringLiteral("42"), {}},
  };
  for (const Case& c : cases) {
    AiChartSpec answer = chart("metric");
    // A metric reads its number from value and not from a dataset, which is why the spec is built
    // without data.
    answer.value = c.value;
    answer.unit = c.unit;
    auto* metric = static_cast<AiMetricDisplay*>(host.render(answer)->view());
    EXPECT_EQ(metric->valueText(), c.shownValue) << c.name;
    EXPECT_EQ(metric->unitText(), c.shownUnit) << c.name;
  }
}

TEST(AiTableDisplay, RowsFitTheColumns) {
  Host host;
  AiChartSpec answer = chart("table");
  answer.columns = QStringList{QStringLiteral("Name"), QStringLiteral("Count"), QStringLiteral("Share")};
  // One row too short, one too long and one empty. Each must come out with exactly three cells:
  // missing ones are filled with empty text, and those past the last column are dropped.
  answer.rows = std::vector<QStringList>{
      {QStringLiteral("short")},
      {QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("2%"), QStringLiteral("extra"), QStringLiteral("more")},
      {},
  };
  auto* table = static_cast<AiTableDisplay*>(host.render(answer)->view());
  EXPECT_EQ(table->columns(), *answer.columns);
  const QList<QStringList> expected{
      {QStringLiteral("short"), QString(), QString()},
      {QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("2%")},
      {QString(), QString(), QString()},
  };
  EXPECT_EQ(table->shownRows(), expected);
  EXPECT_GT(table->heightForWidth(300), 0);

  // Rows left unset, not an empty list. The column alone is enough to get a table view, which then
  // has no rows.
  AiChartSpec noRows = chart("table");
  noRows.columns = QStringList{QStringLiteral("Name")};
  EXPECT_TRUE(static_cast<AiTableDisplay*>(host.render(noRows)->view())->shownRows().isEmpty());
}

TEST(AnalyticsChartPreview, OnlyBarAndLineChartsWithASeries) {
  AiChartSpec emptyFirst = chart("bar");
  // The second dataset has values, but only the first one counts, so there is still no preview.
  emptyFirst.datasets = std::vector<AiChartDataset>{{QStringLiteral("s"), {}}, {QStringLiteral("t"), {1, 2}}};
  struct Case {
    const char* name;
    AiChartSpec answer;
    std::optional<AnalyticsChartPreview> expected;
  };
  // One value without labels comes with one empty label, whereas a single label given for two
  // values is passed on as it is, without padding. A pie or a metric has no preview even with a
  // usable series, and the type is matched with its case here too.
  const std::vector<Case> cases{
      {"a line of one value", chart("line", std::vector<double>{3}), AnalyticsChartPreview{{3}, {QString()}}},
      {"a bar with labels", chart("bar", std::vector<double>{1, 2}, QStringList{QStringLiteral("a")}),
       AnalyticsChartPreview{{1, 2}, {QStringLiteral("a")}}},
      {"a pie", chart("pie", std::vector<double>{1, 2}), std::nullopt},
      {"a metric", chart("metric", std::vector<double>{1}), std::nullopt},
      {"Bar is not bar", chart("Bar", std::vector<double>{1}), std::nullopt},
      {"a bar whose first dataset is empty", emptyFirst, std::nullopt},
      {"a bar without datasets", chart("bar"), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(analyticsChartPreviewFromSpec(c.answer), c.expected) << c.name;
}

}  // namespace analytics_chart_renderer_test
