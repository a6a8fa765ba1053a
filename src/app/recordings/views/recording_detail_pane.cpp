/*
 * Shows one recording in a pane beside its list: a header with actions, an audio strip, and tabs
 * for summary, transcript and teeth. Three controllers hold the texts, the audio and the chart
 * marks; their change signals lead to queued rebuilds, so the widgets are thrown away and made
 * anew from current state and not updated in place. The RecordingItem is shared with the opener,
 * and the pane writes text flags and the linked patient straight into it, then reports through the
 * callbacks. Linking, exporting and deleting are coroutines that can outlive the pane, so they
 * work on copies and test a QPointer before touching it again.
 */
#include "recordings/views/recording_detail_pane.h"

#include <QEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "accounts/actor_repo.h"
#include "accounts/integration_mode_service.h"
#include "base/errors/backend_failure.h"
#include "base/errors/repo_failure.h"
#include "base/events/app_event_bus.h"
#include "base/text/date_fmt.h"
#include "jobs/recording_uploads_repo.h"
#include "odontogram/odontogram_dismissals_repo.h"
#include "odontogram/odontogram_mark_save_repo.h"
#include "recordings/recordings_log.h"
#include "recordings/recordings_repo.h"
#include "recordings/views/recording_delete_dialog.h"
#include "recordings/views/recording_detail_sources.h"
#include "recordings/views/recording_patient_picker_sheet.h"
#include "recordings/views/recordings_audio_strip.h"
#include "recordings/views/recordings_detail_chrome.h"
#include "recordings/views/recordings_frame_parts.h"
#include "schedule/patients_repo.h"
#include "schedule/tolbek_repo.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/kv/kv_segmented.h"
#include "ui/kv/kv_spinner.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/language_codes.h"
#include "ui/pdf/pdf_exporter.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/symbol_icons.h"
#include "ui/theme/text_style.h"
#include "ui/widgets/app_messenger.h"

namespace {

constexpr SymbolIcon kLinkIcon{0xE7FE};        // person_add
constexpr int kDeleteButtonSize = 40;

// linkPatient compares the current mode with this exact string; any other value takes the register
// path.
const QString kTolbekIntegrationMode = QStringLiteral("Tolbek");

// Pads to two digits but never cuts: 5 gives "05", 125 gives "125".
QString twoDigitField(qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// Drops the fraction of a second and does not fold minutes into hours: 3,725,000 ms is 3725 s,
// shown as "62:05".
QString minutesSeconds(std::chrono::milliseconds length) {
  const qint64 seconds = length.count() / 1000;
  return twoDigitField(seconds / 60) + u':' + twoDigitField(seconds % 60);
}

// A selectable paragraph in the main text colour.
QLabel* paragraph(const QString& text, const QWidget* themed) {
  auto* label = new QLabel;
  label->setWordWrap(true);
  // Without this QLabel guesses the format, and a text that looks like HTML would be rendered
  // instead of shown as written.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label->setFont(TextStyle{.fontSize = 14.5}.font(label->font()));
  QPalette palette = label->palette();
  // The colour is copied from the theme when the label is made, so a theme change reaches it only
  // through the rebuild in changeEvent.
  palette.setColor(QPalette::WindowText, KvTokens::of(themed).text);
  label->setPalette(palette);
  label->setText(text);
  return label;
}

// A column with fixed space above and below the centred view.
QWidget* centred(QWidget* view, int padding) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, padding, 0, padding);
  column->addWidget(view, 0, Qt::AlignHCenter);
  return box;
}

}  // namespace

// The formatter takes a date with a time; midnight is only a filler, as the pattern prints no
// time.
QString recordingsDayLabel(const QDate& date, const QLocale& locale) {
  return date_fmt::localizedPattern(QDateTime(date, QTime(0, 0)), l10n::languageCodeOf(locale), QStringLiteral("EEE d MMM"));
}

