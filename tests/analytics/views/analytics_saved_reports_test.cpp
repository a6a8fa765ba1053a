// The My reports tab: its grid of saved reports, the cards, the new-report tile and the states of
// the stream of saved reports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>

#include "analytics/views/analytics_chart_renderer.h"
#include "analytics/views/analytics_chart_views.h"
#include "analytics/views/analytics_report_states.h"
#include "analytics/views/analytics_saved_reports.h"
#include "base/async/stream.h"
#include "support/async_test.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_spinner.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace analytics_saved_reports_test {

namespace {

using Reports = std::vector<SavedReport>;

// A window with a theme and a catalogue, the host of the views under test.
struct Host {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  // The theme and the English catalogue go in before any view is placed, so a view finds both from
  // its first moment under the window. The texts the tests compare are those of that catalogue.
  explicit Host(int width = 1280) {
    theme_install::install(AppTheme::forBrightness(Brightness::Light), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QStringLiteral("en")));
    window->resize(width, 900);
    window->show();
  }
  // Hands the view to the window, which owns it from then on, and returns the same pointer with
  // its concrete type, so a test can build and place in one expression.
  template <typename View>
  View* place(View* view, QRect geometry) {
    view->setParent(window.get());
    view->setGeometry(geometry);
    // A widget is hidden by setParent, and a child added to a window already shown stays hidden
    // until it is shown itself.
    view->show();
    return view;
  }
};

// Always makes one dataset, even when `data` is empty: answer("bar") is a chart with a series and
// no values. A test that needs no datasets at all has to reset the field.
AiChartSpec answer(const char* type, std::vector<double> data = {}, QString title = {}) {
  AiChartSpec s;
  s.chartType = QString::fromLatin1(type);
  s.title = std::move(title);
  s.datasets = std::vector<AiChartDataset>{{QStringLiteral("series"), std::move(data)}};
  return s;
}

// The saved time is fixed at noon UTC, so 7 March is also the local date for offsets from -12:00
// to just under +12:00.
SavedReport report(QString id, QString query, AiChartSpec chart = answer("bar", {1, 2, 3})) {
  return {std::move(id), std::move(query), std::move(chart),
          QDateTime(QDate(2024, 3, 7), QTime(12, 0), Qt::UTC)};
}

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }

// Deletions queued by deleteLater normally wait for an event loop to take control. Naming the
// event type here runs them at once, for every object.
void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

TEST(MyReportsGrid, ThreeColumnsInAWideWindowOneInANarrowOne) {
  {
    Host host(1280);
    auto* grid = host.place(new MyReportsGrid({report(QStringLiteral("a"), QStringLiteral("A")),
                                               report(QStringLiteral("b"), QStringLiteral("B")),
                                               report(QStringLiteral("c"), QStringLiteral("C")),
                                               report(QStringLiteral("d"), QStringLiteral("D"))},
                                              {}, {}),
                            {0, 0, 1180, 1200});
    // The height given at placing is only provisional. The grid then gets the height it asks for
    // at this width, so the positions below are those of a full layout.
    grid->resize(1180, grid->heightForWidth(1180));
    QList<QWidget*> items;
    for (SavedReportCard* card : grid->cards()) items.append(card);
    items.append(grid->tile());
    // Four cards and the tile. Asserted, because the checks below index up to items[4].
    ASSERT_EQ(items.size(), 5);
    // Three columns with two gaps of 20: (1180 - 2 * 20) / 3 = 380, which puts the columns at 0,
    // 380 + 20 = 400 and 800.
    for (QWidget* item : items) EXPECT_EQ(item->width(), 380);
    EXPECT_EQ(items[0]->x(), 0);
    EXPECT_EQ(items[1]->x(), 400);
    EXPECT_EQ(items[2]->x(), 800);
    // The tallest card of the first row decides where the second row starts, 20 below it. The tile
    // follows the last card as one more cell and keeps its own height.
    int firstRow = 0;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(items[i]->y(), 0);
      firstRow = std::max(firstRow, items[i]->height());
    }
    EXPECT_EQ(items[3]->pos(), QPoint(0, firstRow + 20));
    EXPECT_EQ(items[4]->pos(), QPoint(400, firstRow + 20));
    EXPECT_EQ(items[4]->height(), NewReportTile::kHeight);
  }
  {
    // Here one column takes the full 940 and the tile goes below the card. Together with the case
    // above, this only fixes that the change from one column to three lies somewhere between the
    // two sizes.
    Host host(1000);
    auto* grid = host.place(new MyReportsGrid({report(QStringLiteral("a"), QStringLiteral("A"))}, {}, {}),
                            {0, 0, 940, 900});
    grid->resize(940, grid->heightForWidth(940));
    EXPECT_EQ(grid->cards()[0]->geometry().width(), 940);
    EXPECT_EQ(grid->tile()->geometry(), QRect(0, grid->cards()[0]->height() + 20, 940, NewReportTile::kHeight));
  }
  {
    // Without reports the tile is the sole item, so the grid's height is exactly the tile's, with
    // no gap added.
    Host host;
    auto* grid = host.place(new MyReportsGrid({}, {}, {}), {0, 0, 1180, 400});
    EXPECT_TRUE(grid->cards().isEmpty());
    EXPECT_EQ(grid->heightForWidth(1180), NewReportTile::kHeight);
    EXPECT_EQ(grid->tile()->text(), QStringLiteral("New report from AI prompt"));
  }
}

