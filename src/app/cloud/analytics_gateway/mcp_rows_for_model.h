// Query rows shrunk for the on-device language model: at most 12 rows and 1,400 characters of
// JSON, texts cut to 40 characters and cleared of anything that could pass for the model's own
// control markup ("<|", "|>", tool-call and tool-response tags).
#pragma once

#include <nlohmann/json.hpp>

#include "cloud/analytics_gateway/mcp_big_query_client.h"

// {"antal_rader": n, "visar": shown (only when fewer than n), "rader": [...]}; the number of rows
// shown drops by two until the JSON fits; {"antal_rader": n, "error": "resultatet är för stort"}
// when not even the smallest one does.
nlohmann::ordered_json compactRowsForModel(const McpRows& rows);
