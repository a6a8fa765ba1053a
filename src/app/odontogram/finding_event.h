// The audit event of one change of a chart finding: a document of the patient's "finding_events"
// collection, written beside the finding and never read back by the system.
#pragma once

#include <QString>
#include <optional>

#include "accounts/actor_ref.h"
#include "base/time/precise_date_time.h"
#include "cloud/firestore/doc_value.h"
#include "odontogram/finding.h"

namespace finding_event {

// Finding id + "_r" + revision + "_" + event type, every "/" replaced by "_" (f1_r1_created).
QString eventId(const QString& findingId, int revision, const QString& eventType);

// findingId, type, atClient (the device's local time, without a zone designator), atServer (the
// server's time), actorUid and actorName when an actor is known, source, snapshot (fdi, type,
// surfaces, note when present, flagFollowUp), recordingId and utterance when the finding has them.
DocMap fields(const QString& eventType, const Finding& finding, const std::optional<ActorRef>& actor,
              const PreciseDateTime& atClient);

}  // namespace finding_event
