/*
 * Turns an outbox task into the JSON of its task file and back. The two directions must stay in
 * step: the outbox writes a parsed task out again with toJson and accepts it only if that covers
 * what the file held, so a key that fromJson drops keeps the task from being listed.
 */
#include "jobs/training_outbox_repo_task.h"

using Json = nlohmann::ordered_json;

Json OutboxTask::toJson() const {
  Json uploadedJson = Json::object();
  uploadedJson["envelope"] = uploaded.envelope;
  uploadedJson["meta"] = uploaded.meta;
  uploadedJson["audio"] = uploaded.audio;
  Json json = Json::object();
  json["sampleId"] = sampleId.toStdString();
  json["lang"] = lang.toStdString();
  json["ownerUid"] = ownerUid.toStdString();
  json["createdAt"] = createdAt.toUTC().toString(Qt::ISODateWithMs).toStdString();
  json["attempts"] = attempts;
  json["uploaded"] = std::move(uploadedJson);
  json["indexDoc"] = indexDoc;
  return json;
}

std::optional<OutboxTask> OutboxTask::fromJson(const Json& json, const QString& dir, const QDateTime& now) {
  if (!json.is_object()) return std::nullopt;
  const auto text = [&](const char* key) -> std::optional<QString> {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
  };
  const auto sampleId = text("sampleId");
  const auto ownerUid = text("ownerUid");
  const auto lang = text("lang");
  if (!sampleId || !ownerUid || !lang) return std::nullopt;

  OutboxTask task;
  task.sampleId = *sampleId;
  task.ownerUid = *ownerUid;
  task.lang = *lang;
  task.dir = dir;
  const auto created = text("createdAt");
  task.createdAt = created ? QDateTime::fromString(*created, Qt::ISODateWithMs) : QDateTime();
  task.createdAt = task.createdAt.isValid() ? task.createdAt.toUTC() : now.toUTC();
  // A fractional value such as 2.0 is not an integer to the library and leaves attempts at 0.
  if (const auto it = json.find("attempts"); it != json.end() && it->is_number_integer()) task.attempts = it->get<int>();
  if (const auto it = json.find("uploaded"); it != json.end() && it->is_object()) {
    const auto flag = [&](const char* key) {
      const auto f = it->find(key);
      return f != it->end() && f->is_boolean() && f->get<bool>();
    };
    // The values fill OutboxUploaded in its declared order (envelope, meta, audio); reordering its
    // fields would silently swap the flags.
    task.uploaded = {flag("envelope"), flag("meta"), flag("audio")};
  }
  if (const auto it = json.find("indexDoc"); it != json.end() && it->is_object()) task.indexDoc = *it;
  return task;
}
