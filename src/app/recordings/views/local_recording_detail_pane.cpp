/*
 * Shows one recorded visit, looked up by id in the pipeline's job list, as a single frame: header,
 * audio strip, tabs and the body of the selected tab. The frame is never patched. Changes of the
 * job, tab, playback, language or palette go through a queued rebuild that reads the job again and
 * replaces the frame, while the player, the tab and, on the teeth tab, the chart outlive it.
 * Actions run as coroutines against the pipeline. Their results come back through the job list,
 * and after an await they touch the pane only if it still exists.
 */
#include "recordings/views/local_recording_detail_pane.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

#include "audits/audit_pdf.h"
#include "base/text/date_fmt.h"
#include "platform/printing.h"
#include "recording/recording_state.h"
#include "recordings/recordings_log.h"
#include "recordings/views/local_recording_detail_sections.h"
#include "recordings/views/recording_delete_dialog.h"
#include "recordings/views/recording_detail_pane.h"
#include "recordings/views/recordings_audio_strip.h"
#include "recordings/views/recordings_detail_chrome.h"
#include "recordings/views/recordings_frame_parts.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_input.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_segmented.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/transcript_speaker_labels.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/pdf/pdf_exporter.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/material_symbols.h"
#include "ui/theme/symbol_icons.h"
#include "ui/theme/text_style.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/scroll_place.h"

