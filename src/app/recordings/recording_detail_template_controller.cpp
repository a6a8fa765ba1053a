/*
 * Loads the journal's templates, settles which one applies to a recording and keeps the editable
 * text in step with that choice. initialize runs the stages in order, default id, template list,
 * initial choice, and each relies on members the earlier ones filled. applyTemplateSelection
 * serves both the first and later choices: it records the id, stores it and then sets the editor's
 * text. Functions are copied to locals before a wait, and a shared flag tells a resumed coroutine
 * whether the controller still exists.
 */
#include "recordings/recording_detail_template_controller.h"

#include <typeinfo>

#include "base/errors/repo_failure.h"
#include "recordings/recording_template_overrides_repo.h"
#include "recordings/recordings_log.h"
#include "schedule/tolbek_repo.h"

RecordingDetailTemplateController::Functions RecordingDetailTemplateController::withRecordingOverrides(
    Functions functions, std::shared_ptr<RecordingTemplateOverridesRepo> repo, QString recordingId) {
  // The functions not replaced below, the two fetches and readStoredDeviceOverride, stay as the
  // caller set them. Each new lambda shares ownership of the repo.
  Functions f = std::move(functions);
  f.readSelectedId = [repo, recordingId]() { return repo->readSelectedTemplateId(recordingId); };
  f.saveSelectedId = [repo, recordingId](QString id) { return repo->saveSelectedTemplateId(recordingId, std::move(id)); };
  f.readOverride = [repo, recordingId](QString id) { return repo->readOverrideFor(recordingId, std::move(id)); };
  f.saveOverride = [repo, recordingId](QString id, QString text) {
    return repo->saveOverride(recordingId, std::move(id), std::move(text));
  };
  f.clearOverrideText = [repo, recordingId]() { return repo->clearOverrideText(recordingId); };
  f.clearSelectionAndOverride = [repo, recordingId]() { return repo->clearSelectionAndOverride(recordingId); };
  return f;
}

RecordingDetailTemplateController::RecordingDetailTemplateController(Functions functions, QObject* parent)
    : QObject(parent), _functions(std::move(functions)) {}

RecordingDetailTemplateController::~RecordingDetailTemplateController() {
  dispose();
  *_alive = false;
}

void RecordingDetailTemplateController::_notify() {
  if (!_disposed) Q_EMIT changed();
}

// An exception_ptr shows its type only by being rethrown, so `error` must not be null. A
// RepoFailure caused by a plain AppException with message X gives X; a missing cause, a subclass
// or another type falls through the handlers to the fixed text.
QString RecordingDetailTemplateController::fetchErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const RepoFailure& failure) {
    if (failure.cause()) {
      try {
        std::rethrow_exception(failure.cause());
      } catch (const AppException& cause) {
        // A cause that is only a text is a plain AppException; typed failures keep the fixed text.
        if (typeid(cause) == typeid(AppException)) return cause.message();
      } catch (...) {
      }
    }
  } catch (...) {
  }
  return kFetchFailureText;
}

// An id that is not among the loaded templates gives an empty text, just as no id does.
QString RecordingDetailTemplateController::templateText(const std::optional<QString>& id) const {
  if (!id) return {};
  const std::optional<TolbekTemplate> found = TolbekTemplateSelection::byId(_templates, *id);
  return found ? found->text : QString();
}

Task<void> RecordingDetailTemplateController::initialize() {
  const std::shared_ptr<bool> alive = _alive;
  const auto fetchDefault = _functions.fetchDefaultTemplateId;
  std::optional<QString> defaultId = co_await fetchDefault();
  if (!*alive || _disposed) co_return;
  _defaultTemplateId = std::move(defaultId);
  // A failed fetch does not throw out of this call; it leaves _error set, and the initial
  // selection stops on that.
  co_await refreshTemplates();
  if (!*alive || _disposed) co_return;
  co_await applyInitialTemplateSelection();
}

