/*
 * Builds the document id and the fields of an audit event from a finding, without writing anything
 * itself. The id depends only on its three inputs, so repeating the same change names the same
 * document, while the next revision gets a new one.
 */
#include "odontogram/finding_event.h"

#include "cloud/firestore/fs_database.h"

namespace finding_event {

// For example, "a/b" at revision 2 with "updated" gives "a_b_r2_updated". The slash has to go
// because Firestore separates path segments with it.
QString eventId(const QString& findingId, int revision, const QString& eventType) {
  QString id = findingId + QStringLiteral("_r") + QString::number(revision) + QLatin1Char('_') + eventType;
  id.replace(QLatin1Char('/'), QLatin1Char('_'));
  return id;
}

DocMap fields(const QString& eventType, const Finding& finding, const std::optional<ActorRef>& actor,
              const PreciseDateTime& atClient) {
  DocList surfaces;
  for (Surface s : finding.surfaces) surfaces.emplace_back(s.name());
  DocMap snapshot;
  snapshot.insert(QStringLiteral("fdi"), finding.fdi);
  snapshot.insert(QStringLiteral("type"), finding.type.name());
  snapshot.insert(QStringLiteral("surfaces"), std::move(surfaces));
  if (finding.note) snapshot.insert(QStringLiteral("note"), *finding.note);
  // Stored even when false, unlike in the finding's own JSON.
  snapshot.insert(QStringLiteral("flagFollowUp"), finding.flagFollowUp);

  DocMap out;
  out.insert(QStringLiteral("findingId"), finding.id);
  out.insert(QStringLiteral("type"), eventType);
  out.insert(QStringLiteral("atClient"), atClient.toLocalTime().toIsoString());
  // A placeholder that Firestore replaces with its own time at the commit, so the event's time
  // does not rest on the device clock alone.
  out.insert(QStringLiteral("atServer"), FsFieldValue::serverTimestamp());
  if (actor) {
    out.insert(QStringLiteral("actorUid"), actor->actorUid);
    out.insert(QStringLiteral("actorName"), actor->actorName);
  }
  out.insert(QStringLiteral("source"), findingSourceName(finding.source));
  out.insert(QStringLiteral("snapshot"), std::move(snapshot));
  if (finding.recordingId) out.insert(QStringLiteral("recordingId"), *finding.recordingId);
  if (finding.utterance) out.insert(QStringLiteral("utterance"), *finding.utterance);
  return out;
}

}  // namespace finding_event
