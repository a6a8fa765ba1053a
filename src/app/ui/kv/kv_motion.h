// The timing curves of the kit's animations.
#pragma once

#include <QEasingCurve>

namespace kv_motion {

// Slow start, fast middle, slow end, weighted to the start: cubic (0.25, 0.1) (0.25, 1).
QEasingCurve ease();
// Symmetric slow start and end: cubic (0.42, 0) (0.58, 1).
QEasingCurve easeInOut();

}  // namespace kv_motion
