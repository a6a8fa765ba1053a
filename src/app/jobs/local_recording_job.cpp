#include "jobs/local_recording_job.h"

#include <array>
#include <cmath>

#include "base/errors/format_error.h"
#include "base/json/json_fields.h"
#include "recording/local_time_text.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/transcript_speaker_labels.h"

using namespace json_fields;

namespace {

constexpr std::array<const char*, 7> kStatusNames = {"queued", "correcting", "summarizing", "auditing",
                                                     "done",   "failed",     "noWords"};

// The Swedish catalogue: the speaker labels of the tagged transcript are Swedish whatever the
// language of the screen. Catalogues are immutable, so one serves every call.
const AppLocalizations& swedish() {
  static const auto* catalogue = lookupAppLocalizations(QStringLiteral("sv")).release();
  return *catalogue;
}

[[noreturn]] void wrongKind(const char* name, const char* expected) {
  throw TypeError(QStringLiteral("\"%1\" must be %2").arg(QLatin1String(name), QLatin1String(expected)));
}

// The member, or nullptr when absent or null; the object itself has been checked by the caller.
const Json* find(const Json& object, const char* name) {
  const auto it = object.find(name);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// A list member: nullptr when absent or null, TypeError when it is no list.
const Json* optArray(const Json& object, const char* name) {
  const Json* value = find(object, name);
  if (value && !value->is_array()) wrongKind(name, "a list");
  return value;
}

std::optional<PreciseDateTime> optTime(const Json& object, const char* name) {
  const auto it = object.find(name);
  return it == object.end() ? std::nullopt : local_time_text::parse(*it);
}

OrderedTextSet textSet(const Json* array) {
  OrderedTextSet out;
  if (!array) return out;
  for (const Json& element : *array)
    if (element.is_string()) out.insert(fromStd(element.get<std::string>()));
  return out;
}

// The turns of a list member; none for a member that is not a list.
std::optional<QList<TranscriptTurn>> turnsOf(const Json& object, const char* name) {
  const Json* value = find(object, name);
  if (!value || !value->is_array()) return std::nullopt;
  QList<TranscriptTurn> turns;
  for (const Json& element : *value) {
    if (!element.is_object()) continue;
    if (auto turn = TranscriptTurn::fromJson(element)) turns.append(std::move(*turn));
  }
  return turns;
}

// The turns of a list the store's reader read already, as turnsOf gives them.
QList<TranscriptTurn> turnsOf(StoredTurnList&& list) {
  QList<TranscriptTurn> turns;
  turns.reserve(qsizetype(list.size()));
  for (auto& element : list) {
    if (auto* turn = std::get_if<TranscriptTurn>(&element)) {
      turns.append(std::move(*turn));
      continue;
    }
    const Json& json = std::get<Json>(element);
    if (!json.is_object()) continue;
    if (auto turn = TranscriptTurn::fromJson(json)) turns.append(std::move(*turn));
  }
  return turns;
}

std::optional<QList<TranscriptTurn>> storedTurnsOr(std::optional<StoredTurnList>* stored, const Json& object,
                                                  const char* name) {
  if (stored && *stored) return turnsOf(std::move(**stored));
  return turnsOf(object, name);
}

Json textOrNull(const std::optional<QString>& text) { return text ? Json(toStd(*text)) : Json(nullptr); }

Json timeOrNull(const std::optional<PreciseDateTime>& time) {
  return time && time->isValid() ? Json(toStd(local_time_text::format(*time))) : Json(nullptr);
}

Json turnsJson(const QList<TranscriptTurn>& turns) {
  Json out = Json::array();
  for (const TranscriptTurn& t : turns) out.push_back(t.toJson());
  return out;
}

Json textsJson(const OrderedTextSet& texts) {
  Json out = Json::array();
  for (const QString& t : texts) out.push_back(toStd(t));
  return out;
}

}  // namespace

QString localJobStatusName(LocalJobStatus status) {
  return QLatin1String(kStatusNames[static_cast<size_t>(status)]);
}

std::optional<LocalJobStatus> localJobStatusFromName(QStringView name) {
  for (size_t i = 0; i < kStatusNames.size(); ++i)
    if (name == QLatin1String(kStatusNames[i])) return static_cast<LocalJobStatus>(i);
  return std::nullopt;
}

std::optional<QString> LocalRecordingJob::speakerTaggedTranscript() const {
  if (!turns || !TranscriptTurn::hasSpeakers(*turns)) return std::nullopt;
  static const QString unknown = QStringLiteral("Okänd");
  QStringList lines;
  lines.reserve(turns->size());
  for (const TranscriptTurn& t : *turns)
    lines << transcript_speaker_labels::transcriptSpeakerLabel(swedish(), t.speaker, unknown) + QStringLiteral(": ") +
                 t.text;
  return lines.join(QLatin1Char('\n'));
}

Json LocalRecordingJob::toJson() const {
  // Members are appended: a look-up per key would cost a scan of the members written so far.
  Json out = Json::object();
  auto& m = out.get_ref<Json::object_t&>();
  m.reserve(29);
  m.emplace_back("id", toStd(id));
  m.emplace_back("createdAt", timeOrNull(createdAt));
  m.emplace_back("rawTranscript", toStd(rawTranscript));
  m.emplace_back("patientName", toStd(patientName));
  m.emplace_back("patientSsn", toStd(patientSsn));
  m.emplace_back("durationSec", durationSec);
  m.emplace_back("correctedTranscript", textOrNull(correctedTranscript));
  m.emplace_back("summary", textOrNull(summary));
  m.emplace_back("status", toStd(localJobStatusName(status)));
  m.emplace_back("error", textOrNull(error));
  m.emplace_back("completedAt", timeOrNull(completedAt));
  m.emplace_back("auditResult", auditResult ? auditResult->toJson() : Json(nullptr));
  m.emplace_back("auditSyncedAt", timeOrNull(auditSyncedAt));
  m.emplace_back("signedAt", timeOrNull(signedAt));
  m.emplace_back("signedByUid", textOrNull(signedByUid));
  m.emplace_back("signedByName", textOrNull(signedByName));
  m.emplace_back("signedNoteText", textOrNull(signedNoteText));
  m.emplace_back("signedNoteSha256", textOrNull(signedNoteSha256));

  Json amendmentList = Json::array();
  for (const NoteAmendment& a : amendments) amendmentList.push_back(a.toJson());
  m.emplace_back("amendments", std::move(amendmentList));
  Json markList = Json::array();
  for (const TranscriptMark& mark : odontogramMarks) markList.push_back(mark.toJson());
  m.emplace_back("odontogramMarks", std::move(markList));
  m.emplace_back("savedMarkKeys", textsJson(savedMarkKeys));
  m.emplace_back("removedMarkKeys", textsJson(removedMarkKeys));

  if (turns) m.emplace_back("turns", turnsJson(*turns));
  if (speakerModelId) m.emplace_back("speakerModelId", toStd(*speakerModelId));
  if (audioPath) m.emplace_back("audioPath", toStd(*audioPath));
  if (languageTag) m.emplace_back("languageTag", toStd(*languageTag));
  if (asrModelId) m.emplace_back("asrModelId", toStd(*asrModelId));
  if (asrSegments) m.emplace_back("asrSegments", turnsJson(*asrSegments));
  if (trainingSampleId) m.emplace_back("trainingSampleId", toStd(*trainingSampleId));
  return out;
}

// ---- the stored text, written directly ----
// Each piece is written exactly as the JSON library's compact dump writes it: strings as UTF-8
// with only the quote, the backslash and control characters escaped, numbers in its own form.

namespace {

void appendJobJsonString(std::string& out, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  const char* p = utf8.constData();
  const char* const end = p + utf8.size();
  out.push_back('"');
  const char* run = p;
  for (; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(run, size_t(p - run));
    run = p + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default: {
        static constexpr char hex[] = "0123456789abcdef";
        const char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        out.append(escaped, 6);
        break;
      }
    }
  }
  out.append(run, size_t(end - run));
  out.push_back('"');
}

void appendJobJsonTextOrNull(std::string& out, const std::optional<QString>& text) {
  if (text) appendJobJsonString(out, *text);
  else out.append("null");
}

void appendJobJsonTime(std::string& out, const std::optional<PreciseDateTime>& time) {
  if (time && time->isValid()) appendJobJsonString(out, local_time_text::format(*time));
  else out.append("null");
}

void appendJobJsonDouble(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  // The library's own shortest form, so that the bytes are those of its dump.
  std::array<char, 64> buffer{};
  char* const last = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), size_t(last - buffer.data()));
}

