/*
 * Holds the health-form values a settings page shows and changes them through two services: one
 * for the templates and the selection, one for the hosted form and its QR code. Loading fills the
 * template list first, because restoring the selection works on that list. Operations that bring
 * back user data take a mark of the user before they wait and compare it afterwards, so a late
 * result cannot land in another user's values. Whenever a shown value is replaced, `changed` is
 * emitted so that the page can read the getters again.
 */
#include "settings/settings_health_form_section.h"

#include <QLocale>
#include <QPointer>

#include "base/errors/repo_failure.h"
#include "forms/form_address_policy.h"
#include "forms/forms_repo.h"
#include "forms/health_form_publish_notice.h"
#include "platform/url_launcher.h"
#include "settings/settings_log.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/device_locale.h"

SettingsHealthFormSection::SettingsHealthFormSection(Services services, Hooks hooks, QObject* parent)
    : QObject(parent), _services(std::move(services)), _hooks(std::move(hooks)) {
  if (!_services.forms) _services.forms.emplace();
  if (!_services.formsRepo) _services.formsRepo = std::make_shared<FormsRepo>();
  if (!_services.languageCode)
    _services.languageCode = [] { return QLocale::languageToCode(l10n::deviceLocale().language()); };
  // These three hooks get working defaults. The builder, preview and snack hooks may stay empty
  // and are tested where they are called; `texts` is called untested, so the page must supply it.
  if (!_hooks.printQr) _hooks.printQr = [](QString title, QString address) { return FormQrService::printQr(title, address); };
  if (!_hooks.launchUrl) _hooks.launchUrl = [](QUrl url) { return url_launcher::launchUrl(url); };
  if (!_hooks.addressAllowed) _hooks.addressAllowed = [](const QString& address) { return FormAddressPolicy::allows(address); };
  // Built last, because it needs the repository and the language function that were filled in
  // above. As a later member than the services, it is also destroyed before them.
  _qr = std::make_unique<FormQrService>(*_services.formsRepo, _services.languageCode);
}

SettingsHealthFormSection::~SettingsHealthFormSection() = default;

void SettingsHealthFormSection::snack(const QString& text) const {
  if (_hooks.showSnack) _hooks.showSnack(text);
}

void SettingsHealthFormSection::logHealthDeclarationTemplateSaveError(std::exception_ptr error) const {
  qCWarning(lcSettings).noquote() << "Save healthDeclarationTemplate failed:" << exceptionText(error);
}

HealthFormErrorCallback SettingsHealthFormSection::saveErrorReport() const {
  // The service may report an error after the section is gone, and the log method is a member, so
  // the callback goes through a guarded pointer.
  QPointer<const SettingsHealthFormSection> self(this);
  return [self](std::exception_ptr error) {
    if (self) self->logHealthDeclarationTemplateSaveError(error);
  };
}

SettingsHealthFormSection::UserMark SettingsHealthFormSection::userMark() const {
  // Two values are needed. The id notices another user even before a reset has run; the generation
  // notices a reset even when the same user is back. For example, a mark taken at generation 3 no
  // longer matches after one reset, although the id is equal.
  return UserMark{_services.forms->currentUid(), _userGeneration};
}

bool SettingsHealthFormSection::stillFor(const UserMark& mark) const {
  // This reads members, so after a wait callers must test their QPointer before calling it.
  return _userGeneration == mark.generation && _services.forms->currentUid() == mark.uid;
}

// ---- The templates and the selection ----

void SettingsHealthFormSection::resetUserValues() {
  // What is still on its way for the previous user is dropped on arrival.
  ++_userGeneration;
  _customForms.clear();
  _selectedFormId.reset();
  _formUrl.reset();
  _qrCodeUrl.reset();
  // A generation still running for the previous user returns without clearing this flag, so it has
  // to be cleared here.
  _generatingForm = false;
  Q_EMIT changed();
}

void SettingsHealthFormSection::loadCustomForms() {
  const HealthFormErrorCallback onDecodeError = [](std::exception_ptr error) {
    qCWarning(lcSettings).noquote() << "Failed to decode custom health forms:" << exceptionText(error);
  };
  // Only the list is replaced. The selected id stays, even if its template is no longer listed;
  // openFormBuilder checks for that after its reload.
  _customForms = _services.forms->loadTemplates(onDecodeError);
  Q_EMIT changed();
}

Task<void> SettingsHealthFormSection::restoreSelectedCustomForm(std::optional<HealthFormTemplate> cachedTemplate,
                                                                bool publish) {
  QPointer<SettingsHealthFormSection> self(this);
  const UserMark mark = userMark();
  const HealthFormErrorCallback onError = [](std::exception_ptr error) {
    qCWarning(lcSettings).noquote() << "Failed to save default healthDeclarationTemplate:" << exceptionText(error);
  };
  Task<HealthFormSettingsState> restoring =
      _services.forms->restoreSelection(_customForms, std::move(cachedTemplate), onError, publish);
  const HealthFormSettingsState state = co_await std::move(restoring);
  // The result is dropped whole: neither the list nor the selection is taken over, and no message
  // appears.
  if (!self || !stillFor(mark)) co_return;
  _customForms = state.templates;
  _selectedFormId = state.selectedId;
  Q_EMIT changed();
  if (state.stillPublishedName) snack(texts().formsPublish_stillPublished(*state.stillPublishedName));
}

