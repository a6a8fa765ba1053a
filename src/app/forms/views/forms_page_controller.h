// The screen logic of the Forms tab, without widgets: the user's templates and the selection as
// last loaded, which tab and form language are shown, and the three things the tab does with them:
// load (with the template the user document holds, so that a new computer shows the clinic's
// form instead of publishing the built-in one over it), publish the shown template's
// publish-ready copy to the user document, and store what the form builder returns.
//
// The tab is kept alive by the shell across sign-ins. A change of the signed-in user drops
// everything of the previous user at once (templates, selection, a publish or builder result
// still on its way) and loads the new user's templates, so that nothing of one user is ever
// written into another's document or list.
//
// Nothing here logs a form's text: only which step failed and the error.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/async/stream.h"
#include "base/async/subscription.h"
#include "base/async/task.h"
#include "forms/health_form_settings_service.h"

class UserSettingsService;

class FormsPageController : public QObject {
  Q_OBJECT
 public:
  // The texts of the outcome of a publish, in the application's language.
  static QString publishedText();
  static QString publishFailedText();
  static QString signInToPublishText();
  // What a load says when the published template was deleted on this device.
  static QString stillPublishedText(const QString& name);

  // What the controller reaches; an empty member takes the product's default.
  struct Services {
    // Templates, selection and publishing of the signed-in user.
    std::shared_ptr<HealthFormSettingsService> service;
    // The user settings whose cached template is the one published from another computer;
    // default: UserSettingsService::instance().
    UserSettingsService* settings = nullptr;
    // The signed-in user's id now; default: the sign-in facade's.
    std::function<std::optional<QString>()> currentUid;
    // The signed-in user's id at every sign-in change, starting with the current state; default:
    // the sign-in facade's.
    std::function<Stream<std::optional<QString>>()> userChanges;
  };

  explicit FormsPageController(QObject* parent = nullptr);
  explicit FormsPageController(Services services, QObject* parent = nullptr);
  ~FormsPageController() override;

  // Starts following the signed-in user and the first load; later calls do nothing.
  void start();

  // ---- State ----
  const HealthFormTemplates& templates() const { return _templates; }
  const std::optional<QString>& selectedId() const { return _selectedId; }
  bool isLoading() const { return _loading; }
  bool isPublishing() const { return _publishing; }
  const QString& tabId() const { return _tabId; }
  const QString& language() const { return _language; }
  // The selected template, else the built-in default, else the first; none for an empty list.
  std::optional<HealthFormTemplate> shownTemplate() const;
  // Advanced by every change of the signed-in user.
  quint64 generation() const { return _generation; }
  // Where the user's forms that could not be read are kept, as of the last load.
  const kept_values::Places& keptPlaces() const { return _keptPlaces; }

  // ---- Gestures ----
  void selectTab(const QString& id);
  void selectLanguage(const QString& code);
  // "Save & publish": nothing without a shown template or while a publish runs. The outcome is
  // announced on `notice`.
  Task<void> publish();
  // Loads the stored list and selection again, without the spinner (the tab shown again: the
  // builder of another screen may have changed them). A published template deleted on this device
  // is announced on `notice`, and nothing is published in its place.
  void reload();
  // What the builder opened at `generation` returned: nothing reloads (without the spinner); a
  // template is stored (into the list stored now), selected and published; a publish that fails
  // or finds nobody signed in is announced on `notice`. A template from before a change of user goes into
  // nobody else's list or document: it is kept as the builder's draft of the user it was made for.
  Task<void> builderClosed(std::optional<HealthFormTemplate> result, quint64 generation);
  // The publish-ready copy of the shown template, as the preview shows it.
  std::optional<HealthFormTemplate> previewTemplate() const;

 Q_SIGNALS:
  void changed();
  // A text for the snack bar.
  void notice(const QString& text);

 private:
  Task<void> load();
  void onUser(const std::optional<QString>& uid);

  Services _services;
  std::shared_ptr<HealthFormSettingsService> _service;
  HealthFormTemplates _templates;
  kept_values::Places _keptPlaces;
  std::optional<QString> _selectedId;
  bool _loading = true;
  QString _tabId = QStringLiteral("questions");
  QString _language = QStringLiteral("sv");
  bool _publishing = false;
  bool _started = false;
  std::optional<QString> _uid;
  quint64 _generation = 0;
  // The signed-in user of each generation, by generation.
  std::vector<std::optional<QString>> _uidOfGeneration;
  Subscription _userSubscription;
};
