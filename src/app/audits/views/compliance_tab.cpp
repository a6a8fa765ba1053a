/*
 * Shows a clinic's compliance report and lets the user reload it, attest items and export it as a
 * PDF. Loads go through _load(), which numbers the evaluation and starts _evaluate(); its outcome
 * returns through _settle(), which ignores it if the tab has begun a newer load. _rebuild() then
 * draws the whole content anew from _phase and _report. The kept reports and the evaluation
 * numbers are shared by all tabs of the process, while the detached coroutines work on copies and
 * check that the tab still exists before using it.
 */
#include "audits/views/compliance_tab.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "accounts/users_repo.h"
#include "audits/audit_pdf.h"
#include "audits/audits_log.h"
#include "audits/compliance_engine.h"
#include "audits/compliance_repo.h"
#include "audits/views/compliance_tab_views.h"
#include "audits/views/compliance_texts.h"
#include "base/text/date_fmt.h"
#include "base/time/app_clock.h"
#include "platform/printing.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_spinner.h"
#include "ui/l10n/app_localizations.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/scroll_place.h"

namespace {

// A kept report younger than this is shown again without evaluating.
constexpr qint64 kReuseMs = 10 * 60 * 1000;

// Sets the order of the sections on the page; results of a category not listed here would not be
// drawn.
constexpr ComplianceCategory kCategories[] = {
    ComplianceCategory::journal,   ComplianceCategory::patientSafety, ComplianceCategory::dataProtection,
    ComplianceCategory::radiation, ComplianceCategory::hygiene,       ComplianceCategory::claims,
    ComplianceCategory::system};

// Numbers the evaluations of the whole process, and the newest one started for each clinic. Only
// that one's report is kept: an older evaluation that ends later must not replace a report made
// after an attestation or with the dashboard's claim figures.
quint64& evaluationsStarted() {
  // Numbers start at 1 because the caller increments first, so the 0 that a lookup gives for an
  // unknown clinic never matches a real evaluation. Nothing here locks, so the counter and the map
  // must be used from one thread.
  static quint64 count = 0;
  return count;
}
QHash<QString, quint64>& newestEvaluationByClinic() {
  // Never deleted, so the map stays valid for a coroutine that ends while the process shuts down.
  static auto* newest = new QHash<QString, quint64>;
  return *newest;
}

Task<bool> isTolbekIntegration() {
  Task<bool> asking = ComplianceRepo::_isTolbekIntegration();
  const bool tolbek = co_await std::move(asking);
  co_return tolbek;
}

Task<bool> confirmAttestInDialog(QWidget* anchor, ComplianceItemDef item) {
  // The texts are read before the first wait, while the anchor is still there; the builders below
  // capture the strings and not the widget.
  const QString cancel = compliance_texts::cancel.in(anchor);
  const QString attest = compliance_texts::attest.in(anchor);
  const QString content = item.description + QStringLiteral("\n\n") + item.legalReference;
  std::function<QWidget*(const KvModalRoute<bool>&)> body = [content](const KvModalRoute<bool>&) -> QWidget* {
    return new KvLabel({.text = content, .fontSize = 14, .color = &KvTokens::mutedText, .maxLines = 20, .lineHeight = 1.5});
  };
  KvModalOptions<bool> options;
  options.actionsBuilder = [cancel, attest](const KvModalRoute<bool>& route) -> QList<QWidget*> {
    return {new KvButton({.label = cancel, .onPressed = [route] { route.pop(false); }}),
            new KvButton({.label = attest, .onPressed = [route] { route.pop(true); }, .primary = true})};
  };
  Task<std::optional<bool>> showing = showKvModal<bool>(anchor, body, item.title, std::move(options));
  const std::optional<bool> answer = co_await std::move(showing);
  // A dialog dismissed without either button gives no answer, which counts as a refusal.
  co_return answer.value_or(false);
}

KvLabel* sectionHeading(const QString& text, const QColor& color, QWidget* parent) {
  return new KvLabel({.text = text.toUpper(), .fontSize = 11, .fontWeight = 600, .letterSpacing = 1.2, .color = color},
                     parent);
}

}  // namespace