void SettingsHealthFormSection::snackPublishOutcome(HealthFormPublish outcome,
                                                    const std::optional<QString>& published) const {
  if (const std::optional<QString> text =
          healthFormPublishNotice(outcome, texts(), published, texts().settingsSaveFaults_formNotPublished()))
    snack(*text);
}

Task<void> SettingsHealthFormSection::selectForm(std::optional<QString> id) {
  QPointer<SettingsHealthFormSection> self(this);
  const UserMark mark = userMark();
  // The new choice is shown before the service is asked. The id is copied here because the call
  // below moves it away.
  _selectedFormId = id;
  Q_EMIT changed();
  // The choice is kept on this device before it is published: it stays shown, and a publish that
  // failed or found nobody signed in is said.
  Task<HealthFormPublish> selecting = _services.forms->selectTemplate(std::move(id), _customForms, saveErrorReport());
  const HealthFormPublish outcome = co_await std::move(selecting);
  if (!self || !stillFor(mark)) co_return;
  snackPublishOutcome(outcome, std::nullopt);
}

void SettingsHealthFormSection::openBuilder() {
  detach(openFormBuilder(HealthFormSettingsService::templateForEditing(_selectedFormId, _customForms)),
         "settings.openFormBuilder");
}

Task<void> SettingsHealthFormSection::openFormBuilder(HealthFormTemplate tmpl) {
  QPointer<SettingsHealthFormSection> self(this);
  if (!_hooks.openBuilder) co_return;
  // The mark is taken before the builder opens, since the user can change while it is on screen.
  const UserMark mark = userMark();
  Task<std::optional<HealthFormTemplate>> editing = _hooks.openBuilder(std::move(tmpl));
  const std::optional<HealthFormTemplate> edited = co_await std::move(editing);
  if (!self) co_return;
  if (!stillFor(mark)) {
    // Made for the user signed in before: it goes into nobody else's list, and becomes that
    // user's draft again so that the edits are not lost.
    if (edited) {
      qCWarning(lcSettings) << "A form saved before the change of user was kept as that user's draft";
      try {
        // The id comes from the mark, not from the service, whose current user is already somebody
        // else or nobody. A failure here is only logged.
        _services.forms->keepAsDraftOf(mark.uid, *edited);
      } catch (...) {
        qCWarning(lcSettings).noquote() << "Keeping the form as a draft failed:" << exceptionText(std::current_exception());
      }
    }
    co_return;
  }
  // The list is read again whether or not something was saved, because templates can also be
  // deleted inside the builder.
  loadCustomForms();
  if (!edited) {
    // Left with Back: a selected template deleted in the builder does not stay selected, and
    // nothing is published in its place.
    if (_selectedFormId && !HealthFormTemplateSelection::byId(_customForms, _selectedFormId)) {
      Task<void> restoring = restoreSelectedCustomForm(_services.forms->publishedTemplate(), /*publish=*/false);
      co_await std::move(restoring);
    }
    co_return;
  }
  HealthFormSettingsState state;
  try {
    // A failed publication is reported through the callback or in the returned state, whereas an
    // exception is treated as a failure to store. In that case the list loaded above stays shown
    // and the saved message is not given.
    Task<HealthFormSettingsState> saving = _services.forms->saveEditedTemplate(*edited, saveErrorReport());
    state = co_await std::move(saving);
  } catch (...) {
    qCWarning(lcSettings).noquote() << "Storing the saved form failed:" << exceptionText(std::current_exception());
    if (self && stillFor(mark)) snack(texts().settingsSaveFaults_formNotStored());
    co_return;
  }
  if (!self || !stillFor(mark)) co_return;
  _customForms = state.templates;
  _selectedFormId = state.selectedId;
  Q_EMIT changed();
  snackPublishOutcome(state.publish, texts().settingsSections_formSaved());
}

void SettingsHealthFormSection::previewSelectedTemplate() {
  const std::optional<HealthFormTemplate> preview =
      HealthFormSettingsService::previewTemplate(_selectedFormId, _customForms);
  // With no template to preview, or no preview hook, nothing happens.
  if (preview && _hooks.showPreview) _hooks.showPreview(*preview);
}

// ---- The hosted form and its QR code ----

