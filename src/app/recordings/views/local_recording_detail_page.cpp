/*
 * Shows one local recording job and runs the actions on it. The pipeline service owns the jobs;
 * its notifications lead to _build, which looks the job up by id and remakes only those sections
 * whose key, the set of values they show, has changed. Buttons start coroutines that call the
 * pipeline or the replaceable functions in _services; the changed job then comes back through the
 * same notifications, and the coroutines themselves mostly report failures. A coroutine that
 * touches the page after a wait takes a PageLifetime beforehand and checks it afterwards, since
 * the page may close meanwhile. A job that has disappeared closes the page.
 */
#include "recordings/views/local_recording_detail_page.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "audits/audit_pdf.h"
#include "base/errors/repo_failure.h"
#include "odontogram/odontogram_mark_save_repo.h"
#include "odontogram/views/overlay_wait.h"
#include "platform/printing.h"
#include "recording/recording_state.h"
#include "recordings/recordings_log.h"
#include "recordings/views/highlighted_transcript_text.h"
#include "recordings/views/local_recording_detail_sections.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_modal.h"
#include "ui/kv/kv_text_field.h"
#include "ui/kv/kv_wrap_layout.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/text_style.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"
#include "ui/theme/symbol_icons.h"
#include "ui/widgets/scroll_place.h"

namespace {


constexpr int kScrollMs = 300;
constexpr double kScrollAlignment = 0.2;

// Plain text, so that characters such as < in a note or an error appear as written and are not
// read as markup.
QLabel* noteLabel(const QString& text, const QColor& color, double size, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  TextStyle{.fontSize = size, .color = color}.applyTo(label);
  label->setText(text);
  return label;
}

// Texts are copied out before the dialog opens, as its builders may run later than this lookup.
// Save hands back the text as typed, even when blank; addAddendum is what drops blank input.
Task<std::optional<QString>> askAddendumText(QPointer<QWidget> context) {
  if (!context) co_return std::nullopt;
  const AppLocalizations& l10n = *AppLocalizations::of(context.data());
  const QString cancel = l10n.local_detail_cancel();
  const QString save = l10n.local_detail_save();
  const QString hint = l10n.local_detail_addendumHint();
  // Shared by the text area and the Save button's action, so the text lives as long as either of
  // them.
  auto controller = std::make_shared<KvTextController>();
  std::function<QWidget*(const KvModalRoute<QString>&)> body = [controller, hint](const KvModalRoute<QString>& route) {
    auto* area = new KvTextArea(controller.get(), hint, 14, route.context());
    area->setFixedHeight(area->heightForLines(4));
    area->setMinimumHeight(area->heightForLines(2));
    // Deferred by one turn of the event loop, because the area is not yet placed in the dialog
    // here. With the area as context the timer is dropped if the area goes first.
    QTimer::singleShot(0, area, [area] { area->setFocus(); });
    return area;
  };
  KvModalOptions<QString> options;
  options.actionsBuilder = [controller, cancel, save](const KvModalRoute<QString>& route) -> QList<QWidget*> {
    return {new KvButton({.label = cancel, .onPressed = [route] { route.dismiss(); }}),
            new KvButton({.label = save,
                          .onPressed = [route, controller] { route.pop(controller->text()); },
                          .primary = true})};
  };
  Task<std::optional<QString>> showing =
      showKvModal<QString>(context.data(), std::move(body), l10n.local_detail_addAddendum(), std::move(options));
  std::optional<QString> text = co_await std::move(showing);
  co_return text;
}

}  // namespace

LocalRecordingDetailPage::LocalRecordingDetailPage(QString jobId, QWidget* parent)
    : LocalRecordingDetailPage(std::move(jobId), Services{}, parent) {}

