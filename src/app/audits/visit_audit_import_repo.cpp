/*
 * Turns the bytes of an imported checklist into text.
 */
#include "audits/visit_audit_import_repo.h"

QString VisitAuditImportRepo::markdownFromBytes(const QByteArray& bytes) { return QString::fromUtf8(bytes); }