ComplianceTab::ComplianceTab(QString clinicId, std::optional<ClaimsCacheStats> claimsCache,
                             std::function<void()> onAuditReport, QWidget* parent, Seams seams)
    : QWidget(parent),
      _clinicId(std::move(clinicId)),
      _claimsCache(claimsCache),
      _onAuditReport(std::move(onAuditReport)),
      _seams(std::move(seams)) {
  // Empty seams get their working implementation here, so later code calls these three without
  // testing them. The seams for the repository and the local job figures are resolved in
  // _ensureRepo().
  if (!_seams.buildPdf) _seams.buildPdf = buildComplianceReportPdf;
  if (!_seams.confirmAttest) _seams.confirmAttest = confirmAttestInDialog;
  if (!_seams.organizationAccess)
    _seams.organizationAccess = [] { return UsersRepo().watchOrganizationAccessForCurrentUser(); };
  _accessSub = _seams.organizationAccess().listen(
      [this](const UserOrganizationAccess& access) {
        // Names are collected per organization, and an event without an id or with a blank name
        // leaves the known ones untouched. The export falls back to the clinic id when no name has
        // arrived.
        if (access.organizationId && access.name && !access.name->trimmed().isEmpty())
          _clinicNames.insert(*access.organizationId, access.name->trimmed());
      },
      [](std::exception_ptr error) {
        qCWarning(lcAudits).noquote() << QStringLiteral("clinic name watch failed: ") + describeError(error);
      });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea(this);
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  layout->addWidget(_scroll);

  const auto kept = _lastReportByClinic().constFind(_clinicId);
  // A report made 9 minutes 59 seconds ago is shown at once; at exactly 10 minutes the difference
  // is no longer below 600,000 ms and a new evaluation starts.
  if (kept != _lastReportByClinic().constEnd() && kept->generatedAt().msecsTo(AppClock::now()) < kReuseMs) {
    _phase = Phase::shown;
    _report = *kept;
    _rebuild();
  } else {
    _reload();
  }
}

ComplianceTab::~ComplianceTab() {
  // A running coroutine may still hold the repository through its own shared_ptr, so the object
  // can outlive this call, but in its disposed state.
  if (_repo) _repo->dispose();
}

// Belongs to the process and not to a tab, which lets a tab opened later reuse the report of one
// already closed.
QHash<QString, ComplianceReport>& ComplianceTab::_lastReportByClinic() {
  static auto* reports = new QHash<QString, ComplianceReport>;
  return *reports;
}

void ComplianceTab::setInputs(QString clinicId, std::optional<ClaimsCacheStats> claimsCache,
                              std::function<void()> onAuditReport) {
  // Compared before the members are overwritten. Claim figures cause a reload when there were none
  // before; figures that replace earlier ones wait for the next load.
  const bool cacheArrived = !_claimsCache && claimsCache;
  _clinicId = std::move(clinicId);
  _claimsCache = claimsCache;
  _onAuditReport = std::move(onAuditReport);
  if (cacheArrived) _reload();
}

// Created at first use and then shared by loading and attesting. Without a source for local job
// figures, a default-constructed LocalJobsStats is reported.
std::shared_ptr<ComplianceRepo> ComplianceTab::_ensureRepo() {
  if (!_repo) {
    ComplianceRepo::LocalJobsStatsSource localJobs = _seams.localJobsStats;
    if (!localJobs) localJobs = [] { return LocalJobsStats{}; };
    _repo = _seams.makeRepo ? _seams.makeRepo()
                            : std::make_shared<ComplianceRepo>(nullptr, isTolbekIntegration, std::move(localJobs));
  }
  return _repo;
}

// Raising the generation makes the result of a load still running count as outdated. Clearing the
// report also makes _startExport() do nothing until the new one is there.
void ComplianceTab::_reload() {
  ++_generation;
  _phase = Phase::waiting;
  _report.reset();
  _rebuild();
  _load();
}

// Leaves the present report on screen while the new one is evaluated, unlike _reload(), which
// shows the spinner. If this evaluation fails, _settle() still replaces the report with the error
// card.
void ComplianceTab::_refreshInPlace() {
  if (_phase != Phase::shown) {
    _reload();
    return;
  }
  ++_generation;
  _load();
}

// Two numbers travel with an evaluation: _generation tells whether this tab still wants the
// result, `started` whether it may be kept for the clinic across tabs.
void ComplianceTab::_load() {
  const quint64 started = ++evaluationsStarted();
  newestEvaluationByClinic().insert(_clinicId, started);
  detach(_evaluate(QPointer<ComplianceTab>(this), _ensureRepo(), _clinicId, _claimsCache, _generation, started),
         "compliance tab: evaluate");
}

