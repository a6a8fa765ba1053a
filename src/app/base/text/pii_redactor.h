// Removes personal identity numbers, long numbers and given terms (such as a patient's names)
// from a text before it may leave the device.
#pragma once

#include <QString>
#include <QStringList>

class PiiRedactor {
 public:
  // The text with personal identity and coordination numbers, numbers of four or more digits
  // standing as words, and every extra term standing as a whole word (any letter case) replaced
  // by "[REDACTED]"; neighbouring markers merge into one and trailing white space is removed.
  static QString redact(const QString& text, const QStringList& extraTerms);
};
