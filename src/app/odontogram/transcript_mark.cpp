/*
 * Gives a tooth finding its key, JSON form, hash and chart id, and merges, filters and highlights
 * lists of such findings. Merging, the filters and the selected highlight compare keys, whereas
 * equality and hashing also cover sentence and offsets. Merging takes one mark at a time into a
 * result list and a set of seen keys, which the caller has to carry together from call to call.
 */
#include "odontogram/transcript_mark.h"

#include <QHash>
#include <algorithm>

#include "base/errors/format_error.h"
#include "base/json/json_fields.h"

using namespace json_fields;

// The letters follow the order of the list, so the same surfaces in another order would give
// another key.
QString TranscriptMark::key() const {
  return QString::number(fdi) + QLatin1Char('|') + type.name() + QLatin1Char('|') + surfacesShorthand();
}

TranscriptMark TranscriptMark::copyWith(const TranscriptMarkChanges& changes) const {
  TranscriptMark out = *this;
  if (changes.start) out.start = *changes.start;
  if (changes.end) out.end = *changes.end;
  if (changes.flagFollowUp) out.flagFollowUp = *changes.flagFollowUp;
  return out;
}

Json TranscriptMark::toJson() const {
  Json out = Json::object();
  out["fdi"] = fdi;
  out["type"] = toStd(type.name());
  Json letters = Json::array();
  for (Surface s : surfaces) letters.push_back(toStd(s.name()));
  out["surfaces"] = std::move(letters);
  if (flagFollowUp) out["flagFollowUp"] = true;
  out["sentence"] = toStd(sentence);
  out["start"] = start;
  out["end"] = end;
  return out;
}

std::optional<TranscriptMark> TranscriptMark::fromJson(const Json& json) {
  // Every member is checked for its kind first, so that a map of the wrong shape always fails,
  // whatever its tooth and type.
  const std::optional<int> fdi = optInteger(json, "fdi");
  const std::optional<QString> typeName = optText(json, "type");
  const Json* list = member(json, "surfaces");
  if (list && !list->is_array()) throw TypeError(QStringLiteral("\"surfaces\" must be a list"));
  const bool flagFollowUp = optBool(json, "flagFollowUp").value_or(false);
  const QString sentence = optText(json, "sentence").value_or(QString());
  // Offsets are taken as they come, with no check against each other or the sentence; usableRanges
  // drops those that do not fit.
  const int start = optInteger(json, "start").value_or(-1);
  const int end = optInteger(json, "end").value_or(-1);

  if (!fdi || !isValidFdi(*fdi)) return std::nullopt;
  const std::optional<FindingType> type = FindingType::fromName(typeName);
  if (!type) return std::nullopt;

  TranscriptMark mark;
  mark.fdi = *fdi;
  mark.type = *type;
  if (list) {
    for (const Json& element : *list)
      if (element.is_string()) mark.surfaces += parseSurfacesShorthand(fromStd(element.get<std::string>()));
  }
  mark.flagFollowUp = flagFollowUp;
  mark.sentence = sentence;
  mark.start = start;
  mark.end = end;
  return mark;
}

QString TranscriptMark::toString() const {
  const QString shorthand = surfaces.isEmpty() ? QStringLiteral("—") : surfacesShorthand();
  return QStringLiteral("TranscriptMark(%1, %2, %3, %4-%5)")
      .arg(QString::number(fdi), type.name(), shorthand, QString::number(start), QString::number(end));
}

size_t qHash(const TranscriptMark& m, size_t seed) noexcept {
  // The combined fields are those operator== compares, so equal marks hash alike, while marks that
  // merely share a key may not.
  const size_t surfaces = qHashRange(m.surfaces.cbegin(), m.surfaces.cend());
  return qHashMulti(seed, m.fdi, m.type, surfaces, m.flagFollowUp, m.sentence, m.start, m.end);
}

QString markFindingId(const TranscriptMark& mark, const std::optional<QString>& recordingId) {
  // Slashes are replaced after joining, so those of the recording id go too: recording a/b with
  // key 36|missing| gives odo_a_b_36|missing|.
  QString id = QStringLiteral("odo_") + recordingId.value_or(QString()) + QLatin1Char('_') + mark.key();
  id.replace(QLatin1Char('/'), QLatin1Char('_'));
  return id;
}