namespace {

constexpr int kDeleteSize = 40;
constexpr QRgb kDestructive = 0xFFB3402C;
constexpr int kAddendumLines = 5;

// These ids travel through the segmented control into `selectTab` and back out of `_tab` in
// `_buildBody`. There the transcript and teeth ids are tested by name, and any other id falls
// through to the summary.
const QString kSummaryTab = QStringLiteral("summary");
const QString kTranscriptTab = QStringLiteral("transcript");
const QString kTeethTab = QStringLiteral("teeth");

// Selectable running text: 14.5 px with a line height of 1.6, in `color`.
QLabel* runningText(const QString& text, const QColor& color, QWidget* parent, double size = 14.5) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  TextStyle{.fontSize = size, .color = color}.applyTo(label);
  // Rich text only for the line height; the text itself is escaped.
  label->setText(QStringLiteral("<div style=\"line-height:160%\">%1</div>")
                     .arg(text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
  // Keeps the unescaped text beside the markup, where `shownText` reads it back.
  label->setProperty("plainText", text);
  return label;
}

// The error mark above a failed job's message, in the fixed destructive colour.
class ErrorGlyph : public QWidget {
 public:
  explicit ErrorGlyph(QWidget* parent) : QWidget(parent) { setFixedSize(36, 36); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    material_symbols::paint(painter, QRectF(rect()), kErrorIcon, QColor::fromRgba(kDestructive), layoutDirection());
  }
};

// Works only for labels made by `runningText`, which sets the property. A null label, or one
// without the property, gives an empty string.
QString shownText(const QLabel* label) { return label ? label->property("plainText").toString() : QString(); }

// A call on the player; a play or resume on a computer without a sound output is said through
// `onNoOutput`, any other failure only logged.
Task<void> onPort(std::shared_ptr<RecordingDetailAudioPlayerPort> player,
                  std::function<Task<void>(RecordingDetailAudioPlayerPort&)> action, QString what,
                  std::function<void()> onNoOutput) {
  try {
    Task<void> running = action(*player);
    co_await std::move(running);
  } catch (const NoSoundOutputException& e) {
    qCWarning(lcRecordings).noquote() << QStringLiteral("recordings.localPane: %1 failed: %2").arg(what, e.message());
    if (onNoOutput) onNoOutput();
  } catch (const std::exception& e) {
    qCWarning(lcRecordings).noquote() << QStringLiteral("recordings.localPane: %1 failed: %2").arg(what, QString::fromUtf8(e.what()));
  }
}

// Holds its own share of the player, because the destructor starts this and the pane is gone
// before an awaited disposal ends. A failure is logged and goes no further, as nobody is left to
// tell.
Task<void> disposePort(std::shared_ptr<RecordingDetailAudioPlayerPort> player) {
  try {
    Task<void> disposing = player->disposePlayer();
    co_await std::move(disposing);
  } catch (const std::exception& e) {
    qCWarning(lcRecordings).noquote() << QStringLiteral("recordings.localPane: the player could not be freed: ") +
                                             QString::fromUtf8(e.what());
  }
}

// Asks for confirmation before a note is locked. The buttons pop the route with true or false, and
// the handlers keep the route by value because they run long after the builder has returned.
Task<bool> askSign(QWidget* anchor) {
  const AppLocalizations& l10n = l10n::catalogueFor(anchor);
  const QString bodyText = l10n.local_detail_signBody();
  const QString cancel = l10n.local_detail_cancel();
  const QString sign = l10n.local_detail_signAndLock();
  std::function<QWidget*(const KvModalRoute<bool>&)> body = [bodyText](const KvModalRoute<bool>&) -> QWidget* {
    return new KvLabel(
        {.text = bodyText, .fontSize = 14, .color = &KvTokens::mutedText, .maxLines = 8, .lineHeight = 1.6});
  };
  KvModalOptions<bool> options;
  options.actionsBuilder = [cancel, sign](const KvModalRoute<bool>& route) -> QList<QWidget*> {
    return {new KvButton({.label = cancel, .onPressed = [route] { route.pop(false); }}),
            new KvButton({.label = sign, .icon = kSignIcon, .onPressed = [route] { route.pop(true); }, .primary = true})};
  };
  Task<std::optional<bool>> showing = showKvModal<bool>(anchor, std::move(body), l10n.local_detail_signTitle(), std::move(options));
  const std::optional<bool> answer = co_await std::move(showing);
  // A dialog closed without pressing either button yields no answer, which counts as a refusal, so
  // nothing is signed by dismissing it.
  co_return answer.value_or(false);
}

// Cancel dismisses the route and gives no value, while save gives whatever the field holds, even
// an empty string. The caller has to sort out blank text itself, as `addAddendum` does.
Task<std::optional<QString>> askPaneAddendumText(QWidget* anchor) {
  const AppLocalizations& l10n = l10n::catalogueFor(anchor);
  const QString title = l10n.local_detail_addAddendum();
  const QString hint = l10n.local_detail_addendumHint();
  const QString cancel = l10n.local_detail_cancel();
  const QString save = l10n.local_detail_save();
  // The input is given only a raw pointer to the controller. The shared pointer held here and in
  // both lambdas keeps it alive for as long as the dialog is open and until save has read the
  // text.
  auto controller = std::make_shared<KvTextController>();
  std::function<QWidget*(const KvModalRoute<QString>&)> body = [controller, title, hint](const KvModalRoute<QString>& route) {
    auto* input = new KvTextInput(
        {.label = title, .controller = controller.get(), .hint = hint, .maxLines = kAddendumLines}, route.context());
    QWidget* editor = input->editor();
    // The focus is set on the next turn of the event loop, since the input is still being
    // constructed here and is not yet part of the dialog. With the editor as context, the call is
    // dropped if the editor is destroyed first.
    QTimer::singleShot(0, editor, [editor] { editor->setFocus(); });
    return static_cast<QWidget*>(input);
  };
  KvModalOptions<QString> options;
  options.actionsBuilder = [controller, cancel, save](const KvModalRoute<QString>& route) -> QList<QWidget*> {
    return {new KvButton({.label = cancel, .onPressed = [route] { route.dismiss(); }}),
            new KvButton({.label = save, .onPressed = [route, controller] { route.pop(controller->text()); }, .primary = true})};
  };
  Task<std::optional<QString>> showing = showKvModal<QString>(anchor, std::move(body), title, std::move(options));
  std::optional<QString> text = co_await std::move(showing);
  co_return text;
}

}  // namespace

LocalRecordingDetailPane::LocalRecordingDetailPane(QString jobId, Callbacks callbacks, QWidget* parent)
    : LocalRecordingDetailPane(std::move(jobId), std::move(callbacks), Services{}, parent) {}

// Fills each empty service with the product's own, so the rest of the class can call them without
// checking. The services are settled first, then the player and the subscriptions are set up, and
// the first frame is built last because it reads the pipeline and the recording state.
LocalRecordingDetailPane::LocalRecordingDetailPane(QString jobId, Callbacks callbacks, Services services,
                                                   QWidget* parent)
    : QWidget(parent), _jobId(std::move(jobId)), _callbacks(std::move(callbacks)), _services(std::move(services)) {
  setObjectName(QStringLiteral("localRecordingDetailPane"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);

  Services& s = _services;
  _pipeline = s.pipeline ? s.pipeline : &LocalPipelineService::instance();
  if (!s.isRecording) s.isRecording = [] { return RecordingState::isRecording(); };
  if (!s.player) s.player = [] { return std::make_unique<PlatformRecordingDetailAudioPlayer>(); };
  if (!s.loadPdfTheme) s.loadPdfTheme = pdf_fonts::loadPdfTheme;
  if (!s.buildAuditPdf) s.buildAuditPdf = buildVisitAuditPdf;
  if (!s.shareAuditPdf) s.shareAuditPdf = printing::sharePdf;
  if (!s.sharePdf) s.sharePdf = shareRecordingDetailPdf;
  if (!s.confirmSign) s.confirmSign = askSign;
  if (!s.askAddendum) s.askAddendum = askPaneAddendumText;
  if (!s.confirmDelete) s.confirmDelete = confirmRecordingDelete;

  // One player serves the pane for its whole life. Rebuilding the frame replaces the audio strip
  // but not the player, so playback goes on through a change of tab or job.
  _player = std::shared_ptr<RecordingDetailAudioPlayerPort>(s.player());
  {
    QPointer<LocalRecordingDetailPane> self(this);
    _subscriptions.push_back(_player->onPlayerStateChanged().listen([self](const AudioPlayerState& state) {
      if (self) self->_onPlayerState(state);
    }));
  }
  // Only this pane's job moves it: another job's change leaves the frame, its selection and focus as
  // they are.
  _subscriptions.push_back(_pipeline->jobs.listen([this](const QList<LocalRecordingJob>&) {
    // Compares the listed job with the one last shown. The recording state is compared as well,
    // because the summarize button and the audit section are built from it.
    if (_find() != _job || _services.isRecording() != _shownRecording) _rebuild();
  }));
  _subscriptions.push_back(_pipeline->noteUnavailable.listen([this](const std::optional<LocalNoteBlock>&) {
    // The reason why a note cannot be written is shown only for a queued job, so a job in another
    // state needs no new frame when it changes.
    if (_job && _job->status == LocalJobStatus::queued) _rebuild();
  }));
  // The first build is direct rather than queued, so the pane has its content as soon as it is
  // constructed.
  _build();
}

// The subscriptions go first, since the pipeline's listeners capture a bare `this` and must not be
// called on a pane that is being torn down.
LocalRecordingDetailPane::~LocalRecordingDetailPane() {
  *_alive = false;
  _subscriptions.clear();
  // Disposing the player also ends the playback.
  detach(disposePort(_player), "recordings.localPane.disposePlayer");
}

QString LocalRecordingDetailPane::eyebrowText(const LocalRecordingJob& job, const QLocale& locale) {
  const QDateTime at = job.createdAt.dateTime();
  return recordingsDateTimeLabel(at, locale);
}

// A length below one second, zero and negative values included, counts as unknown and gives dashes
// rather than a time of zero.
QString LocalRecordingDetailPane::durationLabel(const LocalRecordingJob& job) {
  if (job.durationSec < 1) return QStringLiteral("--:--");
  return date_fmt::mmss(std::chrono::seconds(job.durationSec));
}

// Gives the strip a number from 0 to 255 that depends on the id alone, so a recording keeps the
// same seed through every rebuild. The id "a" gives 44: the low byte 0xC5 xor 0x61 is 0xA4, and
// 0xA4 times 0x93 ends in 0x2C. An empty id gives 197, the low byte of the starting value.
int LocalRecordingDetailPane::waveSeed(const QString& jobId) {
  // FNV-1a over the UTF-16 code units: the same in every process and on every platform.
  quint32 hash = 2166136261u;
  for (const QChar c : jobId) {
    hash ^= c.unicode();
    hash *= 16777619u;
  }
  return int(hash & 0xFF);
}

QString LocalRecordingDetailPane::turnStartLabel(double startSeconds) {
  // A negative start is raised to zero, then rounded to the nearest second with halves going up:
  // 12.4 becomes 12, 12.5 becomes 13 and -0.4 becomes 0.
  const qint64 seconds = std::llround(std::max(0.0, startSeconds));
  return date_fmt::mmss(std::chrono::seconds(seconds));
}

// Choosing the tab already shown does nothing, which keeps the frame with its text selection.
// Otherwise only the id is stored here, and the body follows with the queued build.
void LocalRecordingDetailPane::selectTab(const QString& id) {
  if (_tab == id) return;
  _tab = id;
  _rebuild();
}

void LocalRecordingDetailPane::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Texts, colours and alignment are fixed in the widgets when they are built, so none of these
  // changes reaches an existing frame. Several such events in one turn still cost one build.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange ||
      event->type() == QEvent::PaletteChange) {
    _rebuild();
  }
}

