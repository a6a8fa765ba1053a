// Carries an edit of one question's option list in one language over to the other enabled
// languages, so that every language keeps the same number of options while each keeps its own
// texts.
#pragma once

#include <QString>
#include <QStringList>

#include "base/text/ordered_map.h"
#include "forms/health_question_structure_sync.h"

class HealthQuestionOptionsSync {
 public:
  // The first question with the key in `lang` takes a copy of `options`. When only texts changed
  // (same length), the other languages keep theirs; an option added at the end adds an empty one
  // elsewhere; one option removed removes the option at the same place elsewhere; any other edit
  // fits the other lists to the new length. False, and nothing changed, when `lang` has no such
  // question.
  static bool updateForLang(const OrderedMap<bool>& enabledLangs, const QString& key, const QString& lang,
                            const QStringList& options, HealthQuestionsByLang& questionsByLang);
};