// Formats the value in the time zone it carries, so callers convert first, as eyebrowText does. In
// English the date part reads like "Tue 5 Mar, 2024", followed by a middle dot and the time.
QString recordingsDateTimeLabel(const QDateTime& dateTime, const QLocale& locale) {
  const QString language = l10n::languageCodeOf(locale);
  return date_fmt::localizedPattern(dateTime, language, QStringLiteral("EEE d MMM, y")) + QStringLiteral(" \u00B7 ") +
         date_fmt::localizedHm(dateTime, language);
}

// Fills the missing collaborators, then makes the controllers, then builds the first frame. The
// order matters: the controllers copy functions out of _services, and the frame reads the
// controllers.
RecordingDetailPane::RecordingDetailPane(std::shared_ptr<RecordingItem> item, Callbacks callbacks,
                                         Services services, QWidget* parent)
    : QWidget(parent), _item(std::move(item)), _callbacks(std::move(callbacks)), _services(std::move(services)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);

  // The product's collaborators, made only for what the caller left empty.
  RecordingDetailRepos repos;
  // A reference to the member, so what is filled in here is also what linkPatient, exportPdf and
  // confirmDelete use later.
  Services& s = _services;
  // Has to run before the controllers are made: the optional audio and odontogram functions are
  // dereferenced below without a check.
  fillRecordingDetailSources(s, repos, _item->fileName, this);
  if (!s.integrationMode) s.integrationMode = [] { return IntegrationModeService::instance().current(); };
  if (!s.fetchJournalPatients) {
    // The function owns its repo through a shared pointer, so the copy of the services taken by
    // linkPatient keeps the repo alive even if the pane goes during the fetch.
    s.fetchJournalPatients = [repo = std::make_shared<TolbekRepo>()] { return repo->fetchAllPatientsForCurrentUser(); };
  }
  if (!s.fetchRegisterPatients) {
    s.fetchRegisterPatients = [repo = repos.patients()] { return repo->fetchPatientPickerRecordsForCurrentClinic(); };
  }
  if (!s.pickPatient) s.pickPatient = showRecordingDetailPatientPickerSheet;
  if (!s.savePatientLink) {
    s.savePatientLink = [repo = repos.uploads()](QString fileName, PatientSelectionRecord record) {
      return repo->savePendingJournalPatientLinkForCurrentUser(std::move(fileName), std::move(record));
    };
  }
  if (!s.deleteArtifacts) {
    s.deleteArtifacts = [repo = repos.uploads()](QString fileName) {
      return repo->deleteRecordingArtifactsForCurrentUser(std::move(fileName));
    };
  }
  if (!s.confirmDelete) s.confirmDelete = confirmRecordingDelete;
  if (!s.sharePdf) s.sharePdf = shareRecordingDetailPdf;

  // 1. The texts.
  {
    QPointer<RecordingDetailPane> self(this);
    RecordingDetailFilesController::Functions f;
    f.fetchTexts = s.fetchTexts;
    f.resolveAudio = s.resolveAudio;
    f.cloudAvailable = s.cloudAvailable;
    // Looked up when the controller asks for it, not here, so the message follows the language set
    // at that moment.
    f.failureText = [self] { return self ? AppLocalizations::of(self.data())->recordings_pane_loadFailed() : QString(); };
    f.onResult = [self](const RecordingDetailFilesRefreshResult& result) {
      if (self) self->_onFilesRefreshResult(result);
    };
    _files = new RecordingDetailFilesController(_item->fileName, std::move(f), s.timers, this);
    connect(_files, &RecordingDetailFilesController::changed, this, &RecordingDetailPane::_rebuild);
  }
  // 2. The audio.
  _audio = new RecordingDetailAudioController(_item->fileName, *s.audio, s.player, this);
  // Audio changes take their own path, which replaces just the strip; a full rebuild on each of
  // them would also throw away the body, with any text selected in it.
  connect(_audio, &RecordingDetailAudioController::changed, this, &RecordingDetailPane::_onAudioChanged);
  // The strip has no room for a message: a play that failed is said in a snack.
  connect(_audio, &RecordingDetailAudioController::playbackFailed, this, &RecordingDetailPane::_showSnack);
  // 3. The chart marks.
  _odontogram = new RecordingDetailOdontogramController(*s.odontogram, this);
  connect(_odontogram, &RecordingDetailOdontogramController::changed, this, &RecordingDetailPane::_rebuild);
  // 4. An upload that finished may have brought this recording's texts.
  {
    QPointer<RecordingDetailPane> self(this);
    _uploads = AppEventBus::instance().on<UploadCompleted>().listen([self](const std::shared_ptr<const UploadCompleted>&) {
      // The event is not matched against this recording: any finished upload asks for a refresh,
      // and shouldPollForFiles decides whether this pane still needs one.
      if (self && self->_files->shouldPollForFiles()) detach(self->_files->refresh(), "recordings.pane.uploadRefresh");
    });
  }
  // 5. The first refresh after the first frame.
  QMetaObject::invokeMethod(
      this, [this] { detach(_files->refresh(), "recordings.pane.firstRefresh"); }, Qt::QueuedConnection);
  // Called directly and not through _rebuild, so the pane already has a frame when the constructor
  // returns; the refresh queued above runs later, from the event loop.
  _build();
}

