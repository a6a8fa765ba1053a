// The texts of the audit's views, in the four languages of the interface. A view takes the text
// of its catalogue's language; any catalogue other than Ukrainian, Swedish or English (and a view
// outside any catalogue) gets the Arabic text.
#pragma once

#include <QString>

class QWidget;

struct AuditText {
  const char* en;
  const char* sv;
  const char* uk;
  const char* ar;

  QString in(const QWidget* context) const;
  QString inLanguage(const QString& code) const;
};

namespace audit_texts {

extern const AuditText cardTitle;
extern const AuditText cardExplanation;
extern const AuditText autoAuditSwitch;
extern const AuditText createNew;
extern const AuditText importMarkdown;
extern const AuditText builtIn;
extern const AuditText ruleCountSuffix;
extern const AuditText menuEdit;
extern const AuditText menuDuplicate;
extern const AuditText menuDelete;
extern const AuditText editorTitle;
extern const AuditText editorSave;
extern const AuditText nameField;
extern const AuditText markdownField;
extern const AuditText previewHeading;
extern const AuditText previewNoRules;
extern const AuditText previewOverLimit;
extern const AuditText defaultName;
// Added to a checklist's name to name its unsaved copy.
extern const AuditText copySuffix;

}  // namespace audit_texts
