// The analytics page in a real window on an X server, for a look by eye: the Report tab with a
// full cache, My reports with two saved charts, and the Compliance tab, in the light and the dark
// theme and in Arabic from right to left. The cache and the saved reports are written into a
// project of the document-database emulator first, so the page reads them as it does in use.
// scripts/lib/analytics_page_gallery.sh starts the emulator, runs this under xvfb-run and names the
// folder for the pictures.
#include <QApplication>
#include <QVBoxLayout>
#include <cstdio>

#include "analytics/analytics_dashboard_data.h"
#include "analytics/analytics_fixtures.h"
#include "analytics/views/analytics_dashboard_page.h"
#include "analytics/views/analytics_saved_reports.h"
#include "audits/compliance_engine.h"
#include "base/prefs/preferences.h"
#include "base/time/app_clock.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "support/async_test.h"
#include "support/fake_timers.h"
#include "support/firestore_emulator.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace analytics_page_gallery {

namespace {

using Data = AnalyticsDashboardData;
using analytics_test::at;
using analytics_test::cacheDoc;
using analytics_test::doc;

const QString kClinic = QStringLiteral("galleryClinic");

void writeCache(FirestoreRestClient& owner) {
  QMap<QString, DocMap> cache = analytics_test::fullCache(cacheDoc(
      R"({"windowDays": 30, "kpis": {"activePatients": 412, "newPatientsThisPeriod": 18, "bookingsThisPeriod": 236,
          "bookingsPrevPeriod": 214, "bookingsNext7d": 61, "cancelledThisPeriod": 9, "invoicesThisPeriod": 198,
          "billedThisPeriod": 412350, "billedPrevPeriod": 398000, "collectedThisPeriod": 389100,
          "avgInvoiceValue": 2083}})",
      at("2026-03-05T08:07:00Z")));
  cache[Data::kBookingsDailyDocId] = analytics_test::bookingDays(30);
  for (auto it = cache.begin(); it != cache.end(); ++it)
    runTask(owner.setDocument(QStringLiteral("clinics/%1/dashboardCache/%2").arg(kClinic, it.key()), it.value()));
  const char* reports[] = {
      R"({"query": "Bookings per weekday last month", "savedAt": "2026-03-04T10:00:00Z",
          "chartSpec": {"chartType": "bar", "title": "Bookings per weekday", "labels": ["Mon", "Tue", "Wed", "Thu", "Fri"],
                        "datasets": [{"label": "Bookings", "data": [42, 51, 38, 47, 29]}]}})",
      R"({"query": "How many new patients this quarter?", "savedAt": "2026-03-02T09:00:00Z",
          "chartSpec": {"chartType": "text", "title": "New patients", "explanation": "54 new patients since January, 12 more than last quarter."}})",
  };
  int n = 0;
  for (const char* report : reports)
    runTask(owner.setDocument(QStringLiteral("users/%1/savedReports/r%2").arg(kClinic).arg(++n), doc(report)));
}

// Kept as the clinic's last compliance report, so that the tab shows it without evaluating.
void keepComplianceReport() {
  const QDateTime now = AppClock::now();
  ComplianceInputs inputs;
  inputs.patients = PatientComplianceStats{20, 19};
  inputs.localJobs = LocalJobsStats{1, 0};
  inputs.claimsCache = ClaimsCacheStats{40, 36, 4};
  const ComplianceReport evaluated = ComplianceEngine().evaluate(inputs, {}, now);
  ComplianceTab::_lastReportByClinic().insert(kClinic, ComplianceReport(evaluated.results(), now, false));
}

struct Setup {
  FirestoreEmulator* emulator;
  FirestoreRestClient* reader;
  FakeTimers* timers;
  MemoryPreferences* prefs;
};
Setup* setup = nullptr;

struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  StreamController<std::optional<QString>> uids;
  AnalyticsDashboardPage* page = nullptr;

  Gallery(const QString& language, Brightness brightness, Qt::LayoutDirection direction) {
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(language));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    AnalyticsDashboardPage::Services s;
    s.repo.uidChanges = [this] { return uids.stream(); };
    s.repo.useCloudSdk = [] { return false; };
    s.repo.backendAvailable = [] { return true; };
    s.repo.rest = setup->reader;
    s.repo.timers = setup->timers->factory();
    s.actions.isFreeMode = [] { return true; };
    s.preferences = setup->prefs;
    page = new AnalyticsDashboardPage(std::move(s), window.get());
    layout->addWidget(page);
    new SnackMessenger(window.get());
    window->setGeometry(0, 0, 1280, gallery::windowHeight(900));
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "analytics_page_gallery");
  if (!pictures) return 2;
  const QString& folder = *pictures;
  if (auto why = FirestoreEmulator::missingReason()) {
    std::fprintf(stderr, "%s\n", qPrintable(*why));
    return 2;
  }
  FirestoreEmulator emulator;
  const std::unique_ptr<FirestoreRestClient> owner = emulator.makeClient();
  const std::unique_ptr<FirestoreRestClient> reader = emulator.makeClient();
  FakeTimers timers;
  MemoryPreferences prefs;
  Setup s{&emulator, reader.get(), &timers, &prefs};
  setup = &s;
  writeCache(*owner);
  keepComplianceReport();

  const QString english = QStringLiteral("en");
  const QString arabic = QStringLiteral("ar");
  const bool ok = gallery::showEach<Gallery>(gallery::looks(english, arabic), [&](Gallery& g, const auto& v) {
    g.uids.add(kClinic);
    bool shot = spinUntil([&] { return g.page->latestRecord() && g.page->latestRecord()->hasAnyPayload(); }, 30000);
    if (!shot) std::fprintf(stderr, "the cache did not arrive\n");
    const QString look = QString::fromLatin1(v.name);
    for (AnalyticsDashboardTab tab : kAllAnalyticsDashboardTabs) {
      g.page->selectTab(tab);
      // Past the cross-fade, and until the saved reports have arrived.
      (void)spinUntil([&] { return g.page->switcher()->outgoingView() == nullptr; });
      if (tab == AnalyticsDashboardTab::myReports) {
        (void)spinUntil([&] { return g.page->switcher()->currentView()->findChild<MyReportsGrid*>() != nullptr; }, 30000);
      }
      shot &= gallery::shoot(folder, QStringLiteral("analytics-page-%1-%2").arg(analyticsDashboardTabName(tab), look));
    }
    return shot;
  });
  return ok ? 0 : 1;
}

}  // namespace analytics_page_gallery