// Marks the pane as disposed first, so handlers still reached during teardown return early. Each
// controller is disconnected before its dispose, so that a signal sent while it shuts down cannot
// ask for a rebuild of a pane that is going. The controllers are children of the pane and are
// deleted by QObject afterwards.
RecordingDetailPane::~RecordingDetailPane() {
  _disposed = true;
  if (_uploads) _uploads->cancel();
  disconnect(_files, nullptr, this, nullptr);
  _files->dispose();
  disconnect(_audio, nullptr, this, nullptr);
  _audio->dispose();
  disconnect(_odontogram, nullptr, this, nullptr);
  _odontogram->dispose();
}

// Falls back to the file name when the date is invalid or not later than 1970-01-01 00:00 UTC. A
// date made from a zero timestamp equals that limit and so counts as missing too.
QString RecordingDetailPane::eyebrowText(const RecordingItem& item, const QLocale& locale) {
  const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
  if (!item.date.isValid() || item.date <= epoch) return item.fileName;
  const QDateTime local = item.date.toLocalTime();
  return recordingsDateTimeLabel(local, locale);
}

// The cloud flag is tested first, so a recording that is not in the cloud counts as uploading even
// if its summary flag is set. A transcript without a summary still counts as transcribing.
RecordingsMasterState RecordingDetailPane::masterState(const RecordingItem& item) {
  if (!item.inCloud) return RecordingsMasterState::uploading;
  return item.hasSummary ? RecordingsMasterState::summarized : RecordingsMasterState::transcribing;
}

// Splits at runs of line breaks, so blank lines and CRLF leave no empty paragraphs: "A\r\n\r\n  B
// " is split into "A" and "  B" and gives "A", "B". An empty transcript splits into one empty
// piece, which is dropped, so the list is empty.
QStringList RecordingDetailPane::transcriptParagraphs(const QString& transcript) {
  static const QRegularExpression kBreaks(QStringLiteral("[\\r\\n]+"));
  QStringList paragraphs;
  for (const QString& piece : transcript.trimmed().split(kBreaks)) {
    const QString text = piece.trimmed();
    if (!text.isEmpty()) paragraphs.append(text);
  }
  return paragraphs;
}

// The id is not checked here: _buildBody tests for "teeth" and "transcript", and any other id ends
// at the summary. While the texts load or after an error the choice is kept, but the body shows
// the spinner or the message.
void RecordingDetailPane::selectTab(const QString& id) {
  if (_tab == id) return;
  _tab = id;
  _rebuild();
}

