// The compliance tab in a real window on an X server, for a look by eye: a report with passing,
// expiring and missing attestations, automated checks and system notes, without the clinic's
// BigQuery data, in the light and the dark theme and in Arabic from right to left.
// scripts/lib/compliance_tab_gallery.sh runs it under xvfb-run and names the folder for the pictures.
#include <QApplication>
#include <QVBoxLayout>
#include <cstdio>

#include "audits/compliance_engine.h"
#include "audits/views/compliance_tab.h"
#include "base/time/app_clock.h"
#include "support/async_test.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/modal_overlay.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace compliance_tab_gallery {

namespace {

const QString kClinic = QStringLiteral("galleryClinic");

// Kept as the clinic's last report, so that the tab shows it without evaluating.
void keepReport() {
  const QDateTime now = AppClock::now();
  ComplianceInputs inputs;
  inputs.patients = PatientComplianceStats{20, 19};
  inputs.localJobs = LocalJobsStats{1, 0};
  inputs.claimsCache = ClaimsCacheStats{40, 36, 4};
  QHash<QString, ComplianceAttestation> attestations;
  attestations.insert(QStringLiteral("ps_avvikelser"), {now.addDays(-360), now.addDays(5), std::nullopt});
  attestations.insert(QStringLiteral("ps_lexmaria"), {now, now.addMonths(12), std::nullopt});
  attestations.insert(QStringLiteral("ps_egenkontroll"), {now, now.addMonths(3), std::nullopt});
  const ComplianceReport evaluated = ComplianceEngine().evaluate(inputs, attestations, now);
  ComplianceTab::_lastReportByClinic().insert(kClinic, ComplianceReport(evaluated.results(), now, false));
}

struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

  Gallery(const QString& language, Brightness brightness, Qt::LayoutDirection direction) {
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(language));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tab = new ComplianceTab(kClinic, std::nullopt, [] {}, window.get());
    tab->setMaximumWidth(760);
    layout->addWidget(tab, 0, Qt::AlignHCenter);
    window->setGeometry(0, 0, 1280, gallery::windowHeight(900));
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "compliance_tab_gallery");
  if (!pictures) return 2;
  const QString& folder = *pictures;
  keepReport();
  const QString english = QStringLiteral("en");
  const QString arabic = QStringLiteral("ar");
  const bool ok = gallery::showEach<Gallery>(gallery::looks(english, arabic), [&](Gallery&, const auto& v) {
    return gallery::shoot(folder, QStringLiteral("compliance-tab-%1").arg(QString::fromLatin1(v.name)));
  });
  return ok ? 0 : 1;
}

}  // namespace compliance_tab_gallery
