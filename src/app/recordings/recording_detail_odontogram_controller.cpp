/*
 * Keeps track of which marks found in a recording's transcript are dismissed, already saved or
 * active, and sends the remaining ones to the patient's chart. A new transcript replaces the marks
 * and, when their keys differ, lets restoreState run again to merge stored dismissals and chart
 * findings into the sets held here. Storage and chart are reached through the bound functions
 * alone. A coroutine that uses members after a wait first tests a shared alive flag and then
 * _disposed, so a late result is dropped.
 */
#include "recordings/recording_detail_odontogram_controller.h"

#include <QCoroFuture>

#include "accounts/actor_repo.h"
#include "base/errors/repo_failure.h"
#include "odontogram/odontogram_dismissals_repo.h"
#include "odontogram/odontogram_mark_save_repo.h"
#include "odontogram/transcript_mark_extractor.h"
#include "recordings/recordings_log.h"

namespace {

// Asked each time a recording opens: once the store's owned keys are indexed, it costs what it finds.
Task<QStringList> keptForNoAccountOf(std::shared_ptr<OdontogramDismissalsRepo> dismissals, QString fileName) {
  // The future stays in a local so that its cancelled state can still be asked after the wait.
  QFuture<void> ready = dismissals->keptForNoAccountReady();
  co_await ready;
  if (ready.isCanceled()) co_return QStringList();  // the store went first
  co_return dismissals->keptForNoAccount(fileName);
}

// Keeps order and repeats, so comparing two results also tells a reordered list from an unchanged
// one.
QStringList keysOf(const QList<TranscriptMark>& marks) {
  QStringList keys;
  keys.reserve(marks.size());
  for (const TranscriptMark& mark : marks) keys << mark.key();
  return keys;
}

}  // namespace

RecordingDetailOdontogramController::Functions RecordingDetailOdontogramController::productFunctions(
    std::shared_ptr<PatientsRepo> patients, QString fileName, Preferences* preferences) {
  // The lambdas share ownership of both repos, which live as long as any copy of these functions.
  // `preferences` is a raw pointer whose lifetime nothing here extends.
  auto dismissals = std::make_shared<OdontogramDismissalsRepo>(OdontogramDismissalsRepo::UidSource(), preferences);
  auto markSave = std::make_shared<OdontogramMarkSaveRepo>(ActorRepo::settingsSignatureNameLoader());
  Functions f;
  f.readDismissedKeys = [dismissals, fileName]() -> Task<QSet<QString>> {
    co_return dismissals->readDismissedMarkKeysForCurrentUser(fileName);
  };
  f.saveDismissedKeys = [dismissals, fileName](QSet<QString> keys) -> Task<void> {
    dismissals->saveDismissedMarkKeysForCurrentUser(keys, fileName);
    co_return;
  };
  // Not a coroutine itself: it hands its captures by value to one, so the repo and file name live
  // in that coroutine's frame during the wait, whatever becomes of the lambda.
  f.keptForNoAccount = [dismissals, fileName] { return keptForNoAccountOf(dismissals, fileName); };
  f.fetchSavedFindings = [patients, fileName](QString personalId) {
    return patients->fetchOdontogramFindingsForCurrentClinic(std::move(personalId), fileName);
  };
  f.saveMarks = [markSave, fileName](QString personalId, QList<TranscriptMark> marks) {
    return markSave->saveTranscriptMarksToChart(std::move(marks), std::move(personalId), fileName);
  };
  return f;
}

RecordingDetailOdontogramController::RecordingDetailOdontogramController(Functions functions, QObject* parent)
    : QObject(parent), _functions(std::move(functions)) {}

// A coroutine still waiting holds its own reference to the flag, so clearing it tells that
// coroutine not to touch the members again.
RecordingDetailOdontogramController::~RecordingDetailOdontogramController() {
  dispose();
  *_alive = false;
}

void RecordingDetailOdontogramController::_notify() {
  if (!_disposed) Q_EMIT changed();
}

// _savedKeys mixes keys built here with keys returned by a save, so both must have the same
// format. A finding with fdi 16, type name T and shorthand MO gives 16|T|MO; with an empty
// shorthand the last bar stays, as in 16|T|.
QString RecordingDetailOdontogramController::findingMarkKey(const Finding& finding) {
  return QString::number(finding.fdi) + QLatin1Char('|') + finding.type.name() + QLatin1Char('|') +
         finding.surfacesShorthand();
}

QSet<QString> RecordingDetailOdontogramController::dismissedSet() const {
  return QSet<QString>(_dismissedKeys.cbegin(), _dismissedKeys.cend());
}

QList<TranscriptMark> RecordingDetailOdontogramController::visibleMarks() const {
  return TranscriptMarkSelection::visible(dismissedSet(), _marks);
}

void RecordingDetailOdontogramController::setTranscript(const QString& text) {
  QList<TranscriptMark> marks = text.isEmpty() ? QList<TranscriptMark>() : extractOdontogramMarks(text);
  // Must run before _marks is replaced. Going from keys [a, b] to [b, a] counts as another list;
  // the same keys in the same order do not. Dismissed and saved keys are carried over in either
  // case.
  if (keysOf(marks) != keysOf(_marks)) _restored = false;
  _marks = std::move(marks);
  if (_activeKey && !keysOf(_marks).contains(*_activeKey)) _activeKey.reset();
  _notify();
}