LocalRecordingDetailPage::LocalRecordingDetailPage(QString jobId, Services services, QWidget* parent)
    : QWidget(parent),
      NotaraPageMixin(this),
      _jobId(std::move(jobId)),
      _services(std::move(services)),
      _anchorKey(std::make_shared<TranscriptAnchorKey>()) {
  initState();
  setObjectName(QStringLiteral("localRecordingDetailPage"));
  // The functions a caller left empty get their defaults here, before anything is built, so the
  // methods below can call them without checking.
  Services& s = _services;
  _pipeline = s.pipeline ? s.pipeline : &LocalPipelineService::instance();
  if (!s.isRecording) s.isRecording = [] { return RecordingState::isRecording(); };
  if (!s.saveMarks) {
    auto repo = std::make_shared<OdontogramMarkSaveRepo>(ActorRepo::settingsSignatureNameLoader());
    s.saveMarks = [repo](QList<TranscriptMark> marks, QString personalId, QString recordingId) {
      return repo->saveTranscriptMarksToChart(std::move(marks), std::move(personalId), std::move(recordingId));
    };
  }
  if (!s.loadPdfTheme) s.loadPdfTheme = pdf_fonts::loadPdfTheme;
  if (!s.buildAuditPdf) s.buildAuditPdf = buildVisitAuditPdf;
  if (!s.sharePdf) s.sharePdf = printing::sharePdf;
  if (!s.confirm) {
    s.confirm = [this](QString title, QString message, QString confirmLabel, QString cancelLabel, bool destructive) {
      return NotaraPageMixin::confirm(title, message, confirmLabel, cancelLabel, destructive);
    };
  }
  if (!s.askAddendum) {
    QPointer<QWidget> self(this);
    s.askAddendum = [self] { return askAddendumText(self); };
  }
  if (!s.openChart) {
    QPointer<QWidget> self(this);
    s.openChart = [self](OdontogramPage::Inputs inputs) {
      if (self) detach(openOdontogramPage(self.data(), std::move(inputs)), "open the chart from a visit");
    };
  }
  if (!s.close) {
    QPointer<QWidget> self(this);
    s.close = [self] {
      if (!self) return;
      // Closes the nearest modal overlay around the page. A page that stands in no overlay stays
      // as it is.
      for (QWidget* w = self->parentWidget(); w; w = w->parentWidget()) {
        if (auto* overlay = qobject_cast<ModalOverlay*>(w)) {
          overlay->close();
          return;
        }
      }
    };
  }

  const AppLocalizations& l10n = *AppLocalizations::of(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QWidget(this);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(12, 10, 12, 10);
  barRow->setSpacing(8);
  barRow->addWidget(new KvIconButton({.icon = kBackIcon, .onTap = [this] { _services.close(); }}, bar));
  _title = new QLabel(l10n.local_detail_pageTitle(), bar);
  _title->setTextFormat(Qt::PlainText);
  TextStyle{.fontSize = 18, .fontWeight = 600, .color = KvTokens::of(this).text}.applyTo(_title);
  barRow->addWidget(_title, 1);
  // Made without an action on purpose: _build sets the icon, tooltip and action from the state of
  // the job.
  _delete = new KvIconButton({.icon = kDeleteIcon}, bar);
  barRow->addWidget(_delete);
  column->addWidget(bar);
  _scroll = new QScrollArea(this);
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(_scroll, 1);

  // The notifications carry no data; the handlers read the pipeline's current values themselves.
  listenTo(_pipeline->jobs, [this] { _onJobs(); });
  listenTo(_pipeline->progress, [this] { _onProgress(); });
  listenTo(_pipeline->noteUnavailable, [this] { _onNoteUnavailable(); });
  _build();
}

LocalRecordingDetailPage::~LocalRecordingDetailPage() { dispose(); }

QString LocalRecordingDetailPage::patientLabel(const LocalRecordingJob& job) {
  return local_job_actions::patientLabel(job);
}

QString LocalRecordingDetailPage::auditPdfFileName(const QString& jobId) {
  return local_job_actions::auditPdfFileName(jobId);
}

void LocalRecordingDetailPage::rebuild() { _build(); }

void LocalRecordingDetailPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), KvTokens::of(this).pageBackground);
}

// Returns a copy, so _job stays as last shown while the pipeline changes its list. That is what
// lets _onJobs compare the old state with the new one.
std::optional<LocalRecordingJob> LocalRecordingDetailPage::_find() const {
  for (const LocalRecordingJob& job : _pipeline->jobs.value())
    if (job.id == _jobId) return job;
  return std::nullopt;
}

// Once the job has been found missing, _filled is false and the shortcut below is off. A job that
// comes back is therefore filled in again, even before the scheduled close has run.
void LocalRecordingDetailPage::_onJobs() {
  // Another job's change leaves the page as it is; one that comes with the start or the end of a
  // recording (which the note's and the audit's buttons follow) does not.
  if (_filled && _find() == _job && _services.isRecording() == _shownRecording) return;
  _build();
}

// If this job's report is followed by one of another job, the card is updated once more to drop
// the old progress, and the other job's further reports are then ignored.
void LocalRecordingDetailPage::_onProgress() {
  const std::optional<LocalJobProgress>& progress = _pipeline->progress.value();
  const bool ours = progress && progress->id == _jobId;
  // Another job's report matters only when it replaces one of this job's.
  if (!ours && !_showsOwnProgress) return;
  _showsOwnProgress = ours;
  if (_progress && _job) _progress->showProgress(*_job, progress);
}

