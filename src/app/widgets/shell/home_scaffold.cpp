/*
 * Builds a widget with one centred label in a vertical layout; the widget owns both as their
 * parent.
 */
#include "home_scaffold.h"

#include <QLabel>
#include <QVBoxLayout>

HomeScaffold::HomeScaffold(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("HomeScaffold"));
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("DizoduRorari"), this);
  title->setAlignment(Qt::AlignCenter);
  layout->addWidget(title);
}
