// Reading a clinic's audit checklist, a small markdown text: a top heading that names it, a few
// lines of instructions to the auditor, and one requirement per heading ("## …" to "###### …") or,
// when there are no such headings, per bullet ("-", "*", "+", "1." or "1)", with an optional check
// box). A text with neither becomes one single requirement. At most 40 rules are kept.
//
// The line patterns have the meaning of ECMAScript regular expressions (white space includes the
// no-break spaces, digits are ASCII only), not PCRE2's.
#pragma once

#include <QString>

#include "audits/visit_audit_records.h"

// The most rules a checklist keeps.
inline constexpr int kMaxVisitAuditRules = 40;

// A pure function of the text; never fails. The editor calls it on every keystroke.
VisitAuditChecklist parseVisitAuditMarkdown(const QString& markdown);
