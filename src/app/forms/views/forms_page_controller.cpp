#include "forms/views/forms_page_controller.h"

#include <QCoroFuture>
#include <QPointer>
#include <QTimer>

#include "accounts/user_settings_service.h"
#include "accounts/users_repo.h"
#include "base/errors/repo_failure.h"
#include "cloud/auth/cloud_auth.h"
#include "forms/forms_log.h"
#include "forms/health_form_publish_notice.h"
#include "forms/health_form_template_selection.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"

QString FormsPageController::publishedText() { return l10n::catalogueFor(nullptr).formsPage_published(); }

QString FormsPageController::publishFailedText() { return l10n::catalogueFor(nullptr).formsPage_publishFailed(); }

QString FormsPageController::signInToPublishText() {
  return l10n::catalogueFor(nullptr).formsPublish_signInToPublish();
}

QString FormsPageController::stillPublishedText(const QString& name) {
  return l10n::catalogueFor(nullptr).formsPublish_stillPublished(name);
}

namespace {

// A callback that writes `prefix` and the error to the log.
HealthFormErrorCallback logWith(const char* prefix) {
  return [prefix](std::exception_ptr error) {
    qCWarning(lcForms).noquote() << QString::fromUtf8(prefix) + exceptionText(error);
  };
}

// The template the user document holds, as the user settings cached it (loaded first when needed).
Task<std::optional<HealthFormTemplate>> cachedTemplateOf(UserSettingsService* settings) {
  Task<std::optional<UserSettingsData>> loading = settings->ensureLoaded();
  const std::optional<UserSettingsData> loaded = co_await std::move(loading);
  Q_UNUSED(loaded);
  std::optional<HealthFormTemplate> cached = settings->cachedHealthDeclarationTemplate();
  co_return cached;
}

}  // namespace

FormsPageController::FormsPageController(QObject* parent) : FormsPageController(Services{}, parent) {}

FormsPageController::FormsPageController(Services services, QObject* parent)
    : QObject(parent), _services(std::move(services)) {
  _service = _services.service ? _services.service : std::make_shared<HealthFormSettingsService>();
  if (!_services.settings) _services.settings = &UserSettingsService::instance();
  if (!_services.currentUid) _services.currentUid = [] { return UsersRepo().currentUserUid(); };
  if (!_services.userChanges) {
    _services.userChanges = [] {
      return CloudAuth::authStateChanges().map([](const std::optional<CloudUser>& user) {
        return user ? std::optional<QString>(user->uid) : std::nullopt;
      });
    };
  }
}

FormsPageController::~FormsPageController() = default;

void FormsPageController::start() {
  if (_started) return;
  _started = true;
  _uid = _services.currentUid();
  _uidOfGeneration.assign(1, _uid);
  const QPointer<FormsPageController> guard(this);
  _userSubscription = _services.userChanges().listen(
      [guard](const std::optional<QString>& uid) {
        if (guard) guard->onUser(uid);
      },
      [](std::exception_ptr error) {
        qCWarning(lcForms).noquote() << QStringLiteral("Forms tab: sign-in state unavailable: ") + exceptionText(error);
      });
  detach(load(), "forms tab: load");
}

void FormsPageController::onUser(const std::optional<QString>& uid) {
  if (uid == _uid) return;
  _uid = uid;
  // Nothing of the previous user stays; what is still on its way for them is dropped on arrival.
  ++_generation;
  _uidOfGeneration.resize(_generation + 1);
  _uidOfGeneration[_generation] = uid;
  _templates.clear();
  _keptPlaces = {};
  _selectedId.reset();
  _loading = true;
  _publishing = false;
  _tabId = QStringLiteral("questions");
  _language = QStringLiteral("sv");
  Q_EMIT changed();
  // On a later turn, so that whoever follows the same change for the user settings (which forget
  // the previous user's record) has done so before this load reads them.
  const quint64 generation = _generation;
  QTimer::singleShot(0, this, [this, generation] {
    if (generation == _generation) detach(load(), "forms tab: load");
  });
}

std::optional<HealthFormTemplate> FormsPageController::shownTemplate() const {
  return HealthFormTemplateSelection::preferred(_templates, _selectedId);
}

std::optional<HealthFormTemplate> FormsPageController::previewTemplate() const {
  return HealthFormSettingsService::previewTemplate(_selectedId, _templates);
}

void FormsPageController::selectTab(const QString& id) {
  if (_tabId == id) return;
  _tabId = id;
  Q_EMIT changed();
}

void FormsPageController::selectLanguage(const QString& code) {
  if (_language == code) return;
  _language = code;
  Q_EMIT changed();
}

