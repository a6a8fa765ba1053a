/*
 * Maps each finding type to its fixed chart colour with one switch.
 */
#include "odontogram/finding_type_meta.h"

QRgb FindingTypeMeta::argb(FindingType type) {
  switch (FindingType::Value(type)) {
    case FindingType::caries: return 0xFFC8533A;
    case FindingType::restoration: return 0xFF7A8C6A;
    case FindingType::crown: return 0xFFA8682B;
    case FindingType::endo: return 0xFF7B5CA8;
    case FindingType::missing: return 0xFF6B6058;
    case FindingType::watch: return 0xFFD68B3E;
  }
  // Reached only by a value without a case; same colour as missing.
  return 0xFF6B6058;
}
