// The full-screen page of one cloud-processed recording: its patient, the summary (with the
// journal template it is written with, and a way to have it written again), the chart marks found
// in the transcript, the transcript and the audio; its menu exports the summary or the transcript
// as a PDF and deletes the recording's cloud objects.
//
// The page works on the opener's RecordingItem: the texts' flags and a linked patient show in the
// opener when it rebuilds. Linking shows the chosen patient at once; a link that could not be
// stored puts the previous patient back and says so. The page closes itself (`closed(true)`) after
// the recording was deleted; a deletion that stopped part-way says so and the page stays.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/periodic_timer.h"
#include "base/async/stream.h"
#include "base/async/task.h"
#include "base/async/value_notifier.h"
#include "odontogram/views/odontogram_page.h"
#include "recordings/recording_detail_audio_controller.h"
#include "recordings/recording_detail_files_controller.h"
#include "recordings/recording_detail_odontogram_controller.h"
#include "recordings/recording_detail_template_controller.h"
#include "recordings/recording_item.h"
#include "schedule/patient_picker_records.h"
#include "ui/page/notara_page_mixin.h"

class KvTextController;
class QVBoxLayout;
class RecordingDetailAppBar;
class RecordingDetailContent;
class TranscriptAnchorKey;

class RecordingDetailPage : public QWidget, public NotaraPageMixin {
  Q_OBJECT
 public:
  // The collaborators; an empty member takes the product's.
  struct Services {
    std::function<Task<std::optional<RecordingDetailTexts>>(QString, qint64)> fetchTexts;
    std::function<Task<std::optional<RecordingAudioSource>>(QString)> resolveAudio;
    std::function<bool()> cloudAvailable;
    PeriodicTimerFactory timers;
    std::optional<RecordingDetailAudioController::Functions> audio;
    RecordingDetailAudioController::PlayerFactory player;
    std::optional<RecordingDetailOdontogramController::Functions> odontogram;
    std::optional<RecordingDetailTemplateController::Functions> templates;
    ValueNotifier<QString>* integrationMode = nullptr;  // "Tolbek": the outside journal system
    ValueNotifier<bool>* developerMode = nullptr;
    // The signed-in user's clinic; none after signing out.
    std::function<Stream<std::optional<QString>>()> clinicIdChanges;
    // None when nobody is signed in.
    std::function<Task<std::optional<QList<PatientSelectionRecord>>>()> fetchJournalPatients;
    std::function<Task<std::optional<QList<PatientPickerRecord>>>()> fetchRegisterPatients;
    std::function<Task<std::optional<PatientSelectionRecord>>(QWidget*, QList<PatientSelectionRecord>)> pickPatient;
    // (file name, record) → false when nobody is signed in.
    std::function<Task<bool>(QString, PatientSelectionRecord)> savePatientLink;
    // (file name, prompt, language) → none when nobody is signed in.
    std::function<Task<std::optional<RegeneratedSummary>>(QString, std::optional<QString>, std::optional<QString>)>
        regenerate;
    // The language the summary is written in.
    std::function<Task<QString>()> targetLanguage;
    // (anchor, title, message, confirm, cancel) → whether the user confirmed.
    std::function<Task<bool>(QWidget*, QString, QString, QString, QString)> confirmDelete;
    // (file name) → false when nobody is signed in.
    std::function<Task<bool>(QString)> deleteArtifacts;
    // (text, PDF file name, patient line, date line, title).
    std::function<Task<void>(QString, QString, QString, QString, QString)> sharePdf;
    // Opens the patient's chart; completes when it closed.
    std::function<Task<void>(QWidget*, OdontogramPage::Inputs)> openChart;
    std::function<void()> onBack;  // none: no back arrow
  };

  RecordingDetailPage(std::shared_ptr<RecordingItem> item, Services services, QWidget* parent = nullptr);
  // With the product's collaborators.
  explicit RecordingDetailPage(std::shared_ptr<RecordingItem> item, QWidget* parent = nullptr);
  ~RecordingDetailPage() override;

  static constexpr double kScrollAlignment = 0.2;
  static constexpr int kScrollMs = 300;
  static constexpr int kScrollAttempts = 10;

