// Saves the chart marks of a recording into the patient's chart, in one call, through a findings
// repository of its own. Each mark becomes the finding "odo_" + recording id + "_" + mark key
// (every "/" made "_"), so saving a mark again addresses the same finding and a saved mark takes
// the place of its draft on the chart screens.
//
// `saved` means the findings are in the database: the save decides on what the database holds
// (it waits for the chart's first snapshot, never trusting an empty chart or the device's copy)
// and waits until its writes have landed. When either does not happen the result is `error`, and
// a later save writes again. The repository is disposed before the result is given, also when a
// step throws (the failure then reaches the caller unchanged).
//
// No log line holds the personal identity number or a mark's sentence.
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "accounts/actor_repo.h"
#include "base/async/task.h"
#include "odontogram/findings_repository.h"
#include "odontogram/transcript_mark.h"

class OdontogramMarkSaveRepo {
 public:
  // The factory's named arguments.
  struct FindingsRepositoryArgs {
    QString patientPersonalId;
    FindingsRepository::ActorProvider actorProvider;
  };
  using FindingsRepositoryFactory = std::function<std::unique_ptr<FindingsRepository>(FindingsRepositoryArgs)>;

  // `signatureNameLoader` names the signed-in user in the changes (each screen passes its own).
  // Empty `findingsRepositoryFactory` and `currentAccount` take the defaults: a FindingsRepository
  // of the two arguments, and the sign-in facade's current account.
  explicit OdontogramMarkSaveRepo(ActorRepo::SignatureNameLoader signatureNameLoader,
                                  FindingsRepositoryFactory findingsRepositoryFactory = {},
                                  ActorRepo::CurrentAccount currentAccount = {});

  static std::unique_ptr<FindingsRepository> _defaultFindingsRepositoryFactory(FindingsRepositoryArgs args);

  // No marks: `nothingToSave` without touching the chart. Otherwise `saved` with the key of every
  // mark in the given order (also of marks whose finding was already stored as given),
  // `unauthenticated`, `patientNotFound`, or `error` (the chart could not be read, or a write
  // failed).
  Task<SaveMarksResult> saveTranscriptMarksToChart(QList<TranscriptMark> marks, QString patientPersonalId,
                                                   QString recordingId);

 private:
  ActorRepo::SignatureNameLoader _signatureNameLoader;
  FindingsRepositoryFactory _findingsRepositoryFactory;
  ActorRepo::CurrentAccount _currentAccount;
};