// Carries a finished refresh over to the item, the chart marks and the audio, in that order, and
// then tells the opener and asks for a new frame.
void RecordingDetailPane::_onFilesRefreshResult(const RecordingDetailFilesRefreshResult& result) {
  if (_disposed) return;
  // A refresh that did not load leaves the item's flags and the marks as they were; only the
  // audio's loading state has to be ended, or the strip would keep waiting for a source.
  if (result.status != RecordingDetailFilesRefreshStatus::loaded) {
    _audio->finishLoading();
    return;
  }
  // Compared before the flags are overwritten. With both flags false, a result that brings a
  // transcript makes this true; the same result a second time makes it false, so the opener is not
  // told again.
  const bool changed = _item->hasTranscript != result.hasTranscript() || _item->hasSummary != result.hasSummary();
  _item->hasTranscript = result.hasTranscript();
  _item->hasSummary = result.hasSummary();
  _odontogram->setTranscript(result.transcript.value_or(QString()));
  // Asked only after the new transcript was handed over, since the marks come from it. The stored
  // state is looked up by the patient's personal id.
  if (_odontogram->hasMarks()) detach(_odontogram->restoreState(_item->personalId), "recordings.pane.restoreMarks");
  if (result.audioResolveError) _audio->setResolveError(result.audioResolveError);
  _audio->setSource(result.audioSource);
  if (changed && _callbacks.onChanged) _callbacks.onChanged();
  _rebuild();
}

// Texts, layout and colours are fixed when the widgets are made, so a change of language,
// direction or palette needs a new frame.
void RecordingDetailPane::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange ||
      event->type() == QEvent::PaletteChange) {
    _rebuild();
  }
}

// Requests a new frame; several requests before the event loop runs give one build. It must stay
// queued: a request can come from a control inside the frame, such as the tabs through selectTab,
// and _build deletes that frame while the control's handler would still be running.
void RecordingDetailPane::_rebuild() {
  if (_disposed || _rebuildPosted) return;
  _rebuildPosted = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before building, so that a change signalled during _build posts another frame
        // instead of being lost.
        _rebuildPosted = false;
        if (!_disposed) _build();
      },
      Qt::QueuedConnection);
}

void RecordingDetailPane::_showSnack(const QString& text) {
  // Without a messenger for this widget the text is dropped silently.
  if (SnackMessenger* messenger = SnackMessenger::of(this)) messenger->showSnackBar(text);
}

// Replaces the whole frame. Call it only from the constructor or the queued step in _rebuild,
// because it deletes the old widgets at once.
void RecordingDetailPane::_build() {
  const AppLocalizations& l10n = *AppLocalizations::of(this);
  ++_builds;
  // The teeth tab keeps its chart between frames: take it out of the frame that goes.
  if (_teeth) _teeth->setParent(nullptr);
  // Deletes the header, strip, tabs and body together; whatever has to survive must have been
  // detached before this line.
  if (_chrome) delete _chrome.data();

  // An empty patient name is what marks a recording as unlinked; the personal id is not looked at.
  const bool unlinked = _item->patientName.isEmpty();
  QPointer<RecordingDetailPane> self(this);
  QList<QWidget*> actions;
  // The old button went with the old frame, and none is made for a linked recording, so the
  // pointer must not keep its former value.
  _link = nullptr;
  if (unlinked) {
    _link = new KvButton({.label = l10n.recordings_pane_linkPatient(),
                          .icon = kLinkIcon,
                          .onPressed = [self] {
                            if (self) detach(self->linkPatient(), "recordings.pane.linkPatient");
                          },
                          .small = true});
    actions.append(_link);
  }
  actions.append(new KvButton({.label = l10n.recordings_pane_exportPdf(),
                               .icon = kPdfIcon,
                               .onPressed = [self] {
                                 if (self) detach(self->exportPdf(), "recordings.pane.exportPdf");
                               },
                               .small = true}));
  actions.append(new KvIconButton({.icon = kDeleteIcon,
                                   .onTap = [self] {
                                     if (self) detach(self->confirmDelete(), "recordings.pane.delete");
                                   },
                                   .size = kDeleteButtonSize,
                                   .tooltip = l10n.recordings_pane_deleteRecording()}));

  QWidget* strip = _buildAudioStrip();

  auto* tabs = new KvSegmented({.tabs = {{.id = QStringLiteral("summary"), .label = l10n.recordings_pane_tabSummary(), .icon = kSummaryIcon},
                                         {.id = QStringLiteral("transcript"), .label = l10n.recordings_pane_tabTranscript(), .icon = kTranscriptIcon},
                                         {.id = QStringLiteral("teeth"), .label = l10n.recordings_pane_tabTeeth(), .icon = kTeethIcon}},
                                .selectedId = _tab,
                                .onChanged = [self](const QString& id) {
                                  if (self) self->selectTab(id);
                                }});

  RecordingsDetailChrome::Props props;
  props.eyebrow = eyebrowText(*_item, locale());
  props.title = unlinked ? l10n.recordings_pane_unlinked() : _item->patientName;
  props.titleIsPlaceholder = unlinked;
  props.secondaryTitle = _item->personalId;
  props.actions = actions;
  props.audioStrip = strip;
  props.tabs = tabs;
  props.body = _buildBody();
  props.onBack = _callbacks.onBack;
  _chrome = new RecordingsDetailChrome(std::move(props), this);
  layout()->addWidget(_chrome);
  // Changing a widget's parent hides it, so a chart carried over from the old frame has to be
  // shown again.
  if (_teeth) _teeth->setVisible(true);
}

