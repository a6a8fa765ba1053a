/*
 * Creates its label on the first announcement and reuses it afterwards. Text, direction and
 * accessible name are set before the alert goes out, so a screen reader that queries the label
 * finds the new text.
 */
#include "onboarding/views/tour_announcer.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QLabel>

void AccessibleAlertAnnouncer::announce(const QString& text, Qt::LayoutDirection direction) {
  if (!_label) {
    _label = new QLabel(_host);
    _label->setObjectName(QStringLiteral("tourAnnouncement"));
    _label->setTextFormat(Qt::PlainText);
    _label->hide();
  }
  _label->setLayoutDirection(direction);
  _label->setText(text);
  _label->setAccessibleName(text);
  QAccessibleEvent alert(_label, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}
