// A question list split into its core identity questions and the clinic's own (custom) ones, and
// the reordering of the custom part by drag and drop.
#pragma once

#include <QString>
#include <vector>

#include "accounts/health_question.h"

class HealthQuestionSections {
 public:
  // The core questions and the others, each in list order.
  static HealthQuestionSections from(const std::vector<HealthQuestion>& questions);

  const std::vector<HealthQuestion>& core() const { return _core; }
  const std::vector<HealthQuestion>& custom() const { return _custom; }

  // "question" followed by the number of custom questions + 1.
  QString nextCustomKeyBase() const;

  // The core section followed by the custom section, with the custom question at `oldIndex` moved.
  // `newIndex` counts positions before the move (the drag-and-drop convention): moving forward
  // lands one place earlier than the index says. An `oldIndex` outside the custom section moves
  // nothing.
  std::vector<HealthQuestion> reorderCustom(int oldIndex, int newIndex) const;

 private:
  std::vector<HealthQuestion> _core;
  std::vector<HealthQuestion> _custom;
};
