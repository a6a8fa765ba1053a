// The chart marks of a cloud recording's detail view: the marks found in its transcript, the ones
// the user dismissed (kept per user and recording), the ones already saved to the patient's chart,
// and saving the rest. Dismissed and saved marks are known by key; both sets are restored once per
// distinct list of marks and only grow afterwards.
//
// The owner binds the plain functions to one recording. The controller notifies through `changed`
// only until it is disposed; a result that arrives after disposal changes nothing.
#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/task.h"
#include "odontogram/finding.h"
#include "odontogram/transcript_mark.h"
#include "schedule/patients_repo.h"

class Preferences;

class RecordingDetailOdontogramController : public QObject {
  Q_OBJECT
 public:
  struct Functions {
    // The signed-in user's dismissed mark keys of this recording.
    std::function<Task<QSet<QString>>()> readDismissedKeys;
    std::function<Task<void>(QSet<QString>)> saveDismissedKeys;
    // Where lists of dismissed keys of this recording are stored for no account (a damaged key);
    // none: nowhere.
    std::function<Task<QStringList>()> keptForNoAccount;
    // (personal id) → the chart findings made from this recording, or none.
    std::function<Task<std::optional<QList<Finding>>>(QString)> fetchSavedFindings;
    // (personal id, marks) → what was saved.
    std::function<Task<SaveMarksResult>(QString, QList<TranscriptMark>)> saveMarks;
  };

  // The product's functions for one recording: dismissals kept per signed-in user in `preferences`
  // (the device's when none), findings read from the clinic's patients and marks saved through the
  // chart's save.
  static Functions productFunctions(std::shared_ptr<PatientsRepo> patients, QString fileName,
                                    Preferences* preferences = nullptr);

  explicit RecordingDetailOdontogramController(Functions functions, QObject* parent = nullptr);
  ~RecordingDetailOdontogramController() override;

  const QList<TranscriptMark>& marks() const { return _marks; }
  // In the order they were dismissed.
  const QStringList& dismissedKeys() const { return _dismissedKeys; }
  // Where dismissals of this recording are kept for no account, as the last restore found them.
  const QStringList& keptForNoAccount() const { return _keptForNoAccount; }
  QSet<QString> savedMarkKeys() const { return _savedKeys; }
  bool saving() const { return _saving; }
  bool restored() const { return _restored; }
  const std::optional<QString>& activeKey() const { return _activeKey; }
  bool disposed() const { return _disposed; }

  // Dismissed ones included.
  bool hasMarks() const { return !_marks.isEmpty(); }
  QList<TranscriptMark> visibleMarks() const;

  // The marks of a new transcript; another list of keys restores the stored state again.
  void setTranscript(const QString& text);
  // Once per list of marks: the stored dismissals (and where others are kept for no account), then
  // (with a personal id) the marks already on the patient's chart. Failures are logged; the marks
  // stay as they are.
  Task<void> restoreState(QString personalId);
  // Hides the mark and keeps the dismissal; a failure to keep it is logged.
  void dismissMark(const TranscriptMark& mark);
  void activateMark(const TranscriptMark& mark);
  // Saves the visible marks not saved yet. None without a personal id or while a save runs; a
  // failure gives an `error` result.
  Task<std::optional<SaveMarksResult>> saveVisibleMarks(QString personalId);

  void dispose();

  // The key a chart finding has as a mark: tooth, "|", type name, "|", surface letters.
  static QString findingMarkKey(const Finding& finding);

 Q_SIGNALS:
  void changed();

 private:
  void _notify();
  QSet<QString> dismissedSet() const;
  Task<void> persistDismissed(QSet<QString> keys);

  Functions _functions;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

  QList<TranscriptMark> _marks;
  QStringList _dismissedKeys;
  QStringList _keptForNoAccount;
  QSet<QString> _savedKeys;
  bool _saving = false;
  bool _restored = false;
  std::optional<QString> _activeKey;
  bool _disposed = false;
};