// Static and given copies, so it can finish after the tab is gone; holding the repository by
// shared_ptr keeps that object alive across the wait.
Task<void> ComplianceTab::_evaluate(QPointer<ComplianceTab> self, std::shared_ptr<ComplianceRepo> repo,
                                    QString clinicId, std::optional<ClaimsCacheStats> claimsCache, quint64 generation,
                                    quint64 started) {
  std::optional<ComplianceReport> report;
  try {
    Task<ComplianceReport> evaluating = repo->evaluate(clinicId, claimsCache);
    ComplianceReport evaluated = co_await std::move(evaluating);
    report.emplace(std::move(evaluated));
  } catch (const std::exception& e) {
    qCWarning(lcAudits) << "compliance evaluation failed:" << e.what();
  } catch (...) {
    qCWarning(lcAudits) << "compliance evaluation failed";
  }
  // Stored before looking at the tab, so the work of a closed tab is not lost. If evaluation 4
  // ends after evaluation 5 of the same clinic has started, the map says 5 and the report of 4 is
  // not kept.
  if (report && newestEvaluationByClinic().value(clinicId) == started) _lastReportByClinic().insert(clinicId, *report);
  if (self) self->_settle(generation, std::move(report));
}

void ComplianceTab::_settle(quint64 generation, std::optional<ComplianceReport> report) {
  // Counted before the test, so outdated loads are included. With _generation at 3, the result of
  // load 2 raises the count and is then dropped.
  ++_finishedLoads;
  if (generation != _generation) return;
  _phase = report ? Phase::shown : Phase::failed;
  _report = std::move(report);
  _rebuild();
}

void ComplianceTab::_rebuild() {
  // A report that replaces a report keeps the reader's place; a new load starts at the top.
  const int scrolled = _phase == Phase::shown && _shownReport ? scroll_place::of(_scroll) : 0;
  // Until here the flag describes the previous drawing, which the scroll position above depends
  // on; it is updated after that position was read and before the old content is removed.
  _shownReport = _phase == Phase::shown;
  if (QWidget* old = _scroll->takeWidget()) {
    old->hide();
    // takeWidget() passes ownership to the caller. Deletion is deferred because the rebuild can
    // start from a button inside this very content, such as reload on the score card, whose
    // handler is still running.
    old->deleteLater();
  }
  // These pointed into the old content; a phase that does not create them again must leave them
  // null or empty.
  _scoreCard = nullptr;
  _banner = nullptr;
  _errorCard = nullptr;
  _itemCards.clear();

  const CompTheme& theme = CompTheme::of(this);
  _content = new QWidget;
  _content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(20, 20, 20, 24);
  column->setSpacing(12);
  // Parented first, so that the views find the window's catalogue and theme while they are made.
  _scroll->setWidget(_content);

  switch (_phase) {
    case Phase::waiting: {
      column->addStretch(1);
      column->addWidget(new KvSpinner({.color = theme.accent, .size = 30}, _content), 0, Qt::AlignHCenter);
      column->addWidget(new KvLabel({.text = compliance_texts::loading.in(this), .fontSize = 13, .color = theme.muted},
                                    _content),
                        0, Qt::AlignHCenter);
      column->addStretch(1);
      break;
    }
    case Phase::failed: {
      _errorCard = new ComplianceErrorCard([this] { _reload(); }, _content);
      column->addWidget(_errorCard);
      column->addStretch(1);
      break;
    }
    case Phase::shown: {
      // Relies on Phase::shown being set only together with a report, as the constructor and
      // _settle() do.
      const ComplianceReport& report = *_report;
      _scoreCard = new ComplianceScoreCard(
          {.report = report,
           .onReload = [this] { _reload(); },
           .onAuditReport = [this] { if (_onAuditReport) _onAuditReport(); },
           .onExport = [this] { _startExport(); }},
          _content);
      column->addWidget(_scoreCard);
      if (!report.bigQueryAvailable()) {
        _banner = new ComplianceInfoBanner(compliance_texts::bigQueryBanner.in(this), _content);
        column->addWidget(_banner);
      }
      const AppLocalizations* catalogue = AppLocalizations::of(this);
      for (ComplianceCategory category : kCategories) {
        const QList<ComplianceCheckResult> results = report.byCategory(category);
        if (results.isEmpty()) continue;
        column->addSpacing(8);
        column->addWidget(sectionHeading(complianceCategoryLabel(catalogue, category), theme.muted, _content));
        for (const ComplianceCheckResult& result : results) {
          auto* card = new ComplianceItemCard(
              {.result = result, .onAttest = [this](const ComplianceItemDef& item) { _startAttest(item); }}, _content);
          column->addWidget(card);
          _itemCards << card;
        }
      }
      column->addSpacing(8);
      auto* disclaimer = new QLabel(compliance_texts::disclaimer.in(this), _content);
      // Plain text keeps Qt from interpreting characters of the message as markup.
      disclaimer->setTextFormat(Qt::PlainText);
      disclaimer->setWordWrap(true);
      disclaimer->setAlignment(Qt::AlignHCenter);
      QFont small = disclaimer->font();
      small.setPointSizeF(small.pointSizeF() * 0.85);
      disclaimer->setFont(small);
      QPalette palette = disclaimer->palette();
      palette.setColor(QPalette::WindowText, theme.muted);
      disclaimer->setPalette(palette);
      column->addWidget(disclaimer);
      column->addStretch(1);
      break;
    }
  }
  // Done last, once the new content is in place to scroll in; after a new load the value is 0, the
  // top.
  scroll_place::restore(_scroll, scrolled);
}