QWidget* RecordingDetailPane::_buildAudioStrip() {
  QPointer<RecordingDetailPane> self(this);
  const std::chrono::milliseconds length = _audio->duration();
  const std::chrono::milliseconds position = _audio->position();
  const bool playing = _audio->playerState() == AudioPlayerState::playing;
  // A length of zero means it is not known yet. At 65 s of 185 s while playing the label is "01:05
  // / 03:05"; at rest at the start it is "03:05"; playing with no known length begins as "00:00 /
  // --:--".
  QString time = length.count() == 0 ? QStringLiteral("--:--") : minutesSeconds(length);
  if (playing || position.count() > 0) time = minutesSeconds(position) + QStringLiteral(" / ") + time;
  return new RecordingsAudioStrip({.timeLabel = time,
                                   .waveSeed = int(qHash(_item->fileName) & 0xFF),
                                   .playing = playing,
                                   .loading = _audio->starting(),
                                   .onPlayPause = [self] {
                                     if (!self) return;
                                     // Asks for the state at the tap and not the one captured at
                                     // building, as playback may have changed before the strip was
                                     // replaced.
                                     if (self->_audio->playerState() == AudioPlayerState::playing) {
                                       self->_audio->pause();
                                     } else {
                                       self->_audio->playOrResume();
                                     }
                                   }});
}

// Gathers audio changes into one queued strip replacement, with its own flag beside
// _rebuildPosted. Queuing also lets the play button's handler return before its strip is replaced.
void RecordingDetailPane::_onAudioChanged() {
  if (_disposed || _stripPosted) return;
  _stripPosted = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        _stripPosted = false;
        // A whole frame on its way builds the strip too.
        if (_disposed || _rebuildPosted || !_chrome) return;
        _chrome->replaceAudioStrip(_buildAudioStrip());
      },
      Qt::QueuedConnection);
}

