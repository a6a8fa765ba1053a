// Where the tour's visuals go around the highlighted element: the side and position of the step's
// card, the hole of the spotlight grown around the element, and (for a layout with a bottom
// navigation bar) the bar's slot under a navigation anchor. Pure functions in the logical pixels of
// the area the tour is drawn over, origin at its top-left corner.
#pragma once

#include <QRectF>
#include <QSizeF>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "onboarding/tour_model.h"

struct TourTooltipPos {
  double left = 0;
  // The card's top edge, or its bottom edge when `above`.
  double top = 0;
  // The card sits above the element: it is drawn moved up by its own height.
  bool above = false;

  bool operator==(const TourTooltipPos&) const = default;
};

namespace tour_layout {
inline constexpr double kCardWidth = 340;
inline constexpr double kCardHeight = 240;  // assumed for the fit tests
inline constexpr double kGap = 16;
inline constexpr double kMargin = 12;
inline constexpr double kRoomBelow = 120;  // kept free below a card placed downwards
inline constexpr double kNavGrowth = 5;
inline constexpr double kGrowth = 9;
inline constexpr double kBottomNavHeight = 56;
}  // namespace tour_layout

// The card's place for an element `target` and its preferred side in an area of `area`: the
// preferred side when the card fits there, else the first that fits of right, left, bottom, top,
// else near the middle; always within the margins.
TourTooltipPos tourTooltipPosition(const QRectF& target, TourPlacement preferred, const QSizeF& area);

// Where the step's card of `card` size goes, in an area of `area` read in `direction`, beside the
// element `target` whose spotlight hole is `hole`: where tourTooltipPosition puts it (right to left,
// on the area mirrored, so that "right" is the side after the element in reading order) when the
// card, at its real size, lies in the area without covering the hole; else on the first side of the
// preferred one, right, left, bottom and top where it lies within the margins beside the hole; where
// no side has room, against the margins on the side where it covers the least of the hole (where
// tourTooltipPosition puts it, when that covers no more). The rectangle's top is the card's top.
QRectF tourCardRect(const QRectF& target, const QRectF& hole, TourPlacement preferred, const QSizeF& area,
                    const QSizeF& card, Qt::LayoutDirection direction);

// Where the step's card of `card` size goes when the page under it is known: a place inside the
// area's margins where it covers none of `obstacles` (the texts and controls the page shows) and
// stands `kGap` clear of the hole, the nearest such place to the hole (on the preferred side, which
// mirrors right to left, where one is as near). Where no such place is free, one that covers no
// obstacle but some of the hole's empty room, nearest to the hole's centre. None when neither
// exists.
std::optional<QRectF> tourFreeCardRect(const QRectF& hole, TourPlacement preferred, const QSizeF& area,
                                       const QSizeF& card, const QList<QRectF>& obstacles,
                                       Qt::LayoutDirection direction);

// The spotlight's hole: `target` grown by 5 on every side for a sidebar item ("nav-…"), else by 9.
QRectF inflateSpotlight(const QRectF& target, const QString& anchorId);

// The slot of a bottom navigation bar of `tabCount` equal slots that lies under the centre of
// `anchor`: 56 high, directly above the bottom inset.
QRectF bottomNavSlotRect(const QRectF& anchor, const QSizeF& screen, int tabCount, double bottomInset);

// The compact overlay's measures.
namespace tour_guide_layout {
inline constexpr double kCardGap = 14;          // default card's distance above the bar
inline constexpr double kAboveActionTarget = 92;
inline constexpr double kAboveLowTarget = 22;
inline constexpr double kLowTargetFraction = 0.6;
inline constexpr double kTopRoom = 260;          // kept for the card below the top inset
inline constexpr double kMinTapTarget = 44;
inline constexpr double kDotTapSquare = 36;
}  // namespace tour_guide_layout

// What a tap on a highlight of the compact overlay hits: the smallest rectangle holding `rect` and
// the 36 x 36 square centred on the dot, then widened and heightened about its centre to 44 at
// least.
QRectF tourGuideTapTarget(const QRectF& rect, const QPointF& dotCentre);

// The distance of the compact overlay's step card from the bottom of a screen of `screenHeight`:
// above the bar by default; 92 above the target of a step that waits for a tab; 22 above a target
// whose bottom lies low on the screen; never so high that less than 260 stays above it.
double tourGuideCardBottomOffset(double screenHeight, double topInset, double bottomInset, bool actionStep,
                                 const std::optional<QRectF>& ownRect);

// Whether two sets of highlight rectangles are the same once every edge is truncated toward zero
// to a whole pixel: a move by less than a pixel is no change.
bool tourGuideSameTruncated(const QHash<QString, QRectF>& fresh, const QHash<QString, QRectF>& stored);
