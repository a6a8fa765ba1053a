// The journal note template of a cloud recording's detail page: the journal's templates, the
// template chosen for this recording and the editable template text that the summary is made
// with. The choice and an edited text are kept per recording; an edited text belongs to the
// template it was edited for, so choosing another template drops it.
//
// After a failed template fetch the recording's stored choice and text are left as they are until
// the templates load: with no templates to choose from, nothing would be chosen and the text the
// user wrote would be erased because the network failed.
//
// The owner binds the plain functions to one recording. The controller notifies through `changed`
// only until it is disposed; a result that arrives after disposal changes nothing.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "accounts/tolbek_records.h"
#include "base/async/task.h"
#include "base/async/value_notifier.h"

class RecordingTemplateOverridesRepo;

class RecordingDetailTemplateController : public QObject {
  Q_OBJECT
 public:
  // Shown for a failed fetch whose failure carries no text of its own, in every language.
  static constexpr QLatin1String kFetchFailureText{"Failed to fetch templates"};

  struct Functions {
    std::function<Task<QList<TolbekTemplate>>()> fetchTemplates;
    // The user's default journal template, or none.
    std::function<Task<std::optional<QString>>()> fetchDefaultTemplateId;
    // The recording's stored choice and text.
    std::function<Task<std::optional<QString>>()> readSelectedId;
    std::function<Task<void>(QString)> saveSelectedId;
    // (template id) → the recording's text for that template, or none.
    std::function<Task<std::optional<QString>>(QString)> readOverride;
    // (template id, text).
    std::function<Task<void>(QString, QString)> saveOverride;
    std::function<Task<void>()> clearOverrideText;
    std::function<Task<void>()> clearSelectionAndOverride;
    // (template id) → the device's own text for the user's default template, or none.
    std::function<std::optional<QString>(QString)> readStoredDeviceOverride;
  };

  // Binds the six per-recording functions of `functions` to `repo` for `recordingId`.
  static Functions withRecordingOverrides(Functions functions, std::shared_ptr<RecordingTemplateOverridesRepo> repo,
                                          QString recordingId);

  explicit RecordingDetailTemplateController(Functions functions, QObject* parent = nullptr);
  ~RecordingDetailTemplateController() override;

  // The template text the summary is made with, as edited.
  ValueNotifier<QString>& promptEditor() { return _promptEditor; }
  const QList<TolbekTemplate>& templates() const { return _templates; }
  const std::optional<QString>& selectedTemplateId() const { return _selectedTemplateId; }
  bool loading() const { return _loading; }
  const std::optional<QString>& error() const { return _error; }
  const std::optional<QString>& defaultTemplateId() const { return _defaultTemplateId; }
  bool disposed() const { return _disposed; }
  QString currentPrompt() const { return _promptEditor.value().trimmed(); }

  // Loads the default template id and the templates, then makes the initial choice. Also the
  // retry after a failed fetch.
  Task<void> initialize();
  // A failed fetch keeps the list it had.
  Task<void> refreshTemplates();
  // The stored choice, else the default template, when it is among the loaded templates; else
  // none. Does nothing after a failed fetch (see above).
  Task<void> applyInitialTemplateSelection();
  // Chooses a template (none clears the recording's choice and text). The initial choice shows the
  // recording's own text for it, else the device's text of the default template, else the
  // template's text; a later choice shows the template's text and drops the recording's text.
  Task<void> applyTemplateSelection(std::optional<QString> templateId, bool initial = false);
  // Back to the selected template's own text; false without a selection.
  Task<bool> resetOverride();
  // Keeps `text` as the recording's text for the selected template (nothing without one).
  Task<void> saveOverride(QString text);
  // Empties everything: the journal integration is off.
  void clearForDizoduRorari();

  void dispose();

  // The text shown for a failed fetch: the text a RepoFailure carries as its cause, else the fixed
  // text.
  static QString fetchErrorText(const std::exception_ptr& error);

 Q_SIGNALS:
  void changed();

 private:
  void _notify();
  QString templateText(const std::optional<QString>& id) const;

  Functions _functions;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

  ValueNotifier<QString> _promptEditor;
  QList<TolbekTemplate> _templates;
  std::optional<QString> _selectedTemplateId;
  bool _loading = false;
  std::optional<QString> _error;
  std::optional<QString> _defaultTemplateId;
  bool _disposed = false;
};
