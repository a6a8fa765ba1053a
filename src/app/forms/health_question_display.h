// How a question is named on the builder's cards: its type badge and its number in the custom list.
#pragma once

#include <QString>

#include "accounts/health_question.h"

namespace HealthQuestionDisplay {

// "Date", "Email", "Number" or "Text" for a short text (by input type; none counts as text),
// "Long text", "Single" or "Multi" for the other types. English in every interface language.
QString typeBadgeLabel(const HealthQuestion& question);
// The number padded on the left with zeros to two digits at least: 1 → "01", 10 → "10", 100 → "100".
QString customQuestionIndexLabel(int number);

}  // namespace HealthQuestionDisplay
