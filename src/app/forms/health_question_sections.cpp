/*
 * Splits a question list into core and custom questions and joins them again with the core ones in
 * front. A list that mixed the two therefore comes back from reorderCustom grouped, even when
 * nothing moves.
 */
#include "forms/health_question_sections.h"

#include <algorithm>

#include "accounts/form_languages.h"

HealthQuestionSections HealthQuestionSections::from(const std::vector<HealthQuestion>& questions) {
  HealthQuestionSections sections;
  for (const HealthQuestion& q : questions) (FormCore::isCore(q.key) ? sections._core : sections._custom).push_back(q);
  return sections;
}

QString HealthQuestionSections::nextCustomKeyBase() const {
  return QStringLiteral("question") + QString::number(_custom.size() + 1);
}

std::vector<HealthQuestion> HealthQuestionSections::reorderCustom(int oldIndex, int newIndex) const {
  std::vector<HealthQuestion> custom = _custom;
  if (oldIndex >= 0 && oldIndex < static_cast<int>(custom.size())) {
    HealthQuestion moved = std::move(custom[oldIndex]);
    custom.erase(custom.begin() + oldIndex);
    // The erase moved all later questions one place down, hence the -1 going forward: in [A, B,
    // C], 0 to 2 gives target 1 and [B, A, C]. The clamp uses the shortened list, so an index past
    // the end appends.
    const int target = std::clamp(oldIndex < newIndex ? newIndex - 1 : newIndex, 0, static_cast<int>(custom.size()));
    custom.insert(custom.begin() + target, std::move(moved));
  }
  std::vector<HealthQuestion> out = _core;
  out.insert(out.end(), std::make_move_iterator(custom.begin()), std::make_move_iterator(custom.end()));
  return out;
}
