// The report's cards and states, in a real window on an X server, for a look by eye. The first
// page: daily revenue over its three figures, the top articles (one without a label, one with
// neither label nor price code), booking status (a status without a label of its own), bookings
// and sales per practitioner, and the claims as a list and as a split bar. The second page: the
// unavailable banner, the prompt bar with a question and empty, and the loading card busy and idle.
// The third page: the My reports tab with a bar, a line, a pie, a metric and a text answer
// before the new-report tile. In the light and the dark theme and in Arabic from right to left.
// scripts/lib/analytics_report_cards_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>

#include "analytics/views/analytics_dashboard_theme.h"
#include "analytics/views/analytics_report_cards.h"
#include "analytics/views/analytics_report_states.h"
#include "analytics/views/analytics_saved_reports.h"
#include "base/async/stream.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace analytics_report_cards_gallery {

namespace {

struct Texts {
  QString locale;
  QStringList articles, people;
  QString question, time;
};

const Texts kEnglish{QStringLiteral("en"),
                     {QStringLiteral("Check-up"), QStringLiteral("Filling, two surfaces"), QStringLiteral("Crown")},
                     {QStringLiteral("Anna Berg"), QStringLiteral("Bo Lind"), QStringLiteral("Cecilia Ek")},
                     QStringLiteral("Which treatments grew most this month?"),
                     QStringLiteral("2026-03-07 14:05")};
const Texts kArabic{QStringLiteral("ar"),
                    {QStringLiteral("فحص"), QStringLiteral("حشوة، سطحان"), QStringLiteral("تاج")},
                    {QStringLiteral("آنا بيرغ"), QStringLiteral("بو ليند"), QStringLiteral("سيسيليا إك")},
                    QStringLiteral("ما العلاجات التي نمت أكثر هذا الشهر؟"),
                    QStringLiteral("2026-03-07 14:05")};

// A window in the analytics background of the look.
std::unique_ptr<QWidget> analyticsWindow(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
  auto w = std::make_unique<QWidget>();
  w->setLayoutDirection(direction);
  theme_install::install(AppTheme::forBrightness(brightness), w.get());
  AppLocalizationsScope::install(w.get(), lookupAppLocalizations(x.locale));
  w->setGeometry(0, 0, 1280, 900);
  w->setAutoFillBackground(true);
  QPalette palette = w->palette();
  palette.setColor(QPalette::Window, AnalyticsDashboardTheme::of(w.get()).background);
  w->setPalette(palette);
  return w;
}

struct CardsPage {
  std::unique_ptr<QWidget> window;

  CardsPage(const Texts& x, Brightness brightness, Qt::LayoutDirection direction)
      : window(analyticsWindow(x, brightness, direction)) {
    std::vector<AnalyticsRevenueDailyPoint> revenue;
    for (int day = 0; day < 30; ++day) revenue.push_back({PreciseDateTime(), 5000.0 + (day * 1300) % 7000});

    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(20);
    auto* top = new QHBoxLayout();
    top->setSpacing(20);
    top->addWidget(new AnalyticsRevenueDailyCard(revenue), 6);
    top->addWidget(new AnalyticsTopArticlesCard({{QStringLiteral("101"), x.articles[0], 42300},
                                                 {QStringLiteral("205"), x.articles[1], 18750.5},
                                                 {QStringLiteral("801"), QString(), 950},
                                                 {QString(), QString(), 120}},
                                                [] {}),
                   3);
    top->addWidget(new AnalyticsBookingStatusCard({{QStringLiteral("CONFIRMED"), 312},
                                                   {QStringLiteral("TENTATIVE"), 41},
                                                   {QStringLiteral("CANCELLED"), 18},
                                                   {QStringLiteral("NO_SHOW"), 6}}),
                   3);
    column->addLayout(top);
    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(20);
    bottom->addWidget(new AnalyticsBookingsByCaregiverCard({{x.people[0], 140}, {x.people[1], 96}, {x.people[2], 41}}), 1);
    bottom->addWidget(new AnalyticsSalesByUserCard({{x.people[0], 182400}, {x.people[1], 97250}, {x.people[2], 950.5}}, [] {}), 1);
    bottom->addWidget(new AnalyticsClaimsListCard({52, 40, 5}), 1);
    bottom->addWidget(new AnalyticsClaimsSummaryCard({52, 40, 5}), 1);
    column->addLayout(bottom);
    auto* zeros = new QHBoxLayout();
    zeros->setSpacing(20);
    zeros->addWidget(new AnalyticsRevenueDailyCard({}), 2);
    zeros->addWidget(new AnalyticsClaimsSummaryCard({0, 0, 0}), 1);
    zeros->addStretch(1);
    column->addLayout(zeros);
    column->addStretch(1);
  }
};

struct StatesPage {
  std::unique_ptr<QWidget> window;
  KvTextController asked;
  KvTextController empty;

