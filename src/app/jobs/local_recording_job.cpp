#include "jobs/local_recording_job.h"

#include <algorithm>
#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "base/errors/format_error.h"
#include "base/json/json_fields.h"
#include "jobs/job_json_numbers.h"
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
  if (list.others.empty()) return std::move(list.turns);
  QList<TranscriptTurn> turns;
  turns.reserve(list.turns.size());
  qsizetype taken = 0;
  for (auto& [before, json] : list.others) {
    for (; taken < before && taken < list.turns.size(); ++taken) turns.append(std::move(list.turns[taken]));
    if (!json.is_object()) continue;
    if (auto turn = TranscriptTurn::fromJson(json)) turns.append(std::move(*turn));
  }
  for (; taken < list.turns.size(); ++taken) turns.append(std::move(list.turns[taken]));
  return turns;
}

std::optional<QList<TranscriptTurn>> storedTurnsOr(std::optional<StoredTurnList>* stored, const Json& object,
                                                  const char* name) {
  if (stored && *stored) return turnsOf(std::move(**stored));
  return turnsOf(object, name);
}

std::optional<QString> storedTextOr(std::optional<QString>* stored, const Json& object, const char* name) {
  if (stored && *stored) return std::move(**stored);
  return optText(object, name);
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
  m.reserve(30);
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
  m.emplace_back("ownerUid", textOrNull(ownerUid));
  if (recordingId) m.emplace_back("recordingId", toStd(*recordingId));
  return out;
}

// ---- the stored text, written directly ----
// Each piece is written exactly as the JSON library's compact dump writes it: strings as UTF-8
// with only the quote, the backslash and control characters escaped, numbers in its own form.
// One emitter serves two sinks: one appends the text, the other compares it with a text read from
// the store, without making it.

namespace {

// The escape of an ASCII character that needs one, or none.
std::string_view jsonEscapeOf(unsigned char c, char (&buffer)[6]) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: break;
  }
  if (c >= 0x20) return {};
  static constexpr char hex[] = "0123456789abcdef";
  buffer[0] = '\\';
  buffer[1] = 'u';
  buffer[2] = '0';
  buffer[3] = '0';
  buffer[4] = hex[c >> 4];
  buffer[5] = hex[c & 0xF];
  return std::string_view(buffer, 6);
}

// Appends the text.
struct TextSink {
  std::string& out;
  void raw(std::string_view piece) { out.append(piece); }
  void string(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const char* p = utf8.constData();
    const char* const end = p + utf8.size();
    out.push_back('"');
    const char* run = p;
    char buffer[6];
    for (; p != end; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      out.append(run, size_t(p - run));
      run = p + 1;
      out.append(jsonEscapeOf(c, buffer));
    }
    out.append(run, size_t(end - run));
    out.push_back('"');
  }
};

// Compares the text with `expected` as it is made; `same` ends false at the first difference. A
// text that cannot be compared cheaply (a lone surrogate) counts as different.
struct MatchSink {
  const char* p;
  const char* end;
  const std::vector<StoredVerbatimText>& verbatim;
  bool same = true;

  size_t nextVerbatim = 0;

  // Where the stored bytes of a value end when it is the next value the read noted as written
  // exactly as the writer writes it (a text read from a string without escapes, or a turn list)
  // and those bytes stand here; else null. Values come in the order read; notes of values already
  // passed are dropped.
  const char* standsHere(const void* data, qsizetype size) {
    while (nextVerbatim < verbatim.size() && verbatim[nextVerbatim].begin < p) ++nextVerbatim;
    if (nextVerbatim >= verbatim.size()) return nullptr;
    const StoredVerbatimText& next = verbatim[nextVerbatim];
    if (next.data != data || next.size != size || next.begin != p || next.end > end) return nullptr;
    ++nextVerbatim;
    return next.end;
  }

  // Passes over a turn list that stands here as read; false when it does not.
  bool listAsRead(const QList<TranscriptTurn>& turns) {
    if (!same) return true;
    const char* const after = standsHere(turns.constData(), turns.size());
    if (after) p = after;
    return after != nullptr;
  }

  void raw(std::string_view piece) {
    if (!same) return;
    const size_t n = piece.size();
    if (size_t(end - p) < n) {
      same = false;
      return;
    }
    // Mostly a few bytes of punctuation and a member's name: a loop beats a call.
    for (size_t i = 0; i < n; ++i) {
      if (p[i] != piece[i]) {
        same = false;
        return;
      }
    }
    p += n;
  }

