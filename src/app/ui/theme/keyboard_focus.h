// The kit's keyboard behaviour, the same for every control of every view: whatever holds the
// keyboard focus, once it was moved there with the keyboard (Tab, Shift+Tab, a shortcut), shows the
// kit's focus ring around its whole shape, drawn over what the control draws itself; and Return or
// keypad Enter on a focused button presses it as Space does (down on the key's press, clicked on
// its release). A click moves no ring into view: the window forgets the keyboard at a click.
//
// A control says the shape of its ring with a corner radius (a pill by default for a button, the
// text field's radius for a text field, the kit's card radius otherwise), or that it marks its focus
// itself (a border of its style sheet). A text field inside a field's box (a view whose focus goes to
// the field) has its one ring around that box, outside its text. A view that holds the focus
// without being a stop of Tab (a page that keeps it while its controls load) shows none.
#pragma once

class QPainter;
class QWidget;

namespace keyboard_focus {

// Set (a number of pixels) on a control whose corners are rounded otherwise than its kind's default:
// the ring follows that radius. A square control with half its side as its radius gets a circle.
inline constexpr const char* kCornerRadiusProperty = "cornerRadius";
// Set to true on a control that marks its focus itself: no ring is drawn on it.
inline constexpr const char* kOwnFocusRingProperty = "ownFocusRing";
// The ring's width: an accent line along the control's edge, a light line inside it.
inline constexpr double kRingWidth = 2;

// Draws the ring around the whole of `widget`.
void paintRing(QPainter& painter, const QWidget* widget);

// Whether `widget` shows the ring now: it has the focus, its window was last steered with the
// keyboard, Tab stops at it, and it does not mark its focus itself.
bool ringShownOn(const QWidget* widget);

// The view the ring of `focused` goes around: the nearest view around a text field that hands it
// its focus (the field's box), else the control itself.
QWidget* ringHolder(QWidget* focused);

// Puts the behaviour in place for the whole application (once; later calls do nothing).
void ensureInstalled();

}  // namespace keyboard_focus