// Chooses the body by precedence: loading, error, teeth, then transcript or summary once the
// recording is summarized, and otherwise the busy view. So the teeth tab opens without a summary,
// while the transcript tab shows the busy view until there is one, even if the transcript has
// arrived.
QWidget* RecordingDetailPane::_buildBody() {
  const AppLocalizations& l10n = *AppLocalizations::of(this);
  _busyTitle.clear();
  QWidget* body = nullptr;
  bool keepTeeth = false;
  const RecordingsMasterState state = masterState(*_item);
  if (_files->loading()) {
    _body = Body::loading;
    body = centred(new KvSpinner({.size = 30, .strokeWidth = 3}), 100);
  } else if (_files->error()) {
    _body = Body::error;
    body = centred(new KvLabel({.text = *_files->error(), .fontSize = 13.5, .color = &KvTokens::mutedText, .maxLines = 4}),
                   60);
  } else if (_tab == QStringLiteral("teeth")) {
    _body = Body::teeth;
    RecordingsOdontogramTab::Inputs inputs{.patientName = _item->patientName,
                                           .patientPersonalId = _item->personalId,
                                           .marks = _odontogram->visibleMarks(),
                                           .recordingId = _item->fileName};
    // The chart is kept as long as its inputs are equal, so a rebuild for another reason does not
    // reset what the user is doing in it. A newly linked patient or a changed set of visible marks
    // makes a new one.
    const bool same = _teethInputs && _teethInputs->patientName == inputs.patientName &&
                      _teethInputs->patientPersonalId == inputs.patientPersonalId &&
                      _teethInputs->marks == inputs.marks && _teethInputs->recordingId == inputs.recordingId;
    if (!_teeth || !same) {
      delete _teeth.data();
      // Copied before the move on the next line, as the following frame compares against it.
      _teethInputs = inputs;
      _teeth = new RecordingsOdontogramTab(std::move(inputs), _services.teeth);
    }
    keepTeeth = true;
    body = _teeth;
  } else if (state == RecordingsMasterState::summarized && _tab == QStringLiteral("transcript")) {
    _body = Body::transcript;
    body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    for (const QString& text : transcriptParagraphs(_files->transcript().value_or(QString()))) {
      column->addWidget(paragraph(text, this));
    }
    column->addStretch(1);
  } else if (state == RecordingsMasterState::summarized) {
    _body = Body::summary;
    body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    column->addWidget(new RecordingsSummaryBlock(l10n.recordings_pane_tabSummary(),
                                                 paragraph(_files->summary().value_or(QString()).trimmed(), this)));
    column->addWidget(new RecordingsAiNotice());
    column->addStretch(1);
  } else {
    _body = Body::busy;
    _busyTitle = state == RecordingsMasterState::uploading ? l10n.recordings_pane_uploadingAudio()
                                                           : l10n.recordings_pane_transcribing();
    body = new RecordingsBusyView(_busyTitle);
  }
  // A chart that is not in this frame has no parent since _build detached it, so nothing else
  // would delete it. Leaving the teeth tab, or a return to loading or error, therefore ends it.
  if (!keepTeeth && _teeth) {
    delete _teeth.data();
    _teethInputs.reset();
  }
  return body;
}

// Exports the trimmed summary, whichever tab is open; a summary of blanks counts as nothing to
// export. Texts and names are collected before the wait, so sharing can finish after the pane is
// gone and only the failure message needs it.
Task<void> RecordingDetailPane::exportPdf() {
  const AppLocalizations& l10n = *AppLocalizations::of(this);
  const QString summary = _files->summary().value_or(QString()).trimmed();
  if (summary.isEmpty()) {
    _showSnack(l10n.recordings_pane_nothingToExport());
    co_return;
  }
  const QString fileName = _item->fileName;
  const QString patient = _item->patientName.isEmpty() ? l10n.recordings_pane_unknownPatient() : _item->patientName;
  const QString dateLine = recordingDetailPdfDateDisplay(
      [&l10n](const QString& name) { return l10n.recordings_pane_recordingLine(name); }, fileName);
  auto share = _services.sharePdf;
  QPointer<RecordingDetailPane> self(this);
  const QString failed = l10n.local_detail_auditPdfFailed();
  try {
    // The file name is used whole, extension included: "visit.m4a" becomes
    // "summary_visit.m4a.pdf".
    const QString pdfName = QStringLiteral("summary_") + fileName + QStringLiteral(".pdf");
    const QString patientLine = l10n.recordings_pane_patientLine(patient);
    const QString title = l10n.recordings_pane_tabSummary();
    co_await share(summary, pdfName, patientLine, dateLine, title);
  } catch (const std::exception& e) {
    qCWarning(lcRecordings) << "recordings.pane: the summary could not be exported:" << e.what();
    if (self) self->_showSnack(failed);
  }
}