void LocalRecordingDetailPage::_onNoteUnavailable() {
  // Only a queued job's missing note says why the model cannot write it.
  if (_job && _job->status == LocalJobStatus::queued) _build();
}

// Empties a section when its key differs from the one it was built with; true tells the caller to
// fill it again and to replace its pointers to the old views. After _makeBody the key is empty,
// the any_cast gives null and the section is always filled. The key has to contain whatever the
// section shows: a value left out would leave the section stale when only that value changes.
template <typename Key>
bool LocalRecordingDetailPage::_refill(Slot& slot, const Key& key) {
  if (const Key* shown = std::any_cast<Key>(&slot.key); shown && *shown == key) return false;
  slot.key = key;
  ++_sectionBuilds;
  // A button of the old section may be running its own handler: let it finish first.
  while (QLayoutItem* item = slot.host->layout()->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Deletion waits for the event loop, and until then the widget is still a child of the host;
      // unhidden, it would be drawn together with the new content.
      w->hide();
      w->deleteLater();
    }
    // takeAt hands over the layout item, and deleting the item does not delete its widget.
    delete item;
  }
  return true;
}

void LocalRecordingDetailPage::_makeBody() {
  ++_builds;
  if (QWidget* old = _scroll->takeWidget()) {
    // A button of the old body may be running its own handler: let it finish first.
    old->hide();
    // takeWidget leaves the old body without a parent, so the page takes it until the deferred
    // deletion runs.
    old->setParent(this);
    old->deleteLater();
  }
  // Made inside the page so that its views find their theme and texts; the scroll area takes it
  // once it is filled, so the scroll position can be kept.
  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("localDetailBody"));
  _body = body;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 24);
  column->setSpacing(0);
  // The order of this list is the order of the sections on the page, from top to bottom.
  for (Slot* slot : {&_headerSlot, &_progressSlot, &_errorSlot, &_noteSlot, &_auditSlot, &_draftsSlot,
                     &_transcriptSlot, &_rawSlot}) {
    slot->host = new QWidget(body);
    auto* layout = new QVBoxLayout(slot->host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    slot->key.reset();
    column->addWidget(slot->host);
  }
  column->addStretch(1);
  // These point into the old body, which is about to be deleted. _build also reads null as "this
  // section has nothing to show" when it decides what to hide.
  _header = nullptr;
  _progress = nullptr;
  _error = _summary = _noSummary = _signedText = _noFindings = nullptr;
  _summarize = _sign = _addendum = nullptr;
  _banner = nullptr;
  _audit = nullptr;
  _drafts = nullptr;
  _transcript = nullptr;
  _raw = nullptr;
}

