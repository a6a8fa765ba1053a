/*
 * Holds the form being edited as one value per language, together with the text controllers of its
 * inputs, and moves it between templates, the stored draft and the page. An edit changes the maps,
 * emits a signal and saves a draft built from them. Writes to the store pass through one queue in
 * enqueueWrite and land in the order they were started, while reads go to the store directly.
 * Methods that wait keep a QPointer to the page and check it after the wait, because the page may
 * be gone by then. The constructor sets up a blank form without saving, and start then brings in
 * the draft or a given template.
 */
#include "forms/health_form_builder_state.h"

#include <QCoroFuture>
#include <QPointer>
#include <QPromise>
#include <exception>

#include "accounts/form_languages.h"
#include "base/text/app_ids.h"
#include "forms/forms_log.h"
#include "forms/views/fb_tokens.h"

namespace {

// Matched with startsWith. "submit_" does not cover "submitAnother_", so both are listed;
// "formName" has no language part.
const QString kEditorCtrlPrefixes[] = {QStringLiteral("label_"),         QStringLiteral("title_"),
                                       QStringLiteral("thanksHeading_"), QStringLiteral("thanksBody_"),
                                       QStringLiteral("submit_"),        QStringLiteral("submitAnother_"),
                                       QStringLiteral("formName")};

// Runs one write once the one before it has landed; a failed write is logged and the queue goes
// on. `landed` hears whether it did.
Task<void> writeAfter(QFuture<void> previous, std::shared_ptr<HealthFormBuilderStore> store,
                      std::function<Task<void>(HealthFormBuilderStore&)> write, std::shared_ptr<QPromise<void>> done,
                      const char* what, std::function<void(bool)> landed) {
  // This wait is what keeps the writes in order. The earlier future finishes even when its write
  // failed, so one failure does not hold up the rest.
  co_await previous;
  bool ok = false;
  try {
    // The closure stays in this coroutine's frame until the write is over, so what it captured,
    // such as the draft, lives as long as the task that may refer to it.
    Task<void> running = write(*store);
    co_await std::move(running);
    ok = true;
  } catch (const std::exception& e) {
    qCWarning(lcForms) << "Health form builder:" << what << "failed:" << e.what();
  } catch (...) {
    qCWarning(lcForms) << "Health form builder:" << what << "failed";
  }
  // Called before the promise finishes, so the outcome is recorded before the next write or a
  // waiting caller goes on.
  if (landed) landed(ok);
  // Reached after a failure too. Without it each later write would wait forever.
  done->finish();
}

}  // namespace

// ---- HealthFormTextController ----

HealthFormTextController::HealthFormTextController(const QString& text) {
  _document.setPlainText(text);
  // The cursor starts behind the last character.
  _anchor = _position = static_cast<int>(text.size());
}

void HealthFormTextController::setSelection(int anchor, int position) {
  _anchor = anchor;
  _position = position;
}

// Replaces the text but keeps the selection where it still fits. With the cursor at 5 in "hello",
// a change to "hi" puts it at 2, the new end; a change to "hello there" leaves it at 5. Equal text
// returns early, so the document isn't rebuilt when an input's own text comes back to it.
void HealthFormTextController::setText(const QString& text) {
  if (_document.toPlainText() == text) return;
  const int length = static_cast<int>(text.size());
  _document.setPlainText(text);
  const bool fits = _anchor >= 0 && _position >= 0 && _anchor <= length && _position <= length;
  if (!fits) _anchor = _position = length;
}

// ---- Construction and start ----

HealthFormBuilderPageState::HealthFormBuilderPageState(Deps deps, QObject* parent)
    : QObject(parent), _deps(std::move(deps)), _writesDone(QtFuture::makeReadyFuture()) {
  if (!_deps.newId) _deps.newId = [] { return AppIds::uuidV4(); };
  // Gives every language its entries before anything is loaded. No draft is saved here, so the
  // stored one is still there for start to read.
  applyEditableState(HealthFormEditableState::blank());
}

HealthFormBuilderPageState::~HealthFormBuilderPageState() = default;

// The two loads run side by side and neither waits for the other. The preview flag may arrive
// before or after the form.
void HealthFormBuilderPageState::start(std::optional<HealthFormTemplate> formTemplate) {
  detach(loadAllTemplates(std::move(formTemplate)), "health form builder: loading the templates");
  detach(loadPreviewPaneFlag(), "health form builder: reading the preview pane flag");
}

