/*
 * Builds each easing curve from one Bézier segment; callers choose its two control points, and its
 * end is fixed at (1, 1).
 */
#include "ui/kv/kv_motion.h"

namespace kv_motion {

namespace {

QEasingCurve cubic(double x1, double y1, double x2, double y2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
  return curve;
}

}  // namespace

QEasingCurve ease() { return cubic(0.25, 0.1, 0.25, 1.0); }

QEasingCurve easeInOut() { return cubic(0.42, 0.0, 0.58, 1.0); }

}  // namespace kv_motion
