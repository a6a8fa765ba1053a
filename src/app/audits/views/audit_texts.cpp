/*
 * Ties each text constant of the audit views to the catalogue member that supplies its wording.
 * The constants hold no text themselves: a view asks for it with in() and a widget, as the
 * checklist editor does for its title and field names.
 */
#include "audits/views/audit_texts.h"

#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"

namespace audit_texts {

// A const object at namespace scope is private to its source file by default. The extern
// declarations in the included header give these definitions external linkage, so without that
// include the views would fail to link. A new text needs both the declaration there and a
// definition here.
const AuditText cardTitle{&AppLocalizationsMessages::auditText_cardTitle};
const AuditText cardExplanation{&AppLocalizationsMessages::auditText_cardExplanation};
const AuditText autoAuditSwitch{&AppLocalizationsMessages::auditText_autoAuditSwitch};
const AuditText createNew{&AppLocalizationsMessages::auditText_createNew};
const AuditText importMarkdown{&AppLocalizationsMessages::auditText_importMarkdown};
const AuditText builtIn{&AppLocalizationsMessages::auditText_builtIn};
const AuditText ruleCountSuffix{&AppLocalizationsMessages::auditText_ruleCountSuffix};
const AuditText menuEdit{&AppLocalizationsMessages::auditText_menuEdit};
const AuditText menuDuplicate{&AppLocalizationsMessages::auditText_menuDuplicate};
const AuditText menuDelete{&AppLocalizationsMessages::auditText_menuDelete};
const AuditText editorTitle{&AppLocalizationsMessages::auditText_editorTitle};
const AuditText editorSave{&AppLocalizationsMessages::auditText_editorSave};
const AuditText nameField{&AppLocalizationsMessages::auditText_nameField};
const AuditText markdownField{&AppLocalizationsMessages::auditText_markdownField};
const AuditText previewHeading{&AppLocalizationsMessages::auditText_previewHeading};
const AuditText previewNoRules{&AppLocalizationsMessages::auditText_previewNoRules};
const AuditText previewOverLimit{&AppLocalizationsMessages::auditText_previewOverLimit};
const AuditText defaultName{&AppLocalizationsMessages::auditText_defaultName};
const AuditText copySuffix{&AppLocalizationsMessages::auditText_copySuffix};

}  // namespace audit_texts
