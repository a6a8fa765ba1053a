// Addresses of the storage REST v0 interface.
#pragma once

#include <QString>

namespace storage_uri {

// The text encoded as one URI component: everything but letters, digits and -_.!~*'() is
// percent-encoded from UTF-8, "/" included, so an object path stays one path segment.
QString encodeComponent(const QString& text);

// "<origin>/v0/b/<bucket>/o/<object path as one component>".
QString objectUri(const QString& origin, const QString& bucket, const QString& objectPath);

// "<origin>/v0/b/<bucket>/o": uploads and listings.
QString objectsUri(const QString& origin, const QString& bucket);

}  // namespace storage_uri
