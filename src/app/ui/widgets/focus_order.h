// The keyboard's way through a part of a window: the controls that Tab reaches inside it, in the
// order of the widget tree (each view's children in the order they were added, which is the order
// the views lay them out in; a layer raised above its siblings comes after them). The order does not
// depend on when a view was built: a view that rebuilds its children keeps its place, where the
// toolkit's own chain would send the new children to the end of the window. The application's root
// view moves Tab this way; a modal layer keeps Tab and Shift+Tab inside itself with it: from its last
// control Tab goes on to its first, and the page beneath is never reached.
#pragma once

#include <QList>

class QWidget;

namespace focus_order {

// The controls inside `scope` that Tab stops at now (shown, enabled, taking focus by Tab), in the
// order of the widget tree.
QList<QWidget*> reachable(const QWidget* scope);

// The control inside `scope` that Tab (`next`) or Shift+Tab goes to from `from`, going round at the
// ends. From a view that is no control (a page holding the focus), the first control after it in the
// tree, or the last one before it; the first or last one when `from` lies outside `scope`; none when
// `scope` has no control.
QWidget* nextInside(const QWidget* scope, const QWidget* from, bool next);

// Moves the focus as Tab or Shift+Tab does, kept inside `scope`, and scrolls the control into sight.
// Returns whether the focus moved.
bool moveInside(const QWidget* scope, bool next);

// Gives the focus to the first control inside `scope` as Tab does (scrolled into sight), else to
// `scope` itself, which then holds it without a ring until Tab goes on into it.
void focusFirstInside(QWidget* scope);

}  // namespace focus_order