  const RecordingItem& item() const { return *_item; }
  RecordingDetailFilesController* files() const { return _files; }
  RecordingDetailAudioController* audio() const { return _audio; }
  RecordingDetailTemplateController* templates() const { return _templates; }
  RecordingDetailOdontogramController* odontogram() const { return _odontogram; }

  QString integrationMode() const { return _mode; }
  bool isTolbek() const;
  bool developerMode() const { return _developerMode; }
  const QList<PatientSelectionRecord>& patientRecords() const { return _patientRecords; }
  const std::optional<QString>& patientLoadError() const { return _patientLoadError; }
  bool regenerating() const { return _regenerating; }
  bool configOpen() const { return _configOpen; }
  bool transcriptOpen() const { return _transcriptOpen; }
  KvTextController* editor() const { return _editor; }

  // The views as last built; the content is there once the texts are loaded.
  RecordingDetailAppBar* appBar() const { return _appBar; }
  RecordingDetailContent* content() const { return _content; }
  // The text shown in place of the content after a failed load; empty otherwise.
  QString failureText() const { return _failureText; }
  bool showsProgress() const { return _showsProgress; }
  int builds() const { return _builds; }

  void toggleConfig();
  void toggleTranscript();

  // The actions, as their controls start them.
  Task<void> showPatientNamePicker();
  Task<void> regenerateSummary();
  Task<void> resetTemplateOverride();
  void onOdoMarkTap(const TranscriptMark& mark);
  Task<void> saveOdoMarksToChart();
  Task<void> openChart();
  Task<void> exportSummaryPdf();
  Task<void> exportTranscriptPdf();
  Task<void> confirmAndDeleteRecording();

 Q_SIGNALS:
  // After a deletion with true; the page is then done.
  void closed(bool deleted);

 protected:
  void rebuild() override;
  void changeEvent(QEvent* event) override;

 private:
  void _start();
  void _onIntegrationModeChanged();
  Task<void> _refreshIntegrationDependentData();
  Task<void> _fetchPatientNames();
  Task<void> _fetchDizoduRorariPatientsAll();
  Task<void> _loadPatientsForMode();
  void _handleFilesRefreshResult(const RecordingDetailFilesRefreshResult& result);
  Task<void> _exportPdf(std::optional<QString> text, QString pdfName, QString title);
  void _build();
  void _scrollToAnchor(int attempts);
  void _plainSnack(const QString& text);

  std::shared_ptr<RecordingItem> _item;
  Services _services;

  RecordingDetailFilesController* _files = nullptr;
  RecordingDetailAudioController* _audio = nullptr;
  RecordingDetailTemplateController* _templates = nullptr;
  RecordingDetailOdontogramController* _odontogram = nullptr;
  KvTextController* _editor = nullptr;

  QString _mode = QStringLiteral("DizoduRorari");
  bool _developerMode = false;
  QList<PatientSelectionRecord> _patientRecords;
  std::optional<QString> _patientLoadError;
  bool _regenerating = false;
  bool _configOpen = false;
  bool _summaryOpen = true;
  bool _marksOpen = true;
  bool _transcriptOpen = false;
  bool _audioOpen = false;
  bool _started = false;
  bool _rebuildPosted = false;
  bool _scrollPending = false;
  std::shared_ptr<TranscriptAnchorKey> _anchorKey;
  // What the texts looked like when the frame was last built: a poll that brings nothing new
  // leaves the frame (a field being typed in, an open menu, a drag) alone.
  struct FilesShown {
    bool loading = true;
    std::optional<QString> error;
    std::optional<QString> summary;
    std::optional<QString> transcript;
    bool operator==(const FilesShown&) const = default;
  };
  FilesShown _filesNow() const;
  void _onFilesChanged();
  std::optional<FilesShown> _builtFiles;
  std::optional<QString> _markedTranscript;  // the transcript the chart marks were last read from

  QVBoxLayout* _layout = nullptr;
  QPointer<RecordingDetailAppBar> _appBar;
  QPointer<QWidget> _body;
  QPointer<RecordingDetailContent> _content;
  QString _failureText;
  bool _showsProgress = true;
  int _builds = 0;
  QVariantAnimation _scroll;
};

// Opens the page over the window of `context`; completes with true when the recording was
// deleted, false when the page was closed otherwise.
Task<bool> openRecordingDetailPage(QWidget* context, std::shared_ptr<RecordingItem> item,
                                   RecordingDetailPage::Services services = {});
