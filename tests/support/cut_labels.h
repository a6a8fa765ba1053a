// The kit's texts that a view shows cut: a visible label shorter than its lines need at the width
// it was given, or one that reaches out of the widget it lies in.
#pragma once

#include <QStringList>
#include <QWidget>

#include "ui/kv/kv_label.h"

namespace test_support {

// Each cut label of `root` as "parent's name "text": height < needed" (or "… outside its parent").
inline QStringList cutLabels(const QWidget* root) {
  QStringList cut;
  for (const KvLabel* label : root->findChildren<KvLabel*>()) {
    if (!label->isVisible() || label->text().isEmpty()) continue;
    const QWidget* parent = label->parentWidget();
    const QString where = QStringLiteral("%1 \"%2\"").arg(parent ? parent->objectName() : QString(), label->text().left(40));
    const int needed = label->heightForWidth(label->width());
    if (label->height() < needed) cut << QStringLiteral("%1: %2 < %3").arg(where).arg(label->height()).arg(needed);
    else if (parent && !parent->rect().contains(label->geometry()))
      cut << QStringLiteral("%1: %2 outside its parent's %3 px").arg(where).arg(label->geometry().bottom()).arg(parent->height());
  }
  return cut;
}

}  // namespace test_support
