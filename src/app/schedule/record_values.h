// How the patient and booking records read loose values. Their sources (documents written by other
// tools, objects of the outside journal system) hold any kind under any key, so a value of the
// wrong kind gives a fallback instead of an error; the one exception is a number for a date that
// lies outside the range of a date-time (RangeError).
#pragma once

#include <QString>
#include <QStringView>
#include <initializer_list>
#include <optional>

#include "base/time/precise_date_time.h"
#include "cloud/firestore/doc_value.h"

namespace record_values {

// The value under the first key that is present and not null, or nullptr.
const DocValue* firstPresent(const DocMap& map, std::initializer_list<const char*> keys);

// The text form of any value: text as it is, integers in decimal, floating-point numbers in their
// shortest exact form with at least one decimal (45.0), booleans as true and false.
QString textOf(const DocValue& value);
// Text rule: absent or null gives the fallback (empty by default); text as it is (not trimmed; an
// empty text does not fall back); any other value its text form.
QString text(const DocValue* value, const QString& fallback = {});
// Boolean rule: a boolean as it is; a number is true unless it is 0; anything else (null included)
// is true only for "true", "1" or "yes" after trimming and lower-casing its text form.
bool toBool(const DocValue* value);

// An ISO-8601 date-time: the date with or without hyphens (a compact date has a four-digit year,
// so that a text of nine or ten digits is not taken for a date), an optional time after "T" or a
// space (hours, minutes and seconds with or without colons, an optional fraction after "." or ","),
// an optional "Z" or numeric offset after the time. With a zone the result is in UTC, without one
// it is local time.
std::optional<PreciseDateTime> parseIsoDateTime(QStringView text);

// Date rule: a timestamp gives its local date-time; text is read as ISO 8601, else as a number;
// a number above 1e12 counts as milliseconds since the epoch, any other number as seconds (the
// milliseconds truncated), the instant given in local time. Anything else gives none. A number
// more than 8.64e15 ms from the epoch either way (or not finite) raises RangeError.
std::optional<PreciseDateTime> parseDateOrNull(const DocValue* value);
// The date rule with the start of the epoch, as a local date-time, in place of none.
PreciseDateTime parseDate(const DocValue* value);
// 1970-01-01T00:00Z as a local date-time.
PreciseDateTime epochLocal();

}  // namespace record_values