// Brings the page in line with the pipeline and may be called at any time. It takes a new copy of
// the job, sets the delete button, goes through the sections from top to bottom and finally
// restores the scroll position. A section's views may be kept from an earlier run, so code outside
// a _refill branch must work with old views as well as new ones.
void LocalRecordingDetailPage::_build() {
  _job = _find();
  _showsOwnProgress = _pipeline->progress.value() && _pipeline->progress.value()->id == _jobId;
  const AppLocalizations& l10n = *AppLocalizations::of(this);
  if (!_job) {
    // Nothing to show: an empty body until the page closes.
    _delete->setProps({.icon = kDeleteIcon, .tooltip = l10n.local_detail_delete()});
    _makeBody();
    // Makes the next _build with a job start from a new body.
    _filled = false;
    for (Slot* slot : {&_headerSlot, &_progressSlot, &_errorSlot, &_noteSlot, &_auditSlot, &_draftsSlot,
                       &_transcriptSlot, &_rawSlot})
      slot->host->hide();
    _scroll->setWidget(_body);
    _scheduleClose();
    return;
  }
  // Read before any section is emptied: a shorter body could pull the scroll bar back and lose the
  // reader's place.
  const int scrolled = _scroll->verticalScrollBar()->value();
  const bool fresh = !_filled;
  if (fresh) {
    _makeBody();
    _filled = true;
  }
  const int sectionsBefore = _sectionBuilds;
  const LocalRecordingJob& job = *_job;
  const KvTokens& t = KvTokens::of(this);
  const AppColorScheme& cs = AppTheme::of(this).colorScheme;
  const bool processing = isLocalJobProcessing(job);
  const bool isSigned = job.isSigned();
  const bool recording = _services.isRecording();
  // Kept for _onJobs, which must rebuild when a recording starts or ends even though the job
  // itself is unchanged.
  _shownRecording = recording;

  // A signed visit shows a lock with no action. A job still being processed keeps the delete icon
  // but without an action, so it cannot be deleted halfway.
  if (isSigned) {
    _delete->setProps({.icon = kLockIcon, .tooltip = l10n.local_detail_signedNoDelete()});
  } else {
    std::function<void()> onDelete;
    if (!processing) onDelete = [this] { detach(confirmDelete(), "delete a visit"); };
    _delete->setProps({.icon = kDeleteIcon, .onTap = std::move(onDelete), .tooltip = l10n.local_detail_delete()});
  }

  // Each section is made anew only when what it shows changed; the others stay as they are, with
  // their selection, focus and folding.
  if (_refill(_headerSlot, std::tuple(job.patientName, job.patientSsn, job.createdAt, job.durationSec))) {
    _header = new LocalRecordingVisitHeader(job, _headerSlot.host);
    _headerSlot.host->layout()->addWidget(_header);
  }

  // The key is only whether a card is needed. Each new progress report updates the existing card
  // in the branch below, where a new card per report would be wasteful.
  if (_refill(_progressSlot, processing)) {
    _progress = nullptr;
    if (processing) {
      _progress = new LocalRecordingProgressCard(job, _pipeline->progress.value(), _progressSlot.host);
      _progressSlot.host->layout()->setContentsMargins(0, 16, 0, 0);
      _progressSlot.host->layout()->addWidget(_progress);
    }
  } else if (_progress) {
    _progress->showProgress(job, _pipeline->progress.value());
  }
  _progressSlot.host->setVisible(_progress != nullptr);

  const bool failedWithError = job.status == LocalJobStatus::failed && job.error;
  // The error text is part of the key, so a second failure with another message replaces the
  // first.
  if (_refill(_errorSlot, std::tuple(failedWithError, job.error))) {
    _error = nullptr;
    if (failedWithError) {
      _error = noteLabel(*job.error, cs.error, 14, _errorSlot.host);
      _errorSlot.host->layout()->setContentsMargins(0, 12, 0, 0);
      _errorSlot.host->layout()->addWidget(_error);
    }
  }
  _errorSlot.host->setVisible(_error != nullptr);

  // The reason matters only for a queued, unsigned job without a summary. For others it stays
  // empty, so a change in it does not remake their note section.
  const std::optional<LocalNoteBlock> blocked = job.status == LocalJobStatus::queued && !isSigned && !job.summary
                                                    ? _pipeline->noteUnavailable.value()
                                                    : std::nullopt;
  if (_refill(_noteSlot, std::tuple(job.status, job.summary, blocked, recording, job.signedAt, job.signedByName,
                                    job.signedNoteText, job.signedNoteSha256, job.amendments))) {
    _summary = _noSummary = _signedText = nullptr;
    _summarize = _sign = _addendum = nullptr;
    _banner = nullptr;
    QWidget* host = _noteSlot.host;
    auto* column = static_cast<QVBoxLayout*>(host->layout());
    column->addWidget(new LocalDetailSectionHeader(l10n.local_detail_summaryHeader(), host));
    // An unsigned note shows the current summary with its buttons. A signed one shows the text
    // stored at signing, not the summary, and offers nothing but an addendum.
    if (!isSigned) {
      if (job.summary) {
        _summary = noteLabel(*job.summary, t.text, 14.5, host);
        column->addWidget(_summary);
      } else {
        _noSummary = blocked ? noteLabel(blocked->statusText(l10n), cs.error, 14, host)
                             : noteLabel(l10n.local_detail_noSummary(), t.mutedText, 14, host);
        column->addWidget(_noSummary);
      }
      if (!processing) {
        auto* buttons = new QWidget(host);
        auto* wrap = new KvWrapLayout(8, 8, buttons);
        wrap->setContentsMargins(0, 12, 0, 0);
        // A visit in which no words were recognised has nothing to summarise: its audio is kept.
        if (job.status != LocalJobStatus::noWords) {
          std::function<void()> onSummarize;
          // During a recording the button is given no action; the recording state is in the key,
          // so it gets one when the recording ends.
          if (!recording) onSummarize = [this] { detach(summarize(), "summarize a visit"); };
          _summarize = new KvButton({.label = l10n.local_detail_summarize(),
                                     .icon = kSummarizeIcon,
                                     .onPressed = std::move(onSummarize),
                                     .primary = true},
                                    buttons);
          wrap->addWidget(_summarize);
        }
        // Only a finished job with real text can be signed; a summary of spaces alone does not
        // count.
        if (job.status == LocalJobStatus::done && !job.summary.value_or(QString()).trimmed().isEmpty()) {
          _sign = new KvButton({.label = l10n.local_detail_signAndLock(),
                                .icon = kSignIcon,
                                .onPressed = [this] { detach(signAndLock(), "sign a visit note"); }},
                               buttons);
          wrap->addWidget(_sign);
        }
        column->addWidget(buttons);
      }
    } else {
      _banner = new LocalSignedNoteBanner(job, host);
      column->addWidget(_banner);
      _signedText = noteLabel(job.signedNoteText.value_or(QString()), t.text, 14.5, host);
      column->addWidget(_signedText);
      for (const NoteAmendment& amendment : job.amendments) column->addWidget(new LocalNoteAmendmentTile(amendment, host));
      auto* row = new QWidget(host);
      auto* rowLayout = new QHBoxLayout(row);
      rowLayout->setContentsMargins(0, 12, 0, 0);
      _addendum = new KvButton({.label = l10n.local_detail_addAddendum(),
                                .icon = kAddendumIcon,
                                .onPressed = [this] { detach(addAddendum(), "add an addendum"); }},
                               row);
      rowLayout->addWidget(_addendum);
      rowLayout->addStretch(1);
      column->addWidget(row);
    }
  }

  // An audit result already there keeps the section on show after the status has moved on, for
  // example when the visit is queued again.
  const bool audited = job.status == LocalJobStatus::done || job.status == LocalJobStatus::auditing || job.auditResult;
  if (_refill(_auditSlot, std::tuple(audited, job.status, job.auditResult, recording))) {
    _audit = nullptr;
    if (audited) {
      _audit = new LocalVisitAuditSection(
          job, recording, [this] { detach(runAudit(), "audit a visit"); },
          [this](const VisitAuditResult& result) { detach(exportAudit(result), "export a visit audit"); },
          _auditSlot.host);
      _auditSlot.host->layout()->addWidget(_audit);
    }
  }
  _auditSlot.host->setVisible(_audit != nullptr);

  // A reference into _job, not a copy, so _job must not be reassigned while the sections are being
  // filled. The corrected text wins whenever there is one, even an empty one.
  const QString& transcriptText = job.correctedTranscript ? *job.correctedTranscript : job.rawTranscript;
  const bool transcriptBlank = transcriptText.trimmed().isEmpty();
  if (_refill(_draftsSlot, std::tuple(job.odontogramMarks, job.savedMarkKeys, job.patientSsn, transcriptBlank,
                                      _selectedMarkKey))) {
    _drafts = nullptr;
    _noFindings = nullptr;
    QWidget* host = _draftsSlot.host;
    auto* column = static_cast<QVBoxLayout*>(host->layout());
    // The host outlives its contents, so the 12 px set for a list of marks must be taken back
    // before the "no findings" text is put in. With neither marks nor transcript the section stays
    // empty and is hidden.
    column->setContentsMargins(0, 0, 0, 0);
    if (!job.odontogramMarks.isEmpty()) {
      column->setContentsMargins(0, 12, 0, 0);
      LocalOdontogramDraftSection::Actions actions;
      actions.onTap = [this](const TranscriptMark& mark) { tapMark(mark); };
      actions.onRemove = [this](const TranscriptMark& mark) { detach(removeMark(mark), "remove a draft mark"); };
      actions.onSave = [this] { detach(saveMarksToChart(), "save marks to the chart"); };
      actions.onOpenChart = [this] { openChart(); };
      // The folding state is kept in the page and handed in again, because the section is remade
      // at every change of its marks or of the selection.
      _drafts = new LocalOdontogramDraftSection(job, _selectedMarkKey, std::move(actions), _draftsOpen,
                                                [this](bool open) { _draftsOpen = open; }, host);
      column->addWidget(_drafts);
    } else if (!transcriptBlank) {
      column->addWidget(new LocalDetailSectionHeader(l10n.local_detail_overviewTitle(), host));
      _noFindings = noteLabel(l10n.local_detail_noFindings(), t.mutedText, 13, host);
      QFont italic = _noFindings->font();
      italic.setItalic(true);
      _noFindings->setFont(italic);
      column->addWidget(_noFindings);
    }
  }
  _draftsSlot.host->setVisible(_drafts || _noFindings);

  if (_refill(_transcriptSlot, std::tuple(transcriptText, job.turns, job.odontogramMarks, _showSpeakers,
                                          _selectedMarkKey))) {
    // The same anchor key goes to every new section, so _scrollToAnchor finds the current anchor
    // without knowing which view made it.
    _transcript = new LocalTranscriptSection(
        job, _showSpeakers, [this](bool on) { setState([&] { _showSpeakers = on; }); }, _selectedMarkKey, _anchorKey,
        _transcriptSlot.host);
    _transcriptSlot.host->layout()->addWidget(_transcript);
  }

  const bool corrected = job.correctedTranscript.has_value();
  // Without a correction the section above already shows the raw text, so it is repeated here only
  // beside a corrected one.
  if (_refill(_rawSlot, std::tuple(corrected, job.rawTranscript))) {
    _raw = nullptr;
    if (corrected) {
      _raw = new LocalRawTranscriptSection(job.rawTranscript, _rawOpen, [this](bool open) { _rawOpen = open; },
                                           _rawSlot.host);
      _rawSlot.host->layout()->setContentsMargins(0, 8, 0, 0);
      _rawSlot.host->layout()->addWidget(_raw);
    }
  }
  _rawSlot.host->setVisible(_raw != nullptr);

  for (Slot* slot : {&_headerSlot, &_noteSlot, &_transcriptSlot}) slot->host->setVisible(true);
  if (fresh) {
    // The scroll area takes the body once it is filled, and sizes it to its content.
    _scroll->setWidget(_body);
    return;
  }
  // Nothing was remade, so the layout and the scroll position are already right.
  if (_sectionBuilds == sectionsBefore) return;
  // The body's new height, at once (also while the page is not on screen), and the reader's place:
  // an action's result (an audit, an addendum, a signature) leaves the reader where they were.
  _body->layout()->activate();
  // Sent directly, not posted: the scroll area has to update the range of its scroll bar before
  // the old position is restored, or the position would be cut to the old range.
  QEvent relayout(QEvent::LayoutRequest);
  QCoreApplication::sendEvent(_scroll, &relayout);
  scroll_place::restore(_scroll, scrolled);
}

