// The keyboard's pass over one stop of the whole-app walk: Tab from the start until the focus comes
// round, then Shift+Tab back. It finds every control of the stop that a pointer can use and that
// Tab never reaches, a way through that leaves the reading order (mirrored right to left) or that
// Shift+Tab does not retrace, a control that shows no focus ring while it has the keyboard focus, a
// button that Space, Return or keypad Enter does not press, a control that takes the focus and
// reacts to no key, and, inside a modal dialog, the focus leaving the dialog. Each finding names
// the control.
#pragma once

#include <QList>
#include <QStringList>

class QWidget;

namespace app_walk_keys {

// What the pass finds at a stop of `window` whose own controls are those in `scope` (the window
// for a page). When `modal`, the focus must stay inside `scope` all the way round.
QStringList pass(QWidget* window, QWidget* scope, bool modal);

// Whether a spinner shows anywhere in `root`: something it shows is still loading.
bool spinning(const QWidget* root);

// Presses Escape where the focus is, as a user does.
void pressEscape(QWidget* window);

// The controls of `scope` a pointer can use, whether or not the keyboard reaches them.
QList<QWidget*> controlsOf(const QWidget* scope);

// The control's place for a finding: its kind, its name and its text.
QString nameOf(const QWidget* control);

}  // namespace app_walk_keys
