// Runs a function on a later turn of the event loop once the window of a widget has drawn its next
// frame. Nothing runs when the widget goes first.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class AfterNextFrame : public QObject {
 public:
  // Deletes itself once it has run (or with `widget`).
  static void schedule(QWidget* widget, std::function<void()> fn);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AfterNextFrame(QWidget* widget, std::function<void()> fn);

  QPointer<QWidget> _widget;
  QPointer<QWidget> _window;
  std::function<void()> _fn;
};