// _build can run inside the constructor or a pipeline notification, so the closing waits for the
// next turn of the event loop. By then the job is looked up again, and one that has come back
// keeps the page open. The flag keeps several notifications from queuing several closes.
void LocalRecordingDetailPage::_scheduleClose() {
  if (_closeScheduled) return;
  _closeScheduled = true;
  const PageLifetime life = lifetime();
  QTimer::singleShot(0, this, [this, life] {
    if (!life.mounted()) return;
    _closeScheduled = false;
    if (!_find()) _services.close();
  });
}

void LocalRecordingDetailPage::_showSnack(const QString& text) { showSnack(text); }

// Nothing on the page is touched after the wait, so no lifetime is needed; the new status and
// summary arrive through _onJobs.
Task<void> LocalRecordingDetailPage::summarize() {
  Task<void> running = _pipeline->process(_jobId);
  co_await std::move(running);
}

// Asks first, then signs. A declined question ends silently, and so does success, since the signed
// note replaces the editable one when the pipeline reports the change.
Task<void> LocalRecordingDetailPage::signAndLock() {
  const PageLifetime life = lifetime();
  const AppLocalizations& l10n = *AppLocalizations::of(this);
  const QString failed = l10n.local_detail_signFailed();
  Task<bool> asking = _services.confirm(l10n.local_detail_signTitle(), l10n.local_detail_signBody(),
                                        l10n.local_detail_signAndLock(), l10n.local_detail_cancel(), false);
  const bool confirmed = co_await std::move(asking);
  // If the page closed while the question was open, nothing is signed.
  if (!confirmed || !life.mounted()) co_return;
  Task<bool> signing = _pipeline->signJob(_jobId);
  const bool signedNow = co_await std::move(signing);
  if (!signedNow && life.mounted()) _showSnack(failed);
}

