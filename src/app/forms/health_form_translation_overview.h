// How far each form language is translated: the rows of the translations table follow the question
// list of the base language (the first enabled one, "sv" when none is), and every language counts
// the base questions it lacks or leaves blank. A question found only in another language is
// neither shown nor counted.
#pragma once

#include <QString>
#include <map>
#include <vector>

#include "accounts/health_question.h"
#include "base/text/ordered_map.h"
#include "forms/health_question_structure_sync.h"

class HealthFormTranslationOverview {
 public:
  // The overview points into `questionsByLang` (the page's own question objects, not copies), which
  // must outlive it.
  static HealthFormTranslationOverview from(const OrderedMap<bool>& enabledLangs,
                                            const HealthQuestionsByLang& questionsByLang);

  // The base language's questions in its order (empty when that language has no list).
  const std::vector<HealthQuestion>& baseQuestions() const;
  // Code → question key → question, for each of the four codes (of two with one key the later).
  const std::map<QString, std::map<QString, const HealthQuestion*>>& questionsByLangAndKey() const {
    return _byLangAndKey;
  }
  // Code → missing labels, for each of the four codes; 0 for a disabled language.
  const std::map<QString, int>& missingByLang() const { return _missingByLang; }

  int totalQuestions() const { return static_cast<int>(baseQuestions().size()); }
  // 0 for an unknown code.
  int missingCount(const QString& code) const;
  // The question, or nullptr.
  const HealthQuestion* questionFor(const QString& code, const QString& key) const;
  // The question's label; empty when the code, the key or the label is absent.
  QString labelFor(const QString& code, const QString& key) const;

 private:
  const std::vector<HealthQuestion>* _base = nullptr;
  std::map<QString, std::map<QString, const HealthQuestion*>> _byLangAndKey;
  std::map<QString, int> _missingByLang;
};