Task<void> HealthFormBuilderPageState::loadAllTemplates(std::optional<HealthFormTemplate> formTemplate) {
  QPointer<HealthFormBuilderPageState> guard(this);
  std::shared_ptr<HealthFormBuilderStore> store = _deps.store;
  HealthFormTemplates templates;
  try {
    Task<HealthFormTemplates> loading = store->loadTemplates();
    templates = co_await std::move(loading);
  } catch (const std::exception& e) {
    qCWarning(lcForms) << "Health form builder: the template list could not be read:" << e.what();
  }
  // The page may have been destroyed during the wait; from here on members are touched, so this
  // check has to come first.
  if (!guard) co_return;
  _templates = std::move(templates);
  Q_EMIT changed();
  if (formTemplate) {
    // A draft of this very template holds edits left unsaved when the page was last left: they
    // win over the stored template.
    Task<bool> entering = loadDraft(formTemplate->id);
    const bool restored = co_await std::move(entering);
    if (!guard || restored) co_return;
    applyTemplate(*formTemplate);
    _templateId = formTemplate->id;
  } else {
    // The answer isn't needed: without a template id loadDraft itself puts the draft or a blank
    // form in place.
    Task<bool> entering = loadDraft(std::nullopt);
    co_await std::move(entering);
  }
}

Task<void> HealthFormBuilderPageState::loadPreviewPaneFlag() {
  QPointer<HealthFormBuilderPageState> guard(this);
  std::shared_ptr<HealthFormBuilderStore> store = _deps.store;
  std::optional<bool> open;
  try {
    Task<std::optional<bool>> reading = store->readPreviewPaneOpen();
    open = co_await std::move(reading);
  } catch (const std::exception& e) {
    qCWarning(lcForms) << "Health form builder: the preview pane flag could not be read:" << e.what();
  }
  // No stored flag keeps the current setting, and an equal one causes no signal.
  if (!guard || !open || *open == _previewPaneOpen) co_return;
  _previewPaneOpen = *open;
  Q_EMIT changed();
}

// With a template id, only a draft of that template is restored (with the id); anything else is
// left to the caller. Without one: the draft, or a blank form when none is stored.
Task<bool> HealthFormBuilderPageState::loadDraft(std::optional<QString> templateId) {
  QPointer<HealthFormBuilderPageState> guard(this);
  std::shared_ptr<HealthFormBuilderStore> store = _deps.store;
  HealthFormDraftRead read;
  try {
    Task<HealthFormDraftRead> reading = store->loadDraft();
    read = co_await std::move(reading);
  } catch (const std::exception& e) {
    qCWarning(lcForms) << "Health form builder: the draft could not be read:" << e.what();
    // A read that throws counts as unreadable, not as "no draft". Otherwise the branch below would
    // call newBlank, whose save replaces what is stored.
    read.unreadable = true;
  }
  if (!guard) co_return false;
  if (templateId) {
    // A draft of a form that never had a template id carries kDraftId, so it doesn't match a
    // stored template's id.
    if (!read.draft || read.draft->formTemplate.id != *templateId) co_return false;
    restoreDraft(*read.draft, templateId);
    co_return true;
  }
  // Left in place (and kept aside as it stood) when nothing of it reads; the first edit replaces
  // it. What reads of a draft that reads in part is taken up.
  if (read.unreadable && !read.draft) co_return false;
  if (!read.draft) {
    // Returns false although the form was set: true means only that a draft was restored.
    newBlank();
    co_return false;
  }
  // The id in the draft is dropped here, so saveAndClose will give the form a new one.
  restoreDraft(*read.draft, std::nullopt);
  co_return true;
}

// Nothing is saved here, since the state has just come from the store. If the draft can't be
// applied the failure is logged, and changed is still emitted.
void HealthFormBuilderPageState::restoreDraft(const HealthFormDraft& draft, const std::optional<QString>& templateId) {
  try {
    HealthFormEditableState state = HealthFormEditableState::fromDraft(draft, HealthFormEditableState::blank());
    // The caller decides the id, whatever fromDraft made of the one in the draft.
    state.id = templateId;
    applyEditableState(state);
    ensureCorePresenceForEnabled();
    mirrorStructuresAcrossEnabled();
    // The old controllers hold the text of the form before; dropping them makes ctrl create new
    // ones from the restored values.
    disposeEditorCtrls();
  } catch (const std::exception& e) {
    qCWarning(lcForms) << "Health form builder: the draft could not be applied:" << e.what();
  }
  Q_EMIT changed();
}

