#include "app/app_walk_fit.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include "app/app_walk_keys.h"
#include "shell/desktop_shell_frame.h"
#include "shell/home_scaffold.h"
#include "support/drawn_whole.h"

namespace app_walk_fit {

namespace {

// The part of `w` in sight, in its own coordinates: cut by every view it lies in, up to the window,
// except that the viewport of a scroll area may hold it out of sight (it scrolls to it).
QRect reachableRect(const QWidget* w) {
  return drawn_whole::unclipped(w, [](const QWidget*) { return true; });
}

// The view that cuts `w` first, going out from it.
const QWidget* cutter(const QWidget* w) {
  QPoint offset(0, 0);
  const QWidget* child = w;
  for (const QWidget* p = w->parentWidget(); p && !child->isWindow(); child = p, p = p->parentWidget()) {
    offset += child->pos();
    if (!p->rect().contains(QRect(offset, w->size()))) return p;
  }
  return nullptr;
}

QString cutFinding(const QWidget* w, const QString& what) {
  const QRect seen = reachableRect(w);
  if (seen.size() == w->size()) return {};
  const QWidget* by = cutter(w);
  return QStringLiteral("%1 %2 lies out of sight (%3x%4 of its %5x%6 px, cut by %7)")
      .arg(what, app_walk_keys::nameOf(w))
      .arg(std::max(0, seen.width()))
      .arg(std::max(0, seen.height()))
      .arg(w->width())
      .arg(w->height())
      .arg(by ? drawn_whole::placeOf(by) : QStringLiteral("the window"));
}

}  // namespace

QList<QSize> screenRooms() {
  QList<QSize> rooms;
  for (const QSize screen : {QSize(1280, 720), QSize(1280, 800), QSize(1366, 768)})
    for (const double scale : {1.0, 1.25, 1.5}) rooms << QSize(int(screen.width() / scale), int(screen.height() / scale));
  return rooms;
}

QStringList findings(const QWidget* window, QSize room, const QWidget* shell) {
  QStringList found;
  if (window->width() > room.width() || window->height() > room.height())
    found << QStringLiteral("the window is %1x%2, larger than the screen's %3x%4")
                 .arg(window->width())
                 .arg(window->height())
                 .arg(room.width())
                 .arg(room.height());
  // The navigation: each entry of the sidebar in sight, or the menu button of the top bar.
  if (const auto* home = qobject_cast<const HomeScaffold*>(shell); home && home->frame()) {
    const DesktopShellFrame* frame = home->frame();
    QList<QWidget*> navigation;
    if (frame->sidebar()) navigation = app_walk_keys::controlsOf(frame->sidebar());
    else if (frame->topbar()) navigation = app_walk_keys::controlsOf(frame->topbar());
    if (navigation.isEmpty()) found << QStringLiteral("the window shows no navigation");
    for (const QWidget* entry : navigation) {
      const QRect inWindow(entry->mapTo(window, QPoint(0, 0)), entry->size());
      if (!window->rect().contains(inWindow) || drawn_whole::unclipped(entry, [](const QWidget*) { return false; }).size() != entry->size())
        found << QStringLiteral("the navigation's %1 is not in sight").arg(app_walk_keys::nameOf(entry));
    }
  }
  for (const QWidget* control : app_walk_keys::controlsOf(window))
    if (const QString cut = cutFinding(control, QStringLiteral("the control")); !cut.isEmpty()) found << cut;
  return found;
}

}  // namespace app_walk_fit
