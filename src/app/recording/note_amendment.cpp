/*
 * Turns an amendment into its stored JSON record and back. Writing emits all six members. Reading
 * is looser: a record without id or text is dropped, while the other members fall back to defaults
 * when missing.
 */
#include "recording/note_amendment.h"

#include "base/json/json_fields.h"
#include "recording/local_time_text.h"

using namespace json_fields;

Json NoteAmendment::toJson() const {
  Json out = Json::object();
  // Appending to the underlying ordered list keeps the members in the order written here.
  // emplace_back does not look for an existing key, so a name must be added only once.
  auto& members = out.get_ref<Json::object_t&>();
  members.emplace_back("id", toStd(id));
  members.emplace_back("text", toStd(text));
  members.emplace_back("createdAt", toStd(local_time_text::format(createdAt)));
  members.emplace_back("actorUid", toStd(actorUid));
  members.emplace_back("actorName", toStd(actorName));
  members.emplace_back("sha256", toStd(sha256));
  return out;
}

std::optional<NoteAmendment> NoteAmendment::fromJson(const Json& json) {
  // Kinds first: a record of the wrong shape fails even when it would be dropped.
  const std::optional<QString> id = optText(json, "id");
  const std::optional<QString> text = optText(json, "text");
  const std::optional<QString> actorUid = optText(json, "actorUid");
  const std::optional<QString> actorName = optText(json, "actorName");
  const std::optional<QString> sha256 = optText(json, "sha256");
  if (!id || !text) return std::nullopt;

  const auto createdAt = json.find("createdAt");
  NoteAmendment out;
  out.id = *id;
  out.text = *text;
  out.createdAt = (createdAt != json.end() ? local_time_text::parse(*createdAt) : std::nullopt)
                      .value_or(local_time_text::epoch());
  out.actorUid = actorUid.value_or(QString());
  out.actorName = actorName.value_or(QString());
  out.sha256 = sha256.value_or(QString());
  return out;
}
