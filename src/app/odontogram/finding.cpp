/*
 * Turns a finding into its JSON form and back, makes the revised copies that chart changes store,
 * and defines when two findings count as equal. Writing leaves out false flags, absent optionals
 * and a revision of 1, and reading fills in the same defaults, so both directions must change
 * together. A finding that cannot be read ends in an exception and never in a half-filled result,
 * which lets the cache skip one bad element and keep the rest. Equality and the hash cover one
 * shared set of fields and must stay in step.
 */
#include "odontogram/finding.h"

#include <QHash>

#include "base/errors/format_error.h"
#include "base/json/json_fields.h"

using namespace json_fields;

namespace {

std::string isoUtc(const PreciseDateTime& time) { return toStd(time.toUTC().toIsoString()); }

// "deletedAt" and "updatedAt" are read leniently: a value that is not a date-time is no value.
std::optional<PreciseDateTime> lenientTime(const Json& object, const char* name) {
  const Json* value = member(object, name);
  if (!value) return std::nullopt;
  return PreciseDateTime::fromIsoString(textForm(*value));
}

}  // namespace

// Starts from a full copy, so creation data, source and utterance carry over. The revision is
// taken as given: update, restore and clearTooth pass the stored one plus 1, while add passes the
// stored one itself just to compare contents.
Finding Finding::copyWith(int newRevision, const FindingChanges& changes) const {
  Finding out = *this;
  out.revision = newRevision;
  // Tests for presence, not for the value: restore passes false here, and that has to bring the
  // finding back.
  if (changes.deleted) out.deleted = *changes.deleted;
  if (changes.deletedAt) out.deletedAt = changes.deletedAt;
  if (changes.deletedBy) out.deletedBy = changes.deletedBy;
  if (changes.deletedByName) out.deletedByName = changes.deletedByName;
  if (changes.updatedAt) out.updatedAt = changes.updatedAt;
  if (changes.updatedBy) out.updatedBy = changes.updatedBy;
  if (changes.updatedByName) out.updatedByName = changes.updatedByName;
  return out;
}

Json Finding::toJson() const {
  Json out = Json::object();
  out["id"] = toStd(id);
  out["fdi"] = fdi;
  out["type"] = toStd(type.name());
  Json letters = Json::array();
  for (Surface s : surfaces) letters.push_back(toStd(s.name()));
  out["surfaces"] = std::move(letters);
  // Presence decides, so an empty note is still written and stays distinct from no note.
  if (note) out["note"] = toStd(*note);
  if (flagFollowUp) out["flagFollowUp"] = true;
  out["createdAt"] = isoUtc(createdAt);
  out["createdBy"] = toStd(createdBy);
  out["source"] = toStd(findingSourceName(source));
  if (recordingId) out["recordingId"] = toStd(*recordingId);
  if (utterance) out["utterance"] = toStd(*utterance);
  if (deleted) out["deleted"] = true;
  if (deletedAt) out["deletedAt"] = isoUtc(*deletedAt);
  if (deletedBy) out["deletedBy"] = toStd(*deletedBy);
  if (deletedByName) out["deletedByName"] = toStd(*deletedByName);
  if (updatedAt) out["updatedAt"] = isoUtc(*updatedAt);
  if (updatedBy) out["updatedBy"] = toStd(*updatedBy);
  if (updatedByName) out["updatedByName"] = toStd(*updatedByName);
  if (revision != 1) out["revision"] = revision;
  return out;
}

Finding Finding::fromJson(const Json& json) {
  Finding f;

  const Json* created = member(json, "createdAt");
  // Only text that does not parse throws. A missing value, or one of another kind such as a
  // number, becomes the epoch in local time.
  if (created && created->is_string()) {
    const QString text = fromStd(created->get<std::string>());
    const auto parsed = PreciseDateTime::fromIsoString(text);
    if (!parsed) throw FormatError(QStringLiteral("\"createdAt\" is not a date-time: ") + text);
    f.createdAt = *parsed;
  } else {
    f.createdAt = PreciseDateTime::fromMicrosSinceEpoch(0, Qt::LocalTime);
  }

  // A name that gives no type falls back to watch, so the finding still shows up in the chart.
  f.type = FindingType::fromName(optText(json, "type")).value_or(FindingType::watch);

  if (const Json* list = member(json, "surfaces")) {
    if (!list->is_array()) throw TypeError(QStringLiteral("\"surfaces\" must be a list"));
    for (const Json& element : *list) {
      if (!element.is_string()) throw TypeError(QStringLiteral("\"surfaces\" must hold texts"));
      // Each element goes through the shorthand parser and its result is appended, which keeps the
      // order of the list.
      f.surfaces += parseSurfacesShorthand(fromStd(element.get<std::string>()));
    }
  }

  const Json* source = member(json, "source");
  // Anything but the exact text "voice" counts as manual. The choice matters later: add refuses to
  // let a voice finding overwrite one at revision 2 or higher.
  f.source = source && source->is_string() && source->get<std::string>() == "voice" ? FindingSource::voice
                                                                                     : FindingSource::manual;

  const std::optional<QString> id = optText(json, "id");
  if (!id) throw TypeError(QStringLiteral("\"id\" must be text"));
  f.id = *id;
  const std::optional<int> fdi = optInteger(json, "fdi");
  if (!fdi) throw TypeError(QStringLiteral("\"fdi\" must be a number"));
  f.fdi = *fdi;

  f.note = optText(json, "note");
  f.recordingId = optText(json, "recordingId");
  f.utterance = optText(json, "utterance");
  f.deletedBy = optText(json, "deletedBy");
  f.deletedByName = optText(json, "deletedByName");
  f.updatedBy = optText(json, "updatedBy");
  f.updatedByName = optText(json, "updatedByName");
  f.flagFollowUp = optBool(json, "flagFollowUp").value_or(false);
  f.deleted = optBool(json, "deleted").value_or(false);
  f.createdBy = optText(json, "createdBy").value_or(QString());
  f.deletedAt = lenientTime(json, "deletedAt");
  f.updatedAt = lenientTime(json, "updatedAt");
  f.revision = optInteger(json, "revision").value_or(1);
  return f;
}

QString Finding::toString() const {
  const QString shorthand = surfaces.isEmpty() ? QStringLiteral("—") : surfacesShorthand();
  return QStringLiteral("Finding(") + id + QStringLiteral(", fdi=") + QString::number(fdi) + QStringLiteral(", ") +
         type.name() + QStringLiteral(", ") + shorthand + QLatin1Char(')');
}

// The revision takes part, so add levels it before comparing: an incoming finding at revision 1 is
// copied to the stored revision 3, and if the contents match, nothing is written.
bool operator==(const Finding& a, const Finding& b) {
  return a.id == b.id && a.fdi == b.fdi && a.type == b.type && a.surfaces == b.surfaces && a.note == b.note &&
         a.flagFollowUp == b.flagFollowUp && a.utterance == b.utterance && a.deleted == b.deleted &&
         a.revision == b.revision;
}

// Uses exactly the fields of operator==, because equal findings must hash alike; a field added to
// one belongs in the other.
size_t qHash(const Finding& f, size_t seed) noexcept {
  const size_t surfaces = qHashRange(f.surfaces.cbegin(), f.surfaces.cend());
  // The has_value flags keep a missing note or utterance apart from an empty one, as value_or
  // gives the same text for both.
  return qHashMulti(seed, f.id, f.fdi, f.type, surfaces, f.note.value_or(QString()), f.note.has_value(),
                    f.flagFollowUp, f.utterance.value_or(QString()), f.utterance.has_value(), f.deleted, f.revision);
}
