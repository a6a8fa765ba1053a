#include "ui/settings_kit/kv_tap_group.h"

#include <QCoreApplication>
#include <QEvent>

KVTapGroup::KVTapGroup(QObject* parent) : QObject(parent) {}

void KVTapGroup::addMember(QWidget* member) {
  if (member && !_members.contains(member)) _members << member;
}

bool KVTapGroup::contains(const QObject* receiver) const {
  if (!receiver || !receiver->isWidgetType()) return false;
  const auto* widget = static_cast<const QWidget*>(receiver);
  for (const QPointer<QWidget>& member : _members) {
    if (member && (member == widget || member->isAncestorOf(widget))) return true;
  }
  return false;
}

void KVTapGroup::setListening(bool listening) {
  if (listening == _listening) return;
  _listening = listening;
  if (listening) {
    QCoreApplication::instance()->installEventFilter(this);
  } else {
    QCoreApplication::instance()->removeEventFilter(this);
  }
}

bool KVTapGroup::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // A press reaches the application's filters once for the window, once for the view under the
  // pointer and once more for every parent it is handed on to; only the delivery to the view under
  // the pointer comes from the window system itself (the hand-on copies do not).
  if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && event->spontaneous() &&
      watched->isWidgetType() && !contains(watched) && onTapOutside) {
    // The callback may close what holds the group: nothing of it is touched afterwards.
    const std::function<void()> callback = onTapOutside;
    callback();
  }
  return false;
}