// Cancelled or blank input stores nothing. Otherwise the text is stored as typed, with its outer
// spaces, and the new addendum appears when the job changes.
Task<void> LocalRecordingDetailPage::addAddendum() {
  const PageLifetime life = lifetime();
  const QString failed = AppLocalizations::of(this)->local_detail_signFailed();
  Task<std::optional<QString>> asking = _services.askAddendum();
  const std::optional<QString> text = co_await std::move(asking);
  if (!text || text->trimmed().isEmpty() || !life.mounted()) co_return;
  Task<bool> amending = _pipeline->amendJob(_jobId, *text);
  const bool stored = co_await std::move(amending);
  if (!stored && life.mounted()) _showSnack(failed);
}

// Some outcomes have no message; for those the page says nothing and the audit section shows the
// state of the job.
Task<void> LocalRecordingDetailPage::runAudit() {
  const PageLifetime life = lifetime();
  Task<VisitAuditRunOutcome> auditing = _pipeline->auditJob(_jobId);
  const VisitAuditRunOutcome outcome = co_await std::move(auditing);
  if (!life.mounted()) co_return;
  if (std::optional<QString> message = local_job_actions::auditOutcomeMessage(*AppLocalizations::of(this), outcome))
    _showSnack(*message);
}

// Takes the result by value: the section that offered it may be remade during the wait, and the
// coroutine needs a copy of its own.
Task<void> LocalRecordingDetailPage::exportAudit(VisitAuditResult result) {
  const PageLifetime life = lifetime();
  const QString failed = AppLocalizations::of(this)->local_detail_auditPdfFailed();
  if (!_job) co_return;
  local_job_actions::AuditExport functions{_services.loadPdfTheme, _services.buildAuditPdf, _services.sharePdf};
  Task<bool> exporting = local_job_actions::exportAudit(std::move(functions), *_job, std::move(result));
  const bool exported = co_await std::move(exporting);
  if (!exported && life.mounted()) _showSnack(failed);
}