void LocalRecordingDetailPane::_onPlayerState(AudioPlayerState state) {
  // Stored before the early return, because `togglePlay` needs the exact state although the strip
  // shows only playing or not. Going from paused to stopped changes nothing on screen, yet the
  // next press must start from the file instead of resuming.
  _playerState = state;
  const bool playing = state == AudioPlayerState::playing;
  if (playing == _playing) return;
  _playing = playing;
  _rebuild();
}

// Returns a copy, so the job shown stays as it was when the pipeline changes its list. That copy
// is what the job listener compares against.
std::optional<LocalRecordingJob> LocalRecordingDetailPane::_find() const {
  for (const LocalRecordingJob& job : _pipeline->jobs.value())
    if (job.id == _jobId) return job;
  return std::nullopt;
}

// Requests made before the queued call runs are merged into one build. Queuing also lets the
// handler that asked for the rebuild return before its frame is replaced.
void LocalRecordingDetailPane::_rebuild() {
  if (_rebuildPosted) return;
  _rebuildPosted = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before building, so that a request made during the build posts another one
        // instead of being lost.
        _rebuildPosted = false;
        _build();
      },
      Qt::QueuedConnection);
}

// Without a messenger for this pane the message is dropped silently.
void LocalRecordingDetailPane::_showSnack(const QString& text) {
  if (SnackMessenger* messenger = SnackMessenger::of(this)) messenger->showSnackBar(text);
}