TEST(SavedReportCard, HeadingDateAndBodyByChart) {
  using Body = SavedReportCard::Body;
  AiChartSpec text = answer("text");
  // Neither a dataset nor an explanation is left, so the card still has to choose the text body,
  // with an empty label.
  text.datasets.reset();
  AiChartSpec table = answer("table");
  table.columns = QStringList{QStringLiteral("Article"), QStringLiteral("Count")};
  AiChartSpec explained = answer("text");
  explained.explanation = QStringLiteral("Bookings rose in March.");
  struct Case {
    const char* name;
    AiChartSpec chart;
    Body body;
    // Compared only where `body` is Body::chart; the other rows leave it at {}.
    AnalyticsChartRenderer::Shown shown;  // for the chart view
  };
  // Bars and lines with values become mini bars, a zero among them included. A bar chart without
  // values goes to the chart renderer instead, which then shows nothing.
  const Case cases[] = {
      {"bar", answer("bar", {3, 5}), Body::miniBars, {}},
      {"line", answer("line", {0, 2}), Body::miniBars, {}},
      {"empty bar", answer("bar"), Body::chart, AnalyticsChartRenderer::Shown::nothing},
      {"pie", answer("pie", {1, 2}), Body::chart, AnalyticsChartRenderer::Shown::pie},
      {"metric", answer("metric"), Body::chart, AnalyticsChartRenderer::Shown::metric},
      {"table", table, Body::chart, AnalyticsChartRenderer::Shown::table},
      {"text", text, Body::text, {}},
      {"explained", explained, Body::text, {}},
  };
  Host host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* card = host.place(new SavedReportCard(report(QStringLiteral("r"), QStringLiteral("Q?"), c.chart), {}),
                            {0, 0, 380, 400});
    EXPECT_EQ(card->bodyKind(), c.body);
    if (c.body == Body::miniBars) { EXPECT_NE(qobject_cast<AnalyticsMiniBars*>(card->body()), nullptr); }
    if (c.body == Body::chart) {
      auto* chart = qobject_cast<AnalyticsChartRenderer*>(card->body());
      ASSERT_NE(chart, nullptr);
      EXPECT_EQ(chart->shown(), c.shown);
    }
    if (c.body == Body::text) {
      auto* label = qobject_cast<KvLabel*>(card->body());
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text(), c.chart.explanation.value_or(QString()));
    }
    // The cases share one host and one rectangle, so each card goes before the next comes.
    // Deleting a child also takes it off its parent, so the window won't delete it again.
    delete card;
  }

  // With an empty query the heading falls back to the chart's title; the card after it has both,
  // and there the query wins.
  auto* untitled =
      host.place(new SavedReportCard(report(QStringLiteral("r"), QString(), answer("pie", {1}, QStringLiteral("Share"))), {}),
                 {0, 0, 380, 400});
  EXPECT_EQ(untitled->title()->text(), QStringLiteral("Share"));
  // The date stands between a first-strong isolate (U+2068) and its closing mark (U+2069), which
  // keep its order intact inside right-to-left text.
  EXPECT_EQ(untitled->dateLine()->text(), QStringLiteral("Saved \u20682024-03-07\u2069"));
  auto* asked = host.place(new SavedReportCard(report(QStringLiteral("r"), QStringLiteral("Revenue?"),
                                                      answer("pie", {1}, QStringLiteral("Share"))),
                                               {}),
                           {400, 0, 380, 400});
  EXPECT_EQ(asked->title()->text(), QStringLiteral("Revenue?"));
}

