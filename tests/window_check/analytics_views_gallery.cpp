// The analytics views on one page, in a real window on an X server, for a look by eye: the kit
// (the compact top bar while refreshing, the desktop refresh button, the tab control over the tab
// switcher, a tappable card with header and dashed rule, the mode chips, the star button and the
// action pills, one without an action) and each kind of chart (bars with fewer labels than
// values, a line with its end labels, a pie with its legend, a big figure, a table with a short
// and a long row, an unknown chart type); a second picture with a bottom sheet open. In the light
// and the dark theme and in Arabic from right to left. Then the key figures: the KPI grid over a
// daily-bars card and a ranking, and the drill-down sheet of the bookings.
// scripts/lib/analytics_views_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "analytics/analytics_metric_details.h"
#include "analytics/views/analytics_bar_views.h"
#include "analytics/views/analytics_bottom_sheet.h"
#include "analytics/views/analytics_cards.h"
#include "analytics/views/analytics_chart_renderer.h"
#include "analytics/views/analytics_controls.h"
#include "analytics/views/analytics_dashboard_theme.h"
#include "analytics/views/analytics_kpi_cards.h"
#include "analytics/views/analytics_kpi_drilldown.h"
#include "analytics/views/analytics_refresh_buttons.h"
#include "analytics/views/analytics_tabs.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/modal_overlay.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace analytics_views_gallery {

namespace {

// The words one language contributes to the pages. A Gallery keeps a reference to its Texts and
// not a copy, so the object has to outlive the window. The initialisers below fill the fields by
// position: a new field needs a value at the same place in both languages.
struct Texts {
  QString locale;
  QString cardTitle, cardSubtitle, onDevice, cloud, ask, share, save, days;
  QStringList weekdays, categories;
};

const Texts kEnglish{QStringLiteral("en"),
                     QStringLiteral("Top articles"),
                     QStringLiteral("Units sold · 30 days"),
                     QStringLiteral("On device"),
                     QStringLiteral("Cloud"),
                     QStringLiteral("Ask about"),
                     QStringLiteral("Share"),
                     QStringLiteral("Save"),
                     QStringLiteral("Bookings per day"),
                     {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"), QStringLiteral("Thu"),
                      QStringLiteral("Fri")},
                     {QStringLiteral("Check-up"), QStringLiteral("Filling"), QStringLiteral("Crown"),
                      QStringLiteral("Hygiene")}};
const Texts kArabic{QStringLiteral("ar"),
                    QStringLiteral("أهم البنود"),
                    QStringLiteral("الوحدات المباعة · 30 يومًا"),
                    QStringLiteral("على الجهاز"),
                    QStringLiteral("السحابة"),
                    QStringLiteral("اسأل عن"),
                    QStringLiteral("مشاركة"),
                    QStringLiteral("حفظ"),
                    QStringLiteral("الحجوزات يوميًا"),
                    {QStringLiteral("الإثنين"), QStringLiteral("الثلاثاء"), QStringLiteral("الأربعاء"),
                     QStringLiteral("الخميس"), QStringLiteral("الجمعة")},
                    {QStringLiteral("فحص"), QStringLiteral("حشوة"), QStringLiteral("تاج"), QStringLiteral("تنظيف")}};

// Wraps one row of numbers as a spec with a single dataset. The lengths of data and labels are not
// compared here, so a caller can pass fewer labels than values.
AiChartSpec chart(const char* type, std::vector<double> data, QStringList labels) {
  AiChartSpec answer;
  answer.chartType = QString::fromLatin1(type);
  answer.datasets = std::vector<AiChartDataset>{{QStringLiteral("series"), std::move(data)}};
  answer.labels = std::move(labels);
  return answer;
}

// A chart in a card under its header.
QWidget* chartCard(const QString& title, const AiChartSpec& answer) {
  auto* inner = new QWidget();
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new AnalyticsCardHeader({title, std::nullopt, false}));
  column->addWidget(new AnalyticsChartRenderer(answer));
  return new AnalyticsSurfaceCard(inner, {{16, 16, 16, 16}, {}});
}

struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  // Shared by the top bar and the desktop refresh button through its address. The constructor sets
  // its time and does not start it, which gives both icons the same phase.
  QVariantAnimation spin;
  const Texts& texts;

  // Theme and texts are installed on the window before anything is built, since the background
  // colour below and the label in kitColumn() are looked up through that window.
  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) : texts(x) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    window->setGeometry(0, 0, 1280, gallery::windowHeight(900));
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, AnalyticsDashboardTheme::of(window.get()).background);
    window->setPalette(palette);
    spin.setStartValue(0.0);
    spin.setEndValue(1.0);
    spin.setDuration(1000);
    spin.setCurrentTime(90);  // the refresh icons a little turned

    // No left or top margin, so from left to right the top bar reaches the window's corner; the
    // other parts bring their own margins. Of 1280 pixels, 20 go to the right margin and 40 to the
    // two gaps. The remaining 1220 are shared 5:4:4, about 469, 375 and 375, as far as minimum
    // widths allow.
    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(0, 0, 20, 20);
    row->setSpacing(20);
    row->addLayout(kitColumn(), 5);
    row->addLayout(chartColumn({bars(), line(), unknown()}), 4);
    row->addLayout(chartColumn({pie(), metric(), table()}), 4);
  }

  // Returns a layout that belongs to no widget yet. Its widgets get the window as their parent
  // when the constructor adds the layout to the row; until then nothing links them to the window,
  // so texts are looked up through the window itself.
  QVBoxLayout* kitColumn() {
    auto* column = new QVBoxLayout();
    column->setSpacing(16);
    column->addWidget(new AnalyticsAppBar({true, [] {}, &spin}));
    auto* body = new QVBoxLayout();
    body->setContentsMargins(20, 0, 0, 0);
    body->setSpacing(16);
    column->addLayout(body);

    auto* header = new QHBoxLayout();
    header->addWidget(new AnalyticsDesktopRefreshButton(
        {false, &spin, AppLocalizations::of(window.get())->analytics_refreshReport(), [] {}}));
    header->addStretch(1);
    body->addLayout(header);

    // The tabs get builders and not finished widgets. The first calls card() on this Gallery,
    // which must therefore stay in place as long as the tabs can call it; the other two give blank
    // pages.
    AnalyticsTabViews views{[this] { return card(false); }, [] { return new QWidget(); }, [] { return new QWidget(); }};
    auto* tabs = new AnalyticsDashboardTabs({AnalyticsDashboardTab::myReports, {}, views});
    tabs->setFixedHeight(220);
    body->addWidget(tabs);
    body->addWidget(card(true));

    auto* chips = new QHBoxLayout();
    chips->setSpacing(8);
    chips->addWidget(new AnalyticsModeChip({SymbolIcon{0xE325}, texts.onDevice, true, [] {}}));
    chips->addWidget(new AnalyticsModeChip({SymbolIcon{0xE2BD}, texts.cloud, false, [] {}}));
    chips->addStretch(1);
    // The number is read as alpha, red, green, blue: FF is opaque, then 214, 139 and 62. The
    // second button leaves out colour and flag and so shows the defaults.
    chips->addWidget(new AnalyticsSquareIconButton({[] {}, SymbolIcon{0xE838}, QColor::fromRgba(0xFFD68B3E), true}));
    chips->addWidget(new AnalyticsSquareIconButton({[] {}, SymbolIcon{0xE838}}));
    body->addLayout(chips);

    auto* pills = new QHBoxLayout();
    pills->setSpacing(8);
    pills->addWidget(new AnalyticsActionPill({SymbolIcon{0xE0B7}, texts.ask, true, [] {}}));
    pills->addWidget(new AnalyticsActionPill({SymbolIcon{0xE80D}, texts.share, false, [] {}}));
    // An empty function in place of the callback makes this the pill without an action. The
    // lambdas of the other two do nothing either, but a std::function holding one is not empty.
    pills->addWidget(new AnalyticsActionPill({SymbolIcon{0xE161}, texts.save, false, {}}));
    body->addLayout(pills);
    body->addStretch(1);
    return column;
  }

  // One card for two places: plain inside the tabs, tappable below them. The argument sets the
  // header's flag and the tap action together, so the two cannot disagree.
  QWidget* card(bool tappable) {
    auto* inner = new QWidget();
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new AnalyticsCardHeader({texts.cardTitle, texts.cardSubtitle, tappable}));
    column->addWidget(new AnalyticsDashedDivider());
    std::function<void()> tap;
    if (tappable) tap = [] {};
    return new AnalyticsSurfaceCard(inner, {{18, 16, 18, 16}, tap});
  }

  QVBoxLayout* chartColumn(const QList<QWidget*>& cards) {
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 24, 0, 0);
    column->setSpacing(16);
    for (QWidget* c : cards) column->addWidget(c);
    column->addStretch(1);
    return column;
  }

  // Seven values meet three labels: the first three weekdays name 12, 30 and 18, and the other
  // four values have no label. The zero among those is a bar without height.
  QWidget* bars() { return chartCard(QStringLiteral("bar"), chart("bar", {12, 30, 18, 0, 24, 9, 15}, texts.weekdays.mid(0, 3))); }
  QWidget* line() { return chartCard(texts.days, chart("line", {4, 9, 7, 12, 6, 14, 11}, texts.weekdays)); }
  QWidget* unknown() { return chartCard(QStringLiteral("donut"), chart("donut", {1}, {})); }
  // The fourth value is negative and so cannot be a share of the circle; the picture shows how
  // slices and legend deal with it.
  QWidget* pie() { return chartCard(QStringLiteral("pie"), chart("pie", {1, 1, 2, -1}, texts.categories)); }
  QWidget* metric() {
    AiChartSpec answer;
    answer.chartType = QStringLiteral("metric");
    answer.value = 12500;
    answer.unit = QStringLiteral("SEK");
    return chartCard(QStringLiteral("metric"), answer);
  }
  QWidget* table() {
    AiChartSpec answer;
    answer.chartType = QStringLiteral("table");
    answer.columns = QStringList{texts.categories[0], texts.categories[1], QStringLiteral("%")};
    // Three columns against rows of two, four and three cells. The first row lacks its last cell;
    // the second has one too many, whose text stands out if it is drawn.
    answer.rows = std::vector<QStringList>{
        {QStringLiteral("12"), QStringLiteral("4")},
        {QStringLiteral("30"), QStringLiteral("9"), QStringLiteral("21"), QStringLiteral("hidden")},
        {QStringLiteral("7"), QStringLiteral("2"), QStringLiteral("3")},
    };
    return chartCard(QStringLiteral("table"), answer);
  }
};

