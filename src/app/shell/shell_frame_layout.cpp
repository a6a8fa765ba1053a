/*
 * Turns widths and rectangles into layout decisions without keeping state; results are in the
 * coordinates of the content area passed in.
 */
#include "shell/shell_frame_layout.h"

#include <algorithm>

namespace shell_frame {

// A threshold belongs to the wider class: 879 is narrow, 880 medium, 1180 wide.
ShellWidthClass widthClassFor(int windowWidth) {
  if (windowWidth < kMediumFrom) return ShellWidthClass::narrow;
  if (windowWidth < kWideFrom) return ShellWidthClass::medium;
  return ShellWidthClass::wide;
}

std::optional<SidebarMode> sidebarModeFor(ShellWidthClass widthClass, bool collapsed) {
  switch (widthClass) {
    case ShellWidthClass::narrow: return std::nullopt;
    case ShellWidthClass::medium: return SidebarMode::rail;
    case ShellWidthClass::wide: return collapsed ? SidebarMode::rail : SidebarMode::expanded;
  }
  return std::nullopt;
}

int sidebarWidth(SidebarMode mode) { return mode == SidebarMode::rail ? kRailWidth : kExpandedWidth; }

// An area 1500 wide starting at 76 gives a page 1280 wide at 76 + 220 / 2 = 186.
QRect pageRect(const QRect& contentArea) {
  const int width = std::min(contentArea.width(), kPageMaxWidth);
  return {contentArea.left() + (contentArea.width() - width) / 2, contentArea.top(), width, contentArea.height()};
}

// A 200 x 48 shape in a 1000 x 700 area at the origin lands at (400, 628).
QRect pillShapeRect(const QRect& contentArea, const QSize& shape) {
  const int left = contentArea.left() + (contentArea.width() - shape.width()) / 2;
  const int top = contentArea.top() + contentArea.height() - kPillBottomGap - shape.height();
  return {QPoint(left, top), shape};
}

}  // namespace shell_frame
