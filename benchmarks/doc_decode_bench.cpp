// Decoding a document of 1,000, 10,000 and 100,000 fields from its REST form: the time per
// document, and per field (which should stay flat as the document grows).
#include <benchmark/benchmark.h>

#include <string>

#include "cloud/firestore/firestore_rest_codec.h"

namespace {

OrderedJson documentFields(int count) {
  OrderedJson fields = OrderedJson::object();
  for (int i = 0; i < count; ++i) {
    OrderedJson value = OrderedJson::object();
    if (i % 2 == 0)
      value["integerValue"] = std::to_string(i);
    else
      value["stringValue"] = "value " + std::to_string(i);
    fields["field_" + std::to_string(i)] = std::move(value);
  }
  return fields;
}

void decodeFields(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const OrderedJson fields = documentFields(count);
  for (auto _ : state) {
    DocMap map = FirestoreRestCodec::decodeFields(fields);
    benchmark::DoNotOptimize(map);
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["per_field"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(decodeFields)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