// ---- Values and controllers ----

void HealthFormBuilderPageState::setTabIndex(int index) {
  _tabIndex = index;
  Q_EMIT changed();
}

// Finds the controller for a key or creates it. An existing one is brought to the given text, so
// the form's value wins over what the input held. The map keeps ownership; callers get a plain
// pointer.
HealthFormTextController* HealthFormBuilderPageState::ctrl(const QString& key, const QString& text) {
  auto it = _ctrls.find(key);
  if (it == _ctrls.end()) it = _ctrls.emplace(key, std::make_unique<HealthFormTextController>(text)).first;
  else it->second->setText(text);
  return it->second.get();
}

// Looks up without creating; null when no input has asked for this key yet.
HealthFormTextController* HealthFormBuilderPageState::existingCtrl(const QString& key) const {
  const auto it = _ctrls.find(key);
  return it == _ctrls.end() ? nullptr : it->second.get();
}

QStringList HealthFormBuilderPageState::ctrlKeys() const {
  QStringList keys;
  for (const auto& [key, ctrl] : _ctrls) keys << key;
  return keys;
}

void HealthFormBuilderPageState::disposeCtrlsWherePrefix(const QString& prefix) {
  for (auto it = _ctrls.begin(); it != _ctrls.end();) {
    if (it->first.startsWith(prefix)) {
      // Moved aside, not destroyed, because views may still hold the plain pointer that ctrl gave
      // them. The generation count rises with each controller taken out.
      _disposedCtrls.push_back(std::move(it->second));
      ++_ctrlGeneration;
      it = _ctrls.erase(it);
    } else {
      ++it;
    }
  }
}

// The same for one exact key. An unknown key changes nothing, not even the generation.
void HealthFormBuilderPageState::disposeCtrl(const QString& key) {
  auto node = _ctrls.extract(key);
  if (!node.empty()) {
    _disposedCtrls.push_back(std::move(node.mapped()));
    ++_ctrlGeneration;
  }
}

void HealthFormBuilderPageState::disposeEditorCtrls() {
  for (const QString& prefix : kEditorCtrlPrefixes) disposeCtrlsWherePrefix(prefix);
}

// ---- Projection ----

HealthFormEditableState HealthFormBuilderPageState::editableState() const {
  return HealthFormEditableState::fromEditableState(_templateId, _selectedLang, _name, _titles, _questionsByLang,
                                                    _enabledLangs, _thankYouHeadingByLang, _thankYouBodyByLang,
                                                    _submitLabelByLang, _submitAnotherLabelByLang);
}

// Overwrites the whole form, id and selected language included. Each code in FormLanguages gets an
// entry in every map: what the state lacks becomes empty text, no questions or a language that is
// off, so nothing of the previous form remains for those codes. It neither signals nor saves;
// callers do that once the structure is in order.
void HealthFormBuilderPageState::applyEditableState(const HealthFormEditableState& state) {
  _templateId = state.id;
  _selectedLang = state.selectedLang;
  _name = state.name;
  const auto textOf = [](const OrderedMap<QString>& map, const QString& code) {
    const QString* found = map.find(code);
    return found ? *found : QString();
  };
  for (const QString& code : FormLanguages::codes()) {
    _titles.insert(code, textOf(state.titles, code));
    _thankYouHeadingByLang.insert(code, textOf(state.thankYouHeadingByLang, code));
    _thankYouBodyByLang.insert(code, textOf(state.thankYouBodyByLang, code));
    _submitLabelByLang.insert(code, textOf(state.submitLabelByLang, code));
    _submitAnotherLabelByLang.insert(code, textOf(state.submitAnotherLabelByLang, code));
    const std::vector<HealthQuestion>* questions = state.questionsByLang.find(code);
    _questionsByLang.insert(code, questions ? *questions : std::vector<HealthQuestion>{});
    const bool* on = state.enabledLangs.find(code);
    // A missing flag means off; the pointer has to be checked before it is read.
    _enabledLangs.insert(code, on && *on);
  }
}

