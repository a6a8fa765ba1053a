#include "shell/dashboard_desktop_home.h"

#include <QDir>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "accounts/users_repo.h"
#include "base/text/bidi_text.h"
#include "base/time/app_clock.h"
#include "jobs/local_pipeline_service.h"
#include "schedule/bookings_repo.h"
#include "shell/dashboard_recorder_card.h"
#include "shell/dashboard_rules.h"
#include "shell/dashboard_side_cards.h"
#include "shell/kept_copies.h"
#include "shell/shell_log.h"
#include "ui/kv/kv_card.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_page.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/kept_notice.h"

DashboardDesktopHome::DashboardDesktopHome(Services services, QWidget* parent)
    : QWidget(parent), _services(std::move(services)) {
  setObjectName(QStringLiteral("DashboardDesktopHome"));
  if (!_services.jobs) _services.jobs = &LocalPipelineService::instance().jobs;
  if (!_services.ensureJobsLoaded)
    _services.ensureJobsLoaded = [] { detach(LocalPipelineService::instance().ensureLoaded(), "home: job store"); };
  if (!_services.storeUnwritable) _services.storeUnwritable = &LocalPipelineService::instance().storeUnwritable;
  if (!_services.preferencesProblem) _services.preferencesProblem = &Preferences::instance().problem;
  if (!_services.keptRecordings) _services.keptRecordings = &LocalPipelineService::instance().keptRecordings;
  if (!_services.filesNotRemoved) _services.filesNotRemoved = &LocalPipelineService::instance().filesNotRemoved;
  if (!_services.removalsRefused) _services.removalsRefused = &LocalPipelineService::instance().removalsRefused;
  if (!_services.visitsForNoAccount) _services.visitsForNoAccount = &LocalPipelineService::instance().keptForNoAccount;
  if (!_services.recordsForNoAccount) _services.recordsForNoAccount = &KeptCopies::instance().forNoAccount;
  if (!_services.unreadableJobs) _services.unreadableJobs = &LocalPipelineService::instance().unreadableJobs;
  if (!_services.keptCopies) _services.keptCopies = &KeptCopies::instance().copies;
  if (!_services.refreshKeptCopies)
    _services.refreshKeptCopies = [] { detach(KeptCopies::instance().refresh(), "home: kept copies"); };
  if (!_services.accountUid) _services.accountUid = [] { return UsersRepo().currentUserUid(); };
  if (!_services.watchDay) _services.watchDay = [](const QDateTime& moment) { return BookingsRepo().watchDay(moment); };
  if (!_services.shellUser) _services.shellUser = [] { return UsersRepo().watchCurrentShellUserState(); };
  if (!_services.organizationAccess)
    _services.organizationAccess = [] { return UsersRepo().watchOrganizationAccessForCurrentUser(); };

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _content = new QWidget(this);
  outer->addWidget(_content);
  _root = new QVBoxLayout(_content);
  _root->setContentsMargins(0, 0, 0, 0);
  _root->setSpacing(0);
  // Under the header (inserted above it), above the alerts and the cards.
  _recoveryBanner = new RecordingRecoveryBanner(_services.recoverySessions, this);
  _root->addWidget(_recoveryBanner);
  _watch = new KvNarrowWatch(this);
  _narrow = _watch->isNarrow();
  placeContent();
  connect(_watch, &KvNarrowWatch::narrowChanged, this, [this](bool narrow) {
    if (narrow == _narrow) return;
    _narrow = narrow;
    placeContent();
    build();
  });
  _tick.setInterval(kTickMs);
  connect(&_tick, &QTimer::timeout, this, &DashboardDesktopHome::onTick);
  // A load of the jobs may have kept copies of drafts aside: looked for again.
  _jobsSub = _services.jobs->listen([this](const QList<LocalRecordingJob>&) {
    refreshHeader();
    _services.refreshKeptCopies();
  });
  _userSub = _services.shellUser().listen(
      [this](const ShellUserState& state) {
        _user = state;
        refreshHeader();
        refreshAlerts();  // the copies of the account signed in
      },
      [](std::exception_ptr error) {
        qCWarning(lcShell).noquote() << QStringLiteral("Home header user state failed: ") + describeError(error);
      });
  _storeSub = _services.storeUnwritable->listen([this](const std::optional<QString>&) { refreshAlerts(); });
  _preferencesSub =
      _services.preferencesProblem->listen([this](const std::optional<PreferencesProblem>&) { refreshAlerts(); });
  _keptSub = _services.keptRecordings->listen([this](const QStringList&) { refreshAlerts(); });
  _notRemovedSub = _services.filesNotRemoved->listen([this](const QStringList&) { refreshAlerts(); });
  _refusedSub = _services.removalsRefused->listen([this](const QStringList&) { refreshAlerts(); });
  _visitsForNoAccountSub = _services.visitsForNoAccount->listen([this](const QStringList&) { refreshAlerts(); });
  _recordsForNoAccountSub = _services.recordsForNoAccount->listen([this](const QStringList&) { refreshAlerts(); });
  _unreadableSub = _services.unreadableJobs->listen(
      [this](const std::optional<LocalJobStore::Unreadable>&) { refreshAlerts(); });
  _keptCopiesSub = _services.keptCopies->listen([this](const QList<set_aside::Copy>&) { refreshAlerts(); });
  _services.refreshKeptCopies();
  build();
  refreshAlerts();
  syncTicker(false);
}

