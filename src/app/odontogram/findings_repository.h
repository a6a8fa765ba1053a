// The dental chart of one patient of the signed-in clinic, as a change notifier for the chart
// screens. It joins the findings stored in the document database (listened to live), the device's
// copy of them (so that a chart opens at once), the drafts of the current screen session (never
// written anywhere) and an audit event for every change.
//
// The repository is bound to one patient, given by personal identity number; `load` finds the
// patient's document in the clinic of the signed-in user (the clinic id is the user id) and
// starts listening. Mutations change the local state and notify before their writes start; the
// writes run in the background and a mutation never throws. A finding and its audit event are
// written in one commit, so that neither lands without the other. `writesLanded` tells when the
// writes started so far have landed, or the first that failed; a failed write puts the local state
// of its findings back first, so that the same change made again is written again.
//
// Every change decides on what the database holds: before the first snapshot has arrived it waits
// for it (at most `firstSnapshotLimit`; a snapshot that does not come is reported through
// `writesLanded`), because neither an empty chart nor the device's copy may stand for it. An add or
// update that cannot be made (the finding was deleted elsewhere, before or during its waits, or
// left the chart; the chart failed or closed) is reported through `writesLanded` as failed, never as done.
//
// No log line holds the personal identity number, an utterance or a note.
#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "accounts/actor_ref.h"
#include "base/async/periodic_timer.h"
#include "base/async/stream.h"
#include "base/async/subscription.h"
#include "base/async/task.h"
#include "cloud/firestore/fs_database.h"
#include "odontogram/background_writes.h"
#include "odontogram/finding.h"
#include "odontogram/findings_read_model.h"
#include "odontogram/tooth.h"

class Preferences;

class FindingsRepository : public QObject, public FindingsRepositoryReadModel {
  Q_OBJECT
 public:
  using ActorProvider = std::function<Task<std::optional<ActorRef>>()>;
  using UidSource = std::function<std::optional<QString>()>;

  // Construction seams; an empty member takes its default.
  struct Options {
    UidSource currentUid;              // default: the sign-in facade's current user id
    FsDatabase* database = nullptr;    // default: FsDatabase::instance()
    Preferences* preferences = nullptr;  // default: Preferences::instance()
    // How long `add` and `update` wait for the first snapshot.
    std::chrono::milliseconds firstSnapshotLimit{20'000};
    PeriodicTimerFactory timers;       // default: the database's timers
  };

  // Without an actor provider every change is made without an actor.
  explicit FindingsRepository(QString patientPersonalId, ActorProvider actorProvider = {},
                              QObject* parent = nullptr);
  FindingsRepository(QString patientPersonalId, ActorProvider actorProvider, Options options,
                     QObject* parent = nullptr);
  ~FindingsRepository() override;

  // Completes once listening has started (not waiting for the first snapshot). Called once.
  Task<void> load();
  // Ends the listening and the notifications. Writes already started run to their end.
  void dispose();

  const QString& patientPersonalId() const { return _patientPersonalId; }
  // The user id captured by `load`, else the signed-in user's.
  std::optional<QString> currentUserUid() const;
  QString currentUserIdOrAnonymous() const;
  // The patient document found by `load`.
  const std::optional<QString>& patientId() const { return _patientId; }
  RepoStatus status() const { return _status; }
  // The text of the last load or listening failure.
  const std::optional<QString>& errorText() const { return _errorText; }

  // Replaces every session draft (a later duplicate id replaces an earlier one) and notifies; may
  // be called before `load`.
  void setSessionDrafts(const QList<Finding>& drafts);

  // Each completes when the local change is made (or refused); nothing happens unless the status
  // is `ready`. A new id is stored as given and logged "created"; a changed finding becomes an
  // update, unless it is a deleted one or a voice finding against a revised one (revision 2+).
  Task<void> add(Finding finding);
  // A new revision of the stored finding made from the given complete finding ("updated"); an
  // unknown id is an add; a deleted finding stays as it is, and the update is reported through
  // `writesLanded` as failed.
  Task<void> update(Finding finding);
  // Undeletes a deleted stored finding ("restored"); its deletion stamps stay.
  Task<void> restore(QString findingId);
  // Marks the tooth healthy: its visible stored findings are deleted ("clearedTooth", one commit)
  // and its drafts leave the session. Gives the ids of both.
  Task<QStringList> clearTooth(int fdi);

  // Completes once every write started so far has landed; fails with RepoFailure
  // ("findings.add", "findings.update", "findings.restore", "findings.clearTooth") of the first
  // that failed, or of an add or update that could not learn what the database holds.
  Task<void> writesLanded();