// Replaces the whole frame. The order matters: the job is read first, the chart and the scroll
// position are saved from the old frame, the old frame is retired, and only then is the new one
// built and scrolled.
void LocalRecordingDetailPane::_build() {
  ++_builds;
  _job = _find();
  _shownRecording = _services.isRecording();
  // The teeth tab keeps its chart between frames: take it out of the frame that goes.
  if (_teeth) _teeth->setParent(nullptr);
  // A new frame of the same tab (after an audit, an addendum, any change of the job) opens where the
  // reader was.
  const int scrolled = _chrome && _builtTab == _tab ? scroll_place::of(_chrome->bodyScroll()) : 0;
  // Must follow the scroll line above, which compares the old frame's tab with the new one. Set
  // earlier, the two would always match and a newly chosen tab would open at the scroll position
  // of the previous one.
  _builtTab = _tab;
  if (_chrome) {
    // A button of the old frame may be running its own handler: let it finish first.
    _chrome->hide();
    _chrome->deleteLater();
    _chrome = nullptr;
  }
  _busyTitle.clear();
  _transcriptTexts.clear();
  // The job is not listed, so the pane stays empty. The chart lost its parent above and no frame
  // will take it in, so it has to be deleted here.
  if (!_job) {
    _body = Body::none;
    delete _teeth.data();
    _teethInputs.reset();
    return;
  }
  const LocalRecordingJob& job = *_job;
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const bool processing = isLocalJobProcessing(job);
  const bool isSigned = job.isSigned();
  const bool unlinked = job.patientName.isEmpty();
  QPointer<LocalRecordingDetailPane> self(this);

  QList<QWidget*> actions;
  _export = new KvButton({.label = l10n.recordings_pane_exportPdf(),
                          .icon = kPdfIcon,
                          .onPressed = [self] {
                            if (self) detach(self->exportPdf(), "recordings.localPane.exportPdf");
                          },
                          .small = true},
                         this);
  actions.append(_export);
  // Left empty while the job is being processed or once its note is signed, so the button has
  // nothing to run. For a signed note the icon and tooltip below change too and give the reason.
  std::function<void()> onDelete;
  if (!processing && !isSigned) {
    onDelete = [self] {
      if (self) detach(self->confirmDelete(), "recordings.localPane.delete");
    };
  }
  _delete = new KvIconButton({.icon = isSigned ? kLockIcon : kDeleteIcon,
                              .onTap = std::move(onDelete),
                              .size = kDeleteSize,
                              .tooltip = isSigned ? l10n.local_detail_signedNoDelete() : l10n.recordings_pane_deleteRecording()},
                             this);
  actions.append(_delete);

  std::function<void()> onPlayPause;
  // A job whose audio path is not set gets no play handler. `togglePlay` makes the same test,
  // because it can also be called without the strip.
  if (job.audioPath) {
    onPlayPause = [self] {
      if (self) self->togglePlay();
    };
  }
  _strip = new RecordingsAudioStrip({.timeLabel = durationLabel(job),
                                     .waveSeed = waveSeed(job.id),
                                     .playing = _playing,
                                     .onPlayPause = std::move(onPlayPause)},
                                    this);

  _tabs = new KvSegmented({.tabs = {{.id = kSummaryTab, .label = l10n.recordings_pane_tabSummary(), .icon = kSummaryIcon},
                                    {.id = kTranscriptTab, .label = l10n.recordings_pane_tabTranscript(), .icon = kTranscriptIcon},
                                    {.id = kTeethTab, .label = l10n.recordings_pane_tabTeeth(), .icon = kTeethIcon}},
                           .selectedId = _tab,
                           .onChanged = [self](const QString& id) {
                             if (self) self->selectTab(id);
                           }},
                          this);

  RecordingsDetailChrome::Props props;
  props.eyebrow = eyebrowText(job, locale());
  props.title = unlinked ? l10n.recordings_pane_unlinked() : job.patientName;
  props.titleIsPlaceholder = unlinked;
  // The personal number is handed over even when the name is empty and the title is only the
  // placeholder.
  props.secondaryTitle = job.patientSsn;
  props.actions = actions;
  props.audioStrip = _strip;
  props.tabs = _tabs;
  props.body = _buildBody(job, this);
  props.onBack = _callbacks.onBack;
  _chrome = new RecordingsDetailChrome(std::move(props), this);
  layout()->addWidget(_chrome);
  // Qt hides a widget whose parent is changed, so a chart carried over from the old frame has to
  // be shown again explicitly.
  if (_teeth) _teeth->setVisible(true);
  // Comes last, since the new scroll area has no range to scroll in before its body is in place.
  // With a changed tab the value is 0, the top.
  scroll_place::restore(_chrome->bodyScroll(), scrolled);
}

