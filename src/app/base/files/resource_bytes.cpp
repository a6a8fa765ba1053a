#include "base/files/resource_bytes.h"

#include <QResource>

QByteArray resourceBytes(const QString& path) {
  const QResource resource(path);
  if (!resource.isValid() || resource.data() == nullptr) return {};
  if (resource.compressionAlgorithm() != QResource::NoCompression) return resource.uncompressedData();
  // The resource's data lives as long as the module that holds it, that is, for the whole process.
  return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size());
}
