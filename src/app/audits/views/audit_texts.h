// The texts of the audit's views: messages of the catalogue, read in the view's language.
#pragma once

#include "ui/l10n/catalogue_text.h"

using AuditText = CatalogueText;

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
