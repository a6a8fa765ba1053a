// The views the on-device recording detail is built from: the visit header, the progress card, the
// section header, the signed-note banner, an addendum, the compliance audit, the chart-mark drafts,
// the transcript (speaker turns or running text with the marks tinted) and the folded raw
// transcript.
//
// Each view shows what it is given and reports the user's actions only through its callbacks; none
// keeps state, starts work or touches storage. A view reads its texts and colours from the place it
// is made in, so it is made with its parent.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "audits/local_job_progress.h"
#include "jobs/local_recording_job.h"

class AppLocalizations;
class HighlightedTranscriptText;
class KvButton;
class KvSwitch;
class OdontogramOverviewSection;
class QLabel;
class QProgressBar;
class QVBoxLayout;
class TranscriptAnchorKey;

// The job's one-line status: the outcome for a finished job, "Queued — tap to summarize" for a
// waiting one, and for a running job the phase with "(i/n)" while `progress` is this job's, else
// "Processing…".
QString localJobStatusLine(const AppLocalizations& l10n, const LocalRecordingJob& job,
                           const std::optional<LocalJobProgress>& progress);

// A job is processing while it is correcting, summarizing or auditing.
bool isLocalJobProcessing(const LocalRecordingJob& job);

// The patient name (or "Unknown patient") over the personal number, the time of the visit and its
// length, joined by " - ".
class LocalRecordingVisitHeader : public QWidget {
  Q_OBJECT
 public:
  LocalRecordingVisitHeader(const LocalRecordingJob& job, QWidget* parent);

  // The second line: the personal number when set, "2024-03-07 – 14:05", "62:05 min" when the
  // visit has a length.
  static QString detailsLine(const LocalRecordingJob& job);

  QString nameText() const;
  QString detailsText() const;

 private:
  QLabel* _name;
  QLabel* _details;
};

// A card with a spinner, the job's status line and a bar that shows the step of this job's phase
// when the pipeline reports one of at least two steps, and runs indeterminate otherwise.
class LocalRecordingProgressCard : public QWidget {
  Q_OBJECT
 public:
  LocalRecordingProgressCard(const LocalRecordingJob& job, const std::optional<LocalJobProgress>& progress,
                             QWidget* parent);

  // Shows `progress` in place: the status line and the bar.
  void showProgress(const LocalRecordingJob& job, const std::optional<LocalJobProgress>& progress);

  QString statusText() const;
  QProgressBar* bar() const { return _bar; }

 private:
  QLabel* _status;
  QProgressBar* _bar;
};

// A section title: bold, in the theme's primary colour, with room above.
class LocalDetailSectionHeader : public QWidget {
  Q_OBJECT
 public:
  LocalDetailSectionHeader(const QString& title, QWidget* parent);
  QString text() const;

 private:
  QLabel* _label;
};

// Who signed the note and when, and whether the stored text still matches its digest.
class LocalSignedNoteBanner : public QWidget {
  Q_OBJECT
 public:
  LocalSignedNoteBanner(const LocalRecordingJob& job, QWidget* parent);

  bool verified() const { return _verified; }
  QString signerText() const;
  QString integrityText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _verified;
  QLabel* _signer;
  QLabel* _integrity;
};

class LocalNoteAmendmentTile : public QWidget {
  Q_OBJECT
 public:
  LocalNoteAmendmentTile(const NoteAmendment& amendment, QWidget* parent);
  QString headingText() const;
  QString bodyText() const;

 private:
  QLabel* _heading;
  QLabel* _body;
};

// The visit audit: its result verdict by verdict, or a line saying there is none, and for a done
// job the buttons to audit (again) and to export the result.
class LocalVisitAuditSection : public QWidget {
  Q_OBJECT
 public:
  LocalVisitAuditSection(const LocalRecordingJob& job, bool busy, std::function<void()> onRun,
                         std::function<void(const VisitAuditResult&)> onExport, QWidget* parent);

  // None when not shown.
  KvButton* runButton() const { return _run; }
  KvButton* exportButton() const { return _export; }
  // "profile - time - source"; empty without a result.
  QString sourceText() const;
  // "rule - status word" per verdict, in order.
  QStringList verdictTexts() const { return _verdicts; }
  bool showsNoResult() const { return _none != nullptr; }

 private:
  KvButton* _run = nullptr;
  KvButton* _export = nullptr;
  QLabel* _source = nullptr;
  QLabel* _none = nullptr;
  QStringList _verdicts;
};

// A block that folds: a title row that toggles it, and the content below while open.
class LocalFoldingBlock : public QWidget {
  Q_OBJECT
 public:
  // `onToggled` hears the new state after a tap on the title row.
  LocalFoldingBlock(const QString& title, QWidget* trailing, QWidget* content, bool open,
                    std::function<void(bool)> onToggled, QWidget* parent);

  bool isOpen() const { return _open; }
  void setOpen(bool open);
  QWidget* content() const { return _content; }
  QWidget* titleRow() const;

 private:
  class TitleRow;

  bool _open;
  std::function<void(bool)> _onToggled;
  TitleRow* _titleRow;
  QWidget* _content;
};

// The chart marks the model drafted from the transcript, in the odontogram's overview.
class LocalOdontogramDraftSection : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void(const TranscriptMark&)> onTap;
    std::function<void(const TranscriptMark&)> onRemove;
    std::function<void()> onSave;       // handed on only with a personal number
    std::function<void()> onOpenChart;  // handed on only with a personal number
  };

  LocalOdontogramDraftSection(const LocalRecordingJob& job, const std::optional<QString>& selectedKey,
                              Actions actions, bool open, std::function<void(bool)> onToggled, QWidget* parent);

  OdontogramOverviewSection* overview() const { return _overview; }
  LocalFoldingBlock* block() const { return _block; }
  bool showsNoPatientNote() const { return _noPatient != nullptr; }

 private:
  LocalFoldingBlock* _block;
  OdontogramOverviewSection* _overview;
  QLabel* _noPatient = nullptr;
};

// One selectable paragraph per speaker turn: the speaker's label in bold, then the text.
class LocalSpeakerTranscriptView : public QWidget {
  Q_OBJECT
 public:
  LocalSpeakerTranscriptView(const QList<TranscriptTurn>& turns, QWidget* parent);
  // The paragraphs as plain text.
  QStringList paragraphs() const;

 private:
  QList<QLabel*> _paragraphs;
};

class LocalTranscriptSection : public QWidget {
  Q_OBJECT
 public:
  LocalTranscriptSection(const LocalRecordingJob& job, bool showSpeakers, std::function<void(bool)> onShowSpeakers,
                         const std::optional<QString>& selectedKey, std::shared_ptr<TranscriptAnchorKey> anchorKey,
                         QWidget* parent);

  // The job's turns carry a known speaker.
  static bool hasSpeakers(const LocalRecordingJob& job);

  // None when not shown.
  KvSwitch* speakerSwitch() const { return _switch; }
  LocalSpeakerTranscriptView* speakerView() const { return _speakers; }
  HighlightedTranscriptText* highlightedText() const { return _text; }

 private:
  KvSwitch* _switch = nullptr;
  LocalSpeakerTranscriptView* _speakers = nullptr;
  HighlightedTranscriptText* _text = nullptr;
};

// The transcript as the recognizer gave it, folded away at first.
class LocalRawTranscriptSection : public QWidget {
  Q_OBJECT
 public:
  LocalRawTranscriptSection(const QString& rawTranscript, bool open, std::function<void(bool)> onToggled,
                            QWidget* parent);
  LocalFoldingBlock* block() const { return _block; }

 private:
  LocalFoldingBlock* _block;
};
