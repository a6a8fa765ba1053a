/*
 * Builds a segment's metadata entry; a dropped segment has no `text` key at all, not an empty one.
 */
#include "jobs/training_sample.h"

nlohmann::ordered_json TrainingSegmentInfo::toJson() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["startMs"] = startMs;
  json["endMs"] = endMs;
  json["speaker"] = speaker;
  json["label"] = label.toStdString();
  json["kept"] = kept;
  if (kept) json["text"] = text.toStdString();
  return json;
}