// Picks the body by precedence: a failure with a message hides every tab, processing hides all but
// the teeth tab, and otherwise the selected tab decides. Also settles whether the chart lives on.
QWidget* LocalRecordingDetailPane::_buildBody(const LocalRecordingJob& job, QWidget* parent) {
  // These point into the frame being replaced. Clearing them first means that a view the new body
  // lacks reads as null instead of pointing at the old one.
  _error = _note = nullptr;
  _summarize = _sign = _addendum = nullptr;
  _banner = nullptr;
  _audit = nullptr;
  QWidget* body = nullptr;
  bool keepTeeth = false;
  // Both conditions are needed: a failed job without a message goes on to the tabs and shows
  // whatever content it has.
  if (job.status == LocalJobStatus::failed && job.error) {
    _body = Body::error;
    body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 60, 0, 60);
    column->setSpacing(12);
    auto* icon = new ErrorGlyph(body);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    _error = runningText(*job.error, KvTokens::of(this).text, body, 14);
    _error->setAlignment(Qt::AlignHCenter);
    column->addWidget(_error);
  } else if (_tab != kTeethTab && isLocalJobProcessing(job)) {
    _body = Body::busy;
    _busyTitle = l10n::catalogueFor(this).home_chipProcessing();
    body = new RecordingsBusyView(_busyTitle, parent);
  } else if (_tab == kTranscriptTab) {
    _body = Body::transcript;
    body = _buildTranscript(job, parent);
  } else if (_tab == kTeethTab) {
    _body = Body::teeth;
    RecordingsOdontogramTab::Inputs inputs{.patientName = job.patientName,
                                           .patientPersonalId = job.patientSsn,
                                           .marks = job.odontogramMarks,
                                           .recordingId = job.id};
    // The chart is reused only when all four inputs are equal. A finished audit leaves them alone
    // and the chart stays, while one added mark or a changed patient name makes a new one.
    const bool same = _teeth && _teethInputs && _teethInputs->patientName == inputs.patientName &&
                      _teethInputs->patientPersonalId == inputs.patientPersonalId &&
                      _teethInputs->marks == inputs.marks && _teethInputs->recordingId == inputs.recordingId;
    if (!same) {
      delete _teeth.data();
      // Remembered before the inputs are moved into the new tab, as the next build compares
      // against this copy.
      _teethInputs = inputs;
      _teeth = new RecordingsOdontogramTab(std::move(inputs), _services.teeth, parent);
    }
    keepTeeth = true;
    body = _teeth;
  } else {
    _body = Body::summary;
    body = _buildSummary(job, parent);
  }
  // Reached when another body took the place of the chart. It has had no parent since the start of
  // the build, so nothing else would free it, and the remembered inputs go with it.
  if (!keepTeeth && _teeth) {
    delete _teeth.data();
    _teethInputs.reset();
  }
  return body;
}

