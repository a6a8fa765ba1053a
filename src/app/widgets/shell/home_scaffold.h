// The home screen of the application view: the shell with sidebar, tabs and recorder pill.
#pragma once

#include <QWidget>

class HomeScaffold : public QWidget {
  Q_OBJECT
 public:
  explicit HomeScaffold(QWidget* parent = nullptr);
};