// Loads the patients, lets the user pick one, shows the choice and then stores it. After each wait
// the pane may be gone: before the choice that ends the work, but once saving has begun the result
// is still handled, because the item belongs to the opener too.
Task<void> RecordingDetailPane::linkPatient() {
  QPointer<RecordingDetailPane> self(this);
  auto services = _services;  // the pane may go while this runs
  const AppLocalizations* l10n = AppLocalizations::of(this);
  QList<PatientSelectionRecord> records;
  try {
    if (services.integrationMode() == kTolbekIntegrationMode) {
      // No journal list leaves the records empty and the picker still opens, unlike the register
      // path below, which asks the user to sign in and stops.
      std::optional<QList<PatientSelectionRecord>> journal = co_await services.fetchJournalPatients();
      if (journal) records = std::move(*journal);
    } else {
      std::optional<QList<PatientPickerRecord>> own = co_await services.fetchRegisterPatients();
      if (!own) {
        if (self) self->_showSnack(l10n->recordings_pane_signInToLoadPatients());
        co_return;
      }
      for (const PatientPickerRecord& r : *own) {
        records.append(PatientSelectionRecord::fromDizoduRorari(r.email, r.firstName, r.fullName, r.lastName, r.id,
                                                                r.personalId));
      }
    }
  } catch (const BackendFailure& e) {
    qCWarning(lcRecordings) << "recordings.pane: patients could not be loaded:" << e.code();
    if (self) {
      // Only this code is reported as an expired session; other backend failures get the general
      // message.
      self->_showSnack(e.code() == QStringLiteral("auth-rejected") ? l10n->recordings_pane_sessionExpired()
                                                                   : l10n->recordings_pane_failedToLoadPatients());
    }
    co_return;
  } catch (const std::exception& e) {
    qCWarning(lcRecordings) << "recordings.pane: patients could not be loaded:" << e.what();
    if (self) self->_showSnack(l10n->recordings_pane_failedToLoadPatients());
    co_return;
  }
  if (!self) co_return;
  // The call's arguments end with the statement that makes the task, before the pane waits on it.
  Task<std::optional<PatientSelectionRecord>> picking = services.pickPatient(self.data(), records);
  std::optional<PatientSelectionRecord> chosen = co_await std::move(picking);
  if (!chosen || !self) co_return;

  // The row shows the patient at once; the tab hears of it only once the link is stored.
  std::shared_ptr<RecordingItem> item = _item;
  // Kept for putting the link back. The local shared pointer to the item lets that happen even if
  // the pane is destroyed during the save.
  const QString previousName = item->patientName;
  const QString previousId = item->personalId;
  item->patientName = chosen->displayName();
  item->personalId = chosen->personalId;
  self->_rebuild();
  bool stored = false;
  try {
    stored = co_await services.savePatientLink(item->fileName, *chosen);
    if (!stored) qCWarning(lcRecordings) << "recordings.pane: the patient link was not stored: nobody is signed in";
  } catch (const std::exception& e) {
    qCWarning(lcRecordings) << "recordings.pane: the patient link could not be stored:" << e.what();
  }
  // Both a false result and a thrown error arrive here. The item is restored before the pane is
  // checked, so a failed link does not stay in the opener's item when the pane has been closed
  // meanwhile.
  if (!stored) {
    item->patientName = previousName;
    item->personalId = previousId;
    if (self) {
      self->_rebuild();
      self->_showSnack(l10n->recordings_pane_linkFailed());
    }
    co_return;
  }
  if (self && self->_callbacks.onChanged) self->_callbacks.onChanged();
}

// Asks first, then deletes the recording's artifacts. Closing the pane during the question cancels
// the deletion; closing it during the deletion does not stop that, but no callback follows.
Task<void> RecordingDetailPane::confirmDelete() {
  QPointer<RecordingDetailPane> self(this);
  auto services = _services;
  const AppLocalizations* l10n = AppLocalizations::of(this);
  const QString name = _item->patientName.isEmpty() ? l10n->recordings_pane_unlinked() : _item->patientName;
  const QString fileName = _item->fileName;
  const bool confirmed = co_await services.confirmDelete(this, name);
  if (!confirmed || !self) co_return;
  bool deleted = false;
  try {
    deleted = co_await services.deleteArtifacts(fileName);
  } catch (const std::exception& e) {
    qCWarning(lcRecordings) << "recordings.pane: the recording could not be deleted:" << e.what();
    if (self) self->_showSnack(l10n->recordings_pane_deleteFailed());
    co_return;
  }
  if (!deleted || !self) co_return;
  // Shown before onDeleted, because the messenger is looked up from this pane and the callback may
  // take the pane away.
  self->_showSnack(l10n->recordings_pane_recordingDeleted());
  if (self->_callbacks.onDeleted) self->_callbacks.onDeleted();
}