  void string(const QString& text) {
    if (!same) return;
    if (const char* after = standsHere(text.constData(), text.size())) {
      p = after;
      return;
    }
    raw("\"");
    // constData, not utf16(): that copies a text whose data is static (a label) to end it with a zero.
    const char16_t* u = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const uEnd = u + text.size();
    char buffer[6];
    while (same && u != uEnd) {
      // Runs of plain ASCII eight at a time: the stored bytes are the code units themselves. A block
      // is taken up to its first unit that is not such a character or differs from the stored byte.
      while (uEnd - u >= 8 && end - p >= 8) {
#if defined(__SSE2__)
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128());
        const __m128i bytes = _mm_packus_epi16(units, units);
        const __m128i stored = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))),
            _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)));
        const __m128i good = _mm_andnot_si128(special, _mm_cmpeq_epi8(bytes, stored));
        const unsigned asciiMask = unsigned(_mm_movemask_epi8(_mm_packs_epi16(ascii, ascii))) & 0xFFu;
        const unsigned okMask = asciiMask & unsigned(_mm_movemask_epi8(good)) & 0xFFu;
        if (okMask == 0xFFu) {
          u += 8;
          p += 8;
          continue;
        }
        const int run = __builtin_ctz(~okMask);
        u += run;
        p += run;
        break;
#else
        std::uint64_t lo, hi;
        std::memcpy(&lo, u, 8);
        std::memcpy(&hi, u + 4, 8);
        constexpr std::uint64_t high = 0xFF80FF80FF80FF80ull;
        if ((lo | hi) & high) break;
        char packed[8];
        for (int i = 0; i < 8; ++i) packed[i] = char(u[i]);
        std::uint64_t word, stored;
        std::memcpy(&word, packed, 8);
        std::memcpy(&stored, p, 8);
        constexpr std::uint64_t ones = 0x0101010101010101ull;
        constexpr std::uint64_t highs = 0x8080808080808080ull;
        const std::uint64_t special =
            ((word - ones * 0x20) | ((word ^ (ones * '"')) - ones) | ((word ^ (ones * '\\')) - ones)) & highs;
        if (special || word != stored) break;
        u += 8;
        p += 8;
#endif
      }
      if (u == uEnd) break;
      const char16_t c = *u++;
      if (c < 0x80) {
        const std::string_view escape = jsonEscapeOf(static_cast<unsigned char>(c), buffer);
        if (!escape.empty()) {
          raw(escape);
        } else if (p != end && *p == char(c)) {
          ++p;
        } else {
          same = false;
        }
        continue;
      }
      if (c < 0x800) {
        if (end - p < 2 || p[0] != char(0xC0 | (c >> 6)) || p[1] != char(0x80 | (c & 0x3F))) {
          same = false;
          return;
        }
        p += 2;
        continue;
      }
      char utf8[4];
      int length;
      if (c >= 0xD800 && c <= 0xDBFF && u != uEnd && *u >= 0xDC00 && *u <= 0xDFFF) {
        const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(*u++) - 0xDC00);
        utf8[0] = char(0xF0 | (cp >> 18));
        utf8[1] = char(0x80 | ((cp >> 12) & 0x3F));
        utf8[2] = char(0x80 | ((cp >> 6) & 0x3F));
        utf8[3] = char(0x80 | (cp & 0x3F));
        length = 4;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        same = false;
        return;
      } else {
        utf8[0] = char(0xE0 | (c >> 12));
        utf8[1] = char(0x80 | ((c >> 6) & 0x3F));
        utf8[2] = char(0x80 | (c & 0x3F));
        length = 3;
      }
      raw(std::string_view(utf8, size_t(length)));
    }
    raw("\"");
  }
};

// A member after its punctuation and name (`,"name":`): a text or null.
template <typename Sink>
void emitTextOrNull(Sink& sink, std::string_view head, const std::optional<QString>& text) {
  sink.raw(head);
  if (text) sink.string(*text);
  else sink.raw("null");
}

// The same for a member that is left out when it has no value.
template <typename Sink>
void emitTextIfSet(Sink& sink, std::string_view head, const std::optional<QString>& text) {
  if (!text) return;
  sink.raw(head);
  sink.string(*text);
}

// A time member: its local time, or null.
template <typename Sink>
void emitTime(Sink& sink, std::string_view head, const std::optional<PreciseDateTime>& time) {
  sink.raw(head);
  if (time && time->isValid()) sink.string(local_time_text::format(*time));
  else sink.raw("null");
}

template <typename Sink>
void emitDouble(Sink& sink, double value) {
  std::array<char, 64> buffer;
  sink.raw(job_json_numbers::doubleText(value, buffer));
}

template <typename Sink>
void emitInteger(Sink& sink, long long value) {
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  sink.raw(std::string_view(buffer.data(), size_t(result.ptr - buffer.data())));
}

