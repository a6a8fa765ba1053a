// The report cards, the loading card, the unavailable banner and the prompt bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <memory>

#include "analytics/views/analytics_bar_views.h"
#include "analytics/views/analytics_cards.h"
#include "analytics/views/analytics_report_cards.h"
#include "analytics/views/analytics_report_states.h"
#include "support/async_test.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_spinner.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace analytics_report_cards_test {

namespace {

// A window with a theme and a catalogue, the host of the views under test.
struct Host {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  explicit Host(QString language = QStringLiteral("en"), Qt::LayoutDirection direction = Qt::LeftToRight) {
    // Widgets take over the direction of their parent unless they set their own, so a view placed
    // later is laid out right to left when the window is.
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(Brightness::Light), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(language));
    window->resize(900, 900);
    window->show();
  }
  // Shows the view in the window at `geometry`; it makes its content as it is polished.
  template <typename View>
  View* place(View* view, QRect geometry = {20, 20, 400, 400}) {
    // From here the window owns the view. Changing the parent hides a widget, which is why show()
    // is called last.
    view->setParent(window.get());
    view->setGeometry(geometry);
    view->show();
    return view;
  }
};

// Looked up once and shared by the tests, so the reference stays valid until the program ends.
const AppLocalizations& english() {
  static const std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QStringLiteral("en"));
  return *l10n;
}

// The centre is taken in the widget's own coordinates, so it holds wherever the widget lies in the
// window.
void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }

// Collects what the rows show, after any fallback for a missing name, in the order of the rows.
QStringList shownLabels(const AnalyticsRankedBars* bars) {
  QStringList labels;
  for (const RankedBarRow* row : bars->rows()) labels.append(row->shownLabel());
  return labels;
}

}  // namespace

