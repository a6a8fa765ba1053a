// The four read-only tabs of the Forms tab (Setup, Questions, Translations, Messages) and the row of
// one question. They draw the template they are given; the only actions they offer open the form
// builder. The texts are English whatever the interface language.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "accounts/health_form_template.h"

class FormsTwoColumn;

// The Form card (internal name, patient-facing title, submit button of the first enabled language,
// "sv" when none is) and the Languages card (all four languages with their titles and switches).
class FormsSetupTab : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 860;

  explicit FormsSetupTab(const HealthFormTemplate& form, QWidget* parent = nullptr);
  FormsTwoColumn* columns() const { return _columns; }
  // The code the Form card's captions name.
  static QString captionCode(const HealthFormTemplate& form);

 private:
  FormsTwoColumn* _columns;
};

// One question: lock (core) or drag handle (custom), the label (or key), the type pill, the key and
// the options, "Required"/"Optional" with a read-only switch, and on custom rows an edit button.
class FormsQuestionRow : public QWidget {
  Q_OBJECT
 public:
  FormsQuestionRow(const HealthQuestion& question, bool core, std::function<void()> onEdit, QWidget* parent = nullptr);

  // Whether the row counts as required: `firstname`, `lastname` and `personalId` core rows always.
  static bool countsAsRequired(const HealthQuestion& question, bool core);
  static bool requiredLocked(const HealthQuestion& question, bool core);
  // "{n} options: a · b", or empty without options.
  static QString optionsText(const HealthQuestion& question);
};

class FormsQuestionsTab : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 860;

  FormsQuestionsTab(const HealthFormTemplate& form, const QString& language, std::function<void()> openBuilder,
                    QWidget* parent = nullptr);
};

class FormsTranslationsTab : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 860;

  explicit FormsTranslationsTab(const HealthFormTemplate& form, QWidget* parent = nullptr);

  // The languages shown: the enabled ones in form order, all four when none is.
  static QStringList shownLanguages(const HealthFormTemplate& form);
  // The line under the table.
  static QString summary(const HealthFormTemplate& form);
};

class FormsMessagesTab : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 560;

  FormsMessagesTab(const HealthFormTemplate& form, const QString& language, QWidget* parent = nullptr);
};