Task<void> SettingsHealthFormSection::createSelectedFormAndQr() {
  const std::optional<HealthFormTemplate> chosen = HealthFormTemplateSelection::preferred(_customForms, _selectedFormId);
  // Leaving before the work starts means the generating flag is not raised when there is no
  // template to use.
  if (!chosen) co_return;
  Task<void> creating = createFormAndQr(*chosen);
  co_await std::move(creating);
}

Task<void> SettingsHealthFormSection::createFormAndQr(HealthFormTemplate tmpl) {
  QPointer<SettingsHealthFormSection> self(this);
  const UserMark mark = userMark();
  // Raised before the wait, so that the page can show the work in progress; lowered below on
  // success and on failure alike.
  _generatingForm = true;
  Q_EMIT changed();
  bool failed = false;
  try {
    Task<GeneratedFormQr> creating = _qr->createFormAndQr(std::move(tmpl));
    const GeneratedFormQr generated = co_await std::move(creating);
    // The previous user's form is never shown to the next one.
    if (!self || !stillFor(mark)) co_return;
    _formUrl = generated.formUrl;
    _qrCodeUrl = generated.qrCodeUrl;
    Q_EMIT changed();
    snack(texts().settingsSections_formGenerated());
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (self) qCWarning(lcSettings).noquote() << "Form generation failed:" << exceptionText(failure);
    failed = true;
  }
  // A stale operation must not lower the flag: after a reset it may already stand for a generation
  // started by the next user.
  if (!self || !stillFor(mark)) co_return;
  if (failed) snack(texts().settingsSections_formGenerateFailed());
  _generatingForm = false;
  Q_EMIT changed();
}

void SettingsHealthFormSection::loadQrOnce() {
  if (_qrLoaded) return;
  // Set before the read starts, so a second call made during the wait starts no other read. It
  // also stays set after a failure; loadQrIfExists can still be called directly to try again.
  _qrLoaded = true;
  detach(loadQrIfExists(), "settings.loadQrIfExists");
}

Task<void> SettingsHealthFormSection::loadQrIfExists() {
  QPointer<SettingsHealthFormSection> self(this);
  const UserMark mark = userMark();
  bool failed = false;
  try {
    Task<std::optional<ClinicFormRecord>> reading = _qr->fetchLatestFormForCurrentClinic();
    const std::optional<ClinicFormRecord> record = co_await std::move(reading);
    // A clinic without a stored form is no error: the addresses stay as they are and nothing is
    // said.
    if (!record || !self || !stillFor(mark)) co_return;
    _formUrl = record->formUrl;
    _qrCodeUrl = record->qrCodeUrl;
    Q_EMIT changed();
  } catch (const RepoFailure& failure) {
    // Only repository failures are handled here; other exceptions leave the coroutine. The log
    // prefers the underlying cause, where there is one, to the failure's own text.
    qCWarning(lcSettings).noquote() << "loadQrIfExists ->"
                                    << (failure.cause() ? exceptionText(failure.cause()) : failure.toString());
    failed = true;
  }
  if (failed && self && stillFor(mark)) snack(texts().settingsSections_latestFormFailed());
}

Task<void> SettingsHealthFormSection::printQr() {
  // An address made only of spaces counts as unknown, just like a missing one.
  if (!_formUrl || _formUrl->trimmed().isEmpty()) {
    qCInfo(lcSettings) << "Print QR skipped: no form address is known yet";
    co_return;
  }
  QPointer<SettingsHealthFormSection> self(this);
  // False is a cancelled print dialog: nothing to say. A failure is said.
  bool failed = false;
  try {
    Task<bool> printing = _hooks.printQr(texts().settings_qr_printTitle(), *_formUrl);
    co_await std::move(printing);
  } catch (...) {
    qCWarning(lcSettings).noquote() << "Print QR failed:" << exceptionText(std::current_exception());
    failed = true;
  }
  if (failed && self) snack(texts().settingsSaveFaults_qrPrintFailed());
}

Task<void> SettingsHealthFormSection::openFormUrl() {
  if (!_formUrl) co_return;
  // The copy ensures that the address tested by the policy is the one launched, even if the stored
  // one changes during the wait.
  const QString address = *_formUrl;
  if (!_hooks.addressAllowed(address)) {
    qCWarning(lcSettings) << "Open form skipped: the form address is not one the app opens";
    snack(texts().settingsSaveFaults_formOpenFailed());
    co_return;
  }
  QPointer<SettingsHealthFormSection> self(this);
  const QUrl url(address);
  // Starting from false brings both kinds of failure to the same message: a launcher that answers
  // false and one that throws are logged separately, then reported once at the end.
  bool opened = false;
  try {
    Task<bool> launching = _hooks.launchUrl(url);
    opened = co_await std::move(launching);
    if (!opened) qCWarning(lcSettings) << "Open form failed: the launcher opened nothing";
  } catch (...) {
    qCWarning(lcSettings).noquote() << "Open form failed:" << exceptionText(std::current_exception());
  }
  if (!opened && self) snack(texts().settingsSaveFaults_formOpenFailed());
}
