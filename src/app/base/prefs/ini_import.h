// The preferences file of earlier versions ("preferences.ini", the settings library's INI form),
// read once for its import into the preferences database. The file is only read: nothing here
// writes, moves or deletes it.
//
// The settings library is the judge of what the file holds: every key it reads outside a section
// of its own is imported with the value it gives back; the file itself stays as the original of
// what it held, so no value needs its bytes twice. The file reads whole when the library read it without a fault, every line is one entry of the one
// section "[General]" (or blank, or that section's line) and no key stands twice; otherwise the
// values a damaged line hid or joined are not in the import, and the file's bytes are kept aside
// by the caller and named.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace ini_import {

struct Value {
  QString key;     // the store's key
  QVariant value;  // a text or a list of texts (an empty list for the file's "@Invalid()")
};

struct Read {
  QList<Value> values;
  bool whole = true;
  QByteArray file;  // the file's bytes as read, where it does not read whole (to be kept aside)
};

// The file's values; none when there is no file. AppException naming the file when it cannot be
// read.
std::optional<Read> read(const QString& iniPath);

// The file's keys: "%", "/" and "\" inside a key were written as "%25", "%2F" and "%5C" (the
// library would make groups of them).
QString escapeKey(const QString& key);
QString unescapeKey(const QString& key);

}  // namespace ini_import
