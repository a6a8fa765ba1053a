// Character classes of ECMAScript regular expressions, spelled out for QRegularExpression (PCRE2),
// whose \s, \d, \b and $ mean other things. Where a rule is stated in ECMAScript terms, build the
// pattern from these and anchor the end with \z.
#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

namespace ecma {

// The members of \s, for use inside a character class: the white space and line terminators,
// including the no-break spaces and the byte-order mark.
inline constexpr QLatin1StringView kWhitespaceClass{
    "\\x{09}-\\x{0D}\\x{20}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}"};

// The members of \w without the unicode flag, for use inside a character class.
inline constexpr QLatin1StringView kWordClass{"A-Za-z0-9_"};

// \b without the unicode flag: between an ASCII letter, digit or underscore and any other
// character (or an end of the text).
inline constexpr QLatin1StringView kWordBoundary{
    "(?:(?<=[A-Za-z0-9_])(?![A-Za-z0-9_])|(?<![A-Za-z0-9_])(?=[A-Za-z0-9_]))"};

// True for a member of \s.
bool isWhitespace(QChar c);

// The text without leading and trailing \s.
QString trimmed(const QString& text);
// The text without leading \s.
QString trimmedStart(const QString& text);
// The text without trailing \s.
QString trimmedEnd(const QString& text);
// The text trimmed and split at every run of \s, without empty parts.
QStringList splitWhitespace(const QString& text);

}  // namespace ecma
