/*
 * Keeps the guide's state and carries out its choices as coroutines. A choice first changes the
 * members and emits changed(), then awaits a service, so the view never waits for a save. Since
 * the controller can go during a wait, each coroutine holds a QPointer to it and tests that before
 * touching members again; the services it still needs are copied to locals beforehand. Failures
 * end in the log instead of reaching the caller. The step list is worked out from the mode on each
 * call, so only the mode and an index are stored.
 */
#include "onboarding/setup_guide_controller.h"

#include <QPointer>

#include "accounts/plan_mode_service.h"
#include "accounts/user_settings_service.h"
#include "audits/visit_audit_store.h"
#include "base/async/stream.h"
#include "forms/health_form_publish_notice.h"
#include "forms/health_form_settings_service.h"
#include "onboarding/onboarding_log.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"

namespace {

void logGuideFailure(const QString& what, std::exception_ptr error) {
  qCWarning(lcOnboarding).noquote() << QStringLiteral("⚠️ [setupGuide] ") + what + QStringLiteral(": ") +
                                         describeError(error);
}

// Has the shape of a HealthFormErrorCallback and captures nothing, so a service can still call it
// after the controller has gone.
void logFormSaveFailure(std::exception_ptr error) {
  logGuideFailure(QStringLiteral("health form save failed"), error);
}

// The template the user document holds, as the user settings read it (loaded first when needed).
Task<std::optional<HealthFormTemplate>> userDocumentTemplate(UserSettingsService* settings) {
  // The loaded record itself is not used: awaiting it only makes sure that the cached template
  // read afterwards rests on loaded settings.
  Task<std::optional<UserSettingsData>> loading = settings->ensureLoaded();
  const std::optional<UserSettingsData> loaded = co_await std::move(loading);
  Q_UNUSED(loaded);
  std::optional<HealthFormTemplate> cached = settings->cachedHealthDeclarationTemplate();
  co_return cached;
}

}  // namespace

SetupGuideController::SetupGuideController(Services services, QObject* parent)
    : QObject(parent),
      _users(services.users ? UsersRepo(*services.users) : UsersRepo()),
      _planModeService(services.planMode ? services.planMode : &PlanModeService::instance()),
      _forms(services.forms ? services.forms : std::make_shared<HealthFormSettingsService>()),
      _settings(services.settings ? services.settings : &UserSettingsService::instance()),
      _audits(services.audits ? services.audits : &VisitAuditStore::instance()),
      _planMode(_planModeService->mode().value()) {
  // The listener holds a guarded pointer instead of this, so a state delivered after the
  // controller has gone is dropped.
  QPointer<SetupGuideController> guard(this);
  _userStateSubscription = _users.watchCurrentSettingsUserState().listen(
      [guard](const SettingsUserState& state) {
        if (guard) guard->_takeUserState(state);
      },
      [](std::exception_ptr error) { logGuideFailure(QStringLiteral("sign-in state failed"), error); });
}

SetupGuideController::~SetupGuideController() { _userStateSubscription.cancel(); }

SetupGuideStep SetupGuideController::current() const {
  const QList<SetupGuideStep> list = steps();
  // The index is clamped because the list depends on the mode: with three steps an index of 5
  // gives qBound(0, 5, 2) = 2. The list must hold at least one step.
  return list.at(qBound(0, _stepIndex, int(list.size()) - 1));
}

void SetupGuideController::goNext() {
  if (_stepIndex >= steps().size() - 1) return;
  ++_stepIndex;
  Q_EMIT changed();
}

void SetupGuideController::goBack() {
  if (_stepIndex <= 0) return;
  --_stepIndex;
  Q_EMIT changed();
}

void SetupGuideController::_takeUserState(const SettingsUserState& state) {
  // An equal state emits nothing, which spares the view a refresh. Before the first value the
  // optional is empty and equals no state, so the first one gets through.
  if (_userState == state) return;
  _userState = state;
  Q_EMIT changed();
}

Task<void> SetupGuideController::selectPlan(QString mode) {
  QPointer<SetupGuideController> guard(this);
  PlanModeService* service = _planModeService;
  _planMode = mode;
  // Another mode can mean another step list, in which the old index would point to a different
  // step.
  _stepIndex = 0;
  Q_EMIT changed();
  try {
    Task<void> saving = service->setPlanMode(mode);
    co_await std::move(saving);
  } catch (...) {
    logGuideFailure(QStringLiteral("plan save failed"), std::current_exception());
    co_return;
  }
  if (!guard) co_return;
  // The service has the last word: if it holds another mode than the one shown, that mode is taken
  // over and announced; if they agree, no second signal goes out.
  const QString stored = service->mode().value();
  if (stored == _planMode) co_return;
  _planMode = stored;
  Q_EMIT changed();
}

