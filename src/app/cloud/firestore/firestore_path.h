// Document and collection paths of the document database ("users/u1", "clinics/c1/bookings"),
// relative to the documents root.
//
// A segment often comes from outside (a user id, a file name, an id of the journal system), so no
// segment may change which document a path addresses: empty segments, "." and "..", a "/" inside
// a segment and the reserved form "__…__" are refused. In URLs every segment is percent-encoded.
#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>

#include "base/errors/app_exception.h"

// The message names the fault and the segment's position, never the segment (it may be personal).
class InvalidFirestorePathException : public AppException {
 public:
  using AppException::AppException;
};

namespace firestore_path {

// Whether `segment` can stand as one segment of a path.
bool isValidSegment(const QString& segment);
// Throws InvalidFirestorePathException unless `segment` is a valid segment.
void checkSegment(const QString& segment);
// Joins segments with "/", checking each one (a segment holding "/" is refused, not split).
QString join(std::initializer_list<QString> segments);
QString join(const QStringList& segments);

// The segments of a path, each checked. A document path has an even number of segments, a
// collection path an odd number.
QStringList split(const QString& path);
QStringList documentSegments(const QString& path);    // throws unless a document path
QStringList collectionSegments(const QString& path);  // throws unless a collection path

// The path with every segment percent-encoded (RFC 3986 unreserved characters stay).
QString encodeForUrl(const QStringList& segments);

}  // namespace firestore_path