// Has two forms. An unsigned job shows its draft with the buttons to summarize and sign, a signed
// one shows the locked text with its addenda and can only be added to. The audit section follows
// in both when its condition holds.
QWidget* LocalRecordingDetailPane::_buildSummary(const LocalRecordingJob& job, QWidget* parent) {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const KvTokens& t = KvTokens::of(this);
  const bool recording = _services.isRecording();
  QPointer<LocalRecordingDetailPane> self(this);
  auto* body = new QWidget(parent);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  if (!job.isSigned()) {
    const QString summary = job.summary.value_or(QString());
    // A summary made only of spaces or line breaks counts as none, both for the text shown and for
    // offering to sign.
    const bool blank = summary.trimmed().isEmpty();
    // A queued visit whose note the model cannot write says why, instead of waiting in silence.
    const std::optional<LocalNoteBlock> blocked =
        job.status == LocalJobStatus::queued ? _pipeline->noteUnavailable.value() : std::nullopt;
    // An existing summary wins over everything else. A queued job being summarized again thus
    // keeps showing its earlier text, and the reason for the block appears only when there is
    // nothing to read.
    if (!blank) _note = runningText(summary, t.text, body);
    else if (blocked) _note = runningText(blocked->statusText(l10n), AppTheme::of(this).colorScheme.error, body, 14);
    else _note = runningText(l10n.local_detail_noSummary(), t.mutedText, body, 14);
    column->addWidget(new RecordingsSummaryBlock(l10n.recordings_pane_tabSummary(), _note, body));
    QList<QWidget*> trailing;
    // A visit in which no words were recognised has nothing to summarise: its audio is kept.
    if (job.status != LocalJobStatus::noWords) {
      std::function<void()> onSummarize;
      // The button stays visible during a recording but gets no handler, so a summary cannot be
      // started from it then.
      if (!recording) {
        onSummarize = [self] {
          if (self) detach(self->summarize(), "recordings.localPane.summarize");
        };
      }
      _summarize = new KvButton(
          {.label = l10n.local_detail_summarize(), .icon = kSummarizeIcon, .onPressed = std::move(onSummarize), .small = true},
          body);
      trailing.append(_summarize);
    }
    // Signing needs a finished job and a text to lock. A job that is queued or being audited shows
    // no sign button even when it has a summary.
    if (job.status == LocalJobStatus::done && !blank) {
      std::function<void()> onSign;
      // While a signature is being stored the button is built without a handler, so a second press
      // cannot start another one.
      if (!_signing) {
        onSign = [self] {
          if (self) detach(self->signAndLock(), "recordings.localPane.sign");
        };
      }
      _sign = new KvButton({.label = l10n.local_detail_signAndLock(),
                            .icon = kSignIcon,
                            .onPressed = std::move(onSign),
                            .primary = true,
                            .small = true},
                           body);
      trailing.append(_sign);
    }
    column->addWidget(new RecordingsAiNotice(trailing, body));
  } else {
    _banner = new LocalSignedNoteBanner(job, body);
    column->addWidget(_banner);
    // Shows the text stored at signing, not the current summary, which may have been made anew
    // since.
    _note = runningText(job.signedNoteText.value_or(QString()), t.text, body);
    column->addWidget(_note);
    for (const NoteAmendment& amendment : job.amendments) column->addWidget(new LocalNoteAmendmentTile(amendment, body));
    auto* row = new QHBoxLayout;
    _addendum = new KvButton({.label = l10n.local_detail_addAddendum(),
                              .icon = kAddendumIcon,
                              .onPressed = [self] {
                                if (self) detach(self->addAddendum(), "recordings.localPane.addendum");
                              },
                              .small = true},
                             body);
    row->addWidget(_addendum);
    row->addStretch(1);
    column->addLayout(row);
  }
  // An existing result keeps the section visible whatever the status, for instance when an audited
  // job is queued again.
  if (job.status == LocalJobStatus::done || job.status == LocalJobStatus::auditing || job.auditResult) {
    _audit = new LocalVisitAuditSection(
        job, recording,
        [self] {
          if (self) detach(self->runAudit(), "recordings.localPane.audit");
        },
        [self](const VisitAuditResult& result) {
          if (self) detach(self->exportAudit(result), "recordings.localPane.exportAudit");
        },
        body);
    column->addWidget(_audit);
  }
  column->addStretch(1);
  return body;
}

