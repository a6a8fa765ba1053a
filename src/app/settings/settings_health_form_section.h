// The settings screen's health forms: the user's custom health-declaration templates with the
// selected one, the form builder and the patient preview, and the hosted patient form with its QR
// code (generate, the newest one, print, open). The settings page owns one section, hands its
// values and operations to the health forms card and the QR card, and rebuilds them at `changed`.
//
// The form's address comes from the network (a service's answer or a stored record): it is opened
// only when the form address policy accepts it, and the QR is printed only for a known address.
// A section that goes while an operation waits drops the result, and so does one whose user has
// changed meanwhile. A publication, print or opening that fails is said in a snack bar, and so is
// a publication skipped because nobody is signed in, and a published form deleted on this device
// (it stays published: nothing is published in its place that the user did not choose).
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/task.h"
#include "forms/form_qr_service.h"
#include "forms/health_form_settings_service.h"
#include "forms/health_form_template_selection.h"

class AppLocalizations;
class FormsRepo;

class SettingsHealthFormSection : public QObject {
  Q_OBJECT
 public:
  struct Services {
    std::optional<HealthFormSettingsService> forms;  // default: a new service
    std::shared_ptr<FormsRepo> formsRepo;            // default: a new repository
    std::function<QString()> languageCode;           // default: the device's language
  };

  // What the section asks of the page.
  struct Hooks {
    std::function<const AppLocalizations&()> texts;
    std::function<void(const QString&)> showSnack;
    // Opens the builder with the template; completes with the edited template, or none when the
    // user left without saving.
    std::function<Task<std::optional<HealthFormTemplate>>(HealthFormTemplate)> openBuilder;
    std::function<void(HealthFormTemplate)> showPreview;
    // Default: FormQrService::printQr.
    std::function<Task<bool>(QString title, QString address)> printQr;
    // Default: the host's URL launcher.
    std::function<Task<bool>(QUrl)> launchUrl;
    // Default: FormAddressPolicy::allows.
    std::function<bool(const QString&)> addressAllowed;
  };

  SettingsHealthFormSection(Services services, Hooks hooks, QObject* parent = nullptr);
  ~SettingsHealthFormSection() override;

  const HealthFormTemplates& customForms() const { return _customForms; }
  const std::optional<QString>& selectedFormId() const { return _selectedFormId; }
  const std::optional<QString>& formUrl() const { return _formUrl; }
  const std::optional<QString>& qrCodeUrl() const { return _qrCodeUrl; }
  bool generatingForm() const { return _generatingForm; }
  // The QR card's flag: a form is listed and one is selected.
  bool hasSelection() const { return !_customForms.empty() && _selectedFormId.has_value(); }

  // The templates, the selection and the form's addresses back to none (at a change of user).
  void resetUserValues();

  // Called by the page's settings load.
  void loadCustomForms();
  // Publishes a default selection only with `publish` (the user settings were read, so that the
  // cached template stands for what the user document holds).
  Task<void> restoreSelectedCustomForm(std::optional<HealthFormTemplate> cachedTemplate, bool publish = true);
  // The first call reads the clinic's newest form; later calls do nothing.
  void loadQrOnce();
  Task<void> loadQrIfExists();

  Task<void> selectForm(std::optional<QString> id);
  // Starts the builder on the selected template (or a fresh default).
  void openBuilder();
  Task<void> openFormBuilder(HealthFormTemplate tmpl);
  void previewSelectedTemplate();
  Task<void> createSelectedFormAndQr();
  Task<void> createFormAndQr(HealthFormTemplate tmpl);
  // Only with a known form address; without one the request is logged and nothing is printed.
  Task<void> printQr();
  // Only a form address the policy accepts is handed to the launcher.
  Task<void> openFormUrl();
  void logHealthDeclarationTemplateSaveError(std::exception_ptr error) const;

 Q_SIGNALS:
  void changed();

 private:
  const AppLocalizations& texts() const { return _hooks.texts(); }
  void snack(const QString& text) const;
  // Logs a failed publication.
  HealthFormErrorCallback saveErrorReport() const;
  // Says a publish that failed or found nobody signed in; a publish that was written with
  // `published` (nothing when none).
  void snackPublishOutcome(HealthFormPublish outcome, const std::optional<QString>& published) const;
  // The user an operation started for: a result that arrives for another (or after a reset) is
  // dropped, never shown to or written for the user signed in now.
  struct UserMark {
    std::optional<QString> uid;
    quint64 generation = 0;
  };
  UserMark userMark() const;
  bool stillFor(const UserMark& mark) const;

  Services _services;
  Hooks _hooks;
  std::unique_ptr<FormQrService> _qr;

  HealthFormTemplates _customForms;
  std::optional<QString> _selectedFormId;
  std::optional<QString> _formUrl;
  std::optional<QString> _qrCodeUrl;
  bool _generatingForm = false;
  bool _qrLoaded = false;
  quint64 _userGeneration = 0;  // advanced by resetUserValues()
};
