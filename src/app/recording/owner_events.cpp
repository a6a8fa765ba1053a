/*
 * Sends deletion and voice-profile revocation events to the cloud under their owner, and keeps
 * them in the preferences while another account, or none, is signed in. deleted and
 * voiceProfileRevoked pass an event to _send when its owner is signed in and to _keep otherwise.
 * sendKept takes the signed-in account's list out of the store and passes its events to _send.
 * _send lets _write do the cloud work and returns an event to _keep when the write failed and the
 * account has changed. After a wait, _life must be checked before members are used, since the
 * object may be gone.
 */
#include "recording/owner_events.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include "base/async/stream.h"
#include "base/errors/state_error.h"
#include "base/prefs/kept_values.h"
#include "base/prefs/known_owners.h"
#include "base/prefs/preferences.h"
#include "base/prefs/prefs_keys.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "recording/local_time_text.h"
#include "recording/voice_profile_repo_cloud.h"

Q_LOGGING_CATEGORY(lcOwnerEvents, "app.jobs")

namespace {

// Used both for new revocations and for those read back, whose stored form has no kind.
const QString kVoiceProfileKind = QStringLiteral("voiceProfile");

// The kept events as stored: each element that reads as an event; `whole` when all of it read.
struct KeptList {
  QJsonArray events;
  bool whole = true;
};

// Nothing stored counts as whole, with no events. A value that is not text, or text that is not a
// JSON array, gives no events and is not whole. For example, "[]" is whole and "{}" is not. The
// elements are not examined here; Event::fromJson checks them one by one.
KeptList keptList(const kept_values::Stored& stored) {
  KeptList out;
  if (!stored.present) return out;
  out.whole = false;
  if (!stored.text) return out;
  const QJsonDocument doc = QJsonDocument::fromJson(stored.text->toUtf8());
  if (!doc.isArray()) return out;
  out.events = doc.array();
  out.whole = true;
  return out;
}

}  // namespace

// The owner is not written, because the preferences key already names it and fromJson gets it from
// the caller. For deletions and revocations the jobId field holds the id of the deleted thing and
// is stored as "refId".
QJsonObject OwnerEvents::Event::toJson() const {
  switch (type) {
    case Type::deletion:
      return QJsonObject{{QStringLiteral("type"), QStringLiteral("deletion")},
                         {QStringLiteral("eventId"), eventId},
                         {QStringLiteral("kind"), kind},
                         {QStringLiteral("refId"), jobId},
                         {QStringLiteral("at"), local_time_text::format(at)},
                         {QStringLiteral("actorName"), actorName}};
    case Type::voiceProfileRevoked:
      return QJsonObject{{QStringLiteral("type"), QStringLiteral("voiceProfileRevoked")},
                         {QStringLiteral("eventId"), eventId},
                         {QStringLiteral("refId"), jobId},
                         {QStringLiteral("at"), local_time_text::format(at)},
                         {QStringLiteral("actorName"), actorName}};
    case Type::signedNote:
      return QJsonObject{{QStringLiteral("type"), QStringLiteral("signedNote")}, {QStringLiteral("jobId"), jobId}};
    case Type::amendment:
      return QJsonObject{{QStringLiteral("type"), QStringLiteral("amendment")},
                         {QStringLiteral("jobId"), jobId},
                         {QStringLiteral("amendmentId"), amendmentId}};
  }
  return {};
}

std::optional<OwnerEvents::Event> OwnerEvents::Event::fromJson(const QJsonValue& value, const QString& owner) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  // A missing member and one that is not a string both give none, so a number is never turned into
  // text.
  const auto text = [&o](const char* key) -> std::optional<QString> {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
  };
  Event e;
  e.owner = owner;
  const std::optional<QString> type = text("type");
  if (type == QStringLiteral("deletion") || type == QStringLiteral("voiceProfileRevoked")) {
    const bool revocation = type == QStringLiteral("voiceProfileRevoked");
    const auto eventId = text("eventId");
    const auto kind = revocation ? std::optional<QString>(kVoiceProfileKind) : text("kind");
    const auto refId = text("refId");
    const auto name = text("actorName");
    const auto at = text("at");
    // All parts are required, since the event is later written from them alone; an unreadable time
    // drops the event too instead of getting a substitute.
    if (!eventId || !kind || !refId || !name || !at) return std::nullopt;
    const std::optional<PreciseDateTime> time = local_time_text::parse(at->toStdString());
    if (!time) return std::nullopt;
    e.type = revocation ? Type::voiceProfileRevoked : Type::deletion;
    e.eventId = *eventId;
    e.kind = *kind;
    e.jobId = *refId;
    e.actorName = *name;
    e.at = *time;
    return e;
  }
  const auto jobId = text("jobId");
  if (!jobId) return std::nullopt;
  e.jobId = *jobId;
  if (type == QStringLiteral("signedNote")) {
    e.type = Type::signedNote;
    return e;
  }
  const auto amendmentId = text("amendmentId");
  // Unknown or missing types end here, even when the record has a jobId.
  if (type != QStringLiteral("amendment") || !amendmentId) return std::nullopt;
  e.type = Type::amendment;
  e.amendmentId = *amendmentId;
  return e;
}