void appendJobJsonTurns(std::string& out, const QList<TranscriptTurn>& turns) {
  out.push_back('[');
  for (qsizetype i = 0; i < turns.size(); ++i) {
    const TranscriptTurn& t = turns[i];
    if (i > 0) out.push_back(',');
    out.append("{\"speaker\":");
    out.append(std::to_string(t.speaker));
    out.append(",\"label\":");
    appendJobJsonString(out, t.label());
    out.append(",\"text\":");
    appendJobJsonString(out, t.text);
    out.append(",\"startSec\":");
    appendJobJsonDouble(out, t.start);
    out.append(",\"endSec\":");
    appendJobJsonDouble(out, t.end);
    out.push_back('}');
  }
  out.push_back(']');
}

void appendJobJsonTexts(std::string& out, const OrderedTextSet& texts) {
  out.push_back('[');
  bool first = true;
  for (const QString& t : texts) {
    if (!first) out.push_back(',');
    first = false;
    appendJobJsonString(out, t);
  }
  out.push_back(']');
}

template <typename Records>
void appendJobJsonRecords(std::string& out, const Records& records) {
  out.push_back('[');
  for (qsizetype i = 0; i < records.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.append(records[i].toJson().dump());
  }
  out.push_back(']');
}

}  // namespace

std::string LocalRecordingJob::toJsonText() const {
  std::string out;
  qsizetype guess = 1024 + rawTranscript.size() + (correctedTranscript ? correctedTranscript->size() : 0);
  if (turns) guess += 2 * rawTranscript.size();
  if (asrSegments) guess += 2 * rawTranscript.size();
  out.reserve(size_t(guess) * 11 / 10);

  out.append("{\"id\":");
  appendJobJsonString(out, id);
  out.append(",\"createdAt\":");
  appendJobJsonTime(out, createdAt);
  out.append(",\"rawTranscript\":");
  appendJobJsonString(out, rawTranscript);
  out.append(",\"patientName\":");
  appendJobJsonString(out, patientName);
  out.append(",\"patientSsn\":");
  appendJobJsonString(out, patientSsn);
  out.append(",\"durationSec\":");
  out.append(std::to_string(durationSec));
  out.append(",\"correctedTranscript\":");
  appendJobJsonTextOrNull(out, correctedTranscript);
  out.append(",\"summary\":");
  appendJobJsonTextOrNull(out, summary);
  out.append(",\"status\":");
  appendJobJsonString(out, localJobStatusName(status));
  out.append(",\"error\":");
  appendJobJsonTextOrNull(out, error);
  out.append(",\"completedAt\":");
  appendJobJsonTime(out, completedAt);
  out.append(",\"auditResult\":");
  out.append(auditResult ? auditResult->toJson().dump() : std::string("null"));
  out.append(",\"auditSyncedAt\":");
  appendJobJsonTime(out, auditSyncedAt);
  out.append(",\"signedAt\":");
  appendJobJsonTime(out, signedAt);
  out.append(",\"signedByUid\":");
  appendJobJsonTextOrNull(out, signedByUid);
  out.append(",\"signedByName\":");
  appendJobJsonTextOrNull(out, signedByName);
  out.append(",\"signedNoteText\":");
  appendJobJsonTextOrNull(out, signedNoteText);
  out.append(",\"signedNoteSha256\":");
  appendJobJsonTextOrNull(out, signedNoteSha256);
  out.append(",\"amendments\":");
  appendJobJsonRecords(out, amendments);
  out.append(",\"odontogramMarks\":");
  appendJobJsonRecords(out, odontogramMarks);
  out.append(",\"savedMarkKeys\":");
  appendJobJsonTexts(out, savedMarkKeys);
  out.append(",\"removedMarkKeys\":");
  appendJobJsonTexts(out, removedMarkKeys);

  if (turns) {
    out.append(",\"turns\":");
    appendJobJsonTurns(out, *turns);
  }
  if (speakerModelId) {
    out.append(",\"speakerModelId\":");
    appendJobJsonString(out, *speakerModelId);
  }
  if (audioPath) {
    out.append(",\"audioPath\":");
    appendJobJsonString(out, *audioPath);
  }
  if (languageTag) {
    out.append(",\"languageTag\":");
    appendJobJsonString(out, *languageTag);
  }
  if (asrModelId) {
    out.append(",\"asrModelId\":");
    appendJobJsonString(out, *asrModelId);
  }
  if (asrSegments) {
    out.append(",\"asrSegments\":");
    appendJobJsonTurns(out, *asrSegments);
  }
  if (trainingSampleId) {
    out.append(",\"trainingSampleId\":");
    appendJobJsonString(out, *trainingSampleId);
  }
  out.push_back('}');
  return out;
}