Task<void> RecordingDetailTemplateController::refreshTemplates() {
  const std::shared_ptr<bool> alive = _alive;
  const auto fetch = _functions.fetchTemplates;
  _loading = true;
  _error.reset();
  _notify();
  // The outcome leaves the try block in locals, so success and failure both pass the alive check
  // before a member is written.
  std::optional<QList<TolbekTemplate>> fetched;
  std::exception_ptr failure;
  try {
    QList<TolbekTemplate> list = co_await fetch();
    fetched = std::move(list);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return;
  if (fetched) {
    _templates = std::move(*fetched);
    _error.reset();
  } else {
    qCWarning(lcRecordings).noquote() << QStringLiteral("template fetch failed: ") + exceptionText(failure);
    _error = fetchErrorText(failure);
  }
  _loading = false;
  _notify();
}

Task<void> RecordingDetailTemplateController::applyInitialTemplateSelection() {
  // Without templates from the journal, choosing would erase the recording's choice and text.
  if (_error) co_return;
  const std::shared_ptr<bool> alive = _alive;
  const auto readSelected = _functions.readSelectedId;
  const std::optional<QString> stored = co_await readSelected();
  if (!*alive) co_return;
  const std::optional<QString> chosen =
      TolbekTemplateSelection::preferredId({stored, _defaultTemplateId}, _templates);
  // `true` takes the path that reads the recording's stored text; the default would erase an
  // edited text whenever the initial choice is made.
  co_await applyTemplateSelection(chosen, true);
}

Task<void> RecordingDetailTemplateController::applyTemplateSelection(std::optional<QString> templateId, bool initial) {
  const std::shared_ptr<bool> alive = _alive;
  const Functions f = _functions;
  _selectedTemplateId = templateId;
  _notify();
  if (!templateId) {
    if (!_disposed) _promptEditor.set(QString());
    co_await f.clearSelectionAndOverride();
    co_return;
  }
  const QString id = *templateId;
  // An exception from the store goes to whoever awaits this, before the editor's text is changed.
  co_await f.saveSelectedId(id);
  if (!*alive) co_return;
  const QString ownText = templateText(id);
  const std::optional<QString> defaultId = _defaultTemplateId;
  QString text;
  if (initial) {
    std::optional<QString> stored = co_await f.readOverride(id);
    if (!*alive) co_return;
    // The device's text is used only for the default template and only when the recording has
    // none. An empty stored text still counts as stored: the optional is tested, not its content,
    // so the editor then shows nothing.
    if (!stored && defaultId == id && f.readStoredDeviceOverride) stored = f.readStoredDeviceOverride(id);
    text = stored ? *stored : ownText;
  } else {
    // Choosing the template that is already selected also drops the edited text.
    co_await f.clearOverrideText();
    if (!*alive) co_return;
    text = ownText;
  }
  // The editor is a notifier of its own, outside the guard in _notify, so disposal is tested here
  // as well.
  if (!_disposed) _promptEditor.set(text);
}

Task<bool> RecordingDetailTemplateController::resetOverride() {
  if (!_selectedTemplateId) co_return false;
  // Copied before the wait; afterwards no member is used, so no alive check is needed. The editor
  // changes first, and true is returned only once the stored text has been cleared.
  const auto clearText = _functions.clearOverrideText;
  _promptEditor.set(templateText(_selectedTemplateId));
  co_await clearText();
  co_return true;
}

Task<void> RecordingDetailTemplateController::saveOverride(QString text) {
  if (!_selectedTemplateId) co_return;
  const auto save = _functions.saveOverride;
  // The id is fixed before the wait, so the text goes to the template selected at the time of the
  // call.
  const QString id = *_selectedTemplateId;
  co_await save(id, std::move(text));
}

// Empties memory only and calls no store function. The selection goes before the editor's text, so
// a listener that answers the editor's change with saveOverride finds no selection and stores
// nothing.
void RecordingDetailTemplateController::clearForDizoduRorari() {
  _templates.clear();
  _selectedTemplateId.reset();
  _error.reset();
  _loading = false;
  _defaultTemplateId.reset();
  _promptEditor.set(QString());
  _notify();
}

void RecordingDetailTemplateController::dispose() { _disposed = true; }
