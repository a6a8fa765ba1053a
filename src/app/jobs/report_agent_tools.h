// The tools the report agent's chat offers the language model: name, Swedish description and
// parameter schema (a JSON-schema object, keys in the order the model sees them).
#pragma once

#include <vector>

#include "platform/language_model_runtime.h"

// get_clinic_overview, run_query, create_chart and get_compliance_summary, in this order.
const std::vector<LanguageModelTool>& reportAgentTools();
