// Whether a stop of the whole-app walk fits its screen: the window is no larger than the screen's
// room (the views' smallest sizes do not push it out), the navigation is in sight (the sidebar's
// entries, or the top bar's menu button in a narrow window), and every control of the page lies in
// sight or inside a view that scrolls to it. Each finding names the control.
#pragma once

#include <QSize>
#include <QStringList>

class QWidget;

namespace app_walk_fit {

// The screens the walk fits the app to, as logical sizes: each of 1280×720, 1280×800 and 1366×768
// at 100, 125 and 150 %.
QList<QSize> screenRooms();

// What does not fit in `window`, which was given `room`; the navigation is that of `shell`.
QStringList findings(const QWidget* window, QSize room, const QWidget* shell);

}  // namespace app_walk_fit
