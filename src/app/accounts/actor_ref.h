// Who performed a clinical action: the user's id and the name shown for it, chosen at the moment
// of the action. Callers put the two keys at the top level of their own records.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>

struct ActorRef {
  QString actorUid;
  QString actorName;

  // {"actorUid": …, "actorName": …}
  nlohmann::ordered_json toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["actorUid"] = actorUid.toStdString();
    out["actorName"] = actorName.toStdString();
    return out;
  }

  bool operator==(const ActorRef&) const = default;
};
