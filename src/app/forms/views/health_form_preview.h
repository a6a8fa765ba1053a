// The patient's side of a health form, for staff to try: the questions of one form language with
// their inputs, the language chips, the required check on submit and the thank-you view. Nothing
// entered here is stored or sent. It draws in a fixed light palette whatever the app's theme.
#pragma once

#include <QDate>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "accounts/health_form_template.h"
#include "base/async/task.h"
#include "forms/health_form_preview_model.h"
#include "ui/widgets/modal_overlay.h"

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
  // the asked-for language; answers that no longer fit the shown questions are dropped.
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
  const std::vector<HealthQuestion>& shownQuestions() const;
  QStringList missingNow() const;
  void rebuild();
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
