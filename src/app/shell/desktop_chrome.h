// The desktop frame around every page and dialog of the application view.
#pragma once

#include <QWidget>

class DesktopChrome : public QWidget {
  Q_OBJECT
 public:
  // Takes ownership of `child` and shows it inside the frame.
  explicit DesktopChrome(QWidget* child, QWidget* parent = nullptr);

  QWidget* child() const { return _child; }

 private:
  QWidget* _child;
};
