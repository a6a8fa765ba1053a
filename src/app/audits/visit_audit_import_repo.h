// Decoding of imported checklist files.
#pragma once

#include <QByteArray>
#include <QString>

class VisitAuditImportRepo {
 public:
  // UTF-8; a malformed byte sequence becomes U+FFFD instead of failing the import.
  static QString markdownFromBytes(const QByteArray& bytes);
};