LocalRecordingJob LocalRecordingJob::fromJson(const Json& json) { return fromJsonWith(json, nullptr); }

LocalRecordingJob LocalRecordingJob::fromJson(const Json& json, StoredTurnLists&& lists) {
  return fromJsonWith(json, &lists);
}

LocalRecordingJob LocalRecordingJob::fromJsonWith(const Json& json, StoredTurnLists* lists) {
  if (!json.is_object()) throw TypeError(QStringLiteral("a job must be a JSON object"));
  LocalRecordingJob job;

  // A job left in a running state by an ended process is taken up again from where it can be.
  const std::optional<LocalJobStatus> stored =
      [&]() -> std::optional<LocalJobStatus> {
    const Json* name = find(json, "status");
    return name && name->is_string() ? localJobStatusFromName(fromStd(name->get<std::string>())) : std::nullopt;
  }();
  switch (stored.value_or(LocalJobStatus::queued)) {
    case LocalJobStatus::correcting:
    case LocalJobStatus::summarizing:
      job.status = LocalJobStatus::queued;
      break;
    case LocalJobStatus::auditing:
      job.status = find(json, "summary") ? LocalJobStatus::done : LocalJobStatus::queued;
      break;
    default:
      job.status = stored.value_or(LocalJobStatus::queued);
      break;
  }

  if (const Json* marks = optArray(json, "odontogramMarks")) {
    for (const Json& element : *marks) {
      if (!element.is_object()) continue;
      if (auto mark = TranscriptMark::fromJson(element)) job.odontogramMarks.append(std::move(*mark));
    }
  }

  const Json* id = find(json, "id");
  if (!id || !id->is_string()) wrongKind("id", "text");
  job.id = fromStd(id->get<std::string>());

  job.createdAt = optTime(json, "createdAt").value_or(local_time_text::epoch());
  job.rawTranscript = optText(json, "rawTranscript").value_or(QString());
  job.patientName = optText(json, "patientName").value_or(QString());
  job.patientSsn = optText(json, "patientSsn").value_or(QString());
  if (const Json* duration = find(json, "durationSec")) {
    if (!duration->is_number()) wrongKind("durationSec", "a number");
    job.durationSec = integerOf(*duration);
  }

  job.correctedTranscript = optText(json, "correctedTranscript");
  job.summary = optText(json, "summary");
  job.error = optText(json, "error");
  job.signedByUid = optText(json, "signedByUid");
  job.signedByName = optText(json, "signedByName");
  job.signedNoteText = optText(json, "signedNoteText");
  job.signedNoteSha256 = optText(json, "signedNoteSha256");
  job.speakerModelId = optText(json, "speakerModelId");
  job.audioPath = optText(json, "audioPath");
  job.languageTag = optText(json, "languageTag");
  job.asrModelId = optText(json, "asrModelId");
  job.trainingSampleId = optText(json, "trainingSampleId");

  job.completedAt = optTime(json, "completedAt");
  job.auditSyncedAt = optTime(json, "auditSyncedAt");
  job.signedAt = optTime(json, "signedAt");

  if (const Json* audit = find(json, "auditResult"); audit && audit->is_object())
    job.auditResult = VisitAuditResult::fromJson(*audit);

  if (const Json* amendments = optArray(json, "amendments")) {
    for (const Json& element : *amendments) {
      if (!element.is_object()) continue;
      if (auto amendment = NoteAmendment::fromJson(element)) job.amendments.append(std::move(*amendment));
    }
  }

  job.savedMarkKeys = textSet(optArray(json, "savedMarkKeys"));
  // Older stores said only that all marks were saved to the chart.
  if (optBool(json, "marksSavedToChart").value_or(false)) {
    for (const TranscriptMark& mark : job.odontogramMarks) job.savedMarkKeys.insert(mark.key());
  }
  job.removedMarkKeys = textSet(optArray(json, "removedMarkKeys"));

  job.turns = storedTurnsOr(lists ? &lists->turns : nullptr, json, "turns");
  job.asrSegments = storedTurnsOr(lists ? &lists->asrSegments : nullptr, json, "asrSegments");
  return job;
}
