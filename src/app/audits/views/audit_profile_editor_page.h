// The full-window editor of one audit checklist: its name, its markdown text (at most 20,000
// characters, in the monospaced style) and a live preview of the requirements the auditor will
// read from it. "Save" stores the checklist in the audit store and closes the page with the saved
// checklist; leaving closes it with none. A failed save is logged and leaves the page open.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "audits/visit_audit_records.h"
#include "base/async/task.h"

class KvButton;
class KvLabel;
class KvTextArea;
class KvTextController;
class QVBoxLayout;
class VisitAuditStore;

class AuditProfileEditorPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxMarkdownCharacters = 20000;
  static constexpr int kMinLines = 10;
  static constexpr int kMaxLines = 18;

  // Hears the page's result once: the saved checklist, or none when the user left.
  using Close = std::function<void(std::optional<VisitAuditProfile>)>;

  // `initial`: the checklist to edit, an unsaved copy, or none for a new checklist.
  AuditProfileEditorPage(VisitAuditStore& store, std::optional<VisitAuditProfile> initial, Close close,
                         QWidget* parent = nullptr);

  KvTextController* nameController() const { return _name; }
  KvTextController* markdownController() const { return _markdown; }
  KvTextArea* markdownEditor() const { return _markdownEditor; }
  KvButton* saveButton() const { return _save; }
  bool isSaving() const { return _saving; }
  bool canSave() const;
  // The rule titles the preview shows now, and its notes.
  QStringList previewTitles() const { return _previewTitles; }
  KvLabel* noRulesHint() const { return _noRules; }
  KvLabel* overLimitNote() const { return _overLimit; }
  KvLabel* counterView() const { return _counter; }

  // Starts saving when nothing is being saved and the text is not blank.
  void save();
  // Closes the page without a result.
  void leave();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static Task<void> runSave(QPointer<AuditProfileEditorPage> page, VisitAuditStore* store, QString markdown,
                            QString name, VisitAuditProfileSource source, std::optional<QString> id);
  void finish(std::optional<VisitAuditProfile> result);
  void markdownChanged();
  void updateSaveButton();
  void rebuildPreview();
  void fitMarkdownEditor();

  VisitAuditStore& _store;
  std::optional<VisitAuditProfile> _initial;
  Close _close;
  bool _closed = false;
  bool _saving = false;
  KvTextController* _name;
  KvTextController* _markdown;
  KvTextArea* _markdownEditor = nullptr;
  KvButton* _save = nullptr;
  KvLabel* _counter = nullptr;
  QVBoxLayout* _preview = nullptr;
  QStringList _previewTitles;
  KvLabel* _noRules = nullptr;
  KvLabel* _overLimit = nullptr;
};

// Opens the editor over the whole window of `context` and completes with the saved checklist, or
// with none when the user leaves (or the window goes) without saving.
Task<std::optional<VisitAuditProfile>> pushAuditProfileEditor(QWidget* context, VisitAuditStore& store,
                                                              std::optional<VisitAuditProfile> initial);