HealthFormTemplate HealthFormBuilderPageState::snapshotTemplate() const {
  // A form without a template id goes into the draft under kDraftId. A real id is made only in
  // saveAndClose.
  return editableState().toTemplate(_templateId.value_or(QString::fromUtf16(kDraftId)));
}

// ---- Direct text changes ----

void HealthFormBuilderPageState::setName(const QString& name) {
  // The setters from here to setQuestionLabel emit a narrower signal than changed and leave the
  // controllers alone.
  _name = name;
  Q_EMIT nameEdited();
  saveDraft();
}

void HealthFormBuilderPageState::setTitle(const QString& lang, const QString& text) {
  _titles.insert(lang, text);
  Q_EMIT textEdited();
  saveDraft();
}

void HealthFormBuilderPageState::setThankYouHeading(const QString& lang, const QString& text) {
  _thankYouHeadingByLang.insert(lang, text);
  Q_EMIT textEdited();
  saveDraft();
}

void HealthFormBuilderPageState::setThankYouBody(const QString& lang, const QString& text) {
  _thankYouBodyByLang.insert(lang, text);
  Q_EMIT textEdited();
  saveDraft();
}

void HealthFormBuilderPageState::setSubmitLabel(const QString& lang, const QString& text) {
  _submitLabelByLang.insert(lang, text);
  Q_EMIT textEdited();
  saveDraft();
}

void HealthFormBuilderPageState::setSubmitAnotherLabel(const QString& lang, const QString& text) {
  _submitAnotherLabelByLang.insert(lang, text);
  Q_EMIT textEdited();
  saveDraft();
}

void HealthFormBuilderPageState::setQuestionLabel(const QString& lang, const QString& key, const QString& text) {
  // An unknown language or key changes no label, yet the signal and the save still follow.
  if (HealthQuestion* q = questionIn(lang, key)) q->label = text;
  Q_EMIT textEdited();
  saveDraft();
}

// The pointer leads into the language's question list, so use it at once: adding, removing or
// reordering questions can make it invalid.
HealthQuestion* HealthFormBuilderPageState::questionIn(const QString& lang, const QString& key) {
  std::vector<HealthQuestion>* list = _questionsByLang.find(lang);
  if (!list) return nullptr;
  // Of two with one key the later counts, as in the translations overview.
  for (auto it = list->rbegin(); it != list->rend(); ++it)
    if (it->key == key) return &*it;
  return nullptr;
}

// ---- Persistence ----

QFuture<void> HealthFormBuilderPageState::enqueueWrite(std::function<Task<void>(HealthFormBuilderStore&)> write,
                                                   const char* what, std::function<void(bool)> landed) {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  // The old end of the queue must be taken before _writesDone is replaced. The other way round the
  // write would wait for its own promise and never start.
  QFuture<void> previous = _writesDone;
  _writesDone = done->future();
  detach(writeAfter(previous, _deps.store, std::move(write), done, what, std::move(landed)),
         "health form builder write");
  // Finishes once the write has been tried, whether or not it landed. Success is told only through
  // `landed`.
  return _writesDone;
}

void HealthFormBuilderPageState::saveDraft() {
  // The snapshot is taken now, not when the write's turn comes, so later edits don't alter it.
  // Three quick edits queue three drafts, and the third is the one left in the store.
  HealthFormDraft draft{snapshotTemplate(), _selectedLang};
  // The writes land in the order they were started: the last one to answer says how things stand.
  enqueueWrite([draft = std::move(draft)](HealthFormBuilderStore& store) { return store.saveDraft(draft); },
               "saving the draft", [guard = QPointer<HealthFormBuilderPageState>(this)](bool landed) {
                 // Signals only when the flag flips. With the flag false, a landed write gives
                 // false == false and returns; a failed one gives false == true, so the flag
                 // becomes true and the signal goes out. The next landed write turns it back.
                 if (!guard || guard->_draftNotSaved == !landed) return;
                 guard->_draftNotSaved = !landed;
                 Q_EMIT guard->draftNotSavedChanged();
               });
}

void HealthFormBuilderPageState::applyTemplate(const HealthFormTemplate& formTemplate) {
  const HealthFormEditableState state =
      HealthFormEditableState::fromTemplate(formTemplate, formTemplate.id, editableState(), _selectedLang, true);
  applyEditableState(state);
  ensureCorePresenceForEnabled();
  mirrorStructuresAcrossEnabled();
  Q_EMIT changed();
  disposeEditorCtrls();
  // Comes last, because the snapshot is taken at this call and has to include the core questions
  // and the mirrored structure.
  saveDraft();
}

