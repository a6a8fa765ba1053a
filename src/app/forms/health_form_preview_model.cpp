/*
 * Holds the rules of the patient preview: which answers survive a change of the questions, when a
 * submit goes through, and which days the date picker offers. Answers are kept by question key and
 * choices by option index, so the view has to call `reconcile` after the questions change.
 * `trySubmit` relies on `missingRequired`, which checks option indexes itself and does not depend
 * on that call.
 */
#include "forms/health_form_preview_model.h"

namespace {

bool inOptions(const HealthQuestion& question, int index) {
  return index >= 0 && index < question.options.size();
}

bool isText(HFQType type) { return type == HFQType::string || type == HFQType::longstring; }

}  // namespace

QSet<QString> HealthFormPreviewModel::reconcile(const std::vector<HealthQuestion>& questions) {
  // The pointers lead into `questions` and are used only during this call. If two questions share
  // a key, the later one decides.
  QHash<QString, const HealthQuestion*> byKey;
  for (const HealthQuestion& question : questions) byKey.insert(question.key, &question);

  QSet<QString> droppedText;
  for (auto it = textAnswers.begin(); it != textAnswers.end();) {
    const HealthQuestion* question = byKey.value(it.key());
    if (question && isText(question->type)) {
      ++it;
      continue;
    }
    droppedText.insert(it.key());
    it = textAnswers.erase(it);
  }

  for (auto it = singleChoiceAnswers.begin(); it != singleChoiceAnswers.end();) {
    const HealthQuestion* question = byKey.value(it.key());
    // Index 2 fits three options but is dropped once only two are left.
    if (question && question->type == HFQType::choice && inOptions(*question, it.value()))
      ++it;
    else
      it = singleChoiceAnswers.erase(it);
  }

  for (auto it = multiChoiceAnswers.begin(); it != multiChoiceAnswers.end();) {
    const HealthQuestion* question = byKey.value(it.key());
    if (!question || question->type != HFQType::multichoice) {
      it = multiChoiceAnswers.erase(it);
      continue;
    }
    // With two options left, ticks {0, 2} become {0}. A set left empty, here or by unticking, is
    // removed altogether.
    it.value().removeIf([&](int index) { return !inOptions(*question, index); });
    if (it.value().isEmpty())
      it = multiChoiceAnswers.erase(it);
    else
      ++it;
  }
  return droppedText;
}

void HealthFormPreviewModel::toggleMulti(const QString& key, int index) {
  // The first toggle of a key creates its empty set here, so the index is then ticked.
  QSet<int>& set = multiChoiceAnswers[key];
  if (set.contains(index))
    set.remove(index);
  else
    set.insert(index);
}

bool HealthFormPreviewModel::trySubmit(const std::vector<HealthQuestion>& questions) {
  // Set before the check, so a refused submit still counts as an attempt.
  submitAttempted = true;
  if (!missingRequired(questions).isEmpty()) return false;
  submitted = true;
  return true;
}

void HealthFormPreviewModel::reset() {
  textAnswers.clear();
  singleChoiceAnswers.clear();
  multiChoiceAnswers.clear();
  submitAttempted = false;
  submitted = false;
}

QStringList HealthFormPreviewModel::missingRequired(const std::vector<HealthQuestion>& questions) const {
  QStringList missing;
  for (const HealthQuestion& question : questions) {
    if (!question.required) continue;
    bool answered = false;
    switch (question.type) {
      case HFQType::string:
      case HFQType::longstring:
        // A missing answer reads as an empty text, and one of spaces alone counts as missing too.
        answered = !textAnswers.value(question.key).trimmed().isEmpty();
        break;
      case HFQType::choice: {
        const auto it = singleChoiceAnswers.constFind(question.key);
        answered = it != singleChoiceAnswers.cend() && inOptions(question, it.value());
        break;
      }
      case HFQType::multichoice: {
        const auto it = multiChoiceAnswers.constFind(question.key);
        // One ticked index within the options is enough.
        if (it != multiChoiceAnswers.cend())
          for (int index : it.value()) answered = answered || inOptions(question, index);
        break;
      }
    }
    if (!answered) missing << question.key;
  }
  return missing;
}

QString healthFormRequiredMessage(const QString& formLang) {
  if (formLang == u"sv") return QStringLiteral("Obligatorisk");
  if (formLang == u"uk") return QStringLiteral("Обов’язкове");
  if (formLang == u"ar") return QStringLiteral("إلزامي");
  return QStringLiteral("Required");
}

HealthFormDatePickerDefaults HealthFormDatePickerDefaults::resolve(const QDateTime& now,
                                                                   const std::optional<QDate>& current) {
  HealthFormDatePickerDefaults out;
  out.first = QDate(1900, 1, 1);
  out.last = QDate(now.date().year() + 1, 12, 31);
  // Both ends of the range count as inside. With now in May 2024 the last day is 31 December 2025,
  // so an answer of 1 January 2026 is passed over and the picker starts on today.
  const bool usable = current && current->isValid() && *current >= out.first && *current <= out.last;
  out.initial = usable ? *current : now.date();
  return out;
}

std::optional<QDate> HealthFormDatePickerDefaults::parseAnswer(const QString& text) {
  // A day that does not exist, such as "2024-02-30", gives an invalid date and so none.
  const QDate date = QDate::fromString(text.trimmed(), Qt::ISODate);
  if (!date.isValid()) return std::nullopt;
  return date;
}
