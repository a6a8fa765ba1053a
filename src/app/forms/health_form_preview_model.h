// What a person has entered into the patient preview of a health form: the answers per question
// key, whether a submit was tried and whether it went through. Nothing here is stored or sent; the
// model lives only as long as the preview shows.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "accounts/health_question.h"

class HealthFormPreviewModel {
 public:
  explicit HealthFormPreviewModel(QString language) : language(std::move(language)) {}

  // The form language that was asked for (the shown one may differ when it is disabled).
  QString language;
  // Short-text (dates too) and long-text answers.
  QHash<QString, QString> textAnswers;
  // The index of the chosen option.
  QHash<QString, int> singleChoiceAnswers;
  // The indexes of the ticked options.
  QHash<QString, QSet<int>> multiChoiceAnswers;
  bool submitAttempted = false;
  bool submitted = false;

  // Drops the answers that no longer fit `questions` (no question with the key, another kind of
  // question, an option index out of range) and gives the keys of the dropped text answers, whose
  // fields the view empties. Both flags are kept.
  QSet<QString> reconcile(const std::vector<HealthQuestion>& questions);
  // Ticks the index when it is not ticked, else unticks it; an emptied set stays until reconcile.
  void toggleMulti(const QString& key, int index);
  // Marks the attempt; true (and submitted) when no required answer is missing.
  bool trySubmit(const std::vector<HealthQuestion>& questions);
  // Clears every answer and both flags.
  void reset();
  // The keys of the required questions without a usable answer, in list order.
  QStringList missingRequired(const std::vector<HealthQuestion>& questions) const;
};

// The message under a required question left unanswered, in the form language; English for a
// code it does not know.
QString healthFormRequiredMessage(const QString& formLang);

// The range and the starting day of the preview's date picker.
struct HealthFormDatePickerDefaults {
  QDate first;
  QDate last;
  QDate initial;

  // From 1 January 1900 to 31 December of the year after now's; the picker starts on the current
  // answer when it lies in that range, else on today.
  static HealthFormDatePickerDefaults resolve(const QDateTime& now, const std::optional<QDate>& current);
  // A stored date answer ("2024-03-07") as a date; none when it does not parse.
  static std::optional<QDate> parseAnswer(const QString& text);
};
