// The report tab in a real window on an X server, for a look by eye: the whole report of a clinic
// with 30 days of figures, and the same report while its layout is edited with the claims card
// hidden (the tray above the grid, the cards in their edit chrome, the drop zone after the last
// row); in the light and the dark theme and in Arabic from right to left.
// scripts/lib/analytics_report_tab_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>

#include "analytics/analytics_report_tab_state.h"
#include "analytics/views/analytics_dashboard_theme.h"
#include "analytics/views/analytics_report_tab.h"
#include "base/prefs/preferences.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace analytics_report_tab_gallery {

namespace {

struct Texts {
  QString locale;
  QStringList articles, people;
};

const Texts kEnglish{QStringLiteral("en"),
                     {QStringLiteral("Check-up"), QStringLiteral("Filling, two surfaces"), QStringLiteral("Crown"),
                      QStringLiteral("Hygiene visit")},
                     {QStringLiteral("Anna Berg"), QStringLiteral("Bo Lind"), QStringLiteral("Cecilia Ek")}};
const Texts kArabic{QStringLiteral("ar"),
                    {QStringLiteral("فحص"), QStringLiteral("حشوة، سطحان"), QStringLiteral("تاج"),
                     QStringLiteral("زيارة تنظيف")},
                    {QStringLiteral("آنا بيرغ"), QStringLiteral("بو ليند"), QStringLiteral("سيسيليا إك")}};

template <typename T>
AnalyticsDashboardData::List<T> list(std::vector<T> items) {
  return std::make_shared<const std::vector<T>>(std::move(items));
}

// Thirty days of a clinic's figures, oldest first.
AnalyticsDashboardData report(const Texts& x) {
  AnalyticsDashboardData::Fields f;
  f.clinicId = QStringLiteral("gallery");
  AnalyticsOverview o;
  o.windowDays = 30;
  o.activePatients = 1840;
  o.bookingsThisPeriod = 412;
  o.bookingsPrevPeriod = 380;
  o.bookingsNext7d = 96;
  o.invoicesThisPeriod = 351;
  o.billedThisPeriod = 612400;
  o.billedPrevPeriod = 640100;
  o.collectedThisPeriod = 588300;
  o.collectedPrevPeriod = 560000;
  o.newPatientsThisPeriod = 37;
  o.avgInvoiceValue = 1745;
  o.cancelledThisPeriod = 18;
  f.overview = o;
  std::vector<AnalyticsRevenueDailyPoint> revenue;
  std::vector<AnalyticsDailyCountPoint> bookings, patients;
  std::vector<AnalyticsDailyAmountPoint> payments;
  const QDateTime start(QDate(2026, 2, 6), QTime(0, 0), Qt::UTC);
  for (int day = 0; day < 30; ++day) {
    const PreciseDateTime date(start.addDays(day));
    const bool weekend = day % 7 == 5 || day % 7 == 6;
    revenue.push_back({date, weekend ? 2000.0 : 16000.0 + (day * 3700) % 11000});
    bookings.push_back({date, weekend ? 1 : 12 + (day * 5) % 9});
    patients.push_back({date, (day * 7) % 4});
    payments.push_back({date, weekend ? 0.0 : 14000.0 + (day * 2900) % 12000});
  }
  f.revenueDaily = list(std::move(revenue));
  f.bookingsDaily = list(std::move(bookings));
  f.newPatientsDaily = list(std::move(patients));
  f.paymentsDaily = list(std::move(payments));
  f.revenueByArticle = list<AnalyticsRevenueArticleItem>({{QStringLiteral("101"), x.articles[0], 142300},
                                                          {QStringLiteral("205"), x.articles[1], 98750.5},
                                                          {QStringLiteral("801"), x.articles[2], 64000},
                                                          {QStringLiteral("311"), x.articles[3], 950}});
  f.bookingsByCaregiver = list<AnalyticsBookingCaregiverItem>({{x.people[0], 140}, {x.people[1], 96}, {x.people[2], 41}});
  f.salesByUser = list<AnalyticsSalesByUserItem>({{x.people[0], 182400}, {x.people[1], 12500}, {x.people[2], 950.5}});
  f.bookingsByStatus = list<AnalyticsBookingStatusItem>({{QStringLiteral("CONFIRMED"), 312},
                                                         {QStringLiteral("TENTATIVE"), 41},
                                                         {QStringLiteral("CANCELLED"), 18},
                                                         {QStringLiteral("NO_SHOW"), 6}});
  f.claimsSummary = AnalyticsClaimsSummary{52, 40, 5};
  f.generatedAt = PreciseDateTime(QDateTime(QDate(2026, 3, 7), QTime(13, 5), Qt::UTC));
  return AnalyticsDashboardData(std::move(f));
}

// The tab in a scrolling pane over the analytics background, as the page shows it.
struct TabPage {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  MemoryPreferences prefs;
  KvTextController prompt;
  AnalyticsReportTabBody* tab = nullptr;

  TabPage(const Texts& x, Brightness brightness, Qt::LayoutDirection direction, bool editing) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    window->setGeometry(0, 0, 1280, 1000);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, AnalyticsDashboardTheme::of(window.get()).background);
    window->setPalette(palette);

    // The pane is in the window before the tab is made, so the tab is polished inside the window's
    // theme and language.
    auto* outer = new QVBoxLayout(window.get());
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* pane = new KvPaneScroll(body, QMargins(32, 24, 32, 32));
    outer->addWidget(pane);
    tab = new AnalyticsReportTabBody({.data = report(x),
                                      .showLoading = false,
                                      .unavailable = editing,  // the banner over the edited report
                                      .promptController = &prompt,
                                      .onSubmitPrompt = [] {},
                                      .onRetry = [] {},
                                      .onOpenMetric = [](AnalyticsMetricKey) {}},
                                     &prefs, body);
    column->addWidget(tab);
    if (editing) {
      tab->state()->toggleCustomizing();
      tab->state()->_remove(AnalyticsReportBlock::claims);
    }
  }
};

struct ReportPage : TabPage {
  ReportPage(const Texts& x, Brightness b, Qt::LayoutDirection d) : TabPage(x, b, d, false) {}
};
struct EditingPage : TabPage {
  EditingPage(const Texts& x, Brightness b, Qt::LayoutDirection d) : TabPage(x, b, d, true) {}
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "analytics_report_tab_gallery");
  if (!pictures) return 2;
  const bool whole = gallery::showEach<ReportPage>(gallery::looks(kEnglish, kArabic), [&](ReportPage&, const auto& v) {
    return gallery::shoot(*pictures, QStringLiteral("report-tab-%1").arg(QString::fromLatin1(v.name)));
  });
  const bool editing =
      gallery::showEach<EditingPage>(gallery::looks(kEnglish, kArabic), [&](EditingPage&, const auto& v) {
        return gallery::shoot(*pictures, QStringLiteral("report-tab-editing-%1").arg(QString::fromLatin1(v.name)));
      });
  return whole && editing ? 0 : 1;
}

}  // namespace analytics_report_tab_gallery