template <typename Sink>
void emitTurns(Sink& sink, const QList<TranscriptTurn>& turns) {
  if constexpr (requires { sink.listAsRead(turns); }) {
    if (sink.listAsRead(turns)) return;
  }
  sink.raw("[");
  for (qsizetype i = 0; i < turns.size(); ++i) {
    const TranscriptTurn& t = turns[i];
    if (i > 0) sink.raw(",");
    sink.raw("{\"speaker\":");
    emitInteger(sink, t.speaker);
    sink.raw(",\"label\":");
    sink.string(t.label());
    sink.raw(",\"text\":");
    sink.string(t.text);
    sink.raw(",\"startSec\":");
    emitDouble(sink, t.start);
    sink.raw(",\"endSec\":");
    emitDouble(sink, t.end);
    sink.raw("}");
  }
  sink.raw("]");
}

template <typename Sink>
void emitTexts(Sink& sink, const OrderedTextSet& texts) {
  sink.raw("[");
  bool first = true;
  for (const QString& t : texts) {
    if (!first) sink.raw(",");
    first = false;
    sink.string(t);
  }
  sink.raw("]");
}

// The chart marks, amendments and audit result as their own toJson() dumps them, member for
// member, without the tree.
template <typename Sink>
void emitRecord(Sink& sink, const TranscriptMark& mark) {
  sink.raw("{\"fdi\":");
  emitInteger(sink, mark.fdi);
  sink.raw(",\"type\":");
  sink.string(mark.type.name());
  sink.raw(",\"surfaces\":[");
  for (qsizetype i = 0; i < mark.surfaces.size(); ++i) {
    if (i > 0) sink.raw(",");
    sink.string(mark.surfaces[i].name());
  }
  sink.raw("]");
  if (mark.flagFollowUp) sink.raw(",\"flagFollowUp\":true");
  sink.raw(",\"sentence\":");
  sink.string(mark.sentence);
  sink.raw(",\"start\":");
  emitInteger(sink, mark.start);
  sink.raw(",\"end\":");
  emitInteger(sink, mark.end);
  sink.raw("}");
}

// Text members one after the other, each after its punctuation and name (`,"name":`).
struct TextMember {
  std::string_view head;
  const QString& text;
};

template <typename Sink>
void emitTextMembers(Sink& sink, std::initializer_list<TextMember> members) {
  for (const TextMember& member : members) {
    sink.raw(member.head);
    sink.string(member.text);
  }
}

template <typename Sink>
void emitRecord(Sink& sink, const NoteAmendment& amendment) {
  emitTextMembers(sink, {{"{\"id\":", amendment.id},
                         {",\"text\":", amendment.text},
                         {",\"createdAt\":", local_time_text::format(amendment.createdAt)},
                         {",\"actorUid\":", amendment.actorUid},
                         {",\"actorName\":", amendment.actorName},
                         {",\"sha256\":", amendment.sha256}});
  sink.raw("}");
}

template <typename Sink>
void emitAudit(Sink& sink, const VisitAuditResult& audit) {
  emitTextMembers(sink, {{"{\"profileId\":", audit.profileId},
                         {",\"profileName\":", audit.profileName},
                         {",\"generatedAt\":", audit.generatedAt.toIsoString()},
                         {",\"auditedSource\":", audit.auditedSource}});
  sink.raw(",\"verdicts\":[");
  for (qsizetype i = 0; i < audit.verdicts.size(); ++i) {
    const VisitAuditVerdict& v = audit.verdicts[i];
    if (i > 0) sink.raw(",");
    emitTextMembers(sink, {{"{\"ruleId\":", v.ruleId},
                           {",\"ruleTitle\":", v.ruleTitle},
                           {",\"status\":", visitAuditRuleStatusName(v.status)},
                           {",\"motivation\":", v.motivation}});
    sink.raw("}");
  }
  sink.raw("]}");
}

template <typename Sink, typename Records>
void emitRecords(Sink& sink, const Records& records) {
  sink.raw("[");
  for (qsizetype i = 0; i < records.size(); ++i) {
    if (i > 0) sink.raw(",");
    emitRecord(sink, records[i]);
  }
  sink.raw("]");
}

