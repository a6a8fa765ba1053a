/*
 * Formats paths as text and builds the notice as an error-coloured column of labels, which the
 * notice widget owns.
 */
#include "ui/widgets/kept_notice.h"

#include <QDir>
#include <QVBoxLayout>
#include <QWidget>

#include "base/text/bidi_text.h"
#include "ui/kv/kv_label.h"
#include "ui/theme/app_theme.h"

namespace kept_notice {

// With several places each gets a newline before it, the first too, so the list starts below the
// text it is put into; a single one stays on that text's line, and none gives an empty string.
QString places(const QStringList& places) {
  QString out;
  for (const QString& place : places)
    out += (places.size() > 1 ? QStringLiteral("\n") : QString()) + bidi_text::isolated(QDir::toNativeSeparators(place));
  return out;
}

QWidget* make(const QStringList& texts, const QString& objectName, QWidget* parent) {
  if (texts.isEmpty()) return nullptr;
  auto* notice = new QWidget(parent);
  notice->setObjectName(objectName);
  auto* column = new QVBoxLayout(notice);
  column->setContentsMargins(0, 0, 0, 12);
  column->setSpacing(8);
  const QColor error = AppTheme::of(parent).colorScheme.error;
  for (const QString& text : texts)
    column->addWidget(new KvLabel({.text = text, .fontSize = 14, .fontWeight = 600, .color = error, .maxLines = 8}, notice));
  return notice;
}

}  // namespace kept_notice
