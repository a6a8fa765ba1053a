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

void visit(QWidget* w, const QWidget* window, QList<QWidget*>& found, QList<QWidget*>* all);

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
void collect(const QWidget* parent, const QWidget* window, QList<QWidget*>& found, QList<QWidget*>* all = nullptr) {
  QList<QWidget*> placed;
  if (const QLayout* layout = parent->layout()) placedBy(layout, placed);
  QList<QWidget*> children;
  for (QWidget* w : std::as_const(placed))
    if (w->parentWidget() == parent) children << w;
  for (QObject* child : parent->children())
    if (auto* w = qobject_cast<QWidget*>(child); w && !children.contains(w)) children << w;
  for (QWidget* w : std::as_const(children)) visit(w, window, found, all);
}

// `all`, when given, gets every shown view in the same order, controls or not.
void visit(QWidget* w, const QWidget* window, QList<QWidget*>& found, QList<QWidget*>* all) {
  if (w->isWindow() || !w->isVisibleTo(window)) return;
  if (all) *all << w;
  if (takesTab(w, window)) found << w;
  collect(w, window, found, all);
}

}  // namespace

QList<QWidget*> reachable(const QWidget* scope) {
  QList<QWidget*> found;
  if (scope) collect(scope, scope->window(), found);
  return found;
}

QWidget* nextInside(const QWidget* scope, const QWidget* from, bool next) {
  QList<QWidget*> controls;
  QList<QWidget*> all;
  if (scope) collect(scope, scope->window(), controls, &all);
  if (controls.isEmpty()) return nullptr;
  // The focus may lie inside a control (its inner field): the control counts as the one it is in.
  qsizetype at = -1;
  for (const QWidget* w = from; w && at < 0 && w != scope; w = w->parentWidget()) at = controls.indexOf(w);
  const qsizetype n = controls.size();
  if (at >= 0) return controls[(at + (next ? 1 : n - 1)) % n];
  // On a view that Tab does not stop at (a page that holds the focus while its controls load), Tab
  // goes to the first control after it in the tree (its own first one), Shift+Tab to the last
  // before it.
  qsizetype place = -1;
  for (const QWidget* w = from; w && place < 0 && w != scope; w = w->parentWidget())
    place = all.indexOf(const_cast<QWidget*>(w));
  if (place >= 0) {
    if (next) {
      for (qsizetype i = place + 1; i < all.size(); ++i)
        if (controls.contains(all[i])) return all[i];
    } else {
      for (qsizetype i = place - 1; i >= 0; --i)
        if (controls.contains(all[i])) return all[i];
    }
  }
  return next ? controls.first() : controls.last();
}

namespace {

// Every scroll area the control lies in brings it into sight.
void scrollIntoSight(QWidget* target) {
  for (QWidget* p = target->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget() && area->widget()->isAncestorOf(target))
      area->ensureWidgetVisible(target, 16, 16);
}

}  // namespace

bool moveInside(const QWidget* scope, bool next) {
  QWidget* target = nextInside(scope, QApplication::focusWidget(), next);
  if (!target) return false;
  target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  scrollIntoSight(target);
  return true;
}

void focusFirstInside(QWidget* scope) {
  if (!scope) return;
  if (QWidget* first = nextInside(scope, nullptr, true)) {
    first->setFocus(Qt::TabFocusReason);
    scrollIntoSight(first);
  } else {
    scope->setFocus(Qt::OtherFocusReason);
  }
}

}  // namespace focus_order
