/*
 * Converts checklists, verdicts, results and settings to and from JSON, and gives the enumerations
 * the names they are stored under. The readers share a few helpers that settle what a missing or
 * odd value does: a text of the wrong kind throws TypeError, while an unknown enumeration name or
 * an unreadable time takes a fallback. Results contain verdicts and settings contain profiles, so
 * an exception from one element ends the read of the whole list around it.
 */
#include "audits/visit_audit_records.h"

#include <algorithm>
#include <array>

#include "base/errors/format_error.h"

namespace {

using Json = nlohmann::ordered_json;

// The position of a name is cast to and from its enumerator, so the order in both arrays must
// follow the enum declarations. The names are also the stored form: after a rename, older JSON
// would read as `custom` or `unknown`.
constexpr std::array<const char*, 3> kSourceNames{"builtin", "custom", "imported"};
constexpr std::array<const char*, 5> kStatusNames{"pass", "warn", "fail", "notApplicable", "unknown"};

QString fromStd(const std::string& text) { return QString::fromStdString(text); }
std::string toStd(const QString& text) { return text.toStdString(); }

template <typename Enum, size_t N>
std::optional<Enum> fromName(const std::array<const char*, N>& names, QStringView name) {
  // The comparison is exact and case-sensitive: "fail" matches at index 2 of the status names and
  // becomes the enumerator with value 2, while "Fail" gives none.
  for (size_t i = 0; i < N; ++i)
    if (name == QLatin1String(names[i])) return static_cast<Enum>(i);
  return std::nullopt;
}

// The member, or nullptr when absent or null.
const Json* member(const Json& object, const char* name) {
  // The result points into `object`, so it must not be used after that object is changed or
  // destroyed.
  const auto it = object.find(name);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// A text member: `fallback` when absent or null, TypeError when it has another kind.
QString text(const Json& object, const char* name, const QString& fallback = QString()) {
  const Json* value = member(object, name);
  if (!value) return fallback;
  if (!value->is_string()) throw TypeError(QStringLiteral("\"%1\" must be text").arg(QLatin1String(name)));
  return fromStd(value->get<std::string>());
}

// An enumeration member by its exact value name; `fallback` for anything else.
template <typename Enum, size_t N>
Enum named(const Json& object, const char* name, const std::array<const char*, N>& names, Enum fallback) {
  const Json* value = member(object, name);
  if (!value || !value->is_string()) return fallback;
  return fromName<Enum>(names, fromStd(value->get<std::string>())).value_or(fallback);
}

// A time member: its text form read as ISO 8601; `fallback` when it does not read as one.
PreciseDateTime time(const Json& object, const char* name, const PreciseDateTime& fallback) {
  const Json* value = member(object, name);
  if (!value) return fallback;
  // A value that is not text is tried in its JSON form, so the number 2024 reaches the parser as
  // "2024" instead of raising TypeError as text() would.
  const QString textForm = value->is_string() ? fromStd(value->get<std::string>()) : fromStd(value->dump());
  return PreciseDateTime::fromIsoString(textForm).value_or(fallback);
}

std::string timeText(const PreciseDateTime& time) { return toStd(time.toIsoString()); }

PreciseDateTime localEpoch() { return PreciseDateTime::fromMicrosSinceEpoch(0, Qt::LocalTime); }

}  // namespace

QString visitAuditProfileSourceName(VisitAuditProfileSource source) {
  // The value indexes the array directly, so it must be a declared enumerator.
  return QLatin1String(kSourceNames[static_cast<size_t>(source)]);
}

QString visitAuditRuleStatusName(VisitAuditRuleStatus status) {
  return QLatin1String(kStatusNames[static_cast<size_t>(status)]);
}

std::optional<VisitAuditProfileSource> visitAuditProfileSourceFromName(QStringView name) {
  return fromName<VisitAuditProfileSource>(kSourceNames, name);
}

std::optional<VisitAuditRuleStatus> visitAuditRuleStatusFromName(QStringView name) {
  return fromName<VisitAuditRuleStatus>(kStatusNames, name);
}

QDebug operator<<(QDebug debug, VisitAuditProfileSource source) {
  // Restores the caller's quoting and spacing on return, so the changes below affect this value
  // alone.
  QDebugStateSaver saver(debug);
  debug.noquote().nospace() << "VisitAuditProfileSource::" << visitAuditProfileSourceName(source);
  return debug;
}

QDebug operator<<(QDebug debug, VisitAuditRuleStatus status) {
  QDebugStateSaver saver(debug);
  debug.noquote().nospace() << "VisitAuditRuleStatus::" << visitAuditRuleStatusName(status);
  return debug;
}

const PreciseDateTime& fallbackVisitAuditProfileUpdatedAt() {
  // Made on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const PreciseDateTime epoch = localEpoch();
  return epoch;
}

const PreciseDateTime& fallbackVisitAuditResultGeneratedAt() {
  static const PreciseDateTime epoch = localEpoch();
  return epoch;
}

// ---- profile ----

VisitAuditProfile VisitAuditProfile::copyWith(const QString& newMarkdown, const QString& newName,
                                              const PreciseDateTime& newUpdatedAt) const {
  // The id and source carry over, so the copy still stands for the same checklist. The values are
  // given by position and must follow the order in which the struct declares its members.
  return VisitAuditProfile{id, newName, source, newMarkdown, newUpdatedAt};
}

Json VisitAuditProfile::toJson() const {
  Json out = Json::object();
  // Appending to the underlying ordered map skips the search for an existing key, so each name
  // must be added just once; the order of the calls is the order in the text.
  auto& m = out.get_ref<Json::object_t&>();
  m.emplace_back("id", toStd(id));
  m.emplace_back("name", toStd(name));
  m.emplace_back("source", toStd(visitAuditProfileSourceName(source)));
  m.emplace_back("markdown", toStd(markdown));
  m.emplace_back("updatedAt", timeText(updatedAt));
  return out;
}

VisitAuditProfile VisitAuditProfile::fromJson(const Json& json) {
  if (!json.is_object()) throw TypeError(QStringLiteral("an audit profile must be a JSON object"));
  const Json* id = member(json, "id");
  // The id is the one member a profile cannot do without. {"id": "a"} alone reads as a custom
  // checklist with an empty name, empty markdown and the epoch as its time.
  if (!id || !id->is_string()) throw TypeError(QStringLiteral("\"id\" of an audit profile must be text"));
  VisitAuditProfile profile;
  profile.id = fromStd(id->get<std::string>());
  profile.name = text(json, "name");
  profile.source = named(json, "source", kSourceNames, VisitAuditProfileSource::custom);
  profile.markdown = text(json, "markdown");
  profile.updatedAt = time(json, "updatedAt", fallbackVisitAuditProfileUpdatedAt());
  return profile;
}

// ---- verdict and result ----

Json VisitAuditVerdict::toJson() const {
  Json out = Json::object();
  auto& m = out.get_ref<Json::object_t&>();
  m.emplace_back("ruleId", toStd(ruleId));
  m.emplace_back("ruleTitle", toStd(ruleTitle));
  m.emplace_back("status", toStd(visitAuditRuleStatusName(status)));
  m.emplace_back("motivation", toStd(motivation));
  return out;
}

VisitAuditVerdict VisitAuditVerdict::fromJson(const Json& json) {
  if (!json.is_object()) throw TypeError(QStringLiteral("an audit verdict must be a JSON object"));
  VisitAuditVerdict verdict;
  verdict.ruleId = text(json, "ruleId");
  verdict.ruleTitle = text(json, "ruleTitle");
  // A status name that is not known here becomes `unknown`, so it does not cost the rest of the
  // verdict.
  verdict.status = named(json, "status", kStatusNames, VisitAuditRuleStatus::unknown);
  verdict.motivation = text(json, "motivation");
  return verdict;
}

qsizetype VisitAuditResult::countOf(VisitAuditRuleStatus status) const {
  // Counted afresh on each call, so the number follows any change to the list.
  return std::count_if(verdicts.cbegin(), verdicts.cend(),
                       [status](const VisitAuditVerdict& v) { return v.status == status; });
}

Json VisitAuditResult::toJson() const {
  Json list = Json::array();
  for (const VisitAuditVerdict& v : verdicts) list.push_back(v.toJson());
  Json out = Json::object();
  auto& m = out.get_ref<Json::object_t&>();
  m.emplace_back("profileId", toStd(profileId));
  m.emplace_back("profileName", toStd(profileName));
  m.emplace_back("generatedAt", timeText(generatedAt));
  m.emplace_back("auditedSource", toStd(auditedSource));
  m.emplace_back("verdicts", std::move(list));
  return out;
}

VisitAuditResult VisitAuditResult::fromJson(const Json& json) {
  if (!json.is_object()) throw TypeError(QStringLiteral("an audit result must be a JSON object"));
  VisitAuditResult result;
  result.profileId = text(json, "profileId");
  result.profileName = text(json, "profileName");
  result.generatedAt = time(json, "generatedAt", fallbackVisitAuditResultGeneratedAt());
  // The fallback covers an absent or null member; a stored empty text stays empty.
  result.auditedSource = text(json, "auditedSource", QStringLiteral("transcript"));
  // An absent or null list gives a result without verdicts, and elements that are not objects are
  // skipped. A verdict whose text member has the wrong kind throws, and the whole result is then
  // not read.
  if (const Json* list = member(json, "verdicts")) {
    if (!list->is_array()) throw TypeError(QStringLiteral("\"verdicts\" must be a list"));
    for (const Json& element : *list)
      if (element.is_object()) result.verdicts.append(VisitAuditVerdict::fromJson(element));
  }
  return result;
}

// ---- settings ----

Json VisitAuditConfigData::toJson() const {
  Json list = Json::array();
  for (const VisitAuditProfile& p : profiles) list.push_back(p.toJson());
  Json out = Json::object();
  auto& m = out.get_ref<Json::object_t&>();
  // fromMap does not look at this number, so raising it changes nothing in how settings are read.
  m.emplace_back("version", 1);
  m.emplace_back("autoAudit", autoAudit);
  m.emplace_back("activeProfileId", toStd(activeProfileId));
  m.emplace_back("profiles", std::move(list));
  return out;
}

VisitAuditConfigData VisitAuditConfigData::fromMap(const Json& json) {
  if (!json.is_object()) throw TypeError(QStringLiteral("audit settings must be a JSON object"));
  VisitAuditConfigData config;
  // Unlike the members of a profile, a switch or active id of the wrong kind raises nothing and
  // leaves the default.
  if (const auto it = json.find("autoAudit"); it != json.end() && it->is_boolean()) config.autoAudit = it->get<bool>();
  if (const auto it = json.find("activeProfileId"); it != json.end() && it->is_string())
    config.activeProfileId = fromStd(it->get<std::string>());
  if (const auto it = json.find("profiles"); it != json.end() && it->is_array()) {
    // A profile that does not read throws out of this method, and the members already read are
    // lost. The preferences repo therefore reads the profiles itself, one by one, and passes in
    // the settings without them.
    for (const Json& element : *it)
      if (element.is_object()) config.profiles.append(VisitAuditProfile::fromJson(element));
  }
  return config;
}

VisitAuditConfigData VisitAuditConfigData::fromJsonString(const QString& text) {
  // With exceptions off, a syntax error yields a discarded value, which the next line turns into a
  // FormatError in place of the library's own exception.
  const Json json = Json::parse(toStd(text), nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) throw FormatError(QStringLiteral("audit settings are not JSON"));
  if (!json.is_object()) throw TypeError(QStringLiteral("audit settings must be a JSON object"));
  return fromMap(json);
}