template <typename Sink>
void emitJob(Sink& sink, const LocalRecordingJob& job) {
  sink.raw("{\"id\":");
  sink.string(job.id);
  emitTime(sink, ",\"createdAt\":", job.createdAt);
  sink.raw(",\"rawTranscript\":");
  sink.string(job.rawTranscript);
  sink.raw(",\"patientName\":");
  sink.string(job.patientName);
  sink.raw(",\"patientSsn\":");
  sink.string(job.patientSsn);
  sink.raw(",\"durationSec\":");
  emitInteger(sink, job.durationSec);
  emitTextOrNull(sink, ",\"correctedTranscript\":", job.correctedTranscript);
  emitTextOrNull(sink, ",\"summary\":", job.summary);
  sink.raw(",\"status\":");
  sink.string(localJobStatusName(job.status));
  emitTextOrNull(sink, ",\"error\":", job.error);
  emitTime(sink, ",\"completedAt\":", job.completedAt);
  sink.raw(",\"auditResult\":");
  if (job.auditResult) emitAudit(sink, *job.auditResult);
  else sink.raw("null");
  emitTime(sink, ",\"auditSyncedAt\":", job.auditSyncedAt);
  emitTime(sink, ",\"signedAt\":", job.signedAt);
  emitTextOrNull(sink, ",\"signedByUid\":", job.signedByUid);
  emitTextOrNull(sink, ",\"signedByName\":", job.signedByName);
  emitTextOrNull(sink, ",\"signedNoteText\":", job.signedNoteText);
  emitTextOrNull(sink, ",\"signedNoteSha256\":", job.signedNoteSha256);
  sink.raw(",\"amendments\":");
  emitRecords(sink, job.amendments);
  sink.raw(",\"odontogramMarks\":");
  emitRecords(sink, job.odontogramMarks);
  sink.raw(",\"savedMarkKeys\":");
  emitTexts(sink, job.savedMarkKeys);
  sink.raw(",\"removedMarkKeys\":");
  emitTexts(sink, job.removedMarkKeys);

  if (job.turns) {
    sink.raw(",\"turns\":");
    emitTurns(sink, *job.turns);
  }
  emitTextIfSet(sink, ",\"speakerModelId\":", job.speakerModelId);
  emitTextIfSet(sink, ",\"audioPath\":", job.audioPath);
  emitTextIfSet(sink, ",\"languageTag\":", job.languageTag);
  emitTextIfSet(sink, ",\"asrModelId\":", job.asrModelId);
  if (job.asrSegments) {
    sink.raw(",\"asrSegments\":");
    emitTurns(sink, *job.asrSegments);
  }
  emitTextIfSet(sink, ",\"trainingSampleId\":", job.trainingSampleId);
  // Always written: in a store of this form a job without the member is one whose owner did not
  // read, and null is one recorded while nobody was signed in.
  emitTextOrNull(sink, ",\"ownerUid\":", job.ownerUid);
  emitTextIfSet(sink, ",\"recordingId\":", job.recordingId);
  sink.raw("}");
}

}  // namespace

std::string LocalRecordingJob::toJsonText() const {
  std::string out;
  qsizetype guess = 1024 + rawTranscript.size() + (correctedTranscript ? correctedTranscript->size() : 0);
  if (turns) guess += 2 * rawTranscript.size();
  if (asrSegments) guess += 2 * rawTranscript.size();
  out.reserve(size_t(guess) * 11 / 10);
  TextSink sink{out};
  emitJob(sink, *this);
  return out;
}

bool LocalRecordingJob::matchesJsonText(std::string_view text, const std::vector<StoredVerbatimText>& verbatim) const {
  MatchSink sink{text.data(), text.data() + text.size(), verbatim};
  emitJob(sink, *this);
  return sink.same && sink.p == sink.end;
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
  job.rawTranscript = storedTextOr(lists ? &lists->rawTranscript : nullptr, json, "rawTranscript").value_or(QString());
  job.patientName = optText(json, "patientName").value_or(QString());
  job.patientSsn = optText(json, "patientSsn").value_or(QString());
  if (const Json* duration = find(json, "durationSec")) {
    if (!duration->is_number()) wrongKind("durationSec", "a number");
    job.durationSec = integerOf(*duration);
  }

  job.correctedTranscript = storedTextOr(lists ? &lists->correctedTranscript : nullptr, json, "correctedTranscript");
  job.summary = storedTextOr(lists ? &lists->summary : nullptr, json, "summary");
  job.error = optText(json, "error");
  job.signedByUid = optText(json, "signedByUid");
  job.signedByName = optText(json, "signedByName");
  job.signedNoteText = storedTextOr(lists ? &lists->signedNoteText : nullptr, json, "signedNoteText");
  job.signedNoteSha256 = optText(json, "signedNoteSha256");
  job.speakerModelId = optText(json, "speakerModelId");
  job.audioPath = optText(json, "audioPath");
  job.languageTag = optText(json, "languageTag");
  job.asrModelId = optText(json, "asrModelId");
  job.trainingSampleId = optText(json, "trainingSampleId");
  job.ownerUid = optText(json, "ownerUid");
  job.recordingId = optText(json, "recordingId");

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