// The line ends in a colon and a space because the callers append the error, or the reason why the
// event could not be kept.
QString OwnerEvents::Event::failureLine() const {
  switch (type) {
    case Type::deletion: return QStringLiteral("⚠️ [signing] deletion event failed for %1: ").arg(jobId);
    case Type::voiceProfileRevoked:
      return QStringLiteral("⚠️ [signing] revocation of voice profile %1 not written: ").arg(jobId);
    case Type::signedNote: return QStringLiteral("⚠️ [signing] signedNotes mirror failed for %1: ").arg(jobId);
    case Type::amendment: return QStringLiteral("⚠️ [signing] amendment mirror failed for %1: ").arg(jobId);
  }
  return {};
}

// The preferences are not owned and are used without a null check, so they must be given and must
// outlive this object. Without a profile repository a default one is made.
OwnerEvents::OwnerEvents(AccountSource account, std::shared_ptr<NoteSigningRepo> signing, Preferences* preferences,
                         std::shared_ptr<VoiceProfileRepoCloud> profiles)
    : _accountSource(std::move(account)),
      _signing(std::move(signing)),
      _preferences(preferences),
      _profiles(profiles ? std::move(profiles) : std::make_shared<VoiceProfileRepoCloud>()) {}

QString OwnerEvents::keyFor(const QString& owner) { return PrefsKeys::recordEvents(owner); }

// The event id is generated once, here, and travels with the event through the store. A second
// sending therefore writes the same document again instead of adding another event.
OwnerEvents::Event OwnerEvents::Event::deletionBy(Type type, const ActorRef& actor, const QString& kind,
                                                 const QString& refId, const PreciseDateTime& at) {
  Event e;
  e.type = type;
  e.owner = actor.actorUid;
  e.actorName = actor.actorName;
  e.eventId = FirestoreRestClient::autoId();
  e.kind = kind;
  e.jobId = refId;
  e.at = at;
  return e;
}

void OwnerEvents::deleted(const ActorRef& actor, const QString& kind, const QString& refId, const PreciseDateTime& at) {
  _due(Event::deletionBy(Event::Type::deletion, actor, kind, refId, at));
}

// Unlike deleted, which detaches the sending, this lets the caller wait for it. A failed write
// does not reach the caller, because _send catches it.
Task<void> OwnerEvents::voiceProfileRevoked(ActorRef actor, QString refId, PreciseDateTime at) {
  Event e = Event::deletionBy(Event::Type::voiceProfileRevoked, actor, kVoiceProfileKind, refId, at);
  if (e.owner.isEmpty()) co_return;
  if (_account() != e.owner) {
    _keep(e);
    co_return;
  }
  Task<void> sending = _send(std::move(e));
  co_await std::move(sending);
}

void OwnerEvents::_due(Event event) {
  // Without an owner there is neither a store key nor a cloud path for the event, so it is
  // dropped.
  if (event.owner.isEmpty()) return;
  if (_account() == event.owner) {
    detach(_send(std::move(event)), "record event");
    return;
  }
  _keep(event);
}

