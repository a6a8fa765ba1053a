#include "base/text/pii_redactor.h"

#include <QRegularExpression>

#include "base/text/ecma_text.h"

namespace {

const QString kMarker = QStringLiteral("[REDACTED]");

// Digits are ASCII only; the number patterns begin and end with a digit, so their word boundaries
// are "no ASCII letter, digit or underscore" on the outside.
QRegularExpression identityNumber() {
  return QRegularExpression(QStringLiteral("(?<![A-Za-z0-9_])[0-9]{6}(?:[0-9]{2})?[-+") + ecma::kWhitespaceClass +
                            QStringLiteral("]?[0-9]{4}(?![A-Za-z0-9_])"));
}

QRegularExpression longNumber() { return QRegularExpression(QStringLiteral("(?<![A-Za-z0-9_])[0-9]{4,}(?![A-Za-z0-9_])")); }

QRegularExpression markerRun() {
  return QRegularExpression(QStringLiteral("(?:\\[REDACTED\\][") + ecma::kWhitespaceClass + QStringLiteral("]*){2,}"));
}

// A term as a whole word: not touching a letter, mark, digit or underscore of any script, so
// that names such as "Åsa" or "Lindén" are found as well.
QRegularExpression wholeWord(const QString& term) {
  return QRegularExpression(QStringLiteral("(?<![\\p{L}\\p{M}\\p{N}_])") + QRegularExpression::escape(term) +
                                QStringLiteral("(?![\\p{L}\\p{M}\\p{N}_])"),
                            QRegularExpression::CaseInsensitiveOption);
}

}  // namespace

QString PiiRedactor::redact(const QString& text, const QStringList& extraTerms) {
  if (text.isEmpty()) return text;
  static const QRegularExpression identity = identityNumber();
  static const QRegularExpression digits = longNumber();
  static const QRegularExpression markers = markerRun();

  QString out = text;
  // The marker holds no backslash, so it is safe as a replacement text.
  out.replace(identity, kMarker);
  out.replace(digits, kMarker);

  QStringList terms;
  for (const QString& raw : extraTerms) {
    const QString term = ecma::trimmed(raw);
    if (term.size() >= 2 && !terms.contains(term)) terms.append(term);
  }
  for (const QString& term : terms) out.replace(wholeWord(term), kMarker);

  out.replace(markers, kMarker + QLatin1Char(' '));
  return ecma::trimmedEnd(out);
}
