/*
 * Computes where the tour's card, spotlight hole and tap areas go, from rectangles alone and
 * without stored state. tourTooltipPosition picks a side using an assumed card size; tourCardRect
 * builds on it with the real size and tries other sides when the card would cover the hole.
 * tourFreeCardRect instead searches the whole area for a spot clear of given obstacles, using a
 * summed grid to test each candidate quickly. The remaining functions are small measures for the
 * bottom bar and the compact overlay.
 */
#include "onboarding/tour_layout.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using namespace tour_layout;

namespace {

// Tests the room along one axis only, with the assumed 340 x 240 card. On the left, an element at
// 368 just fits, as 368 - 16 - 340 = 12 is the margin; at 367 it does not.
bool placementFits(const QRectF& r, TourPlacement placement, const QSizeF& area) {
  switch (placement) {
    case TourPlacement::left: return r.left() - kGap - kCardWidth >= kMargin;
    case TourPlacement::right: return r.right() + kGap + kCardWidth <= area.width() - kMargin;
    case TourPlacement::top: return r.top() - kGap - kCardHeight >= kMargin;
    case TourPlacement::bottom: return r.bottom() + kGap + kCardHeight <= area.height() - kMargin;
  }
  return false;
}

double clampedCardLeft(double x, double width) {
  // The right limit first, then the left one: an area too narrow for the card keeps the left margin.
  return std::max(kMargin, std::min(x, width - kCardWidth - kMargin));
}

// The card of `card` size on the `side` of `target`, `kGap` away: level with the element's top
// beside it (held within the margins), centred on it above or below it.
QRectF cardBeside(const QRectF& target, TourPlacement side, const QSizeF& card, const QSizeF& area) {
  const double w = card.width();
  const double h = card.height();
  // In both clamps the near margin is applied last, so a card too large for the area sticks out at
  // the far edge and not at the near one.
  const double level = std::max(kMargin, std::min(target.top(), area.height() - kMargin - h));
  const double centred = std::max(kMargin, std::min(target.center().x() - w / 2, area.width() - kMargin - w));
  switch (side) {
    case TourPlacement::left: return {target.left() - kGap - w, level, w, h};
    case TourPlacement::right: return {target.right() + kGap, level, w, h};
    case TourPlacement::top: return {centred, target.top() - kGap - h, w, h};
    case TourPlacement::bottom: return {centred, target.bottom() + kGap, w, h};
  }
  return {};
}

}  // namespace

TourTooltipPos tourTooltipPosition(const QRectF& target, TourPlacement preferred, const QSizeF& area) {
  const double width = area.width();
  const double height = area.height();
  std::optional<TourPlacement> chosen;
  if (placementFits(target, preferred, area)) {
    chosen = preferred;
  } else {
    for (TourPlacement p : {TourPlacement::right, TourPlacement::left, TourPlacement::bottom, TourPlacement::top}) {
      if (placementFits(target, p, area)) {
        chosen = p;
        break;
      }
    }
  }
  if (!chosen) {
    // The middle is held to the margin: a height of 800 gives (800 - 240) / 2 = 280, while a
    // height of 200 would give -20 and becomes 12.
    return {clampedCardLeft(target.center().x() - kCardWidth / 2, width), std::max(kMargin, (height - kCardHeight) / 2),
            false};
  }
  double x = 0;
  double y = 0;
  bool above = false;
  switch (*chosen) {
    case TourPlacement::left:
      x = target.left() - kGap - kCardWidth;
      y = target.top();
      break;
    case TourPlacement::right:
      x = target.right() + kGap;
      y = target.top();
      break;
    case TourPlacement::top:
      x = target.center().x() - kCardWidth / 2;
      // This is the card's bottom edge, since the card's real height is not known here; `above`
      // tells the caller to subtract it.
      y = target.top() - kGap;
      above = true;
      break;
    case TourPlacement::bottom:
      x = target.center().x() - kCardWidth / 2;
      y = target.bottom() + kGap;
      break;
  }
  // A card placed downwards starts no lower than 132 above the bottom edge, so 668 in a height of
  // 800. A card above needs no clamp, because placementFits has already found room for the assumed
  // height.
  const double top = above ? y : std::max(kMargin, std::min(y, height - kMargin - kRoomBelow));
  return {clampedCardLeft(x, width), top, above};
}

