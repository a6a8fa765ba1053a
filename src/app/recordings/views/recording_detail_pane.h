// The detail pane of a cloud recording in the Recordings tab: the recording's date, patient, audio,
// summary, transcript and teeth, with three actions (link a patient, export the summary as a PDF,
// delete the recording). It owns the three detail controllers of the recording and rebuilds its
// frame whenever one of them changes; the rebuild runs on a later turn of the event loop, so a
// button may trigger it from its own handler.
//
// The pane works on the tab's shared RecordingItem: a linked patient and newly found texts show in
// the list row at once. Linking writes the patient link first and tells the tab only when it was
// stored; a link that could not be stored puts the previous patient back and says so.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/periodic_timer.h"
#include "base/async/subscription.h"
#include "base/async/task.h"
#include "recordings/recording_detail_audio_controller.h"
#include "recordings/recording_detail_files_controller.h"
#include "recordings/recording_detail_odontogram_controller.h"
#include "recordings/recording_item.h"
#include "recordings/recordings_master_state.h"
#include "recordings/views/recordings_detail_chrome.h"
#include "recordings/views/recordings_odontogram_tab.h"
#include "schedule/patient_picker_records.h"
#include "ui/kv/kv_button.h"

// The date as the recordings list and the detail panes head a day: abbreviated weekday, day of
// the month and abbreviated month name in `locale` ("Thu 2 Jan").
QString recordingsDayLabel(const QDate& date, const QLocale& locale);
// The day with the year, then " · " and the 24-hour time: "Thu 2 Jan, 2025 · 09:30" in English;
// other languages order the fields their own way.
QString recordingsDateTimeLabel(const QDateTime& dateTime, const QLocale& locale);

class RecordingDetailPane : public QWidget {
  Q_OBJECT
 public:
  enum class Body { loading, error, summary, transcript, teeth, busy };

  // The collaborators; an empty member takes the product's.
  struct Services {
    // The files controller's functions without its result callback.
    std::function<Task<std::optional<RecordingDetailTexts>>(QString, qint64)> fetchTexts;
    std::function<Task<std::optional<RecordingAudioSource>>(QString)> resolveAudio;
    std::function<bool()> cloudAvailable;
    PeriodicTimerFactory timers;
    std::optional<RecordingDetailAudioController::Functions> audio;
    RecordingDetailAudioController::PlayerFactory player;
    std::optional<RecordingDetailOdontogramController::Functions> odontogram;
    RecordingsOdontogramTab::Services teeth;
    // "Tolbek" links patients of the outside journal system, anything else the clinic's own.
    std::function<QString()> integrationMode;
    // None when nobody is signed in.
    std::function<Task<std::optional<QList<PatientSelectionRecord>>>()> fetchJournalPatients;
    std::function<Task<std::optional<QList<PatientPickerRecord>>>()> fetchRegisterPatients;
    // The chosen patient, or none.
    std::function<Task<std::optional<PatientSelectionRecord>>(QWidget*, QList<PatientSelectionRecord>)> pickPatient;
    // (file name, record) → false when nobody is signed in.
    std::function<Task<bool>(QString, PatientSelectionRecord)> savePatientLink;
    // (anchor, shown name) → whether the user confirmed.
    std::function<Task<bool>(QWidget*, QString)> confirmDelete;
    // (file name) → false when nobody is signed in.
    std::function<Task<bool>(QString)> deleteArtifacts;
    // (note, file name, patient line, date line, title).
    std::function<Task<void>(QString, QString, QString, QString, QString)> sharePdf;
  };

  struct Callbacks {
    std::function<void()> onChanged;  // a patient was linked, or the texts' flags changed
    std::function<void()> onDeleted;
    std::function<void()> onBack;  // the back arrow (narrow windows); none without it
  };

  RecordingDetailPane(std::shared_ptr<RecordingItem> item, Callbacks callbacks, Services services = {},
                      QWidget* parent = nullptr);
  ~RecordingDetailPane() override;

  // The frame's eyebrow: the file name for a recording of unknown date, else
  // "Thu 2 Jan, 2025 · 09:30" in `locale`.
  static QString eyebrowText(const RecordingItem& item, const QLocale& locale);
  static RecordingsMasterState masterState(const RecordingItem& item);
  // The paragraphs of a transcript: split at line breaks, blank pieces dropped, each trimmed.
  static QStringList transcriptParagraphs(const QString& transcript);

  const RecordingItem& item() const { return *_item; }
  QString selectedTab() const { return _tab; }
  void selectTab(const QString& id);

  RecordingDetailFilesController* files() const { return _files; }
  RecordingDetailAudioController* audio() const { return _audio; }
  RecordingDetailOdontogramController* odontogram() const { return _odontogram; }

  // The frame as last built, and what its body shows.
  RecordingsDetailChrome* chrome() const { return _chrome; }
  Body body() const { return _body; }
  // The title of the busy view, empty when another body is shown.
  QString busyTitle() const { return _busyTitle; }
  // The "Link patient" button, or nullptr when the recording is linked.
  KvButton* linkButton() const { return _link; }
  RecordingsOdontogramTab* teethTab() const { return _teeth; }
  // Number of frames built so far.
  int builds() const { return _builds; }

  // The actions, as their buttons start them.
  Task<void> linkPatient();
  Task<void> exportPdf();
  Task<void> confirmDelete();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void _onFilesRefreshResult(const RecordingDetailFilesRefreshResult& result);
  void _rebuild();
  void _build();
  QWidget* _buildBody();
  QWidget* _buildAudioStrip();
  // An audio report (position, state) changes the audio strip only.
  void _onAudioChanged();
  void _showSnack(const QString& text);

  std::shared_ptr<RecordingItem> _item;
  Callbacks _callbacks;
  Services _services;
  QString _tab = QStringLiteral("summary");

  RecordingDetailFilesController* _files = nullptr;
  RecordingDetailAudioController* _audio = nullptr;
  RecordingDetailOdontogramController* _odontogram = nullptr;
  std::optional<Subscription> _uploads;
  bool _rebuildPosted = false;
  bool _stripPosted = false;
  bool _disposed = false;

  QPointer<RecordingsDetailChrome> _chrome;
  QPointer<KvButton> _link;
  QPointer<RecordingsOdontogramTab> _teeth;
  // What the kept teeth tab was built with: a new pane body reuses the tab while these hold.
  std::optional<RecordingsOdontogramTab::Inputs> _teethInputs;
  Body _body = Body::loading;
  QString _busyTitle;
  int _builds = 0;
};