namespace {

// What the preferences database has to tell, with its file and what the user can do about it.
QString preferencesProblemText(const PreferencesProblem& problem, const AppLocalizations& l10n) {
  const QString file = bidi_text::isolated(QDir::toNativeSeparators(problem.file));
  const QString reason = bidi_text::isolated(problem.reason);
  switch (problem.kind) {
    case PreferencesProblem::Kind::notInUse:
      return l10n.home_preferencesNotInUse(file, reason);
    case PreferencesProblem::Kind::notSaved:
      return l10n.home_preferencesNotSaved(file, reason);
    case PreferencesProblem::Kind::mended:
      return l10n.home_preferencesMended(file);
    case PreferencesProblem::Kind::notMended:
      return l10n.home_preferencesNotMended(file, reason);
  }
  return {};
}

}  // namespace

void DashboardDesktopHome::refreshAlerts() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  QStringList texts;
  // The reason and the paths are runs of their own, whatever the direction of the sentence.
  if (const std::optional<QString> reason = _services.storeUnwritable->value())
    texts << l10n.home_storeUnwritable(bidi_text::isolated(*reason));
  // The device's settings: to every account.
  if (const std::optional<PreferencesProblem> problem = _services.preferencesProblem->value())
    texts << preferencesProblemText(*problem, l10n);
  // One file a line, under the sentence.
  const auto oneALine = [](const QStringList& paths) {
    QString files;
    for (const QString& path : paths) files += QLatin1Char('\n') + bidi_text::isolated(QDir::toNativeSeparators(path));
    return files;
  };
  if (const QStringList kept = _services.keptRecordings->value(); !kept.isEmpty())
    texts << l10n.home_recordingsKept(oneALine(kept));
  // Files of recordings the app deleted that could not be removed yet: to every account (their
  // names carry no patient).
  if (const QStringList left = _services.filesNotRemoved->value(); !left.isEmpty())
    texts << l10n.recordsKept_filesNotRemoved(oneALine(left));
  // What a removal met that is not the app's own, kept as it is: to every account (paths only).
  if (const QStringList refused = _services.removalsRefused->value(); !refused.isEmpty())
    texts << l10n.recordsKept_removalsRefused(oneALine(refused));
  if (const auto unreadable = _services.unreadableJobs->value()) {
    // One file: in the sentence; more: one a line, under it.
    const QString files = kept_notice::places(unreadable->keptIn);
    // Nothing counted: their number is not known, or the store was kept aside without losing a visit.
    if (unreadable->count > 0) {
      texts << l10n.home_visitsUnreadable(unreadable->count, files);
    } else if (unreadable->partly == 0) {
      texts << (unreadable->countKnown
                    ? l10n.home_fileKeptAside(bidi_text::isolated(LocalPipelinePreferencesRepo::kFileName), files)
                    : l10n.home_visitsUnreadable(0, files));
    }
    if (unreadable->partly > 0) texts << l10n.home_visitsReadInPart(unreadable->partly, files);
  }
  // Records kept for an account that is not on this computer: to every account, with where.
  QStringList forNoAccount = _services.visitsForNoAccount->value();
  forNoAccount << _services.recordsForNoAccount->value();
  if (!forNoAccount.isEmpty()) texts << l10n.recordsKept_forNoAccount(kept_notice::places(forNoAccount));
  // Each copy kept of another file, or of an entry of one, that could not be read whole: to its
  // account (and to every account where whose it is is not known).
  const std::optional<QString> account = _services.accountUid();
  for (const set_aside::Copy& copy : _services.keptCopies->value()) {
    if (copy.owner && copy.owner != account) continue;
    const QString where = kept_notice::places({copy.path});
    if (copy.record.isEmpty() && copy.file.endsWith(QLatin1String(".draft")))
      texts << l10n.home_draftKeptAside(where);
    else if (copy.record.isEmpty() && copy.file == QLatin1String("task.json"))  // a training sample's
      texts << l10n.home_trainingSampleKeptAside(where);
    else
      texts << l10n.home_fileKeptAside(bidi_text::isolated(copy.record.isEmpty() ? copy.file : copy.record), where);
  }
  if (_alerts && texts == _alertTexts) return;
  _alertTexts = texts;
  delete _alerts;
  _alerts = nullptr;
  if (texts.isEmpty()) return;
  _alerts = new QWidget(this);
  _alerts->setObjectName(QStringLiteral("homeAlerts"));
  auto* column = new QVBoxLayout(_alerts);
  column->setContentsMargins(0, 0, 0, kGap / 2);
  column->setSpacing(8);
  const QColor error = AppTheme::of(this).colorScheme.error;
  for (const QString& text : std::as_const(texts))
    column->addWidget(new KvLabel({.text = text, .fontSize = 14, .fontWeight = 600, .color = error, .maxLines = 6}, _alerts));
  // Between the header and the cards.
  const int at = _body ? _root->indexOf(_body) : _root->count();
  _root->insertWidget(at < 0 ? _root->count() : at, _alerts);
}

