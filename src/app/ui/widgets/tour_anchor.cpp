#include "ui/widgets/tour_anchor.h"

TourAnchorKeys& TourAnchorKeys::shared() {
  static auto* keys = new TourAnchorKeys();  // never destroyed: views may outlive static destruction order
  return *keys;
}