// Adds the event to the end of its owner's list by writing the whole list anew: stored [a, b]
// becomes [a, b, c]. No wait lies between reading and replacing, so another task on the same
// thread cannot add an event in between that this write would lose.
void OwnerEvents::_keep(const Event& event) {
  const QString key = keyFor(event.owner);
  Preferences& preferences = *_preferences;
  const KeptList kept = keptList(kept_values::textOf(preferences, key));
  QJsonArray events = kept.events;
  events.append(event.toJson());
  try {
    known_owners::note(preferences, event.owner);
    // The predicate tells replace whether the old text could be read as a list. If it could not,
    // the new list starts with this event alone.
    kept_values::replace(
        preferences, key, event.owner, [](const kept_values::Stored& stored) { return keptList(stored).whole; },
        QString::fromUtf8(QJsonDocument(events).toJson(QJsonDocument::Compact)));
    qCInfo(lcOwnerEvents).noquote() << QStringLiteral("⏸️ [signing] event of %1 kept until its owner signs in again").arg(event.jobId);
  } catch (...) {
    qCWarning(lcOwnerEvents).noquote() << event.failureLine() +
                                              QStringLiteral("its owner is not signed in, and it could not be kept: ") +
                                              describeError(std::current_exception());
  }
}

void OwnerEvents::sendKept() {
  const std::optional<QString> account = _account();
  // Kept events can be sent only as their owner, so without a signed-in account the store stays
  // untouched.
  if (!account || account->isEmpty()) return;
  const QString key = keyFor(*account);
  Preferences& preferences = *_preferences;
  const kept_values::Stored stored = kept_values::textOf(preferences, key);
  if (!stored.present) return;
  const KeptList kept = keptList(stored);
  try {
    // Taken out before they are sent: one that cannot be sent now is kept again. What does not
    // read stays, as it stood, in the store's kept values.
    kept_values::replace(
        preferences, key, *account, [](const kept_values::Stored& s) { return keptList(s).whole; }, std::nullopt);
  } catch (...) {
    qCWarning(lcOwnerEvents).noquote() << QStringLiteral("⚠️ [signing] kept events not sent: ") +
                                              describeError(std::current_exception());
    // Nothing is sent when the removal failed, since events that were still stored would go out
    // again on the next call.
    return;
  }
  // Each event is sent by its own detached task, so one slow or failed write does not hold up the
  // others, and they may finish in any order.
  for (const QJsonValue& value : kept.events) {
    std::optional<Event> event = Event::fromJson(value, *account);
    if (event) detach(_send(std::move(*event)), "kept record event");
  }
}

Task<void> OwnerEvents::_send(Event event) {
  std::weak_ptr<Life> life = _life;
  std::exception_ptr failure;
  try {
    // _write takes the event by reference. That holds across its waits because the event lives in
    // this coroutine's frame, which waits for it.
    Task<void> writing = _write(event);
    co_await std::move(writing);
  } catch (...) {
    failure = std::current_exception();
  }
  // The order matters: _account and _keep use members, so they may run only once _life shows that
  // the object still exists.
  if (!failure || life.expired()) co_return;
  // Its owner signed out while it was written: it waits for them.
  if (_account() != event.owner) {
    _keep(event);
    co_return;
  }
  // The owner is still signed in here, so the failure is logged and the event is not kept.
  qCWarning(lcOwnerEvents).noquote() << event.failureLine() + describeError(failure);
}

Task<void> OwnerEvents::_write(const Event& event) {
  // The local pointer keeps the repository alive through the waits, even if this object is
  // destroyed meanwhile.
  std::shared_ptr<NoteSigningRepo> signing = _signing;
  switch (event.type) {
    case Event::Type::deletion: {
      Task<void> writing = signing->logDeletionAs(event.eventId, ActorRef{event.owner, event.actorName}, event.kind,
                                                  event.jobId, event.at);
      co_await std::move(writing);
      co_return;
    }
    case Event::Type::voiceProfileRevoked: {
      // The flags first (the user document stops announcing the profile), then the event; both
      // under the owner only.
      std::shared_ptr<VoiceProfileRepoCloud> profiles = _profiles;
      std::weak_ptr<Life> life = _life;
      Task<void> flags = profiles->setRevokedFlags(event.owner, event.at);
      co_await std::move(flags);
      // The account may have changed while the flags were written. The exception makes _send keep
      // the event for its owner; when it is sent again, both steps run anew with the same event id
      // and time, so no second event appears.
      if (life.expired() || _account() != event.owner)
        throw StateError(QStringLiteral("the account changed before the deletion event was written"));
      Task<void> writing = signing->logDeletionAs(event.eventId, ActorRef{event.owner, event.actorName}, event.kind,
                                                  event.jobId, event.at);
      co_await std::move(writing);
      co_return;
    }
    case Event::Type::signedNote:
    case Event::Type::amendment: {
      Task<void> writing = _writeOther(event);
      co_await std::move(writing);
      co_return;
    }
  }
}

Task<void> OwnerEvents::_writeOther(const Event&) { co_return; }