namespace {

// Each element of the shorter list occurs in the longer one.
bool surfacesNest(const Surfaces& a, const Surfaces& b) {
  // Sorting by size first leaves one direction to test. An empty list nests with every list; M
  // nests with MO, but MO and MD do not nest.
  const Surfaces& small = a.size() <= b.size() ? a : b;
  const Surfaces& large = a.size() <= b.size() ? b : a;
  return std::all_of(small.cbegin(), small.cend(), [&](Surface s) { return large.contains(s); });
}

}  // namespace

void dedupeMergeMark(QList<TranscriptMark>& result, QSet<QString>& seenKeys, const TranscriptMark& mark) {
  const QString key = mark.key();
  if (seenKeys.contains(key)) return;
  seenKeys.insert(key);
  for (TranscriptMark& kept : result) {
    if (kept.fdi != mark.fdi || kept.type != mark.type || !surfacesNest(kept.surfaces, mark.surfaces)) continue;
    // Read before the assignment below, which would overwrite the kept flag.
    const bool followUp = kept.flagFollowUp || mark.flagFollowUp;
    // With MO kept, an incoming M can change only the flag; with M kept, an incoming MO brings its
    // own sentence and offsets along.
    if (mark.surfaces.size() > kept.surfaces.size()) kept = mark;
    kept.flagFollowUp = followUp;
    return;
  }
  result.append(mark);
}

QList<TranscriptMark> dedupeMergeMarks(const QList<TranscriptMark>& marks) {
  QList<TranscriptMark> result;
  QSet<QString> seen;
  for (const TranscriptMark& mark : marks) dedupeMergeMark(result, seen, mark);
  return result;
}

namespace TranscriptMarkSelection {

QList<TranscriptMark> visible(const QSet<QString>& dismissedKeys, const QList<TranscriptMark>& marks) {
  QList<TranscriptMark> out;
  for (const TranscriptMark& m : marks)
    if (!dismissedKeys.contains(m.key())) out.append(m);
  return out;
}

QList<TranscriptMark> unsaved(const QList<TranscriptMark>& marks, const QSet<QString>& savedKeys) {
  QList<TranscriptMark> out;
  for (const TranscriptMark& m : marks)
    if (!savedKeys.contains(m.key())) out.append(m);
  return out;
}

QList<TranscriptMark> visibleUnsaved(const QSet<QString>& dismissedKeys, const QList<TranscriptMark>& marks,
                                     const QSet<QString>& savedKeys) {
  return unsaved(visible(dismissedKeys, marks), savedKeys);
}

}  // namespace TranscriptMarkSelection

namespace TranscriptMarkHighlights {

QList<TranscriptMarkHighlightRange> usableRanges(const std::optional<QString>& selectedKey,
                                                 const QList<TranscriptMark>& marks, const QString& text) {
  QList<TranscriptMarkHighlightRange> ranges;
  for (const TranscriptMark& m : marks) {
    // Turns away unlocated marks at -1 and empty ranges, and keeps the slice below inside the
    // text.
    if (m.start < 0 || m.start >= m.end || m.end > text.size()) continue;
    if (QStringView(text).mid(m.start, m.end - m.start) != m.sentence) continue;
    ranges.append({m.start, m.end, m});
  }
  const auto byStart = [](const TranscriptMarkHighlightRange& a, const TranscriptMarkHighlightRange& b) {
    return a.start < b.start;
  };
  std::stable_sort(ranges.begin(), ranges.end(), byStart);

  QList<TranscriptMarkHighlightRange> result;
  qsizetype selected = -1;
  if (selectedKey) {
    for (qsizetype i = 0; i < ranges.size(); ++i) {
      if (ranges[i].mark.key() == *selectedKey) {
        selected = i;
        // Placed first so that the loop below finds its range already taken. If several ranges
        // share the key, the earliest is chosen; a key without a usable range has no effect.
        result.append(ranges[i]);
        break;
      }
    }
  }
  // Greedy from the left: 0-10, 5-15 and 12-20 leave 0-10 and 12-20, but with 5-15 selected only
  // that one remains.
  for (qsizetype i = 0; i < ranges.size(); ++i) {
    if (i == selected) continue;
    const auto& r = ranges[i];
    const bool overlaps = std::any_of(result.cbegin(), result.cend(), [&](const TranscriptMarkHighlightRange& o) {
      // Half-open ranges that merely touch do not overlap: 4-18 and 18-25 can both stay, 4-18 and
      // 17-25 cannot.
      return r.start < o.end && o.start < r.end;
    });
    if (!overlaps) result.append(r);
  }
  // The selected range sits at the front whatever its start, so the order has to be restored.
  std::stable_sort(result.begin(), result.end(), byStart);
  return result;
}

}  // namespace TranscriptMarkHighlights
