// The entries of an INI file as QSettings reads them, with the exact bytes of each: a value that a
// reader could not read is kept aside as it stands in the file, not as the settings library gave
// it back (a list where a text was written, a text that swallowed the lines after it).
//
// QSettings' reading, followed here: an entry runs from its key to the first line end outside
// double quotes that no backslash escapes, or to a ';' outside quotes (a comment); so a stray quote
// makes one value of every line up to the next quote, and a lost line end joins two lines. Keys are
// the bytes before the first '=' outside quotes, trimmed, with %XX and %UXXXX read as characters
// and '\' as '/'. A line in brackets opens a section.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace ini_entries {

struct Entry {
  QString section;  // the section the entry stands in ("General" before any)
  QString key;      // as QSettings gives it (unescaped)
  qsizetype begin = 0;       // where the entry's line starts in the file
  qsizetype valueBegin = 0;  // the first byte after its '='
  qsizetype end = 0;         // one past its last byte (before the line end that ends it)
};

// The entries of the file in their order; lines without '=' and section lines are not entries.
QList<Entry> entries(const QByteArray& file);

// The exact bytes of the value the file holds under `key` in its first section ("General"), as
// QSettings would read it (the last entry of that key); none when it holds none.
std::optional<QByteArray> valueBytes(const QByteArray& file, const QString& key);

// The key as QSettings writes it into the file.
QByteArray escapedKey(const QString& key);

}  // namespace ini_entries
