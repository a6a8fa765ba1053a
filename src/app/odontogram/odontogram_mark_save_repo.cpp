/*
 * Turns transcript marks into findings and adds them to a chart through a repository made for that
 * one call. The public method passes the repository on to saveAndDispose, which owns it while
 * saveThrough loads the chart, waits for its first snapshot, checks the status, adds the findings
 * and waits for the writes. Outcomes the caller is expected to handle travel back as a status;
 * other exceptions pass through once the repository is disposed.
 */
#include "odontogram/odontogram_mark_save_repo.h"

#include <exception>

#include "base/async/stream.h"
#include "base/errors/repo_failure.h"
#include "base/time/app_clock.h"
#include "cloud/auth/cloud_auth.h"
#include "odontogram/odontogram_log.h"

namespace {

// Leaves savedKeys empty, so a save that stops part way reports none of its marks, even those
// already added.
SaveMarksResult resultOf(SaveMarksStatus status) { return SaveMarksResult{status, {}}; }

std::optional<ActorRepo::Account> signedInAccount() {
  const auto user = CloudAuth::currentUser();
  if (!user) return std::nullopt;
  return ActorRepo::Account{user->uid, user->email, user->displayName};
}

// A free function: the actor repository outlives every call through the shared pointer.
Task<std::optional<ActorRef>> currentActor(std::shared_ptr<ActorRepo> actors) {
  std::optional<ActorRef> actor = co_await actors->current();
  co_return actor;
}

Finding findingOfMark(const TranscriptMark& mark, const QString& recordingId, const PreciseDateTime& createdAt,
                      const QString& createdBy) {
  Finding finding;
  finding.id = markFindingId(mark, recordingId);
  finding.fdi = mark.fdi;
  finding.type = mark.type;
  finding.surfaces = mark.surfaces;
  finding.flagFollowUp = mark.flagFollowUp;
  finding.createdAt = createdAt;
  finding.createdBy = createdBy;
  finding.source = FindingSource::voice;
  finding.recordingId = recordingId;
  finding.utterance = mark.sentence;
  return finding;
}

// The save on a loaded-or-not repository; the caller disposes it.
Task<SaveMarksResult> saveThrough(FindingsRepository& repo, QList<TranscriptMark> marks, QString recordingId) {
  co_await repo.load();

  // Listening has started: what the database holds decides (an unreadable device copy leaves the
  // status `loading` until then).
  if (repo.status() == RepoStatus::ready || repo.status() == RepoStatus::loading) {
    // Any other status after loading skips this wait and is sorted out by the switch below.
    const bool known = co_await repo.firstSnapshot();
    if (!known) {
      qCWarning(lcOdontogram).noquote() << QStringLiteral("mark save: the chart's stored findings are not known");
      co_return resultOf(SaveMarksStatus::error);
    }
  }
  // The status is read again because it may have changed during the wait. Idle, or loading that
  // never became ready, falls to the default and gives `error`.
  switch (repo.status()) {
    case RepoStatus::ready:
      break;
    case RepoStatus::unauthenticated:
      co_return resultOf(SaveMarksStatus::unauthenticated);
    case RepoStatus::patientNotFound:
      co_return resultOf(SaveMarksStatus::patientNotFound);
    default:
      co_return resultOf(SaveMarksStatus::error);
  }

  const QString createdBy = repo.currentUserIdOrAnonymous();
  // Taken once before the loop, so that all findings of one save carry the same creation time and
  // creator.
  const PreciseDateTime now = AppClock::nowPrecise();
  SaveMarksResult result{SaveMarksStatus::saved, {}};
  for (const TranscriptMark& mark : marks) {
    // A chart that stopped listening ignores changes: they would not be saved.
    if (repo.status() != RepoStatus::ready) {
      qCWarning(lcOdontogram).noquote() << QStringLiteral("mark save: the chart stopped listening");
      co_return resultOf(SaveMarksStatus::error);
    }
    const Finding finding = findingOfMark(mark, recordingId, now, createdBy);
    Task<void> adding = repo.add(finding);
    co_await std::move(adding);
    // Noted when the add has finished, which is before the write is known to have landed. The list
    // reaches the caller only if the wait after the loop succeeds as well.
    result.savedKeys << mark.key();
  }

  // Only a RepoFailure from this wait becomes the `error` status. One thrown by the load or an add
  // is not caught here and leaves as an exception.
  try {
    co_await repo.writesLanded();
  } catch (const RepoFailure& failure) {
    qCWarning(lcOdontogram).noquote() << QStringLiteral("mark save: ") + failure.toString();
    co_return resultOf(SaveMarksStatus::error);
  }
  co_return result;
}

// Holds the repository in its own coroutine frame, so the reference given to saveThrough stays
// valid until that task has ended.
Task<SaveMarksResult> saveAndDispose(std::unique_ptr<FindingsRepository> repo, QList<TranscriptMark> marks,
                                     QString recordingId) {
  // The exception is held back and rethrown after the disposal, so success and failure share the
  // same clean-up and the caller sees neither before it is done.
  std::exception_ptr failure;
  SaveMarksResult result;
  try {
    Task<SaveMarksResult> saving = saveThrough(*repo, std::move(marks), std::move(recordingId));
    result = co_await std::move(saving);
  } catch (...) {
    failure = std::current_exception();
  }
  repo->dispose();
  repo.reset();
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

}  // namespace

OdontogramMarkSaveRepo::OdontogramMarkSaveRepo(ActorRepo::SignatureNameLoader signatureNameLoader,
                                               FindingsRepositoryFactory findingsRepositoryFactory,
                                               ActorRepo::CurrentAccount currentAccount)
    : _signatureNameLoader(std::move(signatureNameLoader)),
      _findingsRepositoryFactory(findingsRepositoryFactory ? std::move(findingsRepositoryFactory)
                                                           : FindingsRepositoryFactory(&_defaultFindingsRepositoryFactory)),
      _currentAccount(currentAccount ? std::move(currentAccount) : ActorRepo::CurrentAccount(&signedInAccount)) {}

// Static, so the function object made from it in the constructor does not depend on the instance.
std::unique_ptr<FindingsRepository> OdontogramMarkSaveRepo::_defaultFindingsRepositoryFactory(
    FindingsRepositoryArgs args) {
  return std::make_unique<FindingsRepository>(std::move(args.patientPersonalId), std::move(args.actorProvider));
}

// The arguments are taken by value because the coroutine outlives the call expression; references
// could dangle across a suspension.
Task<SaveMarksResult> OdontogramMarkSaveRepo::saveTranscriptMarksToChart(QList<TranscriptMark> marks,
                                                                        QString patientPersonalId,
                                                                        QString recordingId) {
  if (marks.isEmpty()) co_return resultOf(SaveMarksStatus::nothingToSave);

  // The provider lambda copies this pointer, so the actor repository lives as long as the findings
  // repository keeps the provider or a currentActor call is still running.
  auto actors = std::make_shared<ActorRepo>(_currentAccount, _signatureNameLoader);
  FindingsRepositoryArgs args{std::move(patientPersonalId), [actors] { return currentActor(actors); }};
  std::unique_ptr<FindingsRepository> repo = _findingsRepositoryFactory(std::move(args));
  // Nothing of this object is used past this point: the screen may go while the save runs.
  Task<SaveMarksResult> saving = saveAndDispose(std::move(repo), std::move(marks), std::move(recordingId));
  SaveMarksResult result = co_await std::move(saving);
  co_return result;
}
