// Readable failure output for the chart's values.
#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

#include "odontogram/tooth.h"

// GoogleTest picks up these overloads when a comparison fails; the quotes make empty strings and
// stray spaces visible in its output.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

inline QString shorthand(const Surfaces& surfaces) { return surfacesShorthand(surfaces); }
