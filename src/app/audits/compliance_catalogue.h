// The fixed compliance catalogue: 33 items from the rules that bind a Swedish dental clinic, in
// the order of the report and, within a category, of the screen. The weights add up to 69.
#pragma once

#include <QList>

#include "audits/compliance_model.h"

const QList<ComplianceItemDef>& complianceCatalogue();
