// What the setup guide's dialog shows and does, without widgets: the processing mode that decides
// the step list, the current step, the latest sign-in state (which decides whether "plus" is
// offered), and the health forms of the form step. Every choice takes effect the moment it is
// made: the view shows it at once, then the services store it; a failed save is logged under
// "[setupGuide]" and the choice stays as shown, and a form that could not be published (nobody
// signed in, or the write failed) is said. The buttons that move between steps store nothing.
//
// Everything runs on the UI thread. A save that ends after the controller has gone changes nothing.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "accounts/current_user_document.h"
#include "accounts/health_form_template.h"
#include "accounts/users_repo.h"
#include "base/async/subscription.h"
#include "base/async/task.h"
#include "forms/health_form_settings_service.h"
#include "forms/health_form_template_selection.h"
#include "onboarding/setup_guide_steps.h"

class HealthFormSettingsService;
class PlanModeService;
class UserSettingsService;
class VisitAuditStore;

class SetupGuideController : public QObject {
  Q_OBJECT
 public:
  // Opens the form builder with a template and completes with what it returned once it has gone.
  using OpenFormBuilder = std::function<Task<std::optional<HealthFormTemplate>>(HealthFormTemplate)>;

  // The services the guide works with; an empty member takes the product's.
  struct Services {
    std::optional<UsersRepo::Options> users;          // the sign-in state of the plan step
    PlanModeService* planMode = nullptr;              // PlanModeService::instance()
    std::shared_ptr<HealthFormSettingsService> forms; // a service of the guide's own
    // The user settings, whose record tells which form the user document holds;
    // UserSettingsService::instance().
    UserSettingsService* settings = nullptr;
    VisitAuditStore* audits = nullptr;                // VisitAuditStore::instance()
  };

  explicit SetupGuideController(Services services, QObject* parent = nullptr);
  ~SetupGuideController() override;

  // ---- State ----
  const QString& planMode() const { return _planMode; }
  QList<SetupGuideStep> steps() const { return setupGuideSteps(_planMode); }
  int stepIndex() const { return _stepIndex; }
  // The step at the index, the index kept inside the list.
  SetupGuideStep current() const;
  // The latest sign-in state; none before its first value.
  const std::optional<SettingsUserState>& userState() const { return _userState; }
  // "plus" is offered while the latest sign-in state allows the cloud features.
  bool offersPlus() const { return _userState && _userState->supportsFirebaseBackedFeatures; }
  const HealthFormTemplates& templates() const { return _templates; }
  const std::optional<QString>& selectedFormId() const { return _selectedFormId; }
  bool formsLoaded() const { return _formsLoaded; }
  VisitAuditStore& audits() const { return *_audits; }

  // ---- Navigation (stores nothing) ----
  void goNext();
  void goBack();

  // ---- Choices ----
  // Shows the mode at once (back on the plan step, the first of both lists), then stores it; the
  // service's mode is shown once stored.
  Task<void> selectPlan(QString mode);
  // Loads the forms and the selection, storing a default selection on this device where there is
  // none. The form the user document holds (another computer's) is taken over; nothing is
  // published, the guide publishes only what the user chooses.
  Task<void> loadHealthForms();
  Task<void> selectHealthForm(QString id);
  // Opens the builder on the selected form, stores what it returns (into the list stored then, so a
  // template deleted in the builder stays deleted) and loads the forms again.
  Task<void> openFormBuilder(OpenFormBuilder open);

 Q_SIGNALS:
  void changed();
  // A text for a snack bar: a form chosen or saved here that was not published (nobody signed
  // in, or the write failed).
  void notice(const QString& text);

 private:
  void _takeUserState(const SettingsUserState& state);
  void _sayPublishOutcome(HealthFormPublish outcome);

  UsersRepo _users;
  PlanModeService* _planModeService;
  std::shared_ptr<HealthFormSettingsService> _forms;
  UserSettingsService* _settings;
  VisitAuditStore* _audits;
  Subscription _userStateSubscription;

  QString _planMode;
  int _stepIndex = 0;
  std::optional<SettingsUserState> _userState;
  HealthFormTemplates _templates;
  std::optional<QString> _selectedFormId;
  bool _formsLoaded = false;
};