// A clinic's month: an overview with trends both ways, 30 days of bookings and revenue, caregivers.
AnalyticsDashboardData kpiData() {
  using Fields = AnalyticsDashboardData::Fields;
  // The overview and the daily lists are filled independently and need not add up: the daily
  // bookings below sum to 368, while the overview says 412.
  Fields f;
  AnalyticsOverview o;
  o.activePatients = 1284;
  o.newPatientsThisPeriod = 37;
  // 412 against 380 is a rise of about 8.4 per cent. Further down, 250000 against 265000 is a fall
  // of about 5.7, and 198500 against 198480 a rise of about 0.01, close to no change.
  o.bookingsThisPeriod = 412;
  o.bookingsPrevPeriod = 380;
  o.bookingsNext7d = 96;
  o.cancelledThisPeriod = 18;
  o.invoicesThisPeriod = 301;
  o.billedThisPeriod = 250000;
  o.billedPrevPeriod = 265000;
  o.collectedThisPeriod = 198500;
  o.collectedPrevPeriod = 198480;
  o.avgInvoiceValue = 950;
  f.overview = o;
  std::vector<AnalyticsDailyCountPoint> bookings, fresh;
  std::vector<AnalyticsRevenueDailyPoint> revenue;
  std::vector<AnalyticsDailyAmountPoint> payments;
  for (int day = 0; day < 30; ++day) {
    // (day * 7) % 11 runs through 0 to 10 in mixed order, so the count lies between 8 and 18, less
    // 6 on every seventh day from day 5. The smallest is day 19 with 8 + 1 - 6 = 3. The points
    // carry a default date, so their place in the list is what orders the days.
    bookings.push_back({PreciseDateTime(), 8 + (day * 7) % 11 + (day % 7 == 5 ? -6 : 0)});
    fresh.push_back({PreciseDateTime(), (day * 5) % 4});
    // The remainder is taken in whole numbers before the addition: day 5 gives 5000 + 6500 =
    // 11500, day 6 gives 5000 + 800 = 5800.
    revenue.push_back({PreciseDateTime(), 5000.0 + (day * 1300) % 7000});
    payments.push_back({PreciseDateTime(), 4000.0 + (day * 900) % 5000});
  }
  f.bookingsDaily = std::make_shared<const std::vector<AnalyticsDailyCountPoint>>(bookings);
  f.newPatientsDaily = std::make_shared<const std::vector<AnalyticsDailyCountPoint>>(fresh);
  f.revenueDaily = std::make_shared<const std::vector<AnalyticsRevenueDailyPoint>>(revenue);
  f.paymentsDaily = std::make_shared<const std::vector<AnalyticsDailyAmountPoint>>(payments);
  // In falling order, with two edge cases: a caregiver without a name and one with no bookings.
  f.bookingsByCaregiver = std::make_shared<const std::vector<AnalyticsBookingCaregiverItem>>(
      std::vector<AnalyticsBookingCaregiverItem>{{QStringLiteral("Anna Berg"), 140},
                                                 {QStringLiteral("Bo Lind"), 96},
                                                 {QString(), 41},
                                                 {QStringLiteral("Dan Ek"), 0}});
  f.claimsSummary = AnalyticsClaimsSummary{52, 47, 5};
  return AnalyticsDashboardData(f);
}

