// The analytics check of one statement of many top-level LIMITs (each "LIMIT 500" lowered to the
// row limit), as the report agent's output may be: 12,500 of them and 100,000 of them (1 MB). The
// time should grow with the number of LIMITs, not with its square.
#include <benchmark/benchmark.h>

#include <QString>
#include <cstdint>

#include "cloud/analytics_gateway/mcp_big_query_client.h"

namespace {

QString manyLimits(int64_t limits) {
  QString sql = QStringLiteral("SELECT n FROM bookings_latest");
  sql.reserve(sql.size() + limits * 10);
  for (int64_t i = 0; i < limits; ++i) sql += QStringLiteral(" LIMIT 500");
  return sql;
}

void BM_ManyTopLevelLimits(benchmark::State& state) {
  const QString sql = manyLimits(state.range(0));
  qsizetype sent = 0;
  for (auto _ : state) {
    sent = McpBigQueryClient::_sanitizeSql(sql, 50).size();
    benchmark::DoNotOptimize(sent);
  }
  state.counters["chars"] = static_cast<double>(sql.size());
  state.counters["sent_chars"] = static_cast<double>(sent);
}

}  // namespace

BENCHMARK(BM_ManyTopLevelLimits)->Arg(12'500)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
