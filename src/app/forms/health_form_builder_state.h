// The form builder's page state without its widgets: every value of the template being edited, the
// text documents of the editor's inputs, and the operations of the page (start, draft, applying and
// deleting templates, saving, discarding, the structural edits). The page view draws from it and
// rebuilds on `changed`.
//
// Every edit writes a draft of the whole form at once, so interrupted editing can be taken up
// again; while the last draft written could not be saved, the state says so. Writes are started
// without waiting; each carries a copy of the state taken when it was
// started, and they reach the store in the order they were started, whatever each takes. The draft
// removals of "Save & close" and "Discard" wait for every write started before them. Nothing here
// blocks: the store answers asynchronously, and a state destroyed meanwhile ignores the answers.
//
// Questions to the user (text prompts, confirmations) and notices go through
// HealthFormBuilderDialogs; the page answers them with its dialogs and snack bar.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/async/task.h"
#include "base/text/ordered_map.h"
#include "forms/health_form_builder_store.h"
#include "forms/health_form_editable_state.h"
#include "forms/health_form_template_selection.h"
#include "forms/health_form_validation.h"
#include "forms/health_question_structure_sync.h"

class HealthFormBuilderDialogs {
 public:
  virtual ~HealthFormBuilderDialogs() = default;
  // The text as typed, or none when cancelled.
  virtual Task<std::optional<QString>> promptText(QString title, QString initial, std::optional<QString> hint) = 0;
  virtual Task<bool> confirmDeleteCustomQuestion(QString key) = 0;
  virtual Task<bool> confirmDeleteTemplate(QString name) = 0;
  virtual void showSnack(const QString& text) = 0;
};

// The text of one input of the editor, with the selection the input last had. The input attaches
// `document`; replacing the text keeps the selection when it still fits.
class HealthFormTextController {
 public:
  explicit HealthFormTextController(const QString& text);
  QTextDocument* document() { return &_document; }
  QString text() const { return _document.toPlainText(); }
  int selectionStart() const { return _anchor; }
  int selectionEnd() const { return _position; }
  void setSelection(int anchor, int position);
  // Replaces the text; the selection is put back when both its ends are within the new text, and
  // is collapsed at the end of it otherwise.
  void setText(const QString& text);

 private:
  QTextDocument _document;
  int _anchor = 0;
  int _position = 0;
};

// One structural change of a question; exactly one member is set.
struct HealthQuestionStructureChange {
  std::optional<QString> newKey;
  std::optional<HFQType> type;
  std::optional<QString> inputType;
  std::optional<bool> required;
};

class HealthFormBuilderPageState : public QObject {
  Q_OBJECT
 public:
  static constexpr int kPaneMinWidth = 1180;
  static constexpr const char16_t* kDraftId = u"draft";

  struct Deps {
    std::shared_ptr<HealthFormBuilderStore> store;
    HealthFormBuilderDialogs* dialogs = nullptr;  // outlives the state
    QString interfaceLanguage;                    // "en", "sv", "uk"; any other gets Arabic
    std::function<QString()> newId;               // AppIds::uuidV4 when empty
  };
  explicit HealthFormBuilderPageState(Deps deps, QObject* parent = nullptr);
  ~HealthFormBuilderPageState() override;

  // Loads the template list and the pane flag without waiting. With a template: the stored draft
  // when it belongs to that template (edits left unsaved last time), else the template itself;
  // without one: the stored draft, or a blank form.
  void start(std::optional<HealthFormTemplate> formTemplate);
  // Completes when every draft or list write started so far has landed.
  QFuture<void> writesSettled() const { return _writesDone; }

  // ---- Values ----
  int tabIndex() const { return _tabIndex; }
  void setTabIndex(int index);
  const HealthFormTemplates& templates() const { return _templates; }
  const std::optional<QString>& templateId() const { return _templateId; }
  const QString& selectedLang() const { return _selectedLang; }
  const QString& name() const { return _name; }
  const OrderedMap<QString>& titles() const { return _titles; }
  const HealthQuestionsByLang& questionsByLang() const { return _questionsByLang; }
  const OrderedMap<bool>& enabledLangs() const { return _enabledLangs; }
  const OrderedMap<QString>& thankYouHeadingByLang() const { return _thankYouHeadingByLang; }
  const OrderedMap<QString>& thankYouBodyByLang() const { return _thankYouBodyByLang; }
  const OrderedMap<QString>& submitLabelByLang() const { return _submitLabelByLang; }
  const OrderedMap<QString>& submitAnotherLabelByLang() const { return _submitAnotherLabelByLang; }
  bool previewPaneOpen() const { return _previewPaneOpen; }

  // ---- Text controllers ----
  // The controller under the key, made with the text when there is none; a stored one whose text
  // differs takes the text (keeping its selection where it fits).
  HealthFormTextController* ctrl(const QString& key, const QString& text);
  HealthFormTextController* existingCtrl(const QString& key) const;
  QStringList ctrlKeys() const;
  void disposeCtrlsWherePrefix(const QString& prefix);
  void disposeEditorCtrls();
  // Controllers taken away keep their documents until this is called: the views built before may
  // still show them (an editor must not outlive the document it shows).
  void releaseDisposedCtrls() { _disposedCtrls.clear(); }
  // Counts the controllers taken away so far: a view made before the count changed may show one.
  int ctrlGeneration() const { return _ctrlGeneration; }

