// The compliance tab of the analytics page: evaluates the clinic against the compliance catalogue,
// shows the score, the counts and every check by category, lets the user attest routines, exports
// the report as a PDF and offers the audit report of the on-device report agent.
//
// The last report of each clinic is kept for the whole process, so that coming back to the tab
// within 10 minutes shows it again without evaluating. Evaluations may overlap (a refresh while
// one runs, a tab made again while the old one's evaluation is still out): the kept report is
// always that of the newest evaluation started for the clinic, and the tab shows only the result
// of its newest load.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "accounts/organization_access.h"
#include "audits/compliance_model.h"
#include "audits/compliance_stats.h"
#include "base/async/stream.h"
#include "base/async/subscription.h"
#include "base/async/task.h"
#include "platform/pdf_fonts.h"

class ComplianceErrorCard;
class ComplianceInfoBanner;
class ComplianceItemCard;
class ComplianceRepo;
class ComplianceScoreCard;
class QScrollArea;
class SnackMessenger;
class QVBoxLayout;

class ComplianceTab : public QWidget {
  Q_OBJECT
 public:
  // Construction seams; an empty member takes its default.
  struct Seams {
    // default: a repository with its own gateway client, the signed-in user's Tolbek test and the
    // statistics of `localJobsStats`
    std::function<std::shared_ptr<ComplianceRepo>()> makeRepo;
    // The statistics of the device's local job queue, given by the page that shows the tab; an
    // empty queue's when not given.
    std::function<LocalJobsStats()> localJobsStats;
    // default: buildComplianceReportPdf
    std::function<Task<QByteArray>(ComplianceReport, QString, PdfTheme)> buildPdf;
    // default: asks the user in the kit's dialog
    std::function<Task<bool>(QWidget*, ComplianceItemDef)> confirmAttest;
    // The signed-in user's clinic, whose name heads the exported report; default: the users
    // repository's watch.
    std::function<Stream<UserOrganizationAccess>()> organizationAccess;
  };

  enum class Phase { waiting, failed, shown };

  ComplianceTab(QString clinicId, std::optional<ClaimsCacheStats> claimsCache, std::function<void()> onAuditReport,
                QWidget* parent = nullptr, Seams seams = {});
  ~ComplianceTab() override;

  // The host's current values. The arrival of a claims cache after none reloads, so that the claim
  // checks can use its figures; a changed clinic id alone does not.
  void setInputs(QString clinicId, std::optional<ClaimsCacheStats> claimsCache, std::function<void()> onAuditReport);

  // Starts a new evaluation; the tab waits for it and leaves every older one unseen.
  void _reload();
  // Evaluates again while the report stays on screen; the new one takes its place at the same
  // scroll position (after an attestation).
  void _refreshInPlace();

  const QString& clinicId() const { return _clinicId; }
  const std::optional<ClaimsCacheStats>& claimsCache() const { return _claimsCache; }
  // What the audit report button does.
  const std::function<void()>& auditReportAction() const { return _onAuditReport; }

  Phase phase() const { return _phase; }
  const std::optional<ComplianceReport>& shownReport() const { return _report; }
  ComplianceScoreCard* scoreCard() const { return _scoreCard; }
  ComplianceInfoBanner* banner() const { return _banner; }
  ComplianceErrorCard* errorCard() const { return _errorCard; }
  const QList<ComplianceItemCard*>& itemCards() const { return _itemCards; }
  // The card of the item, or none.
  ComplianceItemCard* itemCard(const QString& itemId) const;
  // How many of this tab's loads have ended, the newest or not.
  int finishedLoads() const { return _finishedLoads; }
  // The texts shown in the current state, top to bottom (the waiting text, section headings, the
  // disclaimer).
  QStringList plainTexts() const;

  // The last report evaluated for each clinic, for as long as the process lives.
  static QHash<QString, ComplianceReport>& _lastReportByClinic();

  // The statistics of LocalPipelineService's current jobs at AppClock's now.

 private:
  std::shared_ptr<ComplianceRepo> _ensureRepo();
  void _load();
  void _settle(quint64 generation, std::optional<ComplianceReport> report);
  void _rebuild();
  void _startAttest(const ComplianceItemDef& item);
  void _startExport();

  static Task<void> _evaluate(QPointer<ComplianceTab> self, std::shared_ptr<ComplianceRepo> repo, QString clinicId,
                              std::optional<ClaimsCacheStats> claimsCache, quint64 generation, quint64 started);
  static Task<void> _attest(QPointer<ComplianceTab> self, Seams seams, std::shared_ptr<ComplianceRepo> repo,
                            ComplianceItemDef item);
  static Task<void> _exportPdf(QPointer<SnackMessenger> messenger, QString failureText, Seams seams,
                               ComplianceReport report, QString headerLabel);

  QString _clinicId;
  std::optional<ClaimsCacheStats> _claimsCache;
  std::function<void()> _onAuditReport;
  Seams _seams;
  std::shared_ptr<ComplianceRepo> _repo;

  // The state of the newest load (`_future`): its number, whether it is out, and what it gave.
  quint64 _generation = 0;
  Phase _phase = Phase::waiting;
  bool _shownReport = false;  // the content on screen is a report
  // The clinics' names by id, once known: the exported report is headed by its clinic's name, and
  // by the clinic id while the name is unknown.
  QHash<QString, QString> _clinicNames;
  Subscription _accessSub;
  std::optional<ComplianceReport> _report;
  int _finishedLoads = 0;

  QScrollArea* _scroll;
  QWidget* _content = nullptr;
  ComplianceScoreCard* _scoreCard = nullptr;
  ComplianceInfoBanner* _banner = nullptr;
  ComplianceErrorCard* _errorCard = nullptr;
  QList<ComplianceItemCard*> _itemCards;
};