Task<void> SetupGuideController::loadHealthForms() {
  QPointer<SetupGuideController> guard(this);
  std::shared_ptr<HealthFormSettingsService> forms = _forms;  // outlives the controller while it works
  UserSettingsService* settings = _settings;
  try {
    // A new computer's guide opens over the clinic's form: it takes that form from the user
    // document instead of selecting (let alone publishing) the built-in one over it.
    std::optional<HealthFormTemplate> cached;
    // This inner block keeps unreadable user settings from ending the load: cached stays empty and
    // the selection is restored from the stored list alone.
    try {
      Task<std::optional<HealthFormTemplate>> reading = userDocumentTemplate(settings);
      cached = co_await std::move(reading);
    } catch (...) {
      logGuideFailure(QStringLiteral("user settings unavailable"), std::current_exception());
    }
    if (!guard) co_return;
    // Read after the wait: the list as it is stored now.
    HealthFormTemplates loaded = forms->loadTemplates();
    HealthFormErrorCallback onPublishError = logFormSaveFailure;
    Task<HealthFormSettingsState> restoring =
        forms->restoreSelection(std::move(loaded), std::move(cached), onPublishError, /*publish=*/false);
    HealthFormSettingsState state = co_await std::move(restoring);
    if (!guard) co_return;
    _templates = std::move(state.templates);
    _selectedFormId = std::move(state.selectedId);
  } catch (...) {
    logGuideFailure(QStringLiteral("health forms load failed"), std::current_exception());
    if (!guard) co_return;
  }
  // Reached after a failure too, so true means that the loading has ended, not that it succeeded.
  // After a failure the templates and the selection keep their earlier values.
  _formsLoaded = true;
  Q_EMIT changed();
}

void SetupGuideController::_sayPublishOutcome(HealthFormPublish outcome) {
  const AppLocalizations& l10n = l10n::catalogueFor(nullptr);
  if (const std::optional<QString> text =
          healthFormPublishNotice(outcome, l10n, std::nullopt, l10n.settingsSaveFaults_formNotPublished()))
    Q_EMIT notice(*text);
}

Task<void> SetupGuideController::selectHealthForm(QString id) {
  QPointer<SetupGuideController> guard(this);
  std::shared_ptr<HealthFormSettingsService> forms = _forms;
  _selectedFormId = id;
  // Copied before the signal and the wait, so the save works with the list the choice was made
  // from, even if a reload replaces _templates meanwhile.
  HealthFormTemplates templates = _templates;
  Q_EMIT changed();
  // Stays notAsked when the save throws; that failure is logged and not reported as a publishing
  // outcome.
  HealthFormPublish outcome = HealthFormPublish::notAsked;
  try {
    HealthFormErrorCallback onPublishError = logFormSaveFailure;
    std::optional<QString> chosen = id;
    Task<HealthFormPublish> saving = forms->selectTemplate(std::move(chosen), std::move(templates), onPublishError);
    outcome = co_await std::move(saving);
  } catch (...) {
    logFormSaveFailure(std::current_exception());
  }
  if (guard) guard->_sayPublishOutcome(outcome);
}

Task<void> SetupGuideController::openFormBuilder(OpenFormBuilder open) {
  QPointer<SetupGuideController> guard(this);
  std::shared_ptr<HealthFormSettingsService> forms = _forms;
  HealthFormTemplate editing = HealthFormSettingsService::templateForEditing(_selectedFormId, _templates);
  // Taken before the builder opens, because another user may be signed in by the time it returns.
  const std::optional<QString> openedFor = forms->currentUid();
  std::optional<HealthFormTemplate> built;
  try {
    Task<std::optional<HealthFormTemplate>> building = open(std::move(editing));
    built = co_await std::move(building);
  } catch (...) {
    logGuideFailure(QStringLiteral("form builder failed"), std::current_exception());
  }
  // A form the user finished is stored even when the guide has gone meanwhile, into the list
  // stored now (a template deleted in the builder stays deleted) of the user it was made for.
  HealthFormPublish outcome = HealthFormPublish::notAsked;
  if (built) {
    try {
      HealthFormErrorCallback onPublishError = logFormSaveFailure;
      Task<std::optional<HealthFormSettingsState>> saving =
          forms->saveEditedTemplateFor(openedFor, std::move(*built), onPublishError);
      const std::optional<HealthFormSettingsState> saved = co_await std::move(saving);
      if (saved) outcome = saved->publish;
    } catch (...) {
      logFormSaveFailure(std::current_exception());
    }
  }
  if (!guard) co_return;
  _sayPublishOutcome(outcome);
  // Reloads even when the builder returned nothing or failed, since templates may have been
  // deleted in it.
  Task<void> reloading = loadHealthForms();
  co_await std::move(reloading);
}