  // ---- Projection ----
  HealthFormEditableState editableState() const;
  void applyEditableState(const HealthFormEditableState& state);
  // The form as a template with the template's id, or "draft" without one; the name as typed.
  HealthFormTemplate snapshotTemplate() const;

  // ---- Direct text changes (inputs of the tabs); each writes the draft ----
  void setName(const QString& name);  // rebuilds: the app bar shows it
  void setTitle(const QString& lang, const QString& text);
  void setThankYouHeading(const QString& lang, const QString& text);
  void setThankYouBody(const QString& lang, const QString& text);
  void setSubmitLabel(const QString& lang, const QString& text);
  void setSubmitAnotherLabel(const QString& lang, const QString& text);
  // The label of the question with the key in that language only.
  void setQuestionLabel(const QString& lang, const QString& key, const QString& text);

  // ---- Persistence ----
  void saveDraft();
  // The last draft written did not reach the store (set when a draft write fails, cleared when a
  // later one lands).
  bool draftNotSaved() const { return _draftNotSaved; }
  void applyTemplate(const HealthFormTemplate& formTemplate);
  void newBlank();
  // Removes the edited template from the device's list after a confirmation, then starts blank.
  Task<void> deleteCurrentTemplate();

  // ---- Flow ----
  // The finished template, the draft removed first; none when the form cannot be saved yet (the
  // reason is shown) or the state went away meanwhile.
  Task<std::optional<HealthFormTemplate>> saveAndClose();
  // Removes the draft, then starts a blank form (which writes a blank draft).
  Task<void> discard();
  QString validationMessage(const HealthFormValidationIssue& issue) const;
  Task<void> promptRename(QString key);
  Task<void> confirmDeleteCustom(QString key);
  void handleSetupLanguageChanged(const QString& code, bool on);
  void showQrPrintingComingSoon();
  static bool paneAvailable(int windowWidth) { return windowWidth >= kPaneMinWidth; }
  bool paneShowing(int windowWidth) const { return paneAvailable(windowWidth) && _previewPaneOpen; }
  // Shows or hides the pane and stores the choice; gives false when the pane is not available at
  // this width (the page opens the full preview instead).
  bool togglePreviewPane(int windowWidth);

  // ---- Structural edits ----
  void updateTranslationLabel(const QString& lang, const QString& key, const QString& text);
  void removeEverywhereByKey(const QString& key);
  void updateStructureEverywhere(const QString& key, const HealthQuestionStructureChange& change);
  void updateOptionsForLang(const QString& key, const QString& lang, const QStringList& options);
  void reorderCustom(int oldIndex, int newIndex);
  void addQuestion();
  void enableLang(const QString& lang);
  void disableLang(const QString& lang);
  void switchLang(const QString& lang);
  void mirrorStructuresAcrossEnabled();
  void ensureCorePresenceForEnabled();

 Q_SIGNALS:
  // The page rebuilds its views.
  void changed();
  // A text was typed into the form (a title, a label, a message): what previews it follows, the
  // editor stays as it is.
  void textEdited();
  // The form's name was typed: what shows the name follows, the editor stays as it is.
  void nameEdited();
  // A custom question was added under `key` (the views are rebuilt after `changed`).
  void questionAdded(const QString& key);
  // draftNotSaved changed.
  void draftNotSavedChanged();

 private:
  Task<void> loadAllTemplates(std::optional<HealthFormTemplate> formTemplate);
  Task<void> loadPreviewPaneFlag();
  // Whether a draft was restored.
  Task<bool> loadDraft(std::optional<QString> templateId);
  void restoreDraft(const HealthFormDraft& draft, const std::optional<QString>& templateId);
  // Queues a store write after every one started before it; `landed` hears whether it did.
  QFuture<void> enqueueWrite(std::function<Task<void>(HealthFormBuilderStore&)> write, const char* what,
                             std::function<void(bool)> landed = {});
  QString text(const char* en, const char* sv, const char* uk, const char* ar) const;
  HealthQuestion* questionIn(const QString& lang, const QString& key);
  // Takes the controller under the key (if any) out of `_ctrls`, kept until releaseDisposedCtrls.
  void disposeCtrl(const QString& key);

  Deps _deps;
  QFuture<void> _writesDone;

  int _tabIndex = 1;
  HealthFormTemplates _templates;
  std::optional<QString> _templateId;
  QString _selectedLang;
  QString _name;
  OrderedMap<QString> _titles;
  HealthQuestionsByLang _questionsByLang;
  OrderedMap<bool> _enabledLangs;
  OrderedMap<QString> _thankYouHeadingByLang;
  OrderedMap<QString> _thankYouBodyByLang;
  OrderedMap<QString> _submitLabelByLang;
  OrderedMap<QString> _submitAnotherLabelByLang;
  bool _previewPaneOpen = true;
  bool _draftNotSaved = false;
  std::map<QString, std::unique_ptr<HealthFormTextController>> _ctrls;
  std::vector<std::unique_ptr<HealthFormTextController>> _disposedCtrls;
  int _ctrlGeneration = 0;
};