TEST(AnalyticsSavedReportsTab, WaitsThenShowsTheLatestListAndDeletesWithoutAQuestion) {
  Host host;
  StreamController<Reports> reports;
  KvTextController prompt;
  QStringList deleted;
  auto* tab = host.place(new AnalyticsSavedReportsTab(reports.stream(), &prompt, {},
                                                      [&](const QString& id) { deleted.append(id); }),
                         {0, 0, 1180, 860});
  // Nothing has been added to the stream yet, so the tab must be waiting rather than showing an
  // empty grid.
  EXPECT_EQ(tab->state(), AnalyticsSavedReportsTab::State::waiting);
  ASSERT_NE(tab->waitingArea(), nullptr);
  EXPECT_EQ(tab->waitingArea()->height(), AnalyticsSavedReportsTab::kWaitingHeight);
  EXPECT_NE(tab->waitingArea()->findChild<KvSpinner*>(), nullptr);

  reports.add({report(QStringLiteral("a"), QStringLiteral("A")), report(QStringLiteral("b"), QStringLiteral("B"))});
  // The list is waited for in the event loop, not expected as soon as add returns.
  ASSERT_TRUE(spinUntil([&] { return tab->grid() != nullptr; }));
  EXPECT_EQ(tab->state(), AnalyticsSavedReportsTab::State::shown);
  ASSERT_EQ(tab->grid()->cards().size(), 2);

  SavedReportCard* first = tab->grid()->cards()[0];
  // The click needs a button that is already laid out and visible. `first` is used only until the
  // next list arrives; after that the cards are taken from the grid again.
  ASSERT_TRUE(spinUntil([&] { return first->deleteButton() != nullptr && first->deleteButton()->isVisible(); }));
  click(first->deleteButton());
  // One click reports the id directly, and no modal window opens to ask.
  EXPECT_EQ(deleted, QStringList({QStringLiteral("a")}));
  EXPECT_EQ(tab->grid()->cards().size(), 2);  // until the stream says otherwise
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  reports.add({report(QStringLiteral("b"), QStringLiteral("B"))});
  // The grid of two cards is still there until the new list arrives, so the wait is for the count
  // and not merely for a grid.
  ASSERT_TRUE(spinUntil([&] { return tab->grid() && tab->grid()->cards().size() == 1; }));
  EXPECT_EQ(tab->grid()->cards()[0]->report().id, QStringLiteral("b"));

  // An empty list is a result too: the grid stays, with the tile alone.
  reports.add({});
  ASSERT_TRUE(spinUntil([&] { return tab->grid() && tab->grid()->cards().isEmpty(); }));
  EXPECT_TRUE(tab->grid()->tile()->isVisible());
  runDeferredDeletes();
}

TEST(AnalyticsSavedReportsTab, TheTilePutsTheFocusIntoThePromptKeepingItsText) {
  Host host;
  StreamController<Reports> reports;
  KvTextController prompt(QStringLiteral("Revenue per week"));
  auto* tab = host.place(new AnalyticsSavedReportsTab(reports.stream(), &prompt, {}, {}), {0, 0, 1180, 860});
  reports.add({});
  ASSERT_TRUE(spinUntil([&] { return tab->grid() != nullptr && tab->grid()->tile()->isVisible(); }));
  // A widget has the focus only while its window is the active one. Activation can take a while,
  // hence the wait for the focus after the click.
  host.window->activateWindow();
  click(tab->grid()->tile());
  EXPECT_TRUE(spinUntil([&] { return tab->promptBar()->field() && tab->promptBar()->field()->hasFocus(); }));
  EXPECT_EQ(prompt.text(), QStringLiteral("Revenue per week"));
}

TEST(AnalyticsSavedReportsTab, AFailedStreamShowsTheErrorAndThePromptStaysUsable) {
  Host host;
  StreamController<Reports> reports;
  KvTextController prompt;
  int submits = 0;
  auto* tab = host.place(new AnalyticsSavedReportsTab(reports.stream(), &prompt, [&] { ++submits; }, {}),
                         {0, 0, 1180, 860});
  // The error's own text must not reach the card, which shows the catalogue's message instead.
  reports.addError(std::make_exception_ptr(std::runtime_error("type error")));
  ASSERT_TRUE(spinUntil([&] { return tab->failedCard() != nullptr; }));
  EXPECT_EQ(tab->state(), AnalyticsSavedReportsTab::State::failed);
  EXPECT_EQ(tab->failedCard()->message(), QStringLiteral("Could not load reports."));
  EXPECT_EQ(tab->grid(), nullptr);

  QTest::keyClicks(tab->promptBar()->field(), QStringLiteral("Top articles?"));
  // Return calls the submit callback once, and the typed text is still in the controller
  // afterwards.
  QTest::keyClick(tab->promptBar()->field(), Qt::Key_Return);
  EXPECT_EQ(submits, 1);
  EXPECT_EQ(prompt.text(), QStringLiteral("Top articles?"));
  runDeferredDeletes();
}

TEST(SavedReportCard, ALongExplanationWrapsWithinTheCard) {
  Host host;
  AiChartSpec text = answer("text");
  text.explanation = QStringLiteral("Bookings rose by a fifth in March, mostly check-ups on weekday mornings, while "
                                    "cancellations fell and new patients held steady through the month.");
  auto* grid = host.place(new MyReportsGrid({report(QStringLiteral("r"), QStringLiteral("Q?"), text)}, {}, {}),
                          {0, 0, 1180, 800});
  auto* label = qobject_cast<KvLabel*>(grid->cards()[0]->body());
  ASSERT_NE(label, nullptr);
  // One column of the 1180 grid is 380 wide, and the label may take at most 380 - 48 = 332 of it.
  // The wait also rules out a label not yet laid out, whose width is 0.
  ASSERT_TRUE(spinUntil([&] { return label->width() > 0 && label->width() <= 380 - 48; }));
  EXPECT_GT(label->linesForWidth(label->width()).size(), 1);
  // The label must be as tall as its wrapped lines need at its final width, otherwise the last
  // ones would be cut off.
  EXPECT_TRUE(spinUntil([&] { return label->height() == label->heightForWidth(label->width()); }));
}

}  // namespace analytics_saved_reports_test