  // Completes once the first live snapshot is in (true), or gives false when it does not come
  // within `firstSnapshotLimit`, the listening fails first or the chart is closed. A caller that
  // reads the status or the stored findings to decide on a change waits for this after `load`.
  Task<bool> firstSnapshot();

 Q_SIGNALS:
  // The status, the stored findings or the drafts changed.
  void changed();

 private:
  // What the live listening has brought so far; shared with the waits for the first snapshot.
  struct Listening {
    bool snapshotSeen = false;
    std::exception_ptr error;  // a listening failure before the first snapshot
    bool ended = false;        // disposed
    StreamController<int> settled;
  };
  // The local state of one finding before a change whose write has not landed.
  struct Undo {
    QString id;
    std::optional<Finding> previous;
    Finding written;
  };

  Task<std::optional<QString>> _lookupByPersonalId(QString clinicId);
  void _hydrateFromCache();
  void _onSnapshot(const FsQuerySnapshot& snapshot);
  void _onListeningError(std::exception_ptr error);
  void _notify();
  Task<std::optional<ActorRef>> _actor();
  // Reports through `writes` that a change of `operation` could not be made.
  static void _reportNotApplied(const std::shared_ptr<BackgroundWrites>& writes, const QString& operation,
                                const QString& why);
  // True once the first snapshot is in; otherwise waits for it and, when it does not come,
  // reports the failure of the operation and gives false.
  Task<bool> _awaitFirstSnapshot(QString operation);
  // Waits for the first snapshot; gives why it did not come, or nothing once it is in.
  static Task<std::optional<std::exception_ptr>> _waitFirstSnapshot(std::shared_ptr<Listening> listening,
                                                                    std::chrono::milliseconds limit,
                                                                    PeriodicTimerFactory timers);
  // Adds the finding's document, whole, to the batch.
  void _persistOne(FsWriteBatch& batch, const Finding& finding);
  // Adds the event document of the change to the batch.
  void _logEvent(FsWriteBatch& batch, const QString& eventType, const Finding& finding,
                 const std::optional<ActorRef>& actor, std::optional<int> revision = std::nullopt);
  // Builds a batch and commits it in the background, after the writes started before it have
  // ended (two writes of one finding sent side by side could land in either order, and the older
  // state would win); on failure logs each line of `failureLogs` (followed by the error) and undoes
  // the local change.
  void _startWrite(const QString& operation, const std::function<void(FsWriteBatch&)>& build, QList<Undo> undo,
                   QStringList failureLogs);
  static Task<void> _runWrite(FsWriteBatch batch, QFuture<void> previous, std::shared_ptr<QPromise<void>> ended,
                              std::shared_ptr<BackgroundWrites> writes, BackgroundWrites::Handle handle,
                              std::shared_ptr<bool> alive, FindingsRepository* self, QList<Undo> undo,
                              QStringList failureLogs);
  void _undo(const QList<Undo>& undo);
  // The change's writes have landed or failed. A failed one's findings no longer lie over the
  // snapshots; a landed one's stay until a snapshot holds what was written.
  void _settleInFlight(const QList<Undo>& undo, bool landed);
  void _writeCache();
  QString _cacheKey() const;
  FsCollectionRef _findingsCollection() const;
  FsCollectionRef _eventsCollection() const;
  Preferences& _prefs() const;

  const QString _patientPersonalId;
  ActorProvider _actorProvider;
  Options _options;

  std::optional<QString> _uid;
  std::optional<QString> _patientId;
  RepoStatus _status = RepoStatus::idle;
  std::optional<QString> _errorText;
  bool _disposed = false;
  Subscription _subscription;
  std::shared_ptr<Listening> _listening = std::make_shared<Listening>();
  std::shared_ptr<BackgroundWrites> _writes = std::make_shared<BackgroundWrites>();
  // Ends when the write started last has ended; none before the first write.
  std::optional<QFuture<void>> _lastWrite;
  // Findings whose write has not landed, laid over every snapshot until it has and until a snapshot
  // holds the written revision (or a later one): a snapshot read before the write, even one
  // delivered after it landed, would otherwise take the change back, and a change made on top of it
  // would start from the older state. The last written state and the number of its writes in flight.
  struct InFlight {
    Finding written;
    int writes = 0;
  };
  QHash<QString, InFlight> _inFlight;
  // Cleared when the object is destroyed; coroutines check it after every wait.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
