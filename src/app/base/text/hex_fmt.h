// Lower-case hexadecimal texts.
#pragma once

#include <QList>
#include <QString>

namespace hex_fmt {

// `value` in lower-case hexadecimal, left-padded with "0" to `width` digits. Throws RangeError
// for a negative value or a value with more digits than the width ("value"), and for a width
// outside 1 to 64 ("width").
QString lowerHexFixedWidth(qint64 value, int width);

// Two lower-case hexadecimal digits per byte, in order, without separators. Throws RangeError
// ("byte") for a value outside 0 to 255.
QString lowerHexBytes(const QList<int>& bytes);

}  // namespace hex_fmt