QStringList ComplianceTab::plainTexts() const {
  QStringList texts;
  if (!_content) return texts;
  // Looks at direct children alone: headings, the loading line and the disclaimer are found, texts
  // inside the cards are not.
  for (QWidget* w : _content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (auto* label = qobject_cast<KvLabel*>(w)) texts << label->text();
    if (auto* label = qobject_cast<QLabel*>(w)) texts << label->text();
  }
  return texts;
}

// Gives null when the item has no card, which includes the waiting and failed phases, since
// _rebuild() empties the list.
ComplianceItemCard* ComplianceTab::itemCard(const QString& itemId) const {
  for (ComplianceItemCard* card : _itemCards)
    if (card->result().item.id == itemId) return card;
  return nullptr;
}

void ComplianceTab::_startAttest(const ComplianceItemDef& item) {
  detach(_attest(QPointer<ComplianceTab>(this), _seams, _ensureRepo(), item), "compliance tab: attest");
}

// The item and the seams are copies, because the cards may be rebuilt or the tab closed while the
// dialog is open.
Task<void> ComplianceTab::_attest(QPointer<ComplianceTab> self, Seams seams, std::shared_ptr<ComplianceRepo> repo,
                                  ComplianceItemDef item) {
  Task<bool> asking = seams.confirmAttest(self.data(), item);
  const bool yes = co_await std::move(asking);
  // The tab is tested again after the wait, as the clinic id is read from it next.
  if (!yes || !self) co_return;
  const QString clinicId = self->_clinicId;
  const std::optional<QDateTime> validUntil = ComplianceEngine::expiryFor(item, AppClock::now());
  bool written = false;
  try {
    Task<void> writing = repo->attest(clinicId, item.id, validUntil);
    co_await std::move(writing);
    written = true;
  } catch (const std::exception& e) {
    qCWarning(lcAudits) << "compliance attestation failed:" << e.what();
  } catch (...) {
    qCWarning(lcAudits) << "compliance attestation failed";
  }
  // If the tab closed during the write, the attestation itself is unaffected; just the message and
  // the refresh are left out.
  if (!self) co_return;
  if (SnackMessenger* messenger = SnackMessenger::of(self))
    messenger->showSnackBar((written ? compliance_texts::attested : compliance_texts::couldNotRead).in(self));
  // Evaluates again so that the report reflects the attestation, and keeps the reader's scroll
  // position.
  if (written) self->_refreshInPlace();
}

// Everything the export needs is captured now, including the failure text in the view's language,
// so a reload or a closed tab does not disturb it.
void ComplianceTab::_startExport() {
  if (!_report) return;
  detach(_exportPdf(QPointer<SnackMessenger>(SnackMessenger::of(this)), compliance_texts::pdfFailed.in(this), _seams,
                    *_report, _clinicNames.value(_clinicId, _clinicId)),
         "compliance tab: export");
}

Task<void> ComplianceTab::_exportPdf(QPointer<SnackMessenger> messenger, QString failureText, Seams seams,
                                     ComplianceReport report, QString headerLabel) {
  QString failure;
  try {
    Task<PdfTheme> loading = pdf_fonts::loadPdfTheme();
    const PdfTheme theme = co_await std::move(loading);
    Task<QByteArray> building = seams.buildPdf(report, headerLabel, theme);
    QByteArray bytes = co_await std::move(building);
    // Named after the day the report was generated, which can differ from the day it is exported.
    const QString fileName =
        QStringLiteral("efterlevnadsrapport_") + date_fmt::ymdCompact(report.generatedAt()) + QStringLiteral(".pdf");
    Task<bool> sharing = printing::sharePdf(std::move(bytes), fileName);
    co_await std::move(sharing);
    // Success leaves here, so the lines after the handlers run for failures alone.
    co_return;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  } catch (...) {
    failure = QStringLiteral("unknown error");
  }
  qCDebug(lcAudits).noquote() << QStringLiteral("compliance PDF export failed: ") + failure;
  // The messenger may have gone with its window during the export; then the failure is just
  // logged.
  if (messenger) messenger->showSnackBar(failureText);
}
