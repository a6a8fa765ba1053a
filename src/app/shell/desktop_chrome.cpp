#include "shell/desktop_chrome.h"

#include <QVBoxLayout>

DesktopChrome::DesktopChrome(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
  setObjectName(QStringLiteral("DesktopChrome"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(child);
}