// Selecting a mark also leaves the speaker view. Both values are in the transcript section's key,
// so that section is remade with the new selection, and the scrolling is put off to the next turn
// of the event loop, when the new views are in place.
void LocalRecordingDetailPage::tapMark(const TranscriptMark& mark) {
  setState([&] {
    _selectedMarkKey = mark.key();
    _showSpeakers = false;
  });
  const PageLifetime life = lifetime();
  QTimer::singleShot(0, this, [this, life] {
    if (life.mounted()) _scrollToAnchor();
  });
}

// Does nothing when no anchor is published or when it is hidden, as it is while the selected mark
// has no tinted passage. The layout is brought up to date first, because the anchor's position is
// read from it.
void LocalRecordingDetailPage::_scrollToAnchor() {
  QWidget* anchor = _anchorKey->currentAnchor();
  if (!anchor || !_body || !anchor->isVisibleTo(_body)) return;
  if (_body->layout()) _body->layout()->activate();
  QScrollBar* bar = _scroll->verticalScrollBar();
  const int y = anchor->mapTo(_body.data(), QPoint(0, 0)).y();
  // Puts the passage a fifth of the way down the viewport, so some text before it stays visible.
  // With the anchor at 1000 and a viewport of 600 px the target is 1000 - 120 = 880; if the bar
  // ends at 700, it is 700.
  const int target =
      std::clamp(y - int(_scroll->viewport()->height() * kScrollAlignment), bar->minimum(), bar->maximum());
  auto* animation = new QPropertyAnimation(bar, "value", bar);
  animation->setDuration(kScrollMs);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  animation->setStartValue(bar->value());
  animation->setEndValue(target);
  // The animation frees itself at its end, and being a child of the scroll bar it also goes if the
  // page closes first.
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The mark is taken by value because the section it came from is remade once the mark is gone.
Task<void> LocalRecordingDetailPage::removeMark(TranscriptMark mark) {
  const PageLifetime life = lifetime();
  const AppLocalizations& l10n = *AppLocalizations::of(this);
  const QString removed = l10n.local_detail_draftRemoved();
  const QString undo = l10n.local_detail_undo();
  LocalPipelineService* pipeline = _pipeline;
  const QString jobId = _jobId;
  Task<void> removing = pipeline->removeOdontogramMark(jobId, mark);
  co_await std::move(removing);
  if (!life.mounted()) co_return;
  // Only a selection of the removed mark is cleared; another selected mark stays selected.
  if (_selectedMarkKey == mark.key()) setState([&] { _selectedMarkKey.reset(); });
  SnackOptions options;
  options.persist = true;
  // The message can outlast the page, so undo captures the pipeline, the job id and the mark, and
  // nothing of the page.
  options.action = SnackAction{undo, [pipeline, jobId, mark] {
                                 detach(pipeline->restoreOdontogramMark(jobId, mark), "restore a draft mark");
                               }};
  app_messenger::showAppSnack(this, removed, std::move(options));
}

// Sends the draft marks that are not yet in the chart. It stops without a message when a save is
// already running, when the patient has no personal id or when nothing is left to save. The saved
// keys are then recorded in the job, so the next save skips those marks.
Task<void> LocalRecordingDetailPage::saveMarksToChart() {
  if (!_job || _savingMarks) co_return;
  // A copy, because _build may replace _job during the waits below.
  const LocalRecordingJob job = *_job;
  const QString personalId = job.patientSsn;
  if (personalId.trimmed().isEmpty()) co_return;
  const QSet<QString> saved(job.savedMarkKeys.begin(), job.savedMarkKeys.end());
  QList<TranscriptMark> unsaved = TranscriptMarkSelection::unsaved(job.odontogramMarks, saved);
  if (unsaved.isEmpty()) co_return;
  const PageLifetime life = lifetime();
  // The service outlives the page: what the chart took is recorded even when the page closed meanwhile.
  LocalPipelineService* const pipeline = _pipeline;
  const AppLocalizations& l10n = *AppLocalizations::of(this);
  const QString failed = l10n.odo_saveFailed();
  const QString signIn = l10n.odo_page_signIn();
  const QString notFound = l10n.odo_page_patientNotFound();
  // Set before the first wait, so a second tap finds it set. Each later way out with the page
  // still there has to clear it, or saving would stay blocked for as long as the page is open.
  _savingMarks = true;
  std::optional<SaveMarksResult> result;
  // The exception is carried out of the handler and dealt with below, since co_await is not
  // allowed inside a catch block.
  std::exception_ptr error;
  try {
    Task<SaveMarksResult> saving = _services.saveMarks(std::move(unsaved), personalId, job.id);
    result = co_await std::move(saving);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    qCWarning(lcRecordings).noquote() << QStringLiteral("saveMarksToChart failed: ") + local_job_actions::loggable(error, &job);
    if (life.mounted()) {
      _savingMarks = false;
      _showSnack(failed);
    }
    co_return;
  }
  // This comes before the lifetime check on purpose: skipping it for a closed page would offer
  // marks already in the chart for saving again.
  if (result->status == SaveMarksStatus::saved) {
    Task<void> marking = pipeline->markOdontogramSaved(job.id, result->savedKeys);
    co_await std::move(marking);
  }
  if (!life.mounted()) co_return;
  _savingMarks = false;
  switch (result->status) {
    case SaveMarksStatus::saved:
      _showSnack(AppLocalizations::of(this)->odo_overview_savedSnack(result->savedCount()));
      break;
    case SaveMarksStatus::nothingToSave:
      break;
    case SaveMarksStatus::unauthenticated:
      _showSnack(signIn);
      break;
    case SaveMarksStatus::patientNotFound:
      _showSnack(notFound);
      break;
    case SaveMarksStatus::error:
      _showSnack(failed);
      break;
  }
}

// Passes the draft marks and the recording's id along, so the chart can show the marks that are
// not yet saved.
void LocalRecordingDetailPage::openChart() {
  if (!_job) return;
  OdontogramPage::Inputs inputs;
  inputs.patientName = _job->patientName;
  inputs.patientPersonalId = _job->patientSsn;
  inputs.draftMarks = _job->odontogramMarks;
  inputs.recordingId = _job->id;
  _services.openChart(std::move(inputs));
}

// Asks with the destructive form of the question, deletes through the pipeline and closes the page
// itself if the deletion was stored.
Task<void> LocalRecordingDetailPage::confirmDelete() {
  const PageLifetime life = lifetime();
  const AppLocalizations& l10n = *AppLocalizations::of(this);
  Task<bool> asking = _services.confirm(l10n.local_detail_deleteTitle(), l10n.local_detail_deleteBody(),
                                        l10n.local_detail_delete(), l10n.local_detail_cancel(), true);
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !life.mounted()) co_return;
  Task<JobDeletionOutcome> deleting = _pipeline->deleteJob(_jobId);
  const JobDeletionOutcome outcome = co_await std::move(deleting);
  // The deletion can also reach _onJobs, whose scheduled close may already have taken the page
  // away during the wait.
  if (!life.mounted()) co_return;
  // A deletion the store did not take changed nothing: the page stays and says so.
  if (outcome == JobDeletionOutcome::notStored) {
    _showSnack(AppLocalizations::of(this)->recordings_pane_deleteFailed());
    co_return;
  }
  _services.close();
}

// Finishes only when the page's overlay is gone, so a caller can wait for the page to close. The
// builder moves the job id out and can therefore run only once.
Task<void> openLocalRecordingDetailPage(QWidget* context, QString jobId) {
  QPointer<ModalOverlay> overlay;
  ModalOverlay::Options options;
  options.barrierColor = Qt::transparent;
  options.transitionMs = 180;
  options.slideFraction = 0.04;
  overlay = ModalOverlay::open(context, options, [&](QWidget* parent) -> QWidget* {
    return new LocalRecordingDetailPage(std::move(jobId), parent);
  });
  // No overlay was opened, so there is nothing to wait for.
  if (!overlay) co_return;
  Task<void> gone = waitUntilGone(overlay.data());
  co_await std::move(gone);
}
