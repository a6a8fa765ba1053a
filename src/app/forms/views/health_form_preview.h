// The patient's side of a health form, for staff to try: the questions of one form language with
// their inputs, the language chips, the required check on submit and the thank-you view. Nothing
// entered here is stored or sent. It draws in a fixed light palette whatever the app's theme.
#pragma once

#include <QDate>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "accounts/health_form_template.h"
#include "base/async/task.h"
#include "forms/health_form_preview_model.h"
#include "ui/widgets/modal_overlay.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

class HealthFormPreview : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 430;

  HealthFormPreview(HealthFormTemplate form, std::optional<QString> initialLang = std::nullopt,
                    std::function<void(const QString&)> onLanguageChanged = {}, QWidget* parent = nullptr);

  // New inputs from the parent: a given initial language that differs from the last one becomes
  // the asked-for language; answers that no longer fit the shown questions are dropped. Only the
  // blocks of the questions that changed are made anew while the rest of the form stays as it
  // was; the other blocks stay the same widgets (with their fields, the focus and the cursor).
  // A change of anything else it shows (the language, the enabled languages, the form's own
  // texts, the thank-you view) remakes the whole view.
  void setInputs(HealthFormTemplate form, std::optional<QString> initialLang);

  const HealthFormPreviewModel& model() const { return _model; }
  HealthFormPreviewModel& model() { return _model; }
  QString shownLanguage() const;
  // The date picker open for a date question, or none.
  ModalOverlay* datePicker() const { return _datePicker; }
  // What the picker opened with (tests look at the range and the starting day).
  const HealthFormDatePickerDefaults& lastPickerDefaults() const { return _pickerDefaults; }

 protected:
  bool event(QEvent* event) override;

 private:
  // What the parts around the questions were made from.
  struct Frame {
    QStringList enabled;
    QString shown;
    QString asked;
    bool submitted = false;
    std::optional<QString> title;
    std::optional<QString> submitLabel;
    std::optional<QString> thankYouHeading;
    std::optional<QString> thankYouBody;
    std::optional<QString> submitAnotherLabel;
    bool operator==(const Frame&) const = default;
  };
  // A question's block in the form, with what it was made from.
  struct ShownQuestion {
    HealthQuestion question;
    bool missing = false;
    int chosen = -1;
    QSet<int> ticked;
    QPointer<QWidget> block;
    QPointer<QLabel> message;
    bool shows(const ShownQuestion& other) const {
      return question == other.question && missing == other.missing && chosen == other.chosen &&
             ticked == other.ticked;
    }
  };

  const std::vector<HealthQuestion>& shownQuestions() const;
  QStringList missingNow() const;
  Frame frameNow() const;
  ShownQuestion describe(const HealthQuestion& question, bool missing) const;
  // Brings the view up to date: the whole content when the parts around the questions changed,
  // else only the blocks of the questions that changed (the others stay the same widgets).
  void rebuild();
  void rebuildAll();
  void updateQuestions();
  // Takes the kept text editors out of `block` before it goes.
  void releaseEditors(QWidget* block);
  QWidget* buildChrome();
  QWidget* buildForm();
  QWidget* buildThankYou();
  QWidget* buildQuestion(const HealthQuestion& question, bool missing);
  QWidget* textField(const HealthQuestion& question);
  void refreshMissing();
  void submit();
  void resetForm();
  void pickDate(const QString& key);

  HealthFormTemplate _form;
  std::optional<QString> _initialLang;
  std::function<void(const QString&)> _onLanguageChanged;
  HealthFormPreviewModel _model;
  // One editor per text question key, kept for as long as the preview lives.
  QHash<QString, QPointer<QWidget>> _editors;
  QVBoxLayout* _column = nullptr;
  QPointer<QWidget> _content;
  std::optional<Frame> _frame;
  // The form's question blocks in list order, from `_firstBlockAt` in its column; none while the
  // form is not shown.
  QPointer<QWidget> _formView;
  int _firstBlockAt = 0;
  std::vector<ShownQuestion> _shown;
  QPointer<ModalOverlay> _datePicker;
  HealthFormDatePickerDefaults _pickerDefaults;
};

// The preview in a dialog (at most 520 × 780) with a title row and a close button; the answer
// callback runs once, when the dialog has gone.
ModalOverlay* openHealthFormPreviewDialog(QWidget* context, const HealthFormTemplate& form,
                                          const std::optional<QString>& initialLang, std::function<void()> closed = {});
// Completes when the dialog is closed.
Task<void> showHealthFormPreview(QWidget* context, HealthFormTemplate form,
                                 std::optional<QString> initialLang = std::nullopt);
