/*
 * Builds, splits and percent-encodes slash-separated paths, refusing bad segments with an
 * exception. One function states a segment's fault as text, empty when there is none; a second
 * turns that text into the exception. Joining and splitting run it over the segments from left to
 * right, so the first bad one is reported. The parity checks build on splitting, while the URL
 * encoding checks nothing and leaves that to its callers.
 */
#include "cloud/firestore/firestore_path.h"

#include <QUrl>

namespace firestore_path {

namespace {

QString faultOf(const QString& segment) {
  if (segment.isEmpty()) return QStringLiteral("is empty");
  if (segment == QStringLiteral(".") || segment == QStringLiteral("..")) return QStringLiteral("is a dot segment");
  if (segment.contains(QLatin1Char('/'))) return QStringLiteral("contains '/'");
  // The length test keeps "__" and "___" valid, where prefix and suffix would overlap; "____" is
  // the shortest text refused.
  if (segment.size() >= 4 && segment.startsWith(QStringLiteral("__")) && segment.endsWith(QStringLiteral("__")))
    return QStringLiteral("has the reserved form __…__");
  return {};
}

void checkAt(const QString& segment, qsizetype index) {
  const QString fault = faultOf(segment);
  // Indexes start at 0 but the message counts from 1: "a//b" fails with "segment 2 is empty".
  if (!fault.isEmpty())
    throw InvalidFirestorePathException(QStringLiteral("Invalid document path: segment %1 %2").arg(index + 1).arg(fault));
}

}  // namespace

bool isValidSegment(const QString& segment) { return faultOf(segment).isEmpty(); }

void checkSegment(const QString& segment) { checkAt(segment, 0); }

QString join(const QStringList& segments) {
  for (qsizetype i = 0; i < segments.size(); ++i) checkAt(segments[i], i);
  return segments.join(QLatin1Char('/'));
}

QString join(std::initializer_list<QString> segments) { return join(QStringList(segments)); }

QStringList split(const QString& path) {
  // Empty parts are kept, so a leading, trailing or doubled "/" shows up as an empty segment and
  // is refused. An empty path gives one empty segment and fails too.
  const QStringList segments = path.split(QLatin1Char('/'));
  for (qsizetype i = 0; i < segments.size(); ++i) checkAt(segments[i], i);
  return segments;
}

QStringList documentSegments(const QString& path) {
  QStringList segments = split(path);
  if (segments.size() % 2 != 0)
    throw InvalidFirestorePathException(QStringLiteral("Invalid document path: %1 segments name a collection")
                                            .arg(segments.size()));
  return segments;
}

QStringList collectionSegments(const QString& path) {
  QStringList segments = split(path);
  if (segments.size() % 2 != 1)
    throw InvalidFirestorePathException(QStringLiteral("Invalid collection path: %1 segments name a document")
                                            .arg(segments.size()));
  return segments;
}

QString encodeForUrl(const QStringList& segments) {
  QStringList encoded;
  encoded.reserve(segments.size());
  // Encoding goes segment by segment, before the join, so the separators stay plain "/". The
  // encoded bytes are pure ASCII, so reading them as Latin-1 loses nothing.
  for (const auto& s : segments) encoded << QString::fromLatin1(QUrl::toPercentEncoding(s));
  return encoded.join(QLatin1Char('/'));
}

}  // namespace firestore_path
