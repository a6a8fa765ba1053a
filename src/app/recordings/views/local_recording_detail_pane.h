// The detail pane of an on-device visit in the Recordings tab: the visit's date, patient, audio and
// three tabs (the note with its signing, addenda and audit; the transcript; the teeth), with the
// actions to export the note as a PDF and to delete the visit.
//
// Like the full page of a visit, the pane keeps no copy of the job: it finds the job by id in the
// pipeline's list at every change and rebuilds when its own job changed (or a recording started or
// ended), and every change goes through the pipeline; another job's change leaves it as it is. It
// shows nothing while the job is not listed. The rebuild runs on a later turn of the event loop, so
// a button may trigger it from its own handler. The pane owns its audio player and frees it when
// it goes. Messages after an action appear only while the pane is still there.
//
// No log line holds patient text or a personal number.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/async/subscription.h"
#include "base/async/task.h"
#include "jobs/local_pipeline_service.h"
#include "platform/audio_player.h"
#include "recordings/recording_detail_audio_controller.h"
#include "recordings/views/local_recording_detail_sections.h"
#include "recordings/views/local_recording_job_actions.h"
#include "recordings/views/recordings_audio_strip.h"
#include "recordings/views/recordings_detail_chrome.h"
#include "recordings/views/recordings_odontogram_tab.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_segmented.h"


class LocalRecordingDetailPane : public QWidget {
  Q_OBJECT
 public:
  enum class Body { none, error, busy, summary, transcript, teeth };

  // The collaborators; an empty member takes the product's.
  struct Services {
    LocalPipelineService* pipeline = nullptr;
    std::function<bool()> isRecording;
    // The pane's audio player; default: the host's audio player.
    RecordingDetailAudioController::PlayerFactory player;
    RecordingsOdontogramTab::Services teeth;
    // The audit protocol's export.
    std::function<Task<PdfTheme>()> loadPdfTheme;
    VisitAuditPdfBuilder buildAuditPdf;
    std::function<Task<bool>(QByteArray, QString)> shareAuditPdf;
    // The note's export: (note, file name, patient line, date line, title).
    std::function<Task<void>(QString, QString, QString, QString, QString)> sharePdf;
    // The questions the actions ask, each over the window of the given view.
    std::function<Task<bool>(QWidget*)> confirmSign;
    std::function<Task<std::optional<QString>>(QWidget*)> askAddendum;
    // (anchor, shown name) → whether the user confirmed.
    std::function<Task<bool>(QWidget*, QString)> confirmDelete;
  };

  struct Callbacks {
    std::function<void()> onDeleted;  // after a confirmed deletion, whether or not the pipeline removed the job
    std::function<void()> onBack;     // the back arrow (narrow windows); none without it
  };

  LocalRecordingDetailPane(QString jobId, Callbacks callbacks, QWidget* parent = nullptr);
  LocalRecordingDetailPane(QString jobId, Callbacks callbacks, Services services, QWidget* parent = nullptr);
  ~LocalRecordingDetailPane() override;

  // The eyebrow: "Mon 2 Mar, 2026 · 08:00" of the visit's time in `locale`.
  static QString eyebrowText(const LocalRecordingJob& job, const QLocale& locale);
  // The audio strip's time: the length as MM:SS, "--:--" under one second.
  static QString durationLabel(const LocalRecordingJob& job);
  // The strip's waveform look, 0-255, the same for every showing of one job.
  static int waveSeed(const QString& jobId);
  // A speaker turn's start as MM:SS, rounded to whole seconds (187.6 s → 03:08).
  static QString turnStartLabel(double startSeconds);

  const QString& jobId() const { return _jobId; }
  // The job as last shown; none when it is not listed.
  const std::optional<LocalRecordingJob>& job() const { return _job; }
  QString selectedTab() const { return _tab; }
  void selectTab(const QString& id);
  bool isPlaying() const { return _playing; }
  bool isSigning() const { return _signing; }

  // The frame as last built, and what its body shows.
  RecordingsDetailChrome* chrome() const { return _chrome; }
  Body body() const { return _body; }
  int builds() const { return _builds; }
  // Parts of the last frame; none when not shown.
  RecordingsAudioStrip* audioStrip() const { return _strip; }
  KvSegmented* tabs() const { return _tabs; }
  KvIconButton* deleteButton() const { return _delete; }
  KvButton* exportButton() const { return _export; }
  QLabel* errorLabel() const { return _error; }
  QLabel* noteLabel() const { return _note; }
  KvButton* summarizeButton() const { return _summarize; }
  KvButton* signButton() const { return _sign; }
  LocalSignedNoteBanner* signedBanner() const { return _banner; }
  KvButton* addendumButton() const { return _addendum; }
  LocalVisitAuditSection* auditSection() const { return _audit; }
  RecordingsOdontogramTab* teethTab() const { return _teeth; }
  // The busy view's title, empty when another body is shown.
  QString busyTitle() const { return _busyTitle; }
  // The transcript tab's texts: one "time|label|text" per speaker turn, else the single text shown.
  QStringList transcriptTexts() const { return _transcriptTexts; }

  // The actions, as their buttons start them; each completes when its work and message are done.
  void togglePlay();
  Task<void> summarize();
  Task<void> signAndLock();
  Task<void> addAddendum();
  Task<void> runAudit();
  Task<void> exportAudit(VisitAuditResult result);
  Task<void> exportPdf();
  Task<void> confirmDelete();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  std::optional<LocalRecordingJob> _find() const;
  void _rebuild();
  void _build();
  QWidget* _buildBody(const LocalRecordingJob& job, QWidget* parent);
  QWidget* _buildSummary(const LocalRecordingJob& job, QWidget* parent);
  QWidget* _buildTranscript(const LocalRecordingJob& job, QWidget* parent);
  void _onPlayerState(AudioPlayerState state);
  void _runOnPlayer(std::function<Task<void>(RecordingDetailAudioPlayerPort&)> action, const char* what);
  void _showSnack(const QString& text);

  QString _jobId;
  Callbacks _callbacks;
  Services _services;
  LocalPipelineService* _pipeline = nullptr;
  std::optional<LocalRecordingJob> _job;
  bool _shownRecording = false;  // whether a recording ran when the frame was built
  QString _tab = QStringLiteral("summary");
  QString _builtTab;  // the tab of the frame shown
  bool _playing = false;
  bool _signing = false;
  AudioPlayerState _playerState = AudioPlayerState::stopped;
  std::shared_ptr<RecordingDetailAudioPlayerPort> _player;
  std::vector<Subscription> _subscriptions;
  // Tells the coroutines still running whether the pane is gone.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  bool _rebuildPosted = false;
  int _builds = 0;

  QPointer<RecordingsDetailChrome> _chrome;
  QPointer<RecordingsOdontogramTab> _teeth;
  // What the kept teeth tab was built with: a new frame reuses the tab while these hold.
  std::optional<RecordingsOdontogramTab::Inputs> _teethInputs;
  Body _body = Body::none;
  QString _busyTitle;
  QStringList _transcriptTexts;
  QPointer<RecordingsAudioStrip> _strip;
  QPointer<KvSegmented> _tabs;
  QPointer<KvIconButton> _delete;
  QPointer<KvButton> _export;
  QPointer<QLabel> _error;
  QPointer<QLabel> _note;
  QPointer<KvButton> _summarize;
  QPointer<KvButton> _sign;
  QPointer<LocalSignedNoteBanner> _banner;
  QPointer<KvButton> _addendum;
  QPointer<LocalVisitAuditSection> _audit;
};
