// The colour of each finding type, the same on every chart view (the arch, the mini mouth, the
// entry chips, the manual sheet's type chips and the overview).
#pragma once

#include <QColor>
#include <QRgb>

#include "odontogram/tooth.h"

struct FindingTypeMeta {
  // Fully opaque ARGB.
  static QRgb argb(FindingType type);
  static QColor color(FindingType type) { return QColor::fromRgba(argb(type)); }
};