// Shows one row per speaker turn when the job has turns, and otherwise the whole transcript as one
// text. What is shown is also collected in `_transcriptTexts`, which `_build` empties before each
// frame.
QWidget* LocalRecordingDetailPane::_buildTranscript(const LocalRecordingJob& job, QWidget* parent) {
  const KvTokens& t = KvTokens::of(this);
  auto* body = new QWidget(parent);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  const QList<TranscriptTurn> turns = job.turns.value_or(QList<TranscriptTurn>{});
  if (!turns.isEmpty()) {
    const AppLocalizations& l10n = l10n::catalogueFor(this);
    for (const TranscriptTurn& turn : turns) {
      const QString time = turnStartLabel(turn.start);
      const QString label = transcript_speaker_labels::transcriptSpeakerLabel(l10n, turn.speaker);
      auto* row = new QHBoxLayout;
      row->setSpacing(14);
      auto* start = new QLabel(time, body);
      start->setTextFormat(Qt::PlainText);
      KVText::mono(12, t.mutedText).applyTo(start);
      start->setFixedWidth(44);
      start->setAlignment(Qt::AlignLeading | Qt::AlignTop);
      row->addWidget(start, 0, Qt::AlignTop);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(4);
      // Speaker 0 gets the accent colour and every other number shares the second one, so with
      // three speakers only the label tells 1 and 2 apart.
      texts->addWidget(new KvEyebrow(
          {.text = label, .color = turn.speaker == 0 ? KvColor(&KvTokens::accent) : KvColor(&KvTokens::sage), .fontSize = 11},
          body));
      texts->addWidget(runningText(turn.text, t.text, body));
      row->addLayout(texts, 1);
      column->addLayout(row);
      // Recorded as start, speaker label and text joined by bars, in the order of the rows.
      _transcriptTexts << time + u'|' + label + u'|' + turn.text;
    }
  } else {
    // The corrected transcript is used whenever it is set, and the raw one only when it is not. If
    // the chosen text is blank after trimming, a muted placeholder is shown.
    const QString transcript = job.correctedTranscript.value_or(job.rawTranscript).trimmed();
    QLabel* text = transcript.isEmpty() ? runningText(l10n::catalogueFor(this).local_detail_noSummary(), t.mutedText, body, 14)
                                        : runningText(transcript, t.text, body);
    column->addWidget(text);
    _transcriptTexts << shownText(text);
  }
  column->addStretch(1);
  return body;
}

// Starts a player call without waiting for it. The new state arrives through `_onPlayerState`, and
// the message about a missing sound output is skipped when the pane has gone by then.
void LocalRecordingDetailPane::_runOnPlayer(std::function<Task<void>(RecordingDetailAudioPlayerPort&)> action,
                                            const char* what) {
  const QPointer<LocalRecordingDetailPane> self(this);
  std::function<void()> onNoOutput = [self] {
    if (self) self->_showSnack(l10n::catalogueFor(self.data()).recordings_playback_noSoundOutput());
  };
  detach(onPort(_player, std::move(action), QString::fromLatin1(what), std::move(onNoOutput)),
         "recordings.localPane.player");
}

// One button does three things: it pauses while playing, resumes from a pause, and in any other
// state, such as before the first play, starts the file from its path.
void LocalRecordingDetailPane::togglePlay() {
  if (!_job || !_job->audioPath) return;
  if (_playerState == AudioPlayerState::playing) {
    _runOnPlayer([](RecordingDetailAudioPlayerPort& p) { return p.pause(); }, "pause");
  } else if (_playerState == AudioPlayerState::paused) {
    _runOnPlayer([](RecordingDetailAudioPlayerPort& p) { return p.resume(); }, "resume");
  } else {
    const QString path = *_job->audioPath;
    _runOnPlayer([path](RecordingDetailAudioPlayerPort& p) { return p.play(path); }, "play");
  }
}

// Uses nothing of the pane after the await, so it needs no guard. Progress and the finished note
// reach the pane through the job listener.
Task<void> LocalRecordingDetailPane::summarize() {
  Task<void> running = _pipeline->process(_jobId);
  co_await std::move(running);
}

// Takes the pipeline, id and failure text out of the pane before the first await. Once confirmed,
// the signature is therefore carried out even if the pane closes, and only the message is lost.
Task<void> LocalRecordingDetailPane::signAndLock() {
  QPointer<LocalRecordingDetailPane> self(this);
  LocalPipelineService* pipeline = _pipeline;
  const QString jobId = _jobId;
  const QString failed = l10n::catalogueFor(this).local_detail_signFailed();
  Task<bool> asking = _services.confirmSign(this);
  const bool confirmed = co_await std::move(asking);
  if (!confirmed) co_return;
  if (self) {
    self->_signing = true;
    self->_rebuild();
  }
  Task<bool> signing = pipeline->signJob(jobId);
  const bool signedNow = co_await std::move(signing);
  if (!self) co_return;
  // Cleared on success and failure alike. After a failure the rebuild gives the sign button its
  // handler back, so the user can try again.
  self->_signing = false;
  self->_rebuild();
  if (!signedNow) self->_showSnack(failed);
}

Task<void> LocalRecordingDetailPane::addAddendum() {
  QPointer<LocalRecordingDetailPane> self(this);
  LocalPipelineService* pipeline = _pipeline;
  const QString jobId = _jobId;
  const QString failed = l10n::catalogueFor(this).local_detail_signFailed();
  Task<std::optional<QString>> asking = _services.askAddendum(this);
  const std::optional<QString> text = co_await std::move(asking);
  // Unlike signing, this stops when the pane went away while the dialog was open. Trimming serves
  // only the test for blank text, and the addendum is passed on as it was typed.
  if (!text || text->trimmed().isEmpty() || !self) co_return;
  Task<bool> amending = pipeline->amendJob(jobId, *text);
  const bool stored = co_await std::move(amending);
  if (!stored && self) self->_showSnack(failed);
}