Task<void> FormsPageController::load() {
  const QPointer<FormsPageController> self(this);
  const quint64 generation = _generation;
  // The service lives as long as this load, whatever happens to the controller.
  const std::shared_ptr<HealthFormSettingsService> service = _service;
  UserSettingsService* settings = _services.settings;

  // The look for kept places costs what it finds once the store's owned keys are indexed.
  QFuture<void> keptReady = service->keptPlacesReady();
  co_await keptReady;
  if (!self || generation != self->_generation) co_return;

  HealthFormTemplates loaded;
  kept_values::Places kept;
  try {
    loaded = service->loadTemplates(logWith("Forms tab: failed to decode templates: "));
    kept = service->keptPlaces();
  } catch (...) {
    qCWarning(lcForms).noquote() << QStringLiteral("Forms tab: failed to load templates: ") +
                                        exceptionText(std::current_exception());
  }

  // The template the user document holds keeps a new computer from publishing the built-in one
  // over the clinic's form; without it nothing is published here.
  std::optional<HealthFormTemplate> cached;
  bool settingsRead = true;
  try {
    Task<std::optional<HealthFormTemplate>> reading = cachedTemplateOf(settings);
    cached = co_await std::move(reading);
  } catch (...) {
    settingsRead = false;
    qCWarning(lcForms).noquote() << QStringLiteral("Forms tab: user settings unavailable: ") +
                                        exceptionText(std::current_exception());
  }
  if (!self || generation != self->_generation) co_return;

  HealthFormSettingsState state{loaded, std::nullopt};
  try {
    Task<HealthFormSettingsState> restoring = service->restoreSelection(
        loaded, cached, logWith("Forms tab: remote selection save failed: "), /*publish=*/settingsRead);
    state = co_await std::move(restoring);
  } catch (...) {
    qCWarning(lcForms).noquote() << QStringLiteral("Forms tab: restoring the selection failed: ") +
                                        exceptionText(std::current_exception());
  }
  if (!self || generation != self->_generation) co_return;
  _templates = std::move(state.templates);
  _keptPlaces = std::move(kept);
  _selectedId = std::move(state.selectedId);
  _loading = false;
  Q_EMIT changed();
  if (state.stillPublishedName) Q_EMIT notice(stillPublishedText(*state.stillPublishedName));
}

void FormsPageController::reload() {
  if (!_started || _loading) return;
  detach(load(), "forms tab: reload");
}

Task<void> FormsPageController::publish() {
  const std::optional<HealthFormTemplate> shown = shownTemplate();
  if (!shown || _publishing) co_return;
  const QPointer<FormsPageController> self(this);
  const quint64 generation = _generation;
  const std::shared_ptr<HealthFormSettingsService> service = _service;
  _publishing = true;
  Q_EMIT changed();

  HealthFormTemplate copy = shown->publishReadyCopy();
  Task<HealthFormPublish> saving =
      service->saveSelectedTemplateForCurrentUser(std::move(copy), logWith("Forms tab: publish failed: "));
  const HealthFormPublish outcome = co_await std::move(saving);
  if (!self || generation != self->_generation) co_return;
  _publishing = false;
  Q_EMIT changed();
  // A publish asked for always ends in a notice.
  Q_EMIT notice(healthFormPublishNotice(outcome, l10n::catalogueFor(nullptr), publishedText(), publishFailedText())
                    .value_or(publishFailedText()));
}

Task<void> FormsPageController::builderClosed(std::optional<HealthFormTemplate> result, quint64 generation) {
  if (generation != _generation) {
    // Opened for an earlier user: their form goes into nobody else's list or document. The builder
    // has already removed its draft, so the form becomes that user's draft again.
    if (!result) co_return;
    qCWarning(lcForms) << "Forms tab: a form saved before the change of user was kept as that user's draft";
    if (generation < _uidOfGeneration.size()) {
      try {
        _service->keepAsDraftOf(_uidOfGeneration[generation], *result);
      } catch (...) {
        qCWarning(lcForms).noquote() << QStringLiteral("Forms tab: keeping the form as a draft failed: ") +
                                            exceptionText(std::current_exception());
      }
    }
    co_return;
  }
  if (!result) {
    Task<void> reloading = load();
    co_await std::move(reloading);
    co_return;
  }
  const QPointer<FormsPageController> self(this);
  const std::shared_ptr<HealthFormSettingsService> service = _service;
  // The form is kept on this device either way; a publish that failed or found nobody signed in is
  // said, not only logged.
  const HealthFormErrorCallback onPublishError = logWith("Forms tab: remote template save failed: ");
  HealthFormSettingsState state;
  try {
    Task<HealthFormSettingsState> saving = service->saveEditedTemplate(*result, onPublishError);
    state = co_await std::move(saving);
  } catch (...) {
    qCWarning(lcForms).noquote() << QStringLiteral("Forms tab: storing the saved form failed: ") +
                                        exceptionText(std::current_exception());
    if (self) Q_EMIT notice(l10n::catalogueFor(nullptr).settingsSaveFaults_formNotStored());
    co_return;
  }
  if (!self || generation != self->_generation) co_return;
  _templates = std::move(state.templates);
  _selectedId = std::move(state.selectedId);
  Q_EMIT changed();
  if (const std::optional<QString> text =
          healthFormPublishNotice(state.publish, l10n::catalogueFor(nullptr), std::nullopt, publishFailedText()))
    Q_EMIT notice(*text);
}
