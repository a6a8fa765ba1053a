/*
 * Builds a root widget with one centred label and hands it to the engine as the root widget.
 */
#include "startup.h"

#include <QLabel>
#include <QVBoxLayout>

#include "engine/channels.h"

void startApplication(const QStringList& /*args*/) {
  auto* root = new QWidget();
  auto* layout = new QVBoxLayout(root);
  auto* label = new QLabel(QStringLiteral("DizoduRorari"), root);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  engine::setRootWidget(root);
}
