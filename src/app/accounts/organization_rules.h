// The organisation-number and dentist-count rules of the clinic registration form.
#pragma once

#include <QString>
#include <optional>

// The text with every character other than the digits 0 to 9 removed.
QString normalizeOrganizationId(const QString& text);

// True when the normalised text is exactly ten digits ("556677-8899" is valid).
bool isValidOrganizationId(const QString& text);

// The trimmed text read as a whole number when it is one and at least 1, else none.
std::optional<qint64> positiveDentistCountFrom(const QString& text);