void DashboardDesktopHome::setProps(DashboardHomeProps props) {
  const bool wasRecording = _props.isRecording;
  const bool hadUser = _props.hasUser;
  const bool hadPanel = _props.processQueuePanel.has_value();
  _props = std::move(props);
  if (_props.hasUser != hadUser || _props.processQueuePanel.has_value() != hadPanel) {
    _org.reset();
    _orgSub = _props.hasUser ? _services.organizationAccess().listen(
                                   [this](const UserOrganizationAccess& access) {
                                     _org = access;
                                     refreshHeader();
                                   },
                                   [](std::exception_ptr error) {
                                     qCWarning(lcShell).noquote()
                                         << QStringLiteral("Home header organisation failed: ") + describeError(error);
                                   })
                             : Subscription();
    build();  // the today card comes and goes with the user
  } else {
    _recorder->setProps(_props, !_narrow);
    if (_queuePanel && _props.processQueuePanel) _queuePanel->setProps(*_props.processQueuePanel);
    refreshHeader();
  }
  refreshAlerts();  // in the catalogue of the tab it now sits in
  syncTicker(wasRecording);
  if (_props.isRecording) _recorder->refreshClock(elapsed());
}

// The new body is built before the old one goes: should a card fail to build, the tab keeps the
// body it had (and the tour the views it points at) instead of showing only its header.
void DashboardDesktopHome::build() {
  QWidget* const previousBody = _body;
  const QPointer<DashboardRecorderCard> previousRecorder = _recorder;
  const QPointer<DashboardTodayCard> previousToday = _today;
  const QPointer<DashboardRecentCard> previousRecent = _recent;
  const QPointer<DashboardProcessQueuePanel> previousPanel = _queuePanel;
  try {
    buildBody();
  } catch (...) {
    qCWarning(lcShell).noquote() << QStringLiteral("Home body could not be built: ") + describeError(std::current_exception());
    if (_body != previousBody) delete _body;
    _body = previousBody;
    _recorder = previousRecorder;
    _today = previousToday;
    _recent = previousRecent;
    _queuePanel = previousPanel;
    return;
  }
  delete previousBody;
  refreshHeader();
}

void DashboardDesktopHome::placeContent() {
  // Narrow, the page scrolls whole, its header with the cards, so that a short window keeps room
  // for the cards; wide, the cards fill the height and scroll each in its own pane.
  auto* outer = static_cast<QVBoxLayout*>(layout());
  if (_narrow && !_scroll) {
    _scroll = new KvPaneScroll(_content, {}, this);
    outer->addWidget(_scroll);
  } else if (!_narrow && _scroll) {
    _content->setParent(this);
    outer->addWidget(_content);
    _content->show();
    delete _scroll;
    _scroll = nullptr;
  }
}

