/*
 * Names the speakers of a transcript, turns its pieces into JSON and back, and joins their texts.
 * A negative speaker number means unknown throughout. The label is written out as well, but
 * reading goes by the number and ignores it.
 */
#include "recording/transcript_turn.h"

#include "base/errors/format_error.h"
#include "base/json/json_fields.h"

using namespace json_fields;

QString TranscriptTurn::labelForSpeaker(int speaker) {
  if (speaker < 0) return QStringLiteral("unknown");
  if (speaker == 0) return QStringLiteral("dentist");
  if (speaker == 1) return QStringLiteral("patient");
  // The number itself is appended, so speaker 2 becomes "other2".
  return QStringLiteral("other") + QString::number(speaker);
}

TranscriptTurn TranscriptTurn::copyWith(const QString& newText, std::optional<double> newEnd) const {
  // Speaker and start stay; without a new end the old one is kept.
  return TranscriptTurn{speaker, newText, start, newEnd.value_or(end)};
}

Json TranscriptTurn::toJson() const {
  Json out = Json::object();
  auto& members = out.get_ref<Json::object_t&>();
  // emplace_back does not look for an existing name, so a name must be added once; the members
  // keep this order.
  members.emplace_back("speaker", speaker);
  members.emplace_back("label", toStd(label()));
  members.emplace_back("text", toStd(text));
  members.emplace_back("startSec", start);
  members.emplace_back("endSec", end);
  return out;
}

namespace {

std::optional<double> optSeconds(const Json& json, const char* name) {
  const Json* value = member(json, name);
  if (!value) return std::nullopt;
  // A missing member is allowed, one of another kind is not; whole numbers pass and become
  // doubles.
  if (!value->is_number()) throw TypeError(QStringLiteral("\"%1\" must be a number").arg(QLatin1String(name)));
  return value->get<double>();
}

}  // namespace

std::optional<TranscriptTurn> TranscriptTurn::fromJson(const Json& json) {
  // Every member's kind is checked before a missing text gives none, so that a record of the wrong
  // shape always fails.
  const std::optional<QString> text = optText(json, "text");
  const std::optional<int> speaker = optInteger(json, "speaker");
  const std::optional<double> start = optSeconds(json, "startSec");
  const std::optional<double> end = optSeconds(json, "endSec");
  if (!text) return std::nullopt;
  return TranscriptTurn{speaker.value_or(-1), *text, start.value_or(0.0), end.value_or(0.0)};
}

bool TranscriptTurn::hasSpeakers(const QList<TranscriptTurn>& turns) {
  return std::any_of(turns.cbegin(), turns.cend(), [](const TranscriptTurn& t) { return t.speaker >= 0; });
}

QString TranscriptTurn::plainText(const QList<TranscriptTurn>& turns) {
  QStringList texts;
  texts.reserve(turns.size());
  for (const TranscriptTurn& t : turns) texts << t.text;
  return texts.join(QLatin1Char(' '));
}

QString TranscriptTurn::dentistText(const QList<TranscriptTurn>& turns) {
  QStringList texts;
  for (const TranscriptTurn& t : turns)
    if (t.speaker <= 0) texts << t.text;
  return texts.join(QLatin1Char(' '));
}