QRectF tourCardRect(const QRectF& target, const QRectF& hole, TourPlacement preferred, const QSizeF& area,
                    const QSizeF& card, Qt::LayoutDirection direction) {
  // Right to left, the rule runs on the area seen in a mirror, and its answer is mirrored back.
  const bool mirrored = direction == Qt::RightToLeft;
  const auto mirror = [&](const QRectF& r) {
    // Mirroring twice gives the original back, so one lambda serves both ways. In a width of 1000,
    // a rectangle from 100 to 300 becomes 700 to 900.
    return mirrored ? QRectF(area.width() - r.right(), r.top(), r.width(), r.height()) : r;
  };
  const QRectF element = mirror(target);
  const QRectF spot = mirror(hole);
  const TourTooltipPos pos = tourTooltipPosition(element, preferred, area);
  // From here on the top is a real top edge: with `above`, a bottom edge at 400 and a card 300
  // high give a top of 100.
  const QRectF usual(pos.left, pos.above ? pos.top - card.height() : pos.top, card.width(), card.height());
  if (QRectF(QPointF(0, 0), area).contains(usual) && !usual.intersects(spot)) return mirror(usual);
  const QRectF room(kMargin, kMargin, area.width() - 2 * kMargin, area.height() - 2 * kMargin);
  // The preferred side comes up again in the fixed order. The repeat yields the same rectangle, so
  // it changes neither the first match nor the least cover.
  const TourPlacement sides[] = {preferred, TourPlacement::right, TourPlacement::left, TourPlacement::bottom,
                                 TourPlacement::top};
  for (TourPlacement side : sides) {
    const QRectF beside = cardBeside(element, side, card, area);
    if (room.contains(beside) && !beside.intersects(spot)) return mirror(beside);
  }
  // No side has room for the whole card: it stands against the margin on the side where it covers
  // the least of the hole (an element as large as the area keeps the usual place).
  const auto covered = [&](const QRectF& r) {
    const QRectF both = r.intersected(spot);
    return both.width() * both.height();
  };
  QRectF best = usual;
  for (TourPlacement side : sides) {
    const QRectF beside = cardBeside(element, side, card, area);
    // std::clamp needs its upper bound not below the lower one, hence the inner max. In a width of
    // 300 the room ends at 288, and a 340 card would give an upper bound of -52; the max lifts it
    // to 12 and the card starts at the margin.
    const QRectF held(std::clamp(beside.left(), room.left(), std::max(room.left(), room.right() - card.width())),
                      std::clamp(beside.top(), room.top(), std::max(room.top(), room.bottom() - card.height())),
                      card.width(), card.height());
    // The strict comparison keeps the usual place on a tie, and otherwise the earlier side in the
    // list.
    if (covered(held) < covered(best)) best = held;
  }
  return mirror(best);
}

namespace {

// Blocked cells of a grid laid over the area, summed so that any block of cells is counted at once.
class CellSums {
 public:
  static constexpr double kCell = 4;

  // Builds a table in which an entry holds the number of blocked cells above and to the left of
  // it. The extra row and column of zeros spare the edges a special case. `_sums` is sized from
  // `_cols` and `_rows`, so it must stay declared after them.
  CellSums(const QSizeF& area, const QList<QRectF>& blocked)
      : _cols(std::max(1, int(std::ceil(area.width() / kCell)))), _rows(std::max(1, int(std::ceil(area.height() / kCell)))),
        _sums((_cols + 1) * (_rows + 1), 0) {
    std::vector<int> cells(_cols * _rows, 0);
    for (const QRectF& r : blocked) {
      // Edges are rounded outwards and the end index is exclusive: a span from 5 to 9 blocks cells
      // 1 and 2, which cover 4 to 12. Parts outside the area are clamped away.
      const int c0 = std::clamp(int(std::floor(r.left() / kCell)), 0, _cols);
      const int c1 = std::clamp(int(std::ceil(r.right() / kCell)), 0, _cols);
      const int r0 = std::clamp(int(std::floor(r.top() / kCell)), 0, _rows);
      const int r1 = std::clamp(int(std::ceil(r.bottom() / kCell)), 0, _rows);
      for (int y = r0; y < r1; ++y)
        for (int x = c0; x < c1; ++x) cells[y * _cols + x] = 1;
    }
    for (int y = 0; y < _rows; ++y)
      for (int x = 0; x < _cols; ++x)
        at(x + 1, y + 1) = cells[y * _cols + x] + at(x, y + 1) + at(x + 1, y) - at(x, y);
  }