Task<void> LocalRecordingDetailPane::runAudit() {
  QPointer<LocalRecordingDetailPane> self(this);
  Task<VisitAuditRunOutcome> auditing = _pipeline->auditJob(_jobId);
  const VisitAuditRunOutcome outcome = co_await std::move(auditing);
  if (!self) co_return;
  // The message is optional: an outcome that yields none ends without a word, and the audit
  // section shows the result by itself.
  if (std::optional<QString> message = local_job_actions::auditOutcomeMessage(l10n::catalogueFor(self.data()), outcome))
    self->_showSnack(*message);
}

Task<void> LocalRecordingDetailPane::exportAudit(VisitAuditResult result) {
  QPointer<LocalRecordingDetailPane> self(this);
  const QString failed = l10n::catalogueFor(this).local_detail_auditPdfFailed();
  if (!_job) co_return;
  // The functions are copied out of the pane, so an export under way does not depend on the pane's
  // own members.
  local_job_actions::AuditExport functions{_services.loadPdfTheme, _services.buildAuditPdf, _services.shareAuditPdf};
  Task<bool> exporting = local_job_actions::exportAudit(std::move(functions), *_job, std::move(result));
  const bool exported = co_await std::move(exporting);
  if (!exported && self) self->_showSnack(failed);
}

// Exports the text of the note as a PDF, whichever tab is open. Names, dates and labels are all
// worked out before the await, and afterwards only the failure message needs the pane.
Task<void> LocalRecordingDetailPane::exportPdf() {
  if (!_job) co_return;
  QPointer<LocalRecordingDetailPane> self(this);
  // A copy, because a rebuild during the export assigns `_job` anew while this job is still needed
  // for the log line.
  const LocalRecordingJob job = *_job;
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const QString failed = l10n.local_detail_auditPdfFailed();
  // A signed note is exported as it was signed, never the summary made after it.
  const QString note = (job.isSigned() ? job.signedNoteText : job.summary).value_or(QString()).trimmed();
  // Nothing is shared for a blank note. The user is told why, since the export button is present
  // whatever the job holds.
  if (note.isEmpty()) {
    _showSnack(l10n.recordings_pane_nothingToExport());
    co_return;
  }
  const QString patient = job.patientName.isEmpty() ? l10n.recordings_pane_unknownPatient() : job.patientName;
  const QString fileName = QStringLiteral("summary_") + job.id + QStringLiteral(".pdf");
  const QString patientLine = l10n.recordings_pane_patientLine(patient);
  const QString dateLine = date_fmt::ymdCommaHm(job.createdAt.dateTime());
  const QString title = l10n.recordings_pane_tabSummary();
  // Copied so that the function being run outlives the pane, which may be closed while the export
  // is going on.
  auto share = _services.sharePdf;
  std::exception_ptr error;
  try {
    Task<void> sharing = share(note, fileName, patientLine, dateLine, title);
    co_await std::move(sharing);
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return;
  qCWarning(lcRecordings).noquote() << QStringLiteral("recordings.localPane: the note could not be exported: ") +
                                           local_job_actions::loggable(error, &job);
  if (self) self->_showSnack(failed);
}

// Asks first, naming the patient or using the placeholder for an unlinked visit, then leaves the
// decision to the pipeline. If the pane closes during the question, nothing is deleted.
Task<void> LocalRecordingDetailPane::confirmDelete() {
  if (!_job) co_return;
  QPointer<LocalRecordingDetailPane> self(this);
  LocalPipelineService* pipeline = _pipeline;
  const QString jobId = _jobId;
  const QString name = _job->patientName.isEmpty() ? l10n::catalogueFor(this).recordings_pane_unlinked() : _job->patientName;
  Task<bool> asking = _services.confirmDelete(this, name);
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !self) co_return;
  // The pipeline refuses a job that started processing or was signed meanwhile; the selection is
  // cleared either way. A deletion the store did not take changed nothing: the job stays selected.
  Task<JobDeletionOutcome> deleting = pipeline->deleteJob(jobId);
  const JobDeletionOutcome outcome = co_await std::move(deleting);
  if (!self) co_return;
  // The one outcome that keeps the selection: the user is told, and `onDeleted` is not called
  // because the job is still there.
  if (outcome == JobDeletionOutcome::notStored) {
    self->_showSnack(l10n::catalogueFor(self.data()).recordings_pane_deleteFailed());
    co_return;
  }
  if (self->_callbacks.onDeleted) self->_callbacks.onDeleted();
}
