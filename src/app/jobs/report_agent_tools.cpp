/*
 * Declares the tools a language model may call for a clinic report, each with a name, a Swedish
 * description and a JSON Schema of its parameters. The schemas are put together from two small
 * helpers, and the finished list is built once and then shared read-only. Nothing here runs a
 * tool. The names, parameter keys and descriptions are what the model gets to see, so a change of
 * wording changes what it is told.
 */
#include "jobs/report_agent_tools.h"

namespace {

using Json = nlohmann::ordered_json;

// The schema has no "required" list, so every property is optional until the caller adds one. An
// empty object gives a tool without parameters.
Json objectSchema(Json properties) {
  Json schema = Json::object();
  schema["type"] = "object";
  schema["properties"] = std::move(properties);
  return schema;
}

// A null description leaves the key out altogether rather than writing an empty or null value.
Json stringProperty(const char* description = nullptr) {
  Json property = Json::object();
  property["type"] = "string";
  if (description) property["description"] = description;
  return property;
}

std::vector<LanguageModelTool> buildTools() {
  std::vector<LanguageModelTool> tools;

  tools.push_back({QStringLiteral("get_clinic_overview"),
                   QStringLiteral("Klinikens nyckeltal senaste 30 dagarna: bokningar, intäkter, patienter och "
                                  "FK-ärenden. Inga parametrar."),
                   objectSchema(Json::object())});

  Json queryProperties = Json::object();
  queryProperties["sql"] = stringProperty("BigQuery standard-SQL");
  Json query = objectSchema(std::move(queryProperties));
  query["required"] = Json::array({"sql"});
  tools.push_back({QStringLiteral("run_query"),
                   QStringLiteral("Kör en läsande BigQuery-SQL (SELECT/WITH) mot klinikens data. Aggregera "
                                  "alltid (GROUP BY) och använd LIMIT — max 12 rader returneras. Osäker på "
                                  "kolumner? Kör SELECT * FROM <tabell> LIMIT 1 först."),
                   std::move(query)});

  Json chartProperties = Json::object();
  chartProperties["title"] = stringProperty();
  Json chartType = stringProperty();
  // The schema allows only these five words as the chart type.
  chartType["enum"] = Json::array({"bar", "line", "pie", "metric", "table"});
  chartProperties["chart_type"] = std::move(chartType);
  chartProperties["sql"] = stringProperty();
  chartProperties["unit"] = stringProperty("T.ex. \"SEK\" eller \"st\" (valfri)");
  Json chart = objectSchema(std::move(chartProperties));
  // "unit" is left out, in line with its description, which calls it optional ("valfri").
  chart["required"] = Json::array({"title", "chart_type", "sql"});
  tools.push_back({QStringLiteral("create_chart"),
                   QStringLiteral("Skapa ett diagram till rapporten från en SQL-fråga. Första kolumnen blir "
                                  "etiketter/x-axel, första numeriska kolumnen blir värden. Använd för alla "
                                  "visualiserbara svar."),
                   std::move(chart)});

  tools.push_back({QStringLiteral("get_compliance_summary"),
                   QStringLiteral("Klinikens regelefterlevnad: poäng och vilka krav som brister (journalföring, "
                                  "patientsäkerhet, GDPR, strålskydd, FK)."),
                   objectSchema(Json::object())});
  return tools;
}

}  // namespace

const std::vector<LanguageModelTool>& reportAgentTools() {
  // Built on the first call, which C++ makes safe when several threads arrive together. Later
  // calls return the same vector, so the reference stays good until the process ends.
  static const std::vector<LanguageModelTool> tools = buildTools();
  return tools;
}