// The save at the end replaces the stored draft, so anything worth keeping must be written or
// returned before this is called.
void HealthFormBuilderPageState::newBlank() {
  applyEditableState(HealthFormEditableState::blank());
  Q_EMIT changed();
  disposeEditorCtrls();
  saveDraft();
}

// Does nothing for a form without a template id. The shortened list is worked out before the
// question is asked, but _templates takes it only after a yes, so a no leaves everything as it
// was.
Task<void> HealthFormBuilderPageState::deleteCurrentTemplate() {
  if (!_templateId) co_return;
  QPointer<HealthFormBuilderPageState> guard(this);
  HealthFormBuilderDialogs* dialogs = _deps.dialogs;
  const HealthFormTemplateRemovalResult removal = HealthFormTemplateSelection::removeById(_templates, *_templateId);
  // The current id may not be in the list; the dialog then shows the plain word "template".
  const QString shown = removal.removed ? removal.removed->name : QStringLiteral("template");
  Task<bool> asking = dialogs->confirmDeleteTemplate(shown);
  const bool confirmed = co_await std::move(asking);
  if (!guard || !confirmed) co_return;
  _templates = removal.templates;
  _templateId.reset();
  Q_EMIT changed();
  HealthFormTemplates kept = _templates;
  // Waits its turn behind any draft saves already queued. The closure has its own copy of the
  // list, so it doesn't depend on the page.
  QFuture<void> stored = enqueueWrite(
      [kept](HealthFormBuilderStore& store) { return store.saveTemplates(kept); }, "saving the template list");
  co_await stored;
  if (!guard) co_return;
  newBlank();
  // The placeholder is filled in after the language is chosen, so each translation can put the
  // name where it belongs.
  dialogs->showSnack(text("Template “{name}” deleted", "Mallen ”{name}” togs bort", "Шаблон «{name}» видалено",
                          "تم حذف القالب «{name}»")
                         .replace(QStringLiteral("{name}"), shown));
}

// ---- Flow ----

Task<std::optional<HealthFormTemplate>> HealthFormBuilderPageState::saveAndClose() {
  // Completes the structure first, so that the check and the finished template both see the core
  // questions and the same structure in each enabled language.
  ensureCorePresenceForEnabled();
  mirrorStructuresAcrossEnabled();
  if (const std::optional<HealthFormValidationIssue> issue =
          HealthFormValidation::firstIssue(_enabledLangs, _questionsByLang)) {
    // An issue stops the save: the message is shown, nothing is returned and the draft stays.
    _deps.dialogs->showSnack(validationMessage(*issue));
    co_return std::nullopt;
  }
  // Built before the wait, so edits made meanwhile don't reach the returned form. An existing
  // template keeps its id; a new form gets one from newId. Putting the result in the template list
  // is not done here.
  const HealthFormTemplate finished = editableState().toTemplate(_templateId ? *_templateId : _deps.newId(), true);
  QPointer<HealthFormBuilderPageState> guard(this);
  // Queued like the saves. Removing the draft directly could overtake a save still waiting, which
  // would then write the draft back.
  QFuture<void> cleared =
      enqueueWrite([](HealthFormBuilderStore& store) { return store.clearDraft(); }, "removing the draft");
  co_await cleared;
  if (!guard) co_return std::nullopt;
  co_return finished;
}

// Removes the draft behind the queued saves, then starts a blank form, which queues a draft of its
// own.
Task<void> HealthFormBuilderPageState::discard() {
  QPointer<HealthFormBuilderPageState> guard(this);
  QFuture<void> cleared =
      enqueueWrite([](HealthFormBuilderStore& store) { return store.clearDraft(); }, "removing the draft");
  co_await cleared;
  if (!guard) co_return;
  newBlank();
}