  // Whether `r` touches no blocked cell.
  bool free(const QRectF& r) const {
    // Rounds outwards as the constructor does, so the answer errs towards blocked: a card ending
    // at 10 and an obstacle starting at 11 share cell 2 and count as touching.
    const int c0 = std::clamp(int(std::floor(r.left() / kCell)), 0, _cols);
    const int c1 = std::clamp(int(std::ceil(r.right() / kCell)), 0, _cols);
    const int r0 = std::clamp(int(std::floor(r.top() / kCell)), 0, _rows);
    const int r1 = std::clamp(int(std::ceil(r.bottom() / kCell)), 0, _rows);
    // Takes the sum up to the far corner, removes the strips left of and above the block, and adds
    // back the corner that was removed twice. This costs four reads whatever the size of the card.
    return get(c1, r1) - get(c0, r1) - get(c1, r0) + get(c0, r0) == 0;
  }

 private:
  int& at(int x, int y) { return _sums[y * (_cols + 1) + x]; }
  int get(int x, int y) const { return _sums[y * (_cols + 1) + x]; }

  int _cols;
  int _rows;
  std::vector<int> _sums;
};

// The side of `hole` that `card` lies on, when it lies wholly on one.
std::optional<TourPlacement> sideOf(const QRectF& card, const QRectF& hole) {
  // Left and right are tested first, so a card lying diagonally off a corner counts as beside the
  // hole, not above or below it. Shared edges count as apart.
  if (card.right() <= hole.left()) return TourPlacement::left;
  if (card.left() >= hole.right()) return TourPlacement::right;
  if (card.bottom() <= hole.top()) return TourPlacement::top;
  if (card.top() >= hole.bottom()) return TourPlacement::bottom;
  return std::nullopt;
}

}  // namespace

std::optional<QRectF> tourFreeCardRect(const QRectF& hole, TourPlacement preferred, const QSizeF& area,
                                       const QSizeF& card, const QList<QRectF>& obstacles,
                                       Qt::LayoutDirection direction) {
  const double w = card.width();
  const double h = card.height();
  const double maxLeft = area.width() - kMargin - w;
  const double maxTop = area.height() - kMargin - h;
  // No position keeps both margins. A 340 card in a width of 360 has a largest left of 8, below
  // the margin of 12.
  if (maxLeft < kMargin || maxTop < kMargin) return std::nullopt;
  // The search runs in real coordinates, unlike tourCardRect, so swapping the preferred side is
  // all the mirroring needed.
  if (direction == Qt::RightToLeft && preferred == TourPlacement::left) preferred = TourPlacement::right;
  else if (direction == Qt::RightToLeft && preferred == TourPlacement::right) preferred = TourPlacement::left;
  // Two grids serve two grades of place: `page` holds the obstacles alone, `clear` also the hole
  // with its gap. A place free in `clear` is therefore free in `page` too.
  const CellSums page(area, obstacles);
  QList<QRectF> besideHole = obstacles;
  besideHole << hole.adjusted(-kGap, -kGap, kGap, kGap);
  const CellSums clear(area, besideHole);
  // Each free place in steps of a cell, scored by its distance from the hole (a place beside it on
  // the preferred side counts a little nearer; along a side, one level with the element or centred
  // on it).
  std::optional<QRectF> best;
  double bestScore = 0;
  std::optional<QRectF> over;
  double overScore = 0;
  // The step is cut short so that the last row tried is exactly `maxTop`, and the following step
  // of 1 then ends the loop. With `maxTop` at 21 the tops are 12, 16, 20 and 21. The columns work
  // the same way.
  for (double top = kMargin; top <= maxTop + 0.01; top = std::min(top + CellSums::kCell, top < maxTop ? maxTop : top + 1)) {
    for (double left = kMargin; left <= maxLeft + 0.01;
         left = std::min(left + CellSums::kCell, left < maxLeft ? maxLeft : left + 1)) {
      const QRectF r(left, top, w, h);
      if (!page.free(r)) continue;
      if (clear.free(r)) {
        const double dx = std::max({0.0, hole.left() - r.right(), r.left() - hole.right()});
        const double dy = std::max({0.0, hole.top() - r.bottom(), r.top() - hole.bottom()});
        const std::optional<TourPlacement> side = sideOf(r, hole);
        double score = std::hypot(dx, dy);
        // Being off the preferred side costs as much as 24 pixels of distance: at 16 from the
        // hole, the preferred side scores 16 and another 40. A preferred place further off than 40
        // then loses to it.
        if (side != preferred) score += 24;
        // Misalignment weighs a quarter of distance, so a card 40 pixels off the hole's top adds
        // 10.
        if (side == TourPlacement::left || side == TourPlacement::right) score += 0.25 * std::abs(r.top() - hole.top());
        else if (side) score += 0.25 * std::abs(r.center().x() - hole.center().x());
        // On equal scores the place found first stays, which is the higher one, then the one
        // further left.
        if (!best || score < bestScore) {
          best = r;
          bestScore = score;
        }
      } else {
        // These places cover the hole or its gap, where edge distances say little, so centres are
        // compared. They are kept apart from `best` because the two scores are not on one scale.
        const double score = std::hypot(r.center().x() - hole.center().x(), r.center().y() - hole.center().y());
        if (!over || score < overScore) {
          over = r;
          overScore = score;
        }
      }
    }
  }
  return best ? best : over;
}