TEST(AnalyticsRevenueDailyCard, TotalAverageAndTopOfTheDays) {
  struct Case {
    const char* name;
    std::vector<double> amounts;
    QStringList figures;  // Total, Avg/day, Top
  };
  // Three days sum to 6000, average 2000 and peak at 3000, each shortened to K. Without days the
  // average is 0 rather than a division by zero. With losses only, the total is -60 and the
  // average -30, but the top is 0 and not -20: it never goes below 0.
  const Case cases[] = {
      {"three days", {1000, 2000, 3000}, {QStringLiteral("6K"), QStringLiteral("2K"), QStringLiteral("3K")}},
      {"no days", {}, {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}},
      {"only losses", {-40, -20}, {QStringLiteral("-60"), QStringLiteral("-30"), QStringLiteral("0")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for each case, so one case's card is gone before the next is made.
    Host host;
    std::vector<AnalyticsRevenueDailyPoint> points;
    // Every point has the same default time, so the figures depend on the amounts alone.
    for (double amount : c.amounts) points.push_back({PreciseDateTime(), amount});
    auto* card = host.place(new AnalyticsRevenueDailyCard(points));
    ASSERT_EQ(card->stats().size(), 3);
    QStringList labels, figures;
    for (const auto* stat : card->stats()) {
      labels.append(stat->label());
      figures.append(stat->value());
    }
    EXPECT_EQ(labels, QStringList({QStringLiteral("Total"), QStringLiteral("Avg/day"), QStringLiteral("Top")}));
    EXPECT_EQ(figures, c.figures);
    // The dash depends on whether there are days, not on their amounts: the series of losses is
    // not treated as empty.
    EXPECT_EQ(card->bars()->showsDash(), c.amounts.empty());
  }
}

TEST(AnalyticsClaimsSegments, PendingIsWhatIsNeitherApprovedNorRejected) {
  struct Case {
    AnalyticsClaimsSummary summary;
    std::vector<qint64> counts;  // Sent, Approved, Pending, Rejected
  };
  // Pending is worked out, not given: 10 sent less 6 approved and 1 rejected leaves 3. In the
  // second case 5 - 4 - 3 would be -2, so it is held at 0 while the other counts stay as they
  // came.
  const Case cases[] = {
      {{10, 6, 1}, {10, 6, 3, 1}},
      {{5, 4, 3}, {5, 4, 0, 3}},
      {{0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const QList<AnalyticsClaimsSegment> segments = analyticsClaimsSegments(english(), c.summary);
    // The checks below read four segments by index, so a shorter list has to end the test here.
    ASSERT_EQ(segments.size(), 4);
    for (qsizetype i = 0; i < 4; ++i) EXPECT_EQ(segments[i].count, c.counts[size_t(i)]) << c.summary.submittedCount << i;
  }
  // Compares whole segments, which fixes the label and colour of each along with its count and its
  // place in the order.
  const QList<AnalyticsClaimsSegment> segments = analyticsClaimsSegments(english(), {10, 6, 1});
  EXPECT_EQ(segments[0], (AnalyticsClaimsSegment{QStringLiteral("Sent"), 10, QColor::fromRgba(0xFF2A4360)}));
  EXPECT_EQ(segments[1], (AnalyticsClaimsSegment{QStringLiteral("Approved"), 6, QColor::fromRgba(0xFF7A8C6A)}));
  EXPECT_EQ(segments[2], (AnalyticsClaimsSegment{QStringLiteral("Pending"), 3, QColor::fromRgba(0xFFD68B3E)}));
  EXPECT_EQ(segments[3], (AnalyticsClaimsSegment{QStringLiteral("Rejected"), 1, QColor::fromRgba(0xFFC8533A)}));
}

TEST(AnalyticsClaimsCards, TheBarSplitsByShareAndLeavesOutEmptySegments) {
  struct Case {
    const char* name;
    AnalyticsClaimsSummary summary;
    std::vector<double> widths;  // from the start of the bar, of a 200 px bar
    std::vector<QRgb> colors;
  };
  // The parts share the bar by the sum of all four counts, the sent ones included. For 10, 6, 3
  // and 1 the sum is 20, so a claim takes 10 px of 200. For 4, 0, 3 and 1 it is 8, so a claim
  // takes 25 px, and the approved part is left out along with its colour. Zeros give no parts at
  // all.
  const Case cases[] = {
      {"all four", {10, 6, 1}, {100, 60, 30, 10}, {0xFF2A4360, 0xFF7A8C6A, 0xFFD68B3E, 0xFFC8533A}},
      {"nothing approved", {4, 0, 1}, {100, 75, 25}, {0xFF2A4360, 0xFFD68B3E, 0xFFC8533A}},
      {"zeros", {0, 0, 0}, {}, {}},
  };
  for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Host host(QStringLiteral("en"), direction);
      auto* card = host.place(new AnalyticsClaimsSummaryCard(c.summary));
      AnalyticsClaimsSplitBar* bar = card->bar();
      // Set after the card is placed, as the card's layout gives the bar another width. The parts
      // are then asked for at exactly 200 px.
      bar->resize(200, AnalyticsClaimsSplitBar::kHeight);
      const QList<AnalyticsClaimsSplitBar::Part> parts = bar->parts();
      ASSERT_EQ(size_t(parts.size()), c.widths.size());
      double start = 0;
      for (qsizetype i = 0; i < parts.size(); ++i) {
        const double w = c.widths[size_t(i)];
        // From right to left the first part begins at the right edge. The approved part of 60 px,
        // after the 100 px of the sent one, then has its left edge at 200 - 100 - 60 = 40.
        const double left = direction == Qt::LeftToRight ? start : 200 - start - w;
        EXPECT_NEAR(parts[i].rect.left(), left, 1e-6) << i;
        EXPECT_NEAR(parts[i].rect.width(), w, 1e-6) << i;
        EXPECT_EQ(parts[i].color.rgba(), c.colors[size_t(i)]) << i;
        // Moves on by the expected width, not the measured one, so an error in one part does not
        // shift what is expected of the next.
        start += w;
      }
    }
  }
}

TEST(AnalyticsClaimsCards, ListAndLegendShowEveryCountAlsoZero) {
  Host host;
  auto* list = host.place(new AnalyticsClaimsListCard({0, 0, 0}));
  auto* summary = host.place(new AnalyticsClaimsSummaryCard({0, 0, 0}), {440, 20, 400, 300});
  // The list and the legend under the bar must show the same four rows in the same order, so one
  // loop checks both.
  for (const QList<AnalyticsClaimsRow*>& rows : {list->rows(), summary->legend()}) {
    ASSERT_EQ(rows.size(), 4);
    QStringList labels;
    for (const AnalyticsClaimsRow* row : rows) {
      labels.append(row->segment().label);
      EXPECT_EQ(row->countText(), QStringLiteral("0"));
    }
    EXPECT_EQ(labels, QStringList({QStringLiteral("Sent"), QStringLiteral("Approved"), QStringLiteral("Pending"),
                                   QStringLiteral("Rejected")}));
  }
  // The bar drops empty segments although the legend beside it still names them.
  EXPECT_TRUE(summary->bar()->parts().isEmpty());

  auto* big = host.place(new AnalyticsClaimsListCard({12500, 12000, 20}), {20, 440, 400, 300});
  // Large counts are shortened on the rows as well: 12500 becomes 12.5K.
  EXPECT_EQ(big->rows()[0]->countText(), QStringLiteral("12.5K"));
}

TEST(AnalyticsRankedCards, LabelsValuesAndTaps) {
  Host host;
  int articleTaps = 0;
  // The three rows step through the fallback for a label: the name if there is one, else the
  // number, else a dash.
  auto* articles = host.place(new AnalyticsTopArticlesCard(
      {{QStringLiteral("101"), QStringLiteral("Check-up"), 12500},
       {QStringLiteral("202"), QString(), 950.5},
       {QString(), QString(), 10}},
      [&] { ++articleTaps; }));
  EXPECT_EQ(shownLabels(articles->rankedBars()),
            QStringList({QStringLiteral("Check-up"), QStringLiteral("202"), QStringLiteral("—")}));
  QStringList figures;
  // Shares are measured against the highest value, 12500: 950.5 gives 0.07604 and 10 gives 0.0008,
  // which three decimals turn into 0.076 and 0.001.
  for (const RankedBarRow* row : articles->rankedBars()->rows()) figures.append(QString::number(row->fraction(), 'f', 3));
  EXPECT_EQ(figures, QStringList({QStringLiteral("1.000"), QStringLiteral("0.076"), QStringLiteral("0.001")}));
  EXPECT_EQ(articles->header()->props().title, QStringLiteral("Top articles"));
  EXPECT_EQ(articles->header()->props().subtitle, QStringLiteral("Units sold · 30 days"));
  // The chevron goes with the action: this card was given one, while the status and practitioner
  // cards below have none and show no chevron.
  EXPECT_TRUE(articles->header()->props().chevron);
  // Two clicks must count twice, so the card stays open to taps after the first.
  click(articles->surface());
  click(articles->surface());
  EXPECT_EQ(articleTaps, 2);

  // NO_SHOW is not among the translated statuses, so its row shows the raw word. The status with a
  // count of 0 keeps its row.
  auto* status = host.place(new AnalyticsBookingStatusCard({{QStringLiteral("CONFIRMED"), 1200},
                                                            {QStringLiteral("NO_SHOW"), 4},
                                                            {QStringLiteral("CANCELLED"), 9},
                                                            {QStringLiteral("TENTATIVE"), 0}}),
                            {440, 20, 400, 400});
  EXPECT_EQ(shownLabels(status->rankedBars()), QStringList({QStringLiteral("Confirmed"), QStringLiteral("NO_SHOW"),
                                                            QStringLiteral("Cancelled"), QStringLiteral("Tentative")}));
  EXPECT_FALSE(status->header()->props().chevron);
  // This card has no subtitle at all, unlike the articles and the sales.
  EXPECT_FALSE(status->header()->props().subtitle);

  int salesTaps = 0;
  auto* sales = host.place(new AnalyticsSalesByUserCard({{QStringLiteral("Anna"), 12500}}, [&] { ++salesTaps; }),
                           {20, 440, 400, 300});
  EXPECT_EQ(sales->header()->props().subtitle, QStringLiteral("SEK · 30 days"));
  click(sales->surface());
  EXPECT_EQ(salesTaps, 1);

  auto* caregivers = host.place(new AnalyticsBookingsByCaregiverCard({{QStringLiteral("Bo"), 3}}), {440, 440, 400, 300});
  EXPECT_EQ(caregivers->header()->props().title, QStringLiteral("Bookings per practitioner"));
  EXPECT_FALSE(caregivers->header()->props().chevron);
}

TEST(AnalyticsBookingStatusLabel, KnownStatusesAreTranslatedOthersStay) {
  const std::unique_ptr<AppLocalizations> swedish = lookupAppLocalizations(QStringLiteral("sv"));
  struct Case {
    const char* status;
    const char* english;
    const char* swedish;
  };
  // Statuses are matched by their exact spelling: "cancelled" in small letters is passed through
  // unchanged, as are NO_SHOW and the empty text, in both languages.
  const Case cases[] = {
      {"CONFIRMED", "Confirmed", "Bekräftad"}, {"TENTATIVE", "Tentative", "Preliminär"},
      {"CANCELLED", "Cancelled", "Avbokad"},   {"NO_SHOW", "NO_SHOW", "NO_SHOW"},
      {"cancelled", "cancelled", "cancelled"}, {"", "", ""},
  };
  for (const Case& c : cases) {
    const QString status = QString::fromLatin1(c.status);
    // The expected words are read as UTF-8 because the Swedish ones hold letters outside ASCII;
    // the statuses themselves are plain ASCII.
    EXPECT_EQ(analyticsBookingStatusLabel(english(), status), QString::fromUtf8(c.english)) << c.status;
    EXPECT_EQ(analyticsBookingStatusLabel(*swedish, status), QString::fromUtf8(c.swedish)) << c.status;
  }
}

TEST(AnalyticsLoadingStateCard, SpinnerWhileBusyAndTheSameThreeSteps) {
  for (bool busy : {true, false}) {
    SCOPED_TRACE(busy);
    Host host;
    auto* card = host.place(new AnalyticsLoadingStateCard(busy), {0, 0, 900, 500});
    // A card that is not busy has no spinner at all, rather than one standing still.
    EXPECT_EQ(card->spinner() != nullptr, busy);
    // The spinner need not turn at once after the card is shown, so the event loop is given time
    // to start it.
    if (busy) { EXPECT_TRUE(spinUntil([&] { return card->spinner()->isSpinning(); })); }
    QStringList texts;
    QList<bool> done;
    for (const auto* step : card->steps()) {
      texts.append(step->text());
      done.append(step->isDone());
    }
    EXPECT_EQ(texts, QStringList({QStringLiteral("Fetching bookings"), QStringLiteral("Calculating KPIs"),
                                  QStringLiteral("Compiling report")}));
    // The marks are the same in both rounds: they do not depend on whether the card is busy.
    EXPECT_EQ(done, QList<bool>({true, true, false}));
    // Centred and no wider than 360 px.
    const auto* surface = card->findChild<AnalyticsSurfaceCard*>();
    EXPECT_LE(surface->width(), AnalyticsLoadingStateCard::kMaxWidth);
    // The card is 900 px wide and starts at 0, so its middle is at 450. The tolerance covers the
    // rounding to whole pixels.
    EXPECT_NEAR(surface->geometry().center().x(), 450, 2);
  }
}

TEST(AnalyticsUnavailableBanner, ShowsTheTimeAndRetriesOnEveryTap) {
  Host host;
  int retries = 0;
  // The time is a ready text that goes into the sentence as it is, so a caller without a time can
  // hand in a dash.
  auto* banner = host.place(new AnalyticsUnavailableBanner(QStringLiteral("—"), [&] { ++retries; }), {0, 0, 700, 160});
  EXPECT_EQ(banner->message()->text(),
            QStringLiteral("Showing the latest available figures from —. We'll retry automatically in a moment."));
  // The button must keep working after a tap, with one retry for each and none swallowed.
  for (int i = 0; i < 3; ++i) click(banner->retryButton());
  EXPECT_EQ(retries, 3);

  Host swedish(QStringLiteral("sv"));
  // The second window has its own catalogue, so the language is seen to come from the window the
  // banner is placed in.
  auto* sv = swedish.place(new AnalyticsUnavailableBanner(QStringLiteral("2026-03-07 14:05"), {}), {0, 0, 700, 160});
  EXPECT_EQ(sv->message()->text(), QStringLiteral("Visar senaste tillgängliga siffror från 2026-03-07 14:05. Vi "
                                                  "försöker igen automatiskt om en stund."));
  click(sv->retryButton());  // no action: nothing happens
}

TEST(AnalyticsAiPromptBar, EnterAndGenerateBothSubmitWhateverTheFieldHolds) {
  Host host;
  KvTextController controller;
  int submits = 0;
  // The bar and the test share the controller: what is typed has to reach it, and what is set on
  // it has to reach the field.
  auto* bar = host.place(new AnalyticsAiPromptBar(&controller, [&] { ++submits; }), {0, 0, 700, 80});
  ASSERT_NE(bar->field(), nullptr);
  EXPECT_EQ(bar->field()->placeholderText(), QStringLiteral("Ask about your clinic data…"));
  EXPECT_EQ(bar->generateButton()->props().label, QStringLiteral("Generate"));

  QTest::keyClick(bar->field(), Qt::Key_Return);  // empty: the owner decides
  EXPECT_EQ(submits, 1);
  // Blanks alone neither hold back the submit nor get trimmed: the controller still has all three
  // afterwards.
  QTest::keyClicks(bar->field(), QStringLiteral("   "));
  click(bar->generateButton());
  EXPECT_EQ(submits, 2);
  EXPECT_EQ(controller.text(), QStringLiteral("   "));

  controller.setText(QStringLiteral("How many bookings?"));
  EXPECT_EQ(bar->field()->text(), QStringLiteral("How many bookings?"));
  // Key_Enter is the key on the number pad and Key_Return the main one used above; both have to
  // submit.
  QTest::keyClick(bar->field(), Qt::Key_Enter);
  EXPECT_EQ(submits, 3);
}

TEST(AnalyticsAiPromptBar, FocusGoesIntoTheFieldAndKeepsItsText) {
  Host host;
  KvTextController controller(QStringLiteral("Revenue per week"));
  auto* bar = host.place(new AnalyticsAiPromptBar(&controller, {}), {0, 0, 700, 80});
  // Another widget takes the focus first, so that the field can only have it later through
  // focusField().
  auto* elsewhere = host.place(new KvButton({.label = QStringLiteral("x"), .onPressed = [] {}}), {0, 200, 100, 40});
  // A widget has the focus only while its window is the active one, so the window is activated
  // before the focus is moved.
  host.window->activateWindow();
  elsewhere->setFocus();
  bar->focusField();
  // Activation goes through the window system and may take a while, so the focus is waited for and
  // not checked at once.
  EXPECT_TRUE(spinUntil([&] { return bar->field()->hasFocus(); }));
  // Taking the focus must not clear or replace the text, neither in the field nor in the
  // controller.
  EXPECT_EQ(bar->field()->text(), QStringLiteral("Revenue per week"));
  EXPECT_EQ(controller.text(), QStringLiteral("Revenue per week"));
}

}  // namespace analytics_report_cards_test
