// The full page of one on-device visit: its header, the note (with the actions to make it again,
// sign it and add addenda), the compliance audit, the chart marks drafted from the transcript and
// the transcript itself.
//
// The page keeps no copy of the job: it finds the job by id in the pipeline's list at every change,
// and every change goes through the pipeline. Only the page's own job moves it: another job's change
// or progress leaves it as it is, and a change of its own job makes anew only the sections whose
// content changed (a progress report only updates the progress card), so a selection in the
// transcript, the focus and the folding of the other sections stay. When the job is no longer listed
// (deleted elsewhere, or an unknown id) the page shows nothing and closes itself on the next turn
// of the event loop. Messages after an action appear only while the page is still there.
//
// No log line holds patient text or a personal number.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <any>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/task.h"
#include "jobs/local_pipeline_service.h"
#include "odontogram/views/odontogram_page.h"
#include "platform/pdf_fonts.h"
#include "recordings/views/local_recording_job_actions.h"
#include "ui/page/notara_page_mixin.h"

class KvButton;
class KvIconButton;
class LocalOdontogramDraftSection;
class LocalRecordingProgressCard;
class LocalRecordingVisitHeader;
class LocalSignedNoteBanner;
class LocalTranscriptSection;
class LocalVisitAuditSection;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class TranscriptAnchorKey;

class LocalRecordingDetailPage : public QWidget, public NotaraPageMixin {
  Q_OBJECT
 public:
  // The collaborators; an empty member takes the product's.
  struct Services {
    LocalPipelineService* pipeline = nullptr;
    std::function<bool()> isRecording;
    // (marks, personal number, recording id) → the outcome of the save.
    std::function<Task<SaveMarksResult>(QList<TranscriptMark>, QString, QString)> saveMarks;
    std::function<Task<PdfTheme>()> loadPdfTheme;
    VisitAuditPdfBuilder buildAuditPdf;
    // (bytes, file name) → false when the user cancelled.
    std::function<Task<bool>(QByteArray, QString)> sharePdf;
    // (title, message, confirm label, cancel label, destructive) → confirmed.
    std::function<Task<bool>(QString, QString, QString, QString, bool)> confirm;
    // The text entered in the addendum dialog, or none when it was cancelled.
    std::function<Task<std::optional<QString>>()> askAddendum;
    std::function<void(OdontogramPage::Inputs)> openChart;
    // Takes the page away; default: closes the overlay the page was opened in.
    std::function<void()> close;
  };

  explicit LocalRecordingDetailPage(QString jobId, QWidget* parent = nullptr);
  LocalRecordingDetailPage(QString jobId, Services services, QWidget* parent = nullptr);
  ~LocalRecordingDetailPage() override;

  // "name · personal number" of what is set.
  static QString patientLabel(const LocalRecordingJob& job);
  // "granskning_<job id>.pdf".
  static QString auditPdfFileName(const QString& jobId);

  const QString& jobId() const { return _jobId; }
  // The job as last shown; none when it is not listed.
  const std::optional<LocalRecordingJob>& job() const { return _job; }
  const std::optional<QString>& selectedMarkKey() const { return _selectedMarkKey; }
  bool showSpeakers() const { return _showSpeakers; }
  bool isSavingMarks() const { return _savingMarks; }
  std::shared_ptr<TranscriptAnchorKey> anchorKey() const { return _anchorKey; }
  // How often the body was made anew (at the start, and when the job comes back after it was gone),
  // and how often one of its sections was.
  int builds() const { return _builds; }
  int sectionBuilds() const { return _sectionBuilds; }

  // The views as last built; none when not shown.
  KvIconButton* deleteButton() const { return _delete; }
  QLabel* titleLabel() const { return _title; }
  LocalRecordingVisitHeader* visitHeader() const { return _header; }
  LocalRecordingProgressCard* progressCard() const { return _progress; }
  QLabel* errorLabel() const { return _error; }
  QLabel* summaryLabel() const { return _summary; }
  QLabel* noSummaryLabel() const { return _noSummary; }
  KvButton* summarizeButton() const { return _summarize; }
  KvButton* signButton() const { return _sign; }
  LocalSignedNoteBanner* signedBanner() const { return _banner; }
  QLabel* signedTextLabel() const { return _signedText; }
  KvButton* addendumButton() const { return _addendum; }
  LocalVisitAuditSection* auditSection() const { return _audit; }
  LocalOdontogramDraftSection* draftSection() const { return _drafts; }
  QLabel* noFindingsLabel() const { return _noFindings; }
  LocalTranscriptSection* transcriptSection() const { return _transcript; }
  QWidget* rawSection() const { return _raw; }
  QScrollArea* scrollArea() const { return _scroll; }

  // The actions, as their buttons start them; each completes when its work and message are done.
  Task<void> summarize();
  Task<void> signAndLock();
  Task<void> addAddendum();
  Task<void> runAudit();
  Task<void> exportAudit(VisitAuditResult result);
  void tapMark(const TranscriptMark& mark);
  Task<void> removeMark(TranscriptMark mark);
  Task<void> saveMarksToChart();
  void openChart();
  Task<void> confirmDelete();

 protected:
  void rebuild() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // A part of the body that is made anew only when `key`, what it shows, changed.
  struct Slot {
    QWidget* host = nullptr;
    std::any key;
  };

  std::optional<LocalRecordingJob> _find() const;
  void _onJobs();
  void _onProgress();
  void _onNoteUnavailable();
  // Empties the slot and takes `key` when the slot showed something else; false when it is current.
  template <typename Key>
  bool _refill(Slot& slot, const Key& key);
  void _makeBody();
  void _build();
  void _scheduleClose();
  void _scrollToAnchor();
  void _showSnack(const QString& text);

  QString _jobId;
  Services _services;
  LocalPipelineService* _pipeline = nullptr;
  std::optional<LocalRecordingJob> _job;
  std::optional<QString> _selectedMarkKey;
  bool _showSpeakers = true;
  bool _savingMarks = false;
  bool _draftsOpen = true;
  bool _rawOpen = false;
  bool _closeScheduled = false;
  std::shared_ptr<TranscriptAnchorKey> _anchorKey;
  int _builds = 0;
  int _sectionBuilds = 0;
  bool _filled = false;
  bool _showsOwnProgress = false;
  bool _shownRecording = false;
  Slot _headerSlot, _progressSlot, _errorSlot, _noteSlot, _auditSlot, _draftsSlot, _transcriptSlot, _rawSlot;

  KvIconButton* _delete = nullptr;
  QLabel* _title = nullptr;
  QScrollArea* _scroll = nullptr;
  QPointer<QWidget> _body;
  LocalRecordingVisitHeader* _header = nullptr;
  LocalRecordingProgressCard* _progress = nullptr;
  QLabel* _error = nullptr;
  QLabel* _summary = nullptr;
  QLabel* _noSummary = nullptr;
  KvButton* _summarize = nullptr;
  KvButton* _sign = nullptr;
  LocalSignedNoteBanner* _banner = nullptr;
  QLabel* _signedText = nullptr;
  KvButton* _addendum = nullptr;
  LocalVisitAuditSection* _audit = nullptr;
  LocalOdontogramDraftSection* _drafts = nullptr;
  QLabel* _noFindings = nullptr;
  LocalTranscriptSection* _transcript = nullptr;
  QWidget* _raw = nullptr;
};

// Opens the page of the job over the window of `context` as a page of its own; its back button
// and its own closing take it away. Completes when the page has gone.
Task<void> openLocalRecordingDetailPage(QWidget* context, QString jobId);
