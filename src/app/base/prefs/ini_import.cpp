#include "base/prefs/ini_import.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QSettings>
#include <atomic>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/errors/app_exception.h"
#include "base/prefs/ini_entries.h"

namespace ini_import {

namespace {

bool isBlank(QByteArrayView line) { return line.trimmed().isEmpty(); }

// Whether a value's bytes hold a "=" outside quotes: the library quotes every value with one, so
// such a value took in the line after it (its line end was lost).
bool holdsBareEquals(QByteArrayView value) {
  bool quoted = false;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\') ++i;
    else if (c == '"') quoted = !quoted;
    else if (c == '=' && !quoted) return true;
  }
  return false;
}

// Whether every line of the file is blank, the section line "[General]" or exactly one entry of
// that section (the entries as the settings library reads them) as its writer writes one, and no
// key stands twice.
bool linesReadWhole(const QByteArray& file, const QList<ini_entries::Entry>& entries) {
  QHash<qsizetype, const ini_entries::Entry*> byBegin;
  QSet<QString> keys;
  for (const ini_entries::Entry& entry : entries) {
    if (entry.section != QLatin1String("General")) return false;
    if (keys.contains(entry.key)) return false;
    if (holdsBareEquals(QByteArrayView(file).sliced(entry.valueBegin, entry.end - entry.valueBegin))) return false;
    keys.insert(entry.key);
    byBegin.insert(entry.begin, &entry);
  }
  qsizetype start = 0;
  while (start < file.size()) {
    qsizetype end = file.indexOf('\n', start);
    if (end < 0) end = file.size();
    const QByteArrayView line = QByteArrayView(file).sliced(start, end - start);
    qsizetype lineEnd = end;
    if (lineEnd > start && file[lineEnd - 1] == '\r') --lineEnd;
    if (!isBlank(line) && line.trimmed() != "[General]") {
      qsizetype first = start;
      while (first < lineEnd && (file[first] == ' ' || file[first] == '\t')) ++first;
      const ini_entries::Entry* entry = byBegin.value(first);
      if (!entry || entry->end != lineEnd) return false;
    }
    start = end + 1;
  }
  return true;
}

using Pairs = QList<std::pair<QString, QVariant>>;

// The keys (as the file holds them) and values the settings library reads of `bytes`, outside any
// section of their own. The library reads only files: the bytes are given to it as a file that
// lives in memory and has no name, so that nothing of them is left on the disk, also when the
// process is killed meanwhile. The library keeps what it read of a file name for as long as the
// size and the time of the file stay: each such file gets a time of its own. None where the system
// has no such files.
std::optional<Pairs> libraryReading(const QByteArray& bytes) {
#if defined(Q_OS_LINUX)
  static std::atomic<qint64> stamp{0};
  const int fd = memfd_create("preferences-lines", MFD_CLOEXEC);
  if (fd < 0) return std::nullopt;
  Pairs out;
  bool written = true;
  for (qsizetype at = 0; written && at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
    written = n > 0;
    at += written ? n : 0;
  }
  const qint64 own = ++stamp;
  const timespec times[2] = {{own, 0}, {own, 0}};
  if (written && futimens(fd, times) == 0) {
    const QSettings settings(QStringLiteral("/proc/self/fd/%1").arg(fd), QSettings::IniFormat);
    for (const QString& key : settings.allKeys())
      if (!key.contains(QLatin1Char('/'))) out.append({key, settings.value(key)});
  }
  ::close(fd);
  if (!written) return std::nullopt;
  return out;
#else
  Q_UNUSED(bytes);
  return std::nullopt;
#endif
}

// What a damaged file still holds beyond what the library read of it whole: the entries it read
// past. A line that is no entry (no "=") is a damaged section line or an entry that reads no more;
// a NUL byte where a line ended joins two lines, and ends one here; a section line that lost its
// line end goes on with the entry after it. The entries are read together, and where a damaged
// quote made the library read on past the end of a line, each by itself.
Pairs readPast(const QByteArray& file) {
  QList<QByteArray> lines;
  for (QByteArray line : QByteArray(file).replace('\0', '\n').split('\n')) {
    if (line.trimmed().startsWith('[') && line.contains(']')) line = line.mid(line.indexOf(']') + 1);
    if (!line.trimmed().startsWith('[') && line.contains('=')) lines << line;
  }
  const std::optional<Pairs> together = libraryReading("[General]\n" + lines.join('\n') + '\n');
  if (!together) return {};
  if (together->size() >= lines.size()) return *together;
  Pairs out = *together;
  for (const QByteArray& line : std::as_const(lines))
    if (const std::optional<Pairs> alone = libraryReading("[General]\n" + line + '\n')) out << *alone;
  return out;
}

QVariant imported(const QVariant& value) {
  // The file writes an empty list as "@Invalid()", which reads back as no value at all; no setter
  // stored an invalid value, so it stands for the empty list.
  if (!value.isValid()) return QVariant(QStringList());
  return value;
}

}  // namespace

std::optional<Read> read(const QString& iniPath) {
  QFile file(iniPath);
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly))
    throw AppException(QStringLiteral("Cannot read %1: %2").arg(iniPath, file.errorString()));
  Read out;
  out.file = file.readAll();
  file.close();

  const QSettings settings(iniPath, QSettings::IniFormat);
  const QStringList keys = settings.allKeys();
  out.whole = settings.status() == QSettings::NoError && linesReadWhole(out.file, ini_entries::entries(out.file));

  QSet<QString> taken;
  out.values.reserve(keys.size());
  for (const QString& key : keys) {
    if (key.contains(QLatin1Char('/'))) continue;
    out.values.append({unescapeKey(key), imported(settings.value(key))});
    taken.insert(key);
  }
  // A key under a section of its own stands under a damaged section line: the store writes none.
  for (const QString& grouped : keys) {
    if (!grouped.contains(QLatin1Char('/'))) continue;
    out.whole = false;
    const QString key = grouped.section(QLatin1Char('/'), -1);
    if (key.isEmpty() || taken.contains(key)) continue;
    out.values.append({unescapeKey(key), imported(settings.value(grouped))});
    taken.insert(key);
  }
  if (out.whole) {
    out.file.clear();  // nothing of it is kept aside: its bytes need not stay in memory
    return out;
  }
  // The entries the library read past (a damaged quote joined them to the line before).
  for (const auto& [key, value] : readPast(out.file)) {
    if (taken.contains(key)) continue;
    out.values.append({unescapeKey(key), imported(value)});
    taken.insert(key);
  }
  return out;
}

QString escapeKey(const QString& key) {
  QString out = key;
  out.replace(QLatin1Char('%'), QLatin1String("%25"));
  out.replace(QLatin1Char('/'), QLatin1String("%2F"));
  out.replace(QLatin1Char('\\'), QLatin1String("%5C"));
  return out;
}

QString unescapeKey(const QString& key) {
  QString out;
  out.reserve(key.size());
  for (qsizetype i = 0; i < key.size(); ++i) {
    const QStringView next = QStringView(key).mid(i, 3);
    if (next == QLatin1String("%25")) {
      out += QLatin1Char('%');
    } else if (next == QLatin1String("%2F")) {
      out += QLatin1Char('/');
    } else if (next == QLatin1String("%5C")) {
      out += QLatin1Char('\\');
    } else {
      out += key.at(i);
      continue;
    }
    i += 2;
  }
  return out;
}

}  // namespace ini_import
