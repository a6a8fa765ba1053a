/*
 * Watches a window for its next paint or update request, then queues the function for a later turn
 * and deletes itself.
 */
#include "ui/widgets/after_next_frame.h"

#include <QEvent>

#include "base/async/later.h"

void AfterNextFrame::schedule(QWidget* widget, std::function<void()> fn) {
  if (widget) new AfterNextFrame(widget, std::move(fn));
}

AfterNextFrame::AfterNextFrame(QWidget* widget, std::function<void()> fn)
    : QObject(widget), _widget(widget), _window(widget->window()), _fn(std::move(fn)) {
  _window->installEventFilter(this);
  // Asks for a frame, since an unchanged window might otherwise not paint.
  _window->update();
}

bool AfterNextFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _window && _window->isVisible() &&
      (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest)) {
    // Detached before the deferred delete, so a second paint cannot queue the moved-from function.
    _window->removeEventFilter(this);
    runLater(std::move(_fn), _widget);
    deleteLater();
  }
  return false;
}
