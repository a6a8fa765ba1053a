// The shell frame's layout rules: the window class of a width, the sidebar's mode and width in it,
// whether the collapse button is offered, where the page and the recorder pill go in the content
// area. Pure geometry, so the frame's views only apply it.
#pragma once

#include <QRect>
#include <QSize>
#include <optional>

enum class ShellWidthClass { narrow, medium, wide };
enum class SidebarMode { rail, expanded, overlay };

namespace shell_frame {

inline constexpr int kMediumFrom = 880;
inline constexpr int kWideFrom = 1180;
inline constexpr int kRailWidth = 76;
inline constexpr int kExpandedWidth = 248;
inline constexpr int kDrawerWidth = 248;
inline constexpr int kCollapseMs = 180;
inline constexpr int kPageMaxWidth = 1280;
inline constexpr int kPillBottomGap = 24;

// Below 880 narrow (top bar and drawer), below 1180 medium (rail), else wide.
ShellWidthClass widthClassFor(int windowWidth);
// The sidebar beside the content; none in a narrow window (the drawer holds it as overlay).
std::optional<SidebarMode> sidebarModeFor(ShellWidthClass widthClass, bool collapsed);
// Only wide windows offer the collapse button.
inline bool offersCollapse(ShellWidthClass widthClass) { return widthClass == ShellWidthClass::wide; }
int sidebarWidth(SidebarMode mode);

// The current page inside the content area: centred, at most 1280 wide.
QRect pageRect(const QRect& contentArea);
// The pill is shown while a recording runs and the current tab is not Home.
inline bool showsPill(bool recording, bool onHome) { return recording && !onHome; }
// The pill's shape: centred over the content area, its lower edge 24 above the area's.
QRect pillShapeRect(const QRect& contentArea, const QSize& shape);

}  // namespace shell_frame
