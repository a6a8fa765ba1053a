// Reading the journal's all-patients answer of 20,000 patients (about 3 MB) into the picker's
// records, as the service does on its worker, beside a plain JSON parse of the same bytes (the
// JSON library's unordered tree, and Qt's JSON document) and beside the earlier reading: the text
// made a QString and back, the library's ordered tree (n² in an object's members), then the value.
#include <benchmark/benchmark.h>

#include <QJsonDocument>
#include <nlohmann/json.hpp>
#include <string>

#include "cloud/firestore/doc_value.h"
#include "schedule/tolbek_repo.h"

namespace {

constexpr int kPatients = 20'000;

const QByteArray& answer() {
  static const QByteArray body = [] {
    std::string text = R"({"data":[)";
    for (int i = 0; i < kPatients; ++i) {
      const std::string n = std::to_string(i);
      if (i > 0) text += ',';
      text += R"({"id":"pat-)" + n + R"(","first_name":"Förnamn)" + n + R"(","last_name":"Efternamn-)" + n +
              R"(","social_security_number":"19)" + std::to_string(10'000'000 + i) + R"(-1234","tolbek_user_id":"t)" + n +
              R"(","selected":false})";
    }
    text += "]}";
    return QByteArray::fromStdString(text);
  }();
  return body;
}

void setBytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * answer().size());
  state.counters["MB"] = double(answer().size()) / 1e6;
}

void plainParseLibrary(benchmark::State& state) {
  const QByteArray& body = answer();
  for (auto _ : state) {
    nlohmann::json tree = nlohmann::json::parse(body.constBegin(), body.constEnd());
    benchmark::DoNotOptimize(tree);
  }
  setBytes(state);
}

void plainParseQt(benchmark::State& state) {
  const QByteArray& body = answer();
  for (auto _ : state) {
    QJsonDocument document = QJsonDocument::fromJson(body);
    benchmark::DoNotOptimize(document);
  }
  setBytes(state);
}

void decodeAllPatients(benchmark::State& state) {
  const QByteArray& body = answer();
  for (auto _ : state) {
    QList<PatientSelectionRecord> records = TolbekRepo::parseAllPatientsResponse(body);
    if (records.size() != kPatients) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(records);
  }
  setBytes(state);
}

void decodeAllPatientsEarlierWay(benchmark::State& state) {
  const QByteArray& body = answer();
  for (auto _ : state) {
    const QString text = QString::fromUtf8(body);
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    const DocValue payload = DocValue::fromJson(json);
    QList<PatientSelectionRecord> records;
    for (const DocValue& item : payload.toMap().value(QStringLiteral("data")).toList())
      records << PatientSelectionRecord::fromTolbekMap(item.toMap());
    if (records.size() != kPatients) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(records);
  }
  setBytes(state);
}

}  // namespace

BENCHMARK(plainParseLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(plainParseQt)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeAllPatients)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeAllPatientsEarlierWay)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