void DashboardDesktopHome::buildBody() {
  _today = nullptr;
  _body = new QWidget(this);
  _body->setObjectName(_narrow ? QStringLiteral("homeNarrowBody") : QStringLiteral("homeWideBody"));
  const bool expand = !_narrow;
  _recorder = new DashboardRecorderCard(_services.anchors);
  // Wide, the card fills the row's height and scrolls when the window is shorter than the card.
  auto* recorderCard = expand ? new KvCard(new KvPaneScroll(_recorder), {}) : new KvCard(_recorder, {});
  KvCard* todayCard = nullptr;
  if (_props.hasUser) {
    _today = new DashboardTodayCard(_services.watchDay, _props.onNavigate);
    todayCard = expand ? new KvCard(new KvPaneScroll(_today), {}) : new KvCard(_today, {});
  }
  _recent = new DashboardRecentCard(_services.jobs, _services.ensureJobsLoaded, _props.onNavigate, _props.hasUser);
  auto* recentCard = expand ? new KvCard(new KvPaneScroll(_recent), {}) : new KvCard(_recent, {});
  _queuePanel = _props.processQueuePanel ? new DashboardProcessQueuePanel(*_props.processQueuePanel, _body) : nullptr;

  auto* bodyLayout = new QVBoxLayout(_body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  if (_narrow) {
    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kGap);
    stack->addWidget(recorderCard);
    if (todayCard) stack->addWidget(todayCard);
    stack->addWidget(recentCard);
    if (_queuePanel) stack->addWidget(_queuePanel);
    stack->addStretch(1);
    bodyLayout->addWidget(column, 1);
  } else {
    auto* row = new QHBoxLayout;
    row->setSpacing(kGap);
    row->addWidget(recorderCard, 115);
    auto* side = new QVBoxLayout;
    side->setSpacing(kGap);
    if (todayCard) side->addWidget(todayCard, 1);
    side->addWidget(recentCard, 1);
    row->addLayout(side, 85);
    bodyLayout->addLayout(row, 1);
    if (_queuePanel) {
      bodyLayout->addSpacing(kGap);
      bodyLayout->addWidget(_queuePanel);
    }
  }
  _root->addWidget(_body, 1);
  _recorder->setProps(_props, expand);
  // Only a body that was built whole takes the tour's anchor from the one before.
  if (_services.anchors) _services.anchors(QStringLiteral("tour-recorder-card"))->attach(recorderCard);
}

void DashboardDesktopHome::refreshHeader() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const QDateTime now = AppClock::now().toLocalTime();
  const std::optional<QString> organisation = _props.hasUser && _org ? _org->name : std::nullopt;
  const QString eyebrow = organisation && !organisation->trimmed().isEmpty() ? *organisation : l10n.home_brand();
  const std::optional<QString> label = _user && _user->isSignedIn ? _user->label : std::nullopt;
  const QString title = dashboard_rules::greeting(now, label, l10n);
  const QList<LocalRecordingJob> jobs = _services.jobs->value();
  // A register the today card cannot read (no cloud user current) has no count to tell.
  const bool countsToday = _props.hasUser && !(_today && _today->signedOut());
  const QString subtitle = dashboard_rules::subtitle(now, l10n.localeName(), countsToday, int(_props.patients.size()),
                                                     dashboard_rules::processingCount(jobs), l10n);
  if (_header && eyebrow == _eyebrow && title == _title && subtitle == _subtitle) return;
  _eyebrow = eyebrow;
  _title = title;
  _subtitle = subtitle;
  delete _header;
  _header = new KvPageHeader({eyebrow, title, subtitle, {}}, this);
  _header->setObjectName(QStringLiteral("homeHeader"));
  _root->insertWidget(0, _header);
}

void DashboardDesktopHome::syncTicker(bool wasRecording) {
  if (_props.isRecording) {
    if (!wasRecording && !_props.isFreeMode) _startedAt = AppClock::now();
    if (!_tick.isActive()) _tick.start();
  } else {
    _tick.stop();
    _startedAt.reset();
  }
}

std::chrono::milliseconds DashboardDesktopHome::elapsed() const {
  if (_props.isFreeMode) return _props.elapsed ? _props.elapsed() : std::chrono::milliseconds(0);
  if (!_startedAt) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(_startedAt->msecsTo(AppClock::now()));
}

void DashboardDesktopHome::onTick() {
  if (!isVisible()) return;
  if (_recorder) _recorder->refreshClock(elapsed());
  if (_today) _today->refresh();
  refreshHeader();
}
