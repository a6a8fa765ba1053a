/*
 * Turns integers into hexadecimal text, either padded to a fixed width or as two digits per byte,
 * and checks the input ranges so that a result is neither truncated nor misaligned.
 */
#include "base/text/hex_fmt.h"

#include "base/errors/range_error.h"

namespace hex_fmt {

QString lowerHexFixedWidth(qint64 value, int width) {
  if (value < 0) throw RangeError(QStringLiteral("value"), QStringLiteral("must not be negative: %1").arg(value));
  if (width < 1 || width > 64) {
    throw RangeError(QStringLiteral("width"), QStringLiteral("must be between 1 and 64: %1").arg(width));
  }
  const QString digits = QString::number(value, 16);
  // Needed because rightJustified() pads but does not shorten: 255 at width 4 gives "00ff", at
  // width 1 it stops here.
  if (digits.size() > width) {
    throw RangeError(QStringLiteral("value"), QStringLiteral("does not fit in %1 lowercase hex digits").arg(width));
  }
  return digits.rightJustified(width, QLatin1Char('0'));
}

QString lowerHexBytes(const QList<int>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  QString text;
  text.reserve(bytes.size() * 2);
  for (int b : bytes) {
    // Keeps both indexes into kDigits within 0 to 15; 171 gives 10 and 11, so "ab".
    if (b < 0 || b > 255) throw RangeError(QStringLiteral("byte"), QStringLiteral("must be between 0 and 255: %1").arg(b));
    text += QLatin1Char(kDigits[b >> 4]);
    text += QLatin1Char(kDigits[b & 0xF]);
  }
  return text;
}

}  // namespace hex_fmt