QRectF inflateSpotlight(const QRectF& target, const QString& anchorId) {
  const double grow = anchorId.startsWith(QLatin1String("nav-")) ? kNavGrowth : kGrowth;
  return target.adjusted(-grow, -grow, grow, grow);
}

QRectF bottomNavSlotRect(const QRectF& anchor, const QSizeF& screen, int tabCount, double bottomInset) {
  const int n = std::max(1, tabCount);
  const double slotWidth = screen.width() / n;
  // In a width of 400 with four tabs, a centre at 250 falls in slot 2, from 200 to 300. The clamp
  // matters at the edges: a centre at 400 computes slot 4 and is held to 3.
  const int slot = std::clamp(int(std::floor(anchor.center().x() / slotWidth)), 0, n - 1);
  const double top = screen.height() - bottomInset - kBottomNavHeight;
  return QRectF(QPointF(slot * slotWidth, top), QPointF((slot + 1) * slotWidth, top + kBottomNavHeight));
}

QRectF tourGuideTapTarget(const QRectF& rect, const QPointF& dotCentre) {
  using namespace tour_guide_layout;
  const double half = kDotTapSquare / 2;
  QRectF r = rect.united(QRectF(dotCentre.x() - half, dotCentre.y() - half, kDotTapSquare, kDotTapSquare));
  if (r.width() < kMinTapTarget) {
    // The centre is read before the edges move, since setLeft keeps the right edge and would shift
    // it. A result from 92 to 128 is 36 wide and becomes 88 to 132.
    const double cx = r.center().x();
    r.setLeft(cx - kMinTapTarget / 2);
    r.setRight(cx + kMinTapTarget / 2);
  }
  if (r.height() < kMinTapTarget) {
    const double cy = r.center().y();
    r.setTop(cy - kMinTapTarget / 2);
    r.setBottom(cy + kMinTapTarget / 2);
  }
  return r;
}

// Offsets count upwards from the screen's bottom. With a height of 800 and insets of 40 and 20,
// the default is 20 + 56 + 14 = 90; an action target with its top at 600 gives 800 - 600 + 92 =
// 292.
double tourGuideCardBottomOffset(double screenHeight, double topInset, double bottomInset, bool actionStep,
                                 const std::optional<QRectF>& ownRect) {
  using namespace tour_guide_layout;
  const double fallback = bottomInset + kBottomNavHeight + kCardGap;
  double offset = fallback;
  if (ownRect) {
    if (actionStep)
      offset = screenHeight - ownRect->top() + kAboveActionTarget;
    else if (ownRect->bottom() > kLowTargetFraction * screenHeight)
      offset = screenHeight - ownRect->top() + kAboveLowTarget;
  }
  // The cap is 500 for a height of 800 and a top inset of 40. On a short screen the cap would drop
  // below the default, so the default then wins over the room kept at the top.
  return std::min(offset, std::max(fallback, screenHeight - topInset - kTopRoom));
}

// Equal sizes plus each fresh key being found in `stored` make the key sets equal, so no second
// pass is needed. Edges at 10.2 and 10.9 count as the same, but 10.9 and 11.1 differ although they
// are closer.
bool tourGuideSameTruncated(const QHash<QString, QRectF>& fresh, const QHash<QString, QRectF>& stored) {
  if (fresh.size() != stored.size()) return false;
  auto whole = [](double v) { return std::trunc(v); };
  for (auto it = fresh.cbegin(); it != fresh.cend(); ++it) {
    const auto other = stored.constFind(it.key());
    if (other == stored.cend()) return false;
    const QRectF& a = it.value();
    const QRectF& b = other.value();
    if (whole(a.left()) != whole(b.left()) || whole(a.top()) != whole(b.top()) || whole(a.right()) != whole(b.right()) ||
        whole(a.bottom()) != whole(b.bottom()))
      return false;
  }
  return true;
}
