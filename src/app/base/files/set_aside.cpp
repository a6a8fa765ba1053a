/*
 * Keeps the bytes of a read that was not whole in a copy beside their file, and finds such copies
 * again from their names alone: no index is held, so the folder listing is the record. Guard
 * passes the bytes to keep, which clears temporary leftovers, then returns a copy with equal
 * content or writes a new one through owner_only_file. A store calls afterRead once it has read
 * and beforeWrite before it replaces the file; bytes that could not be kept wait in the Guard
 * between the two.
 */
#include "base/files/set_aside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "base/errors/app_exception.h"
#include "base/files/owner_only_file.h"
#include "base/time/app_clock.h"

namespace set_aside {

namespace {

// copyPattern spells out the unreadable mark, the owner mark and the digits of the time again;
// changed here alone, new copies would no longer be recognised by their names.
const QString kMark = QStringLiteral(".unreadable-");
const QString kRecordMark = QStringLiteral(".record-");
const QString kOwnerMark = QStringLiteral(".of-");
const QString kTimeFormat = QStringLiteral("yyyyMMdd-HHmmss");

// Every byte outside A-Z a-z 0-9 _ - as %XX (of its UTF-8), so that a name holds no dot, no
// separator and nothing a file system refuses.
QString escaped(const QString& text) {
  QString out;
  for (const char c : text.toUtf8()) {
    // The percent sign is escaped too, which makes the form reversible: "50%" becomes "50%25", and
    // "é" becomes "%C3%A9" from its two UTF-8 bytes.
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-')
      out += QLatin1Char(c);
    else
      out += QLatin1Char('%') + QStringLiteral("%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
  }
  return out;
}

QString unescaped(const QString& text) { return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toLatin1())); }

// The part of a copy's name before the mark: "<base>" or "<base>.record-<R>".
QString stemOf(const Source& source) {
  const QString base = QFileInfo(source.path).completeBaseName();
  return source.record.isEmpty() ? base : base + kRecordMark + escaped(source.record);
}

const QRegularExpression& copyPattern() {
  // stem, time, attempt, owner, suffix
  static const QRegularExpression pattern(QStringLiteral(
      "\\A(.+?)\\.unreadable-([0-9]{8}-[0-9]{6})(?:-([0-9]+))?(?:\\.of-([A-Za-z0-9_%-]+))?(\\.[^.]*)?\\z"));
  return pattern;
}

std::optional<QByteArray> bytesOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

std::optional<Copy> copyNamed(const QString& folder, const QString& name) {
  const QRegularExpressionMatch match = copyPattern().match(name);
  if (!match.hasMatch()) return std::nullopt;
  Copy copy;
  copy.path = QDir(folder).filePath(name);
  const QString stem = match.captured(1);
  const qsizetype record = stem.indexOf(kRecordMark);
  if (record > 0) {
    copy.file = stem.left(record);
    copy.record = unescaped(stem.mid(record + kRecordMark.size()));
  } else {
    // The suffix is put back for a whole file only; a record copy's suffix is the record's own, so
    // "preferences.record-a%2Fb.unreadable-<time>.json" gives the file "preferences" and the
    // record "a/b".
    copy.file = stem + match.captured(5);
  }
  if (match.hasCaptured(4)) copy.owner = unescaped(match.captured(4));
  // The pattern checks digits, not the calendar: 99999999-999999 passes it and gives an invalid
  // keptAt, yet the copy is listed.
  copy.keptAt = QDateTime::fromString(match.captured(2), kTimeFormat);
  return copy;
}

// Removes the temporary files (owner_only_file's, by its mark) that a kill left while a copy of
// `stem` was written.
void removeCutShort(const QString& folder, const QString& stem) {
  QDir dir(folder);
  const QStringList names =
      dir.entryList({owner_only_file::cutShortPattern(stem + kMark + QStringLiteral("*"))}, QDir::Files | QDir::Hidden | QDir::System);
  static const QRegularExpression temporary(QStringLiteral("\\A(.+)\\.writing-[A-Za-z0-9]{6}\\z"));
  for (const QString& name : names) {
    const QRegularExpressionMatch match = temporary.match(name);
    if (!match.hasMatch() || !owner_only_file::isCutShortCopy(match.captured(1), name)) continue;
    // What precedes the temporary mark must itself parse as a copy's name, else the file stays.
    const std::optional<Copy> copy = copyNamed(folder, match.captured(1));
    if (copy) owner_only_file::removeCutShortCopies(copy->path);
  }
}

}  // namespace