// The key figures on their own page: the grid, then a daily-bars card beside a ranking.
struct KpiPage {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  // Kept as a member because main() builds the drill-down sheet from the same data after the page
  // is up.
  AnalyticsDashboardData data = kpiData();

  KpiPage(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    window->setGeometry(0, 0, 1280, gallery::windowHeight(900));
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, AnalyticsDashboardTheme::of(window.get()).background);
    window->setPalette(palette);
    const AppLocalizations& l10n = *AppLocalizations::of(window.get());
    // The result is dereferenced at once, so kpiData() has to keep filling what the bookings
    // metric is built from.
    const AnalyticsMetricSpec bookings = *buildAnalyticsMetricSpec(AnalyticsMetricKey::bookings30, data, l10n);

    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(40, 36, 40, 28);
    column->setSpacing(20);
    column->addWidget(new AnalyticsKpiGrid(data, [](AnalyticsMetricKey) {}));
    auto* row = new QHBoxLayout();
    row->setSpacing(20);
    const QColor blue = AnalyticsMetricAccent::of(AnalyticsMetricKey::bookings30).solid;
    row->addWidget(new AnalyticsDailyBarsSurfaceCard(*bookings.seriesTitle, bookings.seriesSubtitle, blue, bookings.series), 1);
    auto* inner = new QWidget();
    auto* rankedColumn = new QVBoxLayout(inner);
    rankedColumn->setContentsMargins(0, 0, 0, 0);
    rankedColumn->addWidget(new AnalyticsCardHeader({*bookings.rankedTitle, std::nullopt, false}));
    rankedColumn->addWidget(new AnalyticsRankedBars(bookings.rankedItems, blue));
    // The row gives both cards one height; the stretch keeps the ranking at the top of its card
    // when the bars beside it need more.
    rankedColumn->addStretch(1);
    row->addWidget(new AnalyticsSurfaceCard(inner, {}), 1);
    column->addLayout(row);
    column->addStretch(1);
  }
};

}  // namespace