QString HealthFormBuilderPageState::validationMessage(const HealthFormValidationIssue& issue) const {
  switch (issue.kind) {
    case HealthFormValidationIssueKind::noEnabledLanguage:
      return text("Enable at least one language to save the form.",
                  "Aktivera minst ett språk för att spara formuläret.",
                  "Увімкніть принаймні одну мову, щоб зберегти форму.", "فعّل لغة واحدة على الأقل لحفظ النموذج.");
    case HealthFormValidationIssueKind::missingQuestionLabel:
    case HealthFormValidationIssueKind::missingOptionLabel: {
      // A language without a native name is shown by its code, and a missing language as empty
      // text.
      const QString code = issue.lang.value_or(QString());
      const QString* native = FormLanguages::nativeNames().find(code);
      return text("Fill labels for all enabled languages. Missing label for “{key}” in {language}.",
                  "Fyll i etiketter för alla aktiverade språk. Saknad etikett för ”{key}” på {language}.",
                  "Заповніть мітки для всіх увімкнених мов. Відсутня мітка для «{key}» мовою {language}.",
                  "املأ التسميات لجميع اللغات المفعّلة. التسمية مفقودة لـ «{key}» في {language}.")
          .replace(QStringLiteral("{key}"), issue.displayKey())
          .replace(QStringLiteral("{language}"), native ? *native : code);
    }
    case HealthFormValidationIssueKind::duplicateKey:
      return text("Duplicate question key “{key}”. Keys must be unique.",
                  "Duplicerad frågenyckel ”{key}”. Nycklar måste vara unika.",
                  "Дубльований ключ питання «{key}». Ключі мають бути унікальними.",
                  "مفتاح السؤال «{key}» مكرر. يجب أن تكون المفاتيح فريدة.")
          .replace(QStringLiteral("{key}"), issue.key.value_or(QString()));
  }
  return {};
}

Task<void> HealthFormBuilderPageState::promptRename(QString key) {
  QPointer<HealthFormBuilderPageState> guard(this);
  Task<std::optional<QString>> asking = _deps.dialogs->promptText(
      text("Question key", "Frågenyckel", "Ключ питання", "مفتاح السؤال"), key, QStringLiteral("snake_case"));
  const std::optional<QString> answer = co_await std::move(asking);
  if (!guard || !answer) co_return;
  // Spaces around the answer don't count: " age " for the key "age" is no change. Cancelling, an
  // empty answer or the same key ends here without a draft write.
  const QString newKey = answer->trimmed();
  if (newKey.isEmpty() || newKey == key) co_return;
  HealthQuestionStructureChange change;
  change.newKey = newKey;
  updateStructureEverywhere(key, change);
}

Task<void> HealthFormBuilderPageState::confirmDeleteCustom(QString key) {
  QPointer<HealthFormBuilderPageState> guard(this);
  Task<bool> asking = _deps.dialogs->confirmDeleteCustomQuestion(key);
  const bool confirmed = co_await std::move(asking);
  if (!guard || !confirmed) co_return;
  // Whether the question may go is decided in there: a core question is refused even after a yes.
  removeEverywhereByKey(key);
}

void HealthFormBuilderPageState::handleSetupLanguageChanged(const QString& code, bool on) {
  if (on) {
    enableLang(code);
  } else if (!FormLanguages::enabledCodes(_enabledLangs, code).isEmpty()) {
    disableLang(code);
  } else {
    _deps.dialogs->showSnack(text("At least one language must be enabled", "Minst ett språk måste vara aktiverat",
                                  "Потрібно увімкнути принаймні одну мову", "يجب تفعيل لغة واحدة على الأقل"));
  }
}

void HealthFormBuilderPageState::showQrPrintingComingSoon() {
  _deps.dialogs->showSnack(
      text("QR printing coming soon", "QR-utskrift kommer snart", "Друк QR незабаром", "طباعة رمز QR قريبًا"));
}

// False means the window width does not allow the pane, and neither the flag nor the store is
// touched.
bool HealthFormBuilderPageState::togglePreviewPane(int windowWidth) {
  if (!paneAvailable(windowWidth)) return false;
  _previewPaneOpen = !_previewPaneOpen;
  Q_EMIT changed();
  // Copied because the write may run after another toggle. Opening and closing quickly stores
  // true, then false, which matches the page in the end.
  const bool open = _previewPaneOpen;
  enqueueWrite([open](HealthFormBuilderStore& store) { return store.savePreviewPaneOpen(open); },
               "saving the preview pane flag");
  return true;
}

// Callers give the texts in the fixed order English, Swedish, Ukrainian, Arabic. All four are
// plain strings, so the compiler won't notice a swap.
QString HealthFormBuilderPageState::text(const char* en, const char* sv, const char* uk, const char* ar) const {
  return FbText{en, sv, uk, ar}.inLanguage(_deps.interfaceLanguage);
}
