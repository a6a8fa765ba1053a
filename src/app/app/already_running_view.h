// What a second start shows in place of the application when another process already runs over
// the user's data folder: one line saying so, in the user's language, and a button that closes
// this start. Nothing else of the application is started behind it.
#pragma once

#include <QWidget>

class AlreadyRunningView : public QWidget {
  Q_OBJECT
 public:
  explicit AlreadyRunningView(QWidget* parent = nullptr);
};