// Inside a namespace this is an ordinary function and not the program's entry point, so it has to
// be called with argc and argv. It returns 2 without a picture folder, 1 if a wait or a picture
// failed, otherwise 0.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "analytics_views_gallery");
  if (!pictures) return 2;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& g, const auto& v) {
    bool shot = gallery::shoot(*pictures, QStringLiteral("analytics-%1").arg(QString::fromLatin1(v.name)));
    // The QPointer turns null when the overlay is destroyed, which the last wait below uses as the
    // sign that the sheet is gone.
    QPointer<ModalOverlay> sheet = showAnalyticsBottomSheet(g.window.get(), [&](QWidget* parent) {
      auto* body = new QWidget(parent);
      auto* column = new QVBoxLayout(body);
      column->setContentsMargins(24, 8, 24, 24);
      column->setSpacing(14);
      auto* chips = new QHBoxLayout();
      chips->addWidget(new AnalyticsModeChip({SymbolIcon{0xE325}, g.texts.onDevice, true, [] {}}));
      chips->addWidget(new AnalyticsModeChip({SymbolIcon{0xE2BD}, g.texts.cloud, false, [] {}}));
      chips->addStretch(1);
      chips->addWidget(new AnalyticsSquareIconButton({[] {}, SymbolIcon{0xE838}}));
      column->addLayout(chips);
      column->addWidget(new AnalyticsCardHeader({g.texts.days, g.texts.cardSubtitle, false}));
      column->addWidget(new AnalyticsChartRenderer(chart("bar", {3, 5, 2, 8, 6}, g.texts.weekdays)));
      return body;
    });
    // The opening animation is over once the content has no graphics effect left. &= does not
    // short-circuit, so the picture is attempted even after a wait that ran out, and the failure
    // still counts.
    shot &= QTest::qWaitFor([&] { return sheet && !sheet->content()->graphicsEffect(); }, 5000);
    shot &= gallery::shoot(*pictures, QStringLiteral("analytics-sheet-%1").arg(QString::fromLatin1(v.name)));
    if (sheet) sheet->close();
    // Waits for the overlay's destruction and not just for the call to close(), so that the sheet
    // is gone before this window is torn down.
    shot &= QTest::qWaitFor([&] { return sheet.isNull(); }, 5000);
    return shot;
  });
  // A run of its own, not joined to the first by &&, so the key figures are shown even if the
  // first pages failed.
  const bool kpiOk = gallery::showEach<KpiPage>(gallery::looks(kEnglish, kArabic), [&](KpiPage& page, const auto& v) {
    bool shot = gallery::shoot(*pictures, QStringLiteral("analytics-kpi-%1").arg(QString::fromLatin1(v.name)));
    const AppLocalizations& l10n = *AppLocalizations::of(page.window.get());
    // Opened directly, since the grid's tap callback does nothing. The spec comes from the page's
    // data, the same source as the cards behind the sheet.
    QPointer<ModalOverlay> sheet = AnalyticsKpiDrilldownSheet::open(
        page.window.get(), *buildAnalyticsMetricSpec(AnalyticsMetricKey::bookings30, page.data, l10n));
    shot &= QTest::qWaitFor([&] { return sheet && !sheet->content()->graphicsEffect(); }, 5000);
    shot &= gallery::shoot(*pictures, QStringLiteral("analytics-kpi-sheet-%1").arg(QString::fromLatin1(v.name)));
    if (sheet) sheet->close();
    shot &= QTest::qWaitFor([&] { return sheet.isNull(); }, 5000);
    return shot;
  });
  return ok && kpiOk ? 0 : 1;
}

}  // namespace analytics_views_gallery
