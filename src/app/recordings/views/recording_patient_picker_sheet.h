// The patient picker of a cloud recording: a search field over a list of the offered patients and a
// "Save" button. The list keeps the records whose row text holds the search; a tap chooses one
// record (a chosen record the search hides stays chosen) and "Save" hands it back, or nothing when
// none was chosen.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "base/async/task.h"
#include "schedule/patient_picker_records.h"

class KvButton;
class KvLabel;
class KvTextController;
class KvTextInput;
class QVBoxLayout;

class RecordingDetailPatientPickerSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kListHeight = 200;

  RecordingDetailPatientPickerSheet(QList<PatientSelectionRecord> records,
                                    std::function<void(std::optional<PatientSelectionRecord>)> onSave,
                                    QWidget* parent = nullptr);
  ~RecordingDetailPatientPickerSheet() override;

  KvTextController* search() const { return _search; }
  // The row texts shown now, in order; empty with "No results" in their place.
  QStringList shownEntries() const;
  bool showsNoResults() const;
  // Makes the shown row `index` the chosen record.
  void chooseShown(int index);
  const std::optional<PatientSelectionRecord>& chosen() const { return _chosen; }
  KvButton* saveButton() const { return _save; }

 private:
  class Row;

  void _rebuildList();

  QList<PatientSelectionRecord> _records;
  std::function<void(std::optional<PatientSelectionRecord>)> _onSave;
  KvTextController* _search = nullptr;
  KvTextInput* _input = nullptr;
  QWidget* _list = nullptr;
  QVBoxLayout* _rows = nullptr;
  KvLabel* _empty = nullptr;
  KvButton* _save = nullptr;
  QList<PatientSelectionRecord> _shown;
  std::optional<PatientSelectionRecord> _chosen;
};

// Opens the picker over the window of `context`; completes with the chosen record, or with none
// when the picker was closed or saved without a choice.
Task<std::optional<PatientSelectionRecord>> showRecordingDetailPatientPickerSheet(
    QWidget* context, QList<PatientSelectionRecord> records);