Task<void> RecordingDetailOdontogramController::restoreState(QString personalId) {
  if (_restored) co_return;
  // Set before the first wait, so a second call made meanwhile returns at once.
  _restored = true;
  // The controller may be destroyed during a wait, so the flag and the functions needed later are
  // copied to locals. The flag is tested before _disposed, which is itself a member.
  const std::shared_ptr<bool> alive = _alive;
  const auto readDismissed = _functions.readDismissedKeys;
  const auto fetchSaved = _functions.fetchSavedFindings;
  if (_functions.keptForNoAccount) {
    Task<QStringList> finding = _functions.keptForNoAccount();
    QStringList kept = co_await std::move(finding);
    if (!*alive || _disposed) co_return;
    if (kept != _keptForNoAccount) {
      _keptForNoAccount = std::move(kept);
      _notify();
    }
  }
  try {
    const QSet<QString> stored = co_await readDismissed();
    if (!*alive || _disposed) co_return;
    if (!stored.isEmpty()) {
      // Merged rather than assigned, so a dismissal made during the read is kept. With [a] here
      // and {a, b} stored, the list becomes [a, b].
      for (const QString& key : stored)
        if (!_dismissedKeys.contains(key)) _dismissedKeys << key;
      _notify();
    }
  } catch (...) {
    qCWarning(lcRecordings).noquote() << QStringLiteral("restore odo dismissals failed: ") +
                                             exceptionText(std::current_exception());
  }
  // Repeated because a read that throws skips the check inside the try block and still continues
  // here.
  if (!*alive || _disposed) co_return;
  const QString id = personalId.trimmed();
  // Dismissals do not depend on a patient, so they are restored before a blank id ends the work.
  if (id.isEmpty()) co_return;
  try {
    const std::optional<QList<Finding>> findings = co_await fetchSaved(id);
    if (!*alive || _disposed || !findings || findings->isEmpty()) co_return;
    for (const Finding& finding : *findings) _savedKeys.insert(findingMarkKey(finding));
    _notify();
  } catch (...) {
    qCWarning(lcRecordings).noquote() << QStringLiteral("restore odo saved-state failed: ") +
                                             exceptionText(std::current_exception());
  }
}

void RecordingDetailOdontogramController::dismissMark(const TranscriptMark& mark) {
  const QString key = mark.key();
  if (!_dismissedKeys.contains(key)) _dismissedKeys << key;
  _notify();
  // The whole set is written, not just the new key, and the write is not awaited. Dismissing a
  // mark twice leaves the list alone but writes again.
  detach(persistDismissed(dismissedSet()), "recordings.odoDismiss");
}

// Uses no member after the wait, so it needs no alive check.
Task<void> RecordingDetailOdontogramController::persistDismissed(QSet<QString> keys) {
  const auto save = _functions.saveDismissedKeys;
  try {
    co_await save(std::move(keys));
  } catch (...) {
    qCWarning(lcRecordings).noquote() << QStringLiteral("persist odo dismissals failed: ") +
                                             exceptionText(std::current_exception());
  }
}

void RecordingDetailOdontogramController::activateMark(const TranscriptMark& mark) {
  _activeKey = mark.key();
  _notify();
}

Task<std::optional<SaveMarksResult>> RecordingDetailOdontogramController::saveVisibleMarks(QString personalId) {
  const QString id = personalId.trimmed();
  if (id.isEmpty() || _saving) co_return std::nullopt;
  const QList<TranscriptMark> toSave = TranscriptMarkSelection::visibleUnsaved(dismissedSet(), _marks, _savedKeys);
  // Returns before _saving is set, so there is nothing to undo or announce.
  if (toSave.isEmpty()) co_return SaveMarksResult{SaveMarksStatus::nothingToSave, {}};
  const std::shared_ptr<bool> alive = _alive;
  const auto save = _functions.saveMarks;
  // No wait lies between the test of _saving and this line, so a second call cannot slip in and
  // start another save.
  _saving = true;
  _notify();
  SaveMarksResult result;
  try {
    SaveMarksResult saved = co_await save(id, toSave);
    result = std::move(saved);
  } catch (...) {
    qCWarning(lcRecordings).noquote() << QStringLiteral("saveOdoMarksToChart failed: ") +
                                             exceptionText(std::current_exception());
    result = SaveMarksResult{SaveMarksStatus::error, {}};
  }
  if (*alive && !_disposed) {
    if (result.status == SaveMarksStatus::saved) {
      // Takes the keys the save reports, not those of `toSave`, so a mark the save left out is not
      // counted as saved.
      for (const QString& key : result.savedKeys) _savedKeys.insert(key);
      _notify();
    }
    // Cleared after an error too, or later saves would be refused. After a successful save
    // listeners hear twice, first with the new keys while saving() is still true.
    _saving = false;
    _notify();
  }
  // The result lives in the coroutine's frame, so the caller gets it even when the controller is
  // gone.
  co_return result;
}

void RecordingDetailOdontogramController::dispose() { _disposed = true; }
