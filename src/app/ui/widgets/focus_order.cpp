#include "ui/widgets/focus_order.h"

#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QWidget>

namespace focus_order {

namespace {

// What the toolkit's own Tab asks of a widget before it stops there.
bool takesTab(const QWidget* w, const QWidget* window) {
  return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && w->isVisibleTo(window) &&
         w->isEnabled();
}

void visit(QWidget* w, const QWidget* window, QList<QWidget*>& found);

// The widgets that `layout` places, in its order (a row's from its leading end, a column's from the
// top), with those of the layouts inside it.
void placedBy(const QLayout* layout, QList<QWidget*>& placed) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (QWidget* w = item->widget()) placed << w;
    else if (const QLayout* inner = item->layout()) placedBy(inner, placed);
  }
}

// The children of `parent` in reading order: those its layout places, in the layout's order, then
// the others (free-standing layers) in the order they were added or raised.
void collect(const QWidget* parent, const QWidget* window, QList<QWidget*>& found) {
  QList<QWidget*> placed;
  if (const QLayout* layout = parent->layout()) placedBy(layout, placed);
  QList<QWidget*> children;
  for (QWidget* w : std::as_const(placed))
    if (w->parentWidget() == parent) children << w;
  for (QObject* child : parent->children())
    if (auto* w = qobject_cast<QWidget*>(child); w && !children.contains(w)) children << w;
  for (QWidget* w : std::as_const(children)) visit(w, window, found);
}

void visit(QWidget* w, const QWidget* window, QList<QWidget*>& found) {
  if (w->isWindow() || !w->isVisibleTo(window)) return;
  if (takesTab(w, window)) found << w;
  collect(w, window, found);
}

}  // namespace

QList<QWidget*> reachable(const QWidget* scope) {
  QList<QWidget*> found;
  if (scope) collect(scope, scope->window(), found);
  return found;
}

QWidget* nextInside(const QWidget* scope, const QWidget* from, bool next) {
  const QList<QWidget*> controls = reachable(scope);
  if (controls.isEmpty()) return nullptr;
  // The focus may lie inside a control (its inner field): the control counts as the one it is in.
  qsizetype at = -1;
  for (const QWidget* w = from; w && at < 0 && w != scope; w = w->parentWidget()) at = controls.indexOf(w);
  if (at < 0) return next ? controls.first() : controls.last();
  const qsizetype n = controls.size();
  return controls[(at + (next ? 1 : n - 1)) % n];
}

bool moveInside(const QWidget* scope, bool next) {
  QWidget* target = nextInside(scope, QApplication::focusWidget(), next);
  if (!target) return false;
  target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  // Every scroll area the control lies in brings it into sight.
  for (QWidget* p = target->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget() && area->widget()->isAncestorOf(target))
      area->ensureWidgetVisible(target, 16, 16);
  return true;
}

}  // namespace focus_order
