/*
 * Turns a question's type and a list position into short display texts, keeping no state.
 */
#include "forms/health_question_display.h"

namespace HealthQuestionDisplay {

QString typeBadgeLabel(const HealthQuestion& question) {
  switch (question.type) {
    case HFQType::string: {
      // The comparison is case-sensitive, and any other input type, such as "tel", falls through
      // to "Text".
      const QString input = question.inputType.value_or(QString());
      if (input == u"date") return QStringLiteral("Date");
      if (input == u"email") return QStringLiteral("Email");
      if (input == u"number") return QStringLiteral("Number");
      return QStringLiteral("Text");
    }
    case HFQType::longstring:
      return QStringLiteral("Long text");
    case HFQType::choice:
      return QStringLiteral("Single");
    case HFQType::multichoice:
      return QStringLiteral("Multi");
  }
  // Reached only for a value outside the enumerators handled above.
  return QStringLiteral("Text");
}

QString customQuestionIndexLabel(int number) {
  return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

}  // namespace HealthQuestionDisplay