  StatesPage(const Texts& x, Brightness brightness, Qt::LayoutDirection direction)
      : window(analyticsWindow(x, brightness, direction)), asked(x.question) {
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(20);
    column->addWidget(new AnalyticsUnavailableBanner(x.time, [] {}));
    column->addWidget(new AnalyticsUnavailableBanner(QStringLiteral("—"), [] {}));
    column->addWidget(new AnalyticsAiPromptBar(&asked, [] {}));
    column->addWidget(new AnalyticsAiPromptBar(&empty, [] {}));
    auto* loading = new QHBoxLayout();
    loading->setSpacing(20);
    loading->addWidget(new AnalyticsLoadingStateCard(true), 1);
    loading->addWidget(new AnalyticsLoadingStateCard(false), 1);
    column->addLayout(loading);
    column->addStretch(1);
  }
};

AiChartSpec chart(const char* type, std::vector<double> data, QString title) {
  AiChartSpec c;
  c.chartType = QString::fromLatin1(type);
  c.title = std::move(title);
  c.datasets = std::vector<AiChartDataset>{{QStringLiteral("series"), std::move(data)}};
  c.labels = QStringList{QStringLiteral("W1"), QStringLiteral("W2"), QStringLiteral("W3"), QStringLiteral("W4"),
                         QStringLiteral("W5")};
  return c;
}

struct SavedPage {
  std::unique_ptr<QWidget> window;
  KvTextController prompt;
  StreamController<std::vector<SavedReport>> reports;

  SavedPage(const Texts& x, Brightness brightness, Qt::LayoutDirection direction)
      : window(analyticsWindow(x, brightness, direction)) {
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(32, 28, 32, 28);
    column->addWidget(new AnalyticsSavedReportsTab(reports.stream(), &prompt, [] {}, [](const QString&) {}));
    const QDateTime saved(QDate(2026, 3, 7), QTime(12, 0), Qt::UTC);
    AiChartSpec metric = chart("metric", {}, x.articles[2]);
    metric.value = 182400;
    metric.unit = QStringLiteral("SEK");
    AiChartSpec text = chart("text", {}, QString());
    text.explanation = x.question + QLatin1Char(' ') + x.question + QLatin1Char(' ') + x.question;
    reports.add({{QStringLiteral("a"), x.question, chart("bar", {12, 30, 18, 24, 9}, QString()), saved},
                 {QStringLiteral("b"), QString(), chart("line", {4, 9, 7, 12, 6}, x.articles[0]), saved},
                 {QStringLiteral("c"), x.articles[1], chart("pie", {3, 2, 1}, QString()), saved},
                 {QStringLiteral("d"), x.articles[2], metric, saved},
                 {QStringLiteral("e"), x.question, text, saved}});
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "analytics_report_cards_gallery");
  if (!pictures) return 2;
  const bool cards = gallery::showEach<CardsPage>(gallery::looks(kEnglish, kArabic), [&](CardsPage&, const auto& v) {
    return gallery::shoot(*pictures, QStringLiteral("report-cards-%1").arg(QString::fromLatin1(v.name)));
  });
  const bool states = gallery::showEach<StatesPage>(gallery::looks(kEnglish, kArabic), [&](StatesPage&, const auto& v) {
    return gallery::shoot(*pictures, QStringLiteral("report-states-%1").arg(QString::fromLatin1(v.name)));
  });
  const bool saved = gallery::showEach<SavedPage>(gallery::looks(kEnglish, kArabic), [&](SavedPage&, const auto& v) {
    return gallery::shoot(*pictures, QStringLiteral("saved-reports-%1").arg(QString::fromLatin1(v.name)));
  });
  return cards && states && saved ? 0 : 1;
}

}  // namespace analytics_report_cards_gallery