Source Source::file(const QString& path, std::optional<QString> owner) {
  const QFileInfo info(path);
  const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
  return Source{path, QString(), suffix, std::move(owner)};
}

Source Source::recordIn(const QString& storePath, const QString& record, const QString& suffix,
                        std::optional<QString> owner) {
  return Source{storePath, record, suffix, std::move(owner)};
}

bool isCopyName(const QString& fileName) { return copyPattern().match(fileName).hasMatch(); }

QList<Copy> copiesIn(const QString& folder) {
  QList<Copy> out;
  const QDir dir(folder);
  for (const QString& name : dir.entryList({QStringLiteral("*") + kMark + QStringLiteral("*")}, QDir::Files, QDir::Name))
    if (std::optional<Copy> copy = copyNamed(folder, name)) out << *copy;
  return out;
}

QList<Copy> copiesOf(const Source& source) {
  const QString folder = QFileInfo(source.path).absolutePath();
  const QString stem = stemOf(source);
  QList<Copy> out;
  const QDir dir(folder);
  // QDir's name filter ignores letter case by default and its star takes anything, so it just
  // narrows the list; the pattern and the exact stem decide.
  for (const QString& name : dir.entryList({stem + kMark + QStringLiteral("*")}, QDir::Files, QDir::Name)) {
    std::optional<Copy> copy = copyNamed(folder, name);
    if (!copy) continue;
    // "a.unreadable-…" is not a copy of "a.record-x": the stem must be this one's.
    if (copyPattern().match(name).captured(1) != stem) continue;
    out << *copy;
  }
  return out;
}

QString keep(const Source& source, const QByteArray& bytes) { return keep(source, bytes, AppClock::now()); }

QString keep(const Source& source, const QByteArray& bytes, const QDateTime& at) {
  const QString folder = QFileInfo(source.path).absolutePath();
  const QString stem = stemOf(source);
  removeCutShort(folder, stem);
  for (const Copy& copy : copiesOf(source)) {
    // The size test spares reading copies that cannot match. One that cannot be opened yields no
    // value, which equals no bytes, so it never counts as a match.
    if (QFileInfo(copy.path).size() != bytes.size()) continue;
    if (bytesOf(copy.path) == bytes) return copy.path;
  }
  const QString owner = source.owner && !source.owner->isEmpty() ? kOwnerMark + escaped(*source.owner) : QString();
  const QString time = at.toString(kTimeFormat);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString name = stem + kMark + time + (attempt > 0 ? QStringLiteral("-%1").arg(attempt) : QString()) + owner +
                         source.suffix;
    const QString target = QDir(folder).filePath(name);
    // The write renames its file over whatever bears the target name, so a taken name is skipped;
    // otherwise an earlier copy with other bytes would be lost. The numbers run from none to -99.
    if (QFileInfo::exists(target)) continue;
    owner_only_file::write(target, bytes);
    return target;
  }
  throw AppException(QStringLiteral("Cannot keep a copy of %1 beside it: no free name").arg(source.path));
}

Guard::Guard(Source source) : _source(std::move(source)) {}

std::optional<QString> Guard::afterRead(const QByteArray& bytes, bool whole) {
  return afterRead(bytes, whole, AppClock::now());
}

std::optional<QString> Guard::afterRead(const QByteArray& bytes, bool whole, const QDateTime& at) {
  _waiting.reset();
  _keptIn.reset();
  _failure.clear();
  if (whole) return std::nullopt;
  _waiting = bytes;
  try {
    beforeWrite(at);
  } catch (const AppException& e) {
    // The caller's read goes on: the bytes stay in _waiting for the next beforeWrite to try again.
    // This message replaces the shorter reason that beforeWrite stored before it threw.
    _failure = e.message();
  }
  return _keptIn;
}

void Guard::beforeWrite() { beforeWrite(AppClock::now()); }

void Guard::beforeWrite(const QDateTime& at) {
  if (!_waiting) return;
  try {
    _keptIn = keep(_source, *_waiting, at);
  } catch (const AppException& e) {
    _failure = e.message();
    throw AppException(QStringLiteral("Not written: what %1 held could not be read in full and could not be kept "
                                      "aside first (%2)")
                           .arg(_source.record.isEmpty() ? _source.path : _source.record, e.message()));
  }
  // Reached once keep has returned, so a failure leaves the bytes waiting and later calls after a
  // success do nothing. _keptIn stays set until the next afterRead.
  _waiting.reset();
  _failure.clear();
}

}  // namespace set_aside
