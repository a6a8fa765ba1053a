// One sample waiting in the training outbox: its task file `task.json` (keys in this order:
// sampleId, lang, ownerUid, createdAt, attempts, uploaded, indexDoc) and the folder that holds it
// beside `envelope.json`, `meta.json.enc` and `audio.wav.enc`.
#pragma once

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

struct OutboxUploaded {
  bool envelope = false;
  bool meta = false;
  bool audio = false;
};

struct OutboxTask {
  QString sampleId;
  QString lang;
  QString ownerUid;
  QDateTime createdAt;  // UTC
  int attempts = 0;
  OutboxUploaded uploaded;
  nlohmann::ordered_json indexDoc = nlohmann::ordered_json::object();
  QString dir;  // the task's folder; not stored

  nlohmann::ordered_json toJson() const;
  // None unless the object has text values for sampleId, ownerUid and lang. A missing `uploaded`
  // counts as nothing uploaded (a flag counts only when exactly true), an unreadable `createdAt`
  // as `now`, missing attempts as 0, a missing indexDoc as empty.
  static std::optional<OutboxTask> fromJson(const nlohmann::ordered_json& json, const QString& dir,
                                            const QDateTime& now);
};
