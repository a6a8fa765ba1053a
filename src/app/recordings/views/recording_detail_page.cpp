/*
 * Shows one recording with its texts, audio, chart marks, journal template and linked patient. The
 * constructor fills the services the caller left empty, builds four controllers from them and
 * queues the first loads for a later turn. A files refresh flows into the shared item, the marks
 * and the audio; changes lead to rebuild(), which posts one _build() that replaces the app bar and
 * body. Actions that touch the page after a wait take a lifetime guard first and check it when
 * they resume. The free function at the end runs the page in an overlay and answers whether the
 * recording was deleted.
 */
#include "recordings/views/recording_detail_page.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "accounts/actor_repo.h"
#include "accounts/developer_mode_service.h"
#include "accounts/integration_mode_service.h"
#include "accounts/user_settings_service.h"
#include "accounts/users_repo.h"
#include "base/errors/backend_failure.h"
#include "base/errors/format_error.h"
#include "base/errors/repo_failure.h"
#include "base/events/app_event_bus.h"
#include "base/text/bidi_text.h"
#include "jobs/recording_uploads_repo.h"
#include "odontogram/odontogram_dismissals_repo.h"
#include "odontogram/odontogram_mark_save_repo.h"
#include "odontogram/views/overlay_wait.h"
#include "recordings/recording_template_overrides_repo.h"
#include "recordings/recordings_log.h"
#include "recordings/recordings_repo.h"
#include "recordings/views/highlighted_transcript_text.h"
#include "recordings/views/recording_detail_sections.h"
#include "recordings/views/recording_detail_sources.h"
#include "recordings/views/recording_patient_picker_sheet.h"
#include "schedule/patients_repo.h"
#include "schedule/tolbek_repo.h"
#include "schedule/tolbek_template_overrides_repo.h"
#include "ui/kv/kv_spinner.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/locale_tags.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/pdf/pdf_exporter.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/text_style.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"

namespace {

// Compared as an exact string with the integration mode. Any other value, an empty one included,
// sends the page down the clinic register path.
const QString kTolbekMode = QStringLiteral("Tolbek");

}  // namespace

// The order of the steps matters: the defaults must be in place before the controllers are made
// from them, and the controllers must exist before _build() reads them at the end.
RecordingDetailPage::RecordingDetailPage(std::shared_ptr<RecordingItem> item, Services services, QWidget* parent)
    : QWidget(parent), NotaraPageMixin(this), _item(std::move(item)), _services(std::move(services)) {
  initState();
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(0);
  setAutoFillBackground(true);
  // One key serves the page for its whole life and is handed to each new content widget, so a
  // scroll can still find the anchor after a rebuild.
  _anchorKey = std::make_shared<TranscriptAnchorKey>();
  // Parented to the page and not to the content, so the prompt text survives when a rebuild
  // deletes the body.
  _editor = new KvTextController(QString(), this);

  // The product's collaborators, made only for what the caller left empty.
  RecordingDetailRepos repos;
  Services& s = _services;
  const QString fileName = _item->fileName;
  // s.audio and s.odontogram are dereferenced further down without a test, so they must be set
  // once this call returns.
  fillRecordingDetailSources(s, repos, fileName, this);
  // The lambdas hold their repos by shared pointer, which keeps each repo alive as long as a
  // function that uses it.
  if (!s.templates) {
    auto users = std::make_shared<UsersRepo>();
    auto deviceOverrides = std::make_shared<TolbekTemplateOverridesRepo>();
    RecordingDetailTemplateController::Functions f;
    f.fetchTemplates = [repo = repos.journal()] { return repo->fetchTemplates(); };
    f.fetchDefaultTemplateId = [users] { return users->fetchTolbekDefaultTemplateIdForCurrentUser(); };
    f.readStoredDeviceOverride = [deviceOverrides](QString id) { return deviceOverrides->readStoredOverrideFor(id); };
    s.templates = RecordingDetailTemplateController::withRecordingOverrides(
        std::move(f), std::make_shared<RecordingTemplateOverridesRepo>(), fileName);
  }
  // The page keeps only a pointer to the mode and reads it again later, so a value passed in by
  // the caller has to outlive the page. The same goes for the developer mode below.
  if (!s.integrationMode) s.integrationMode = &IntegrationModeService::instance().mode();
  if (!s.developerMode) s.developerMode = &DeveloperModeService::instance().enabled();
  if (!s.clinicIdChanges) s.clinicIdChanges = [repo = repos.patients()] { return repo->currentClinicIdChanges(); };
  if (!s.fetchJournalPatients) {
    s.fetchJournalPatients = [repo = repos.journal()] { return repo->fetchAllPatientsForCurrentUser(); };
  }
  if (!s.fetchRegisterPatients) {
    s.fetchRegisterPatients = [repo = repos.patients()] { return repo->fetchPatientPickerRecordsForCurrentClinic(); };
  }
  if (!s.pickPatient) s.pickPatient = showRecordingDetailPatientPickerSheet;
  if (!s.savePatientLink) {
    s.savePatientLink = [repo = repos.uploads()](QString name, PatientSelectionRecord record) {
      return repo->savePendingJournalPatientLinkForCurrentUser(std::move(name), std::move(record));
    };
  }
  if (!s.regenerate) {
    s.regenerate = [repo = repos.recordings()](QString name, std::optional<QString> prompt, std::optional<QString> language) {
      return repo->regenerateAndSaveSummaryForCurrentUser(std::move(name), std::move(prompt), std::move(language));
    };
  }
  if (!s.targetLanguage) {
    // The stored preference wins if it holds more than whitespace, and it is returned untrimmed.
    // Missing settings, no preference or one such as "  " fall through to the device's language
    // tag.
    s.targetLanguage = []() -> Task<QString> {
      const std::optional<UserSettingsData> settings = co_await UserSettingsService::instance().ensureLoaded();
      if (settings && settings->preferredSummaryLanguage && !settings->preferredSummaryLanguage->trimmed().isEmpty()) {
        co_return *settings->preferredSummaryLanguage;
      }
      co_return locale_tags::deviceLanguageCountryTag();
    };
  }
  if (!s.confirmDelete) {
    s.confirmDelete = [](QWidget* anchor, QString title, QString message, QString confirm, QString cancel) {
      return app_messenger::confirmDialog(anchor, title, message, confirm, cancel, /*destructive=*/true);
    };
  }
  if (!s.deleteArtifacts) {
    s.deleteArtifacts = [repo = repos.uploads()](QString name) {
      return repo->deleteRecordingArtifactsForCurrentUser(std::move(name));
    };
  }
  if (!s.sharePdf) s.sharePdf = shareRecordingDetailPdf;
  if (!s.openChart) s.openChart = openOdontogramPage;

  // Callbacks that could run after the page is gone hold this guarded pointer, which Qt sets to
  // null when the page is destroyed.
  QPointer<RecordingDetailPage> self(this);
  // 1. The texts.
  {
    RecordingDetailFilesController::Functions f;
    f.fetchTexts = s.fetchTexts;
    f.resolveAudio = s.resolveAudio;
    f.cloudAvailable = s.cloudAvailable;
    // Looked up when the controller asks and not now, so the text is in the language in use at the
    // time of the failure.
    f.failureText = [self] { return self ? l10n::catalogueFor(self.data()).recordings_pane_loadFailed() : QString(); };
    f.onResult = [self](const RecordingDetailFilesRefreshResult& result) {
      if (self) self->_handleFilesRefreshResult(result);
    };
    _files = new RecordingDetailFilesController(fileName, std::move(f), s.timers, this);
    listenTo(_files, &RecordingDetailFilesController::changed, [this] { _onFilesChanged(); });
  }
  // 2. The audio: its panel follows the controller itself; the page rebuilds only for the section.
  _audio = new RecordingDetailAudioController(fileName, *s.audio, s.player, this);
  // 3. The chart marks.
  _odontogram = new RecordingDetailOdontogramController(*s.odontogram, this);
  listenTo(_odontogram, &RecordingDetailOdontogramController::changed, [this] { rebuild(); });
  // 4. The journal template.
  _templates = new RecordingDetailTemplateController(*s.templates, this);
  listenTo(_templates, &RecordingDetailTemplateController::changed, [this] { rebuild(); });
  // The editor shows the controller's text; what the user types goes back through the section.
  listenTo(_templates->promptEditor(), [this] {
    // Typed text reaches promptEditor through onTextChanged and comes back here equal to the
    // editor's, so the editor is left alone. Only a text from elsewhere, such as a newly chosen
    // template, is written into it.
    if (_editor->text() != _templates->promptEditor().value()) _editor->setText(_templates->promptEditor().value());
  });
  // 5. Modes, the clinic, finished uploads.
  mirror<bool>(*s.developerMode, [this](const bool& on) { _developerMode = on; });
  listenTo(*s.integrationMode, [this] { _onIntegrationModeChanged(); });
  // A missing clinic id drops the patient list. A change from one id to another leaves it in
  // place, and showPatientNamePicker loads afresh each time it opens.
  listenStream<std::optional<QString>>(s.clinicIdChanges(), [this](const std::optional<QString>& clinic) {
    if (!clinic) setState([this] { _patientRecords.clear(); });
  });
  // The event's content is not looked at, so any finished upload prompts a refresh, provided the
  // files controller says that it should still poll.
  onEvent<UploadCompleted>([this](const UploadCompleted&) {
    if (_files->shouldPollForFiles()) detach(_files->refresh(), "recordings.page.uploadRefresh");
  });
  addDisposer([this] {
    // Files, audio, template, chart marks: each stops before it goes.
    _files->dispose();
    _audio->dispose();
    _templates->dispose();
    _odontogram->dispose();
  });

  _scroll.setDuration(kScrollMs);
  _scroll.setEasingCurve(QEasingCurve::OutCubic);
  // The scroll bar is looked up at every step because a rebuild can replace the content, or leave
  // none, while the animation is running.
  connect(&_scroll, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    if (_content) _content->scrollArea()->verticalScrollBar()->setValue(value.toInt());
  });

  // Queued so that the loads begin after the constructor has returned and its caller has had the
  // chance to connect to closed().
  QMetaObject::invokeMethod(this, [this] { _start(); }, Qt::QueuedConnection);
  _build();
}

RecordingDetailPage::RecordingDetailPage(std::shared_ptr<RecordingItem> item, QWidget* parent)
    : RecordingDetailPage(std::move(item), Services{}, parent) {}

// The animation stops first because its handler reads the page's content. dispose() is called in
// this destructor's body, while the controllers and members that the disposer uses still exist.
RecordingDetailPage::~RecordingDetailPage() {
  _scroll.stop();
  dispose();
}

bool RecordingDetailPage::isTolbek() const { return _mode == kTolbekMode; }

// The flag lets the first loads start once. The files refresh does not wait for the patients, and
// _mode must be set before the second load, which chooses its patient source by it.
void RecordingDetailPage::_start() {
  if (_started || !mounted()) return;
  _started = true;
  detach(_files->refresh(), "recordings.page.firstRefresh");
  _mode = _services.integrationMode->value();
  detach(_refreshIntegrationDependentData(), "recordings.page.modeData");
}

void RecordingDetailPage::_onIntegrationModeChanged() {
  const QString mode = _services.integrationMode->value();
  // A repeated notification of the same mode must not throw away the loaded patients or start
  // another load.
  if (mode == _mode) return;
  setState([&] {
    _mode = mode;
    _patientRecords.clear();
    _patientLoadError.reset();
    if (!isTolbek()) _configOpen = false;
  });
  if (!isTolbek()) _templates->clearForDizoduRorari();
  detach(_refreshIntegrationDependentData(), "recordings.page.modeData");
}

// Journal mode loads the patients and then the templates, while register mode loads patients only.
// The templates are fetched even after a failed patient load, because _fetchPatientNames records
// its failure in _patientLoadError and does not throw it on.
Task<void> RecordingDetailPage::_refreshIntegrationDependentData() {
  PageLifetime life = lifetime();
  setState([this] {
    _patientRecords.clear();
    _patientLoadError.reset();
    if (!isTolbek()) _configOpen = false;
  });
  if (!isTolbek()) {
    _templates->clearForDizoduRorari();
    co_await _fetchDizoduRorariPatientsAll();
    co_return;
  }
  co_await _fetchPatientNames();
  if (!life.mounted()) co_return;
  RecordingDetailTemplateController* templates = _templates;
  co_await templates->initialize();
}

// Loads the patients alone. Unlike _refreshIntegrationDependentData it leaves the templates and
// the configuration section as they are, so opening the picker does not reset them.
Task<void> RecordingDetailPage::_loadPatientsForMode() {
  if (isTolbek()) {
    co_await _fetchPatientNames();
  } else {
    co_await _fetchDizoduRorariPatientsAll();
  }
}

// Collects the records or the error in locals and writes them to the page only after the lifetime
// check, since the page may be gone when the fetch returns. On an error the list itself is not
// overwritten.
Task<void> RecordingDetailPage::_fetchDizoduRorariPatientsAll() {
  PageLifetime life = lifetime();
  setState([this] { _patientLoadError.reset(); });
  const AppLocalizations* l10n = AppLocalizations::of(this);
  // Copied into the coroutine's frame: _services goes with the page, and the function object must
  // stay alive while its task is awaited.
  auto fetch = _services.fetchRegisterPatients;
  std::optional<QString> error;
  std::optional<QList<PatientSelectionRecord>> records;
  try {
    const std::optional<QList<PatientPickerRecord>> own = co_await fetch();
    // No value means that nobody is signed in and becomes an error text. An empty list is a valid
    // answer and ends with no patients and no error.
    if (!own) {
      error = l10n->recordings_pane_signInToLoadPatients();
    } else {
      QList<PatientSelectionRecord> converted;
      for (const PatientPickerRecord& r : *own) {
        converted.append(PatientSelectionRecord::fromDizoduRorari(r.email, r.firstName, r.fullName, r.lastName, r.id,
                                                                  r.personalId));
      }
      records = std::move(converted);
    }
  } catch (...) {
    qCWarning(lcRecordings).noquote() << QStringLiteral("recordings.page: patients could not be loaded: ") +
                                             exceptionText(std::current_exception());
    error = l10n->recordings_pane_failedToLoadPatients();
  }
  if (!life.mounted()) co_return;
  setState([&] {
    if (records) _patientRecords = std::move(*records);
    _patientLoadError = error;
  });
}

// The journal counterpart of the register load. Each known failure gets its own text, and the
// handlers for the named types stand before the catch-all, which would otherwise take them; a
// status of 503, for example, is shown as "HTTP 503".
Task<void> RecordingDetailPage::_fetchPatientNames() {
  PageLifetime life = lifetime();
  setState([this] { _patientLoadError.reset(); });
  const AppLocalizations* l10n = AppLocalizations::of(this);
  auto fetch = _services.fetchJournalPatients;
  std::optional<QString> error;
  std::optional<QList<PatientSelectionRecord>> records;
  try {
    records = co_await fetch();
  } catch (const TolbekHttpStatusException& e) {
    error = QStringLiteral("HTTP ") + QString::number(e.statusCode());
  } catch (const FormatError&) {
    error = l10n->recordings_page_invalidJson();
  } catch (const BackendFailure& e) {
    // A rejected sign-in gets the text about the expired session instead of the raw failure.
    error = e.code() == QStringLiteral("auth-rejected") ? l10n->recordings_pane_sessionExpired()
                                                        : l10n->recordings_page_patientsFailed(e.toString());
  } catch (...) {
    error = l10n->recordings_page_patientsFailed(exceptionText(std::current_exception()));
  }
  // The log gets a fixed sentence only; the details stay in the message shown to the user.
  if (error) qCWarning(lcRecordings) << "recordings.page: the journal's patients could not be loaded";
  if (!life.mounted()) co_return;
  setState([&] {
    // A fetch that returns no value sets neither records nor error, so the list then stays as it
    // was.
    if (records) _patientRecords = std::move(*records);
    _patientLoadError = error;
  });
}

// Reloads the patients, lets the user choose one and shows the choice before it is stored. The
// page can disappear during each of the three waits, so the lifetime is checked after each one
// before the page is touched.
Task<void> RecordingDetailPage::showPatientNamePicker() {
  PageLifetime life = lifetime();
  QPointer<RecordingDetailPage> self(this);
  auto services = _services;
  const AppLocalizations* l10n = AppLocalizations::of(this);
  co_await _loadPatientsForMode();
  if (!life.mounted()) co_return;
  if (_patientLoadError) {
    showSnack(*_patientLoadError);
    co_return;
  }
  // A copy, because a mode change or a lost clinic can clear _patientRecords while the picker is
  // open.
  const QList<PatientSelectionRecord> records = _patientRecords;
  // The call's arguments end with the statement that makes the task, before the page waits on it.
  Task<std::optional<PatientSelectionRecord>> picking = services.pickPatient(this, records);
  const std::optional<PatientSelectionRecord> chosen = co_await std::move(picking);
  if (!life.mounted() || !chosen) co_return;

  // Shown at once; a link that was not stored puts the previous patient back.
  std::shared_ptr<RecordingItem> item = _item;
  // The item is held by its own shared pointer, so it can be restored from these two values even
  // if the page does not survive the save.
  const QString previousName = item->patientName;
  const QString previousId = item->personalId;
  setState([&] {
    item->patientName = chosen->displayName();
    item->personalId = chosen->personalId;
  });
  // Stays false in both failing cases, a save that answers false and one that throws, so the two
  // share the restore below.
  bool stored = false;
  try {
    const QString fileName = item->fileName;
    const PatientSelectionRecord record = *chosen;
    stored = co_await services.savePatientLink(fileName, record);
    if (!stored) qCWarning(lcRecordings) << "recordings.page: the patient link was not stored: nobody is signed in";
  } catch (...) {
    qCWarning(lcRecordings).noquote() << QStringLiteral("recordings.page: the patient link could not be stored: ") +
                                             exceptionText(std::current_exception());
  }
  if (stored) co_return;
  // Restored before the lifetime check: the item may outlive the page, and a patient whose link
  // was not stored must not stay in it after the page has closed.
  item->patientName = previousName;
  item->personalId = previousId;
  if (!life.mounted()) co_return;
  // The item has been changed already, so nothing is left to do inside; the call is there for the
  // redraw.
  setState([] {});
  showSnack(l10n->recordings_pane_linkFailed());
}

// Asks for a new summary with the current prompt and language, then puts it in the files
// controller. A missing cloud connection ends it before the busy flag is set, so the early returns
// leave nothing to undo.
Task<void> RecordingDetailPage::regenerateSummary() {
  PageLifetime life = lifetime();
  auto services = _services;
  const AppLocalizations* l10n = AppLocalizations::of(this);
  if (!services.cloudAvailable()) {
    showSnack(l10n->recordings_page_signInToRegenerate());
    co_return;
  }
  const QString language = co_await services.targetLanguage();
  if (!life.mounted()) co_return;
  // Read after the wait for the language, so edits made to the prompt in the meantime are
  // included.
  const QString prompt = _templates->currentPrompt();
  setState([this] { _regenerating = true; });
  try {
    const QString fileName = _item->fileName;
    const std::optional<QString> promptArg = prompt;
    const std::optional<QString> languageArg = language;
    const std::optional<RegeneratedSummary> result = co_await services.regenerate(fileName, promptArg, languageArg);
    if (life.mounted()) {
      if (!result) {
        showSnack(l10n->recordings_page_signInToRegenerate());
      } else {
        _item->hasSummary = true;
        // A result without a text passes the summary now held back in, so it is not lost. A text
        // that is set but empty does replace it.
        const std::optional<QString> summary = result->text ? result->text : _files->summary();
        _files->replaceSummary(summary);
        showSnack(l10n->recordings_page_regenerated());
      }
    }
  } catch (...) {
    const QString text = exceptionText(std::current_exception());
    qCWarning(lcRecordings) << "recordings.page: the summary could not be regenerated";
    if (life.mounted()) showSnack(l10n->recordings_page_regenerateFailed(text));
  }
  // Success, a missing sign-in and an exception all arrive here, so the busy flag is cleared on a
  // living page whichever way the call ended.
  if (!life.mounted()) co_return;
  setState([this] { _regenerating = false; });
  // Asked after the flag is cleared and a new summary, if there is one, has been handed over, so
  // the decision rests on the current texts.
  _files->updatePolling();
}

Task<void> RecordingDetailPage::resetTemplateOverride() {
  PageLifetime life = lifetime();
  const AppLocalizations* l10n = AppLocalizations::of(this);
  RecordingDetailTemplateController* templates = _templates;
  const bool reset = co_await templates->resetOverride();
  if (reset && life.mounted()) showSnack(l10n->recordings_page_resetTemplateText());
}

void RecordingDetailPage::toggleConfig() {
  setState([this] { _configOpen = !_configOpen; });
}

void RecordingDetailPage::toggleTranscript() {
  setState([this] { _transcriptOpen = !_transcriptOpen; });
}

// Does not scroll itself: the transcript may still be closed and its anchor not yet placed. It
// leaves _scrollPending for the next _build(), which scrolls once the opened transcript is laid
// out.
void RecordingDetailPage::onOdoMarkTap(const TranscriptMark& mark) {
  _odontogram->activateMark(mark);
  setState([this] {
    _transcriptOpen = true;
    _scrollPending = true;
  });
}

// Scrolls smoothly until the anchor stands at the fraction kScrollAlignment of the viewport's
// height. `attempts` counts the retries that remain, so a call with 2 looks for the anchor at most
// three times.
void RecordingDetailPage::_scrollToAnchor(int attempts) {
  if (!_content) return;
  QWidget* anchor = _anchorKey->currentAnchor();
  QScrollArea* area = _content->scrollArea();
  // The key can still name an anchor outside the current content, and mapTo() needs the target to
  // be an ancestor of the widget, so such an anchor counts as not yet there.
  if (!anchor || !area->widget() || !area->widget()->isAncestorOf(anchor)) {
    // The transcript places its anchor once it has its width: try again on the next turns.
    if (attempts > 0) {
      QPointer<RecordingDetailContent> content = _content;
      QMetaObject::invokeMethod(
          this,
          [this, content, attempts] {
            // A retry belongs to the content it was posted for and lapses once a rebuild has put
            // another in its place.
            if (content && content == _content) _scrollToAnchor(attempts - 1);
          },
          Qt::QueuedConnection);
    }
    return;
  }
  const int y = anchor->mapTo(area->widget(), QPoint(0, 0)).y();
  const int viewport = area->viewport()->height();
  QScrollBar* bar = area->verticalScrollBar();
  // Clamped to the bar's range, as a mark near either end cannot reach the wanted height. If the
  // fraction were 0.25, y = 1000 in a viewport of 600 would give 1000 - 150 = 850, and a bar that
  // ends at 800 would stop there.
  const int target = std::clamp(y - int(viewport * kScrollAlignment), bar->minimum(), bar->maximum());
  // Stopping first lets a new tap take over from a running scroll, starting where the bar stands
  // now.
  _scroll.stop();
  _scroll.setStartValue(bar->value());
  _scroll.setEndValue(target);
  _scroll.start();
}

// _build() offers this action only when the item has a personal number and no save is running. No
// result, or nothing to save, ends without a message; the other outcomes each show one.
Task<void> RecordingDetailPage::saveOdoMarksToChart() {
  PageLifetime life = lifetime();
  const AppLocalizations* l10n = AppLocalizations::of(this);
  RecordingDetailOdontogramController* marks = _odontogram;
  const std::optional<SaveMarksResult> result = co_await marks->saveVisibleMarks(_item->personalId);
  if (!result || !life.mounted()) co_return;
  switch (result->status) {
    case SaveMarksStatus::saved:
      _plainSnack(l10n->odo_overview_savedSnack(result->savedCount()));
      break;
    case SaveMarksStatus::nothingToSave:
      break;
    case SaveMarksStatus::unauthenticated:
      _plainSnack(l10n->odo_page_signIn());
      break;
    case SaveMarksStatus::patientNotFound:
      _plainSnack(l10n->odo_page_patientNotFound());
      break;
    case SaveMarksStatus::error:
      _plainSnack(l10n->odo_saveFailed());
      break;
  }
}

Task<void> RecordingDetailPage::openChart() {
  // The local copy keeps the function alive while the chart is open, even if this page is
  // destroyed in the meantime.
  auto open = _services.openChart;
  OdontogramPage::Inputs inputs{.patientName = _item->patientName,
                                .patientPersonalId = _item->personalId,
                                .draftMarks = _odontogram->visibleMarks(),
                                .recordingId = _item->fileName};
  co_await open(this, std::move(inputs));
}

// The summary is copied before the wait, so a refresh during the export does not change what goes
// into the PDF. The transcript export works the same way.
Task<void> RecordingDetailPage::exportSummaryPdf() {
  const std::optional<QString> text = _files->summary();
  const QString pdfName = QStringLiteral("summary_") + _item->fileName + QStringLiteral(".pdf");
  const QString title = l10n::catalogueFor(this).recordings_page_summary();
  co_await _exportPdf(text, pdfName, title);
}

Task<void> RecordingDetailPage::exportTranscriptPdf() {
  const std::optional<QString> text = _files->transcript();
  const QString pdfName = QStringLiteral("transcript_") + _item->fileName + QStringLiteral(".pdf");
  const QString title = l10n::catalogueFor(this).recordings_page_transcript();
  co_await _exportPdf(text, pdfName, title);
}

// Shared by both exports. Exceptions from sharing are caught here, logged and shown as a message
// if the page still exists, so they do not reach the callers.
Task<void> RecordingDetailPage::_exportPdf(std::optional<QString> text, QString pdfName, QString title) {
  const PageLifetime life = lifetime();
  const AppLocalizations* l10n = AppLocalizations::of(this);
  const QString failed = l10n->local_detail_auditPdfFailed();
  // A missing, an empty and a blank text are treated alike: " \n" trims to nothing and gives a
  // message instead of an empty PDF.
  const QString trimmed = text.value_or(QString()).trimmed();
  if (trimmed.isEmpty()) {
    _plainSnack(l10n->recordings_page_nothingToExport(title));
    co_return;
  }
  const QString patient = _item->patientName.isEmpty() ? l10n->recordings_pane_unknownPatient() : _item->patientName;
  // The file name goes in plain here, whereas the page's header wraps it in bidi_text::isolated.
  const QString dateLine = recordingDetailPdfDateDisplay(
      [l10n](const QString& name) { return l10n->recording_detail_page_recordingFilename(name); }, _item->fileName);
  const QString patientLine = l10n->recordings_pane_patientLine(patient);
  auto share = _services.sharePdf;
  try {
    co_await share(trimmed, pdfName, patientLine, dateLine, title);
  } catch (...) {
    qCWarning(lcRecordings).noquote() << QStringLiteral("recordings.page: the PDF could not be exported: ") +
                                             exceptionText(std::current_exception());
    if (life.mounted()) _plainSnack(failed);
  }
}

// Asks first, then deletes. The texts, the services and the file name are taken before the first
// wait, so the deletion itself reads nothing from the page.
Task<void> RecordingDetailPage::confirmAndDeleteRecording() {
  PageLifetime life = lifetime();
  auto services = _services;
  const AppLocalizations* l10n = AppLocalizations::of(this);
  const QString fileName = _item->fileName;
  const QString title = l10n->recordings_page_deleteRecording();
  const QString message = l10n->recordings_page_deleteMessage();
  const QString confirm = l10n->recordings_page_deleteConfirm();
  const QString cancel = l10n->recordings_page_deleteCancel();
  const bool confirmed = co_await services.confirmDelete(this, title, message, confirm, cancel);
  if (!confirmed || !life.mounted()) co_return;
  bool deleted = false;
  try {
    deleted = co_await services.deleteArtifacts(fileName);
  } catch (...) {
    // The objects before the failing one are gone; the page stays for another try.
    qCWarning(lcRecordings).noquote() << QStringLiteral("recordings.page: the recording could not be deleted: ") +
                                             exceptionText(std::current_exception());
    if (life.mounted()) showSnack(l10n->recordings_pane_deleteFailed());
    co_return;
  }
  if (!deleted || !life.mounted()) co_return;
  // The message comes before the signal, because the handler in openRecordingDetailPage answers
  // closed() by closing the overlay that holds this page.
  showSnack(l10n->recordings_pane_recordingDeleted());
  Q_EMIT closed(true);
}

// Passes a finished refresh on to the item, the marks and the audio, and ends by letting
// _onFilesChanged decide whether the widgets need replacing.
void RecordingDetailPage::_handleFilesRefreshResult(const RecordingDetailFilesRefreshResult& result) {
  if (!mounted()) return;
  if (result.status != RecordingDetailFilesRefreshStatus::loaded) {
    // Any other status leaves the item, the marks and the audio source as they were, but the audio
    // must still learn that the loading has ended.
    _audio->finishLoading();
    return;
  }
  _item->hasTranscript = result.hasTranscript();
  _item->hasSummary = result.hasSummary();
  const QString transcript = result.transcript.value_or(QString());
  // Refreshes can bring the same text again, and only a changed one is handed to the marks. A
  // missing transcript is compared as an empty string.
  if (_markedTranscript != transcript) {
    _markedTranscript = transcript;
    _odontogram->setTranscript(transcript);
  }
  // Kept outside the comparison above so that it also runs when the transcript is the same but
  // another patient has been linked since.
  if (_odontogram->hasMarks()) detach(_odontogram->restoreState(_item->personalId), "recordings.page.restoreMarks");
  if (result.audioResolveError) _audio->setResolveError(result.audioResolveError);
  _audio->setSource(result.audioSource);
  _onFilesChanged();
}

RecordingDetailPage::FilesShown RecordingDetailPage::_filesNow() const {
  return FilesShown{.loading = _files->loading(),
                    .error = _files->error(),
                    .summary = _files->summary(),
                    .transcript = _files->transcript()};
}

// Compares the files' state with the snapshot that the last _build() took. A refresh that brings
// nothing new thus leaves the widgets, and with them the focus and the scroll position, untouched.
void RecordingDetailPage::_onFilesChanged() {
  if (!_builtFiles || *_builtFiles != _filesNow()) rebuild();
}

void RecordingDetailPage::_plainSnack(const QString& text) {
  if (mounted()) app_messenger::showAppSnack(this, text);
}

// Texts and colours are read while the widgets are built, so a new language, direction or palette
// reaches the page only through a rebuild.
void RecordingDetailPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange ||
      event->type() == QEvent::PaletteChange) {
    rebuild();
  }
}

void RecordingDetailPage::rebuild() {
  // On a later turn: a control may ask from its own handler, and several changes make one frame.
  if (!mounted() || _rebuildPosted) return;
  // Three changes in one turn give one build: the first sets the flag and the other two return. It
  // is cleared before _build() runs, so a change made during the build can post another.
  _rebuildPosted = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        _rebuildPosted = false;
        if (mounted()) _build();
      },
      Qt::QueuedConnection);
}

// Replaces the app bar and the body with new ones made from the current state. What has to last
// beyond a build, such as the editor, the open flags, the anchor key and the controllers,
// therefore lives in the page.
void RecordingDetailPage::_build() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  ++_builds;
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, KvTokens::of(this).pageBackground);
  // A colour that differs raises PaletteChange, and changeEvent posts another build. That build
  // sets the same colour, which Qt ignores, so the chain ends there.
  setPalette(palette);

  // Must be read before the old body is deleted. Coming from the spinner or an error there is no
  // content, and the new one starts at 0.
  const int scrolled = _content ? _content->scrollArea()->verticalScrollBar()->value() : 0;
  _builtFiles = _filesNow();
  // Deleted at once and not through deleteLater(), so the old and new widgets never share the
  // layout. This relies on rebuild() posting the work, since a button must not be deleted inside
  // its own handler.
  if (_appBar) delete _appBar.data();
  if (_body) delete _body.data();
  _content = nullptr;
  _failureText.clear();
  _showsProgress = false;

  QPointer<RecordingDetailPage> self(this);
  // Turns a page coroutine into a callback that does nothing once the page is gone and otherwise
  // runs it detached under the given context label.
  auto run = [self](Task<void> (RecordingDetailPage::*action)(), const char* context) {
    return [self, action, context] {
      if (self) detach((self.data()->*action)(), context);
    };
  };
  _appBar = new RecordingDetailAppBar({.title = l10n.recordings_page_title(),
                                       .hasSummary = _files->hasSummary(),
                                       .hasTranscript = _files->hasTranscript(),
                                       .onBack = _services.onBack,
                                       .onDelete = run(&RecordingDetailPage::confirmAndDeleteRecording, "recordings.page.delete"),
                                       .onExportSummary = run(&RecordingDetailPage::exportSummaryPdf, "recordings.page.exportSummary"),
                                       .onExportTranscript =
                                           run(&RecordingDetailPage::exportTranscriptPdf, "recordings.page.exportTranscript")},
                                      this);
  _layout->addWidget(_appBar);

  // Loading takes precedence over an error, and an error over the content, so exactly one of the
  // three bodies is built.
  if (_files->loading()) {
    _showsProgress = true;
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->addWidget(new KvSpinner({}, box), 0, Qt::AlignCenter);
    _body = box;
  } else if (_files->error()) {
    _failureText = *_files->error();
    auto* label = new QLabel(_failureText, this);
    // By default QLabel guesses whether a text is rich text; an error containing something like
    // markup has to appear literally.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(TextStyle{.fontSize = 14}.font(label->font()));
    _body = label;
  } else {
    RecordingDetailContent::Props p;
    const QString fileName = _item->fileName;
    p.header.patientName = _item->patientName;
    p.header.dateLine = recordingDetailPdfDateDisplay(
        [&l10n](const QString& name) { return l10n.recording_detail_page_recordingFilename(bidi_text::isolated(name)); },
        fileName);
    p.header.onPickPatient = run(&RecordingDetailPage::showPatientNamePicker, "recordings.page.linkPatient");
    // Without a patient name the handler stays unset.
    if (!_item->patientName.isEmpty()) p.header.onOpenOdontogram = run(&RecordingDetailPage::openChart, "recordings.page.chart");
    p.journalMode = isTolbek();
    p.developerMode = _developerMode;
    p.configOpen = _configOpen;
    p.onToggleConfig = [self] {
      if (self) self->toggleConfig();
    };
    p.config.loading = _templates->loading();
    p.config.error = _templates->error();
    p.config.onRetry = [self] {
      if (self) detach(self->_templates->initialize(), "recordings.page.retryTemplates");
    };
    p.config.templates = _templates->templates();
    p.config.selectedTemplateId = _templates->selectedTemplateId();
    p.config.editor = _editor;
    p.config.onSelectTemplate = [self](std::optional<QString> id) {
      if (self) detach(self->_templates->applyTemplateSelection(std::move(id)), "recordings.page.selectTemplate");
    };
    p.config.onTextChanged = [self](QString text) {
      if (!self) return;
      // Must come before the move in the next statement, which leaves `text` unspecified. Setting
      // it here also keeps promptEditor equal to the editor, so the listener does not write the
      // text back.
      self->_templates->promptEditor().set(text);
      detach(self->_templates->saveOverride(std::move(text)), "recordings.page.saveOverride");
    };
    p.config.onReset = run(&RecordingDetailPage::resetTemplateOverride, "recordings.page.resetTemplate");
    p.config.regenerating = _regenerating;
    p.config.onRegenerate = run(&RecordingDetailPage::regenerateSummary, "recordings.page.regenerate");

    p.summaryOpen = _summaryOpen;
    p.onToggleSummary = [self] {
      if (self) self->setState([&] { self->_summaryOpen = !self->_summaryOpen; });
    };
    p.summary = _files->summary();

    p.marksOpen = _marksOpen;
    p.onToggleMarks = [self] {
      if (self) self->setState([&] { self->_marksOpen = !self->_marksOpen; });
    };
    p.visibleMarks = _odontogram->visibleMarks();
    p.selectedMarkKey = _odontogram->activeKey();
    p.onMarkTap = [self](const TranscriptMark& mark) {
      if (self) self->onOdoMarkTap(mark);
    };
    p.onDismissMark = [self](const TranscriptMark& mark) {
      if (self) self->_odontogram->dismissMark(mark);
    };
    if (!_item->personalId.trimmed().isEmpty() && !_odontogram->saving()) {
      p.onSaveMarks = run(&RecordingDetailPage::saveOdoMarksToChart, "recordings.page.saveMarks");
    }
    p.savedMarkKeys = _odontogram->savedMarkKeys();
    p.marksKeptForNoAccount = _odontogram->keptForNoAccount();

    p.transcriptOpen = _transcriptOpen;
    p.onToggleTranscript = [self] {
      if (self) self->toggleTranscript();
    };
    p.transcript = _files->transcript();
    p.hasMarks = _odontogram->hasMarks();
    p.anchorKey = _anchorKey;

    p.audioOpen = _audioOpen;
    p.onToggleAudio = [self] {
      if (self) self->setState([&] { self->_audioOpen = !self->_audioOpen; });
    };
    p.audio = _audio;
    _content = new RecordingDetailContent(std::move(p), this);
    _body = _content;
  }
  _layout->addWidget(_body, 1);
  if (_content) {
    // A rebuild keeps the reader's place; a tapped mark scrolls once the new layout is there.
    QPointer<RecordingDetailContent> content = _content;
    // Taking the flag also clears it, so a later rebuild keeps the reader's place instead of
    // jumping to the mark again. A build that shows the spinner or an error does not get here and
    // leaves the request for the next one.
    const bool scrollToMark = std::exchange(_scrollPending, false);
    QMetaObject::invokeMethod(
        this,
        [this, content, scrolled, scrollToMark] {
          if (!content || content != _content) return;
          // The new column's geometry first: the scroll range and the anchor's place follow from it.
          QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
          // Delivering the posted layout events can run other code, so the content is tested again
          // before use.
          if (!content) return;
          // The old position comes back first, so a scroll to a mark starts from where the reader
          // was and not from the top.
          content->scrollArea()->verticalScrollBar()->setValue(scrolled);
          if (scrollToMark) _scrollToAnchor(kScrollAttempts);
        },
        Qt::QueuedConnection);
  }
}

// Completes only once the overlay is gone. The answer is true after a deletion and false for the
// back button, any other way of closing or an overlay that could not be opened.
Task<bool> openRecordingDetailPage(QWidget* context, std::shared_ptr<RecordingItem> item,
                                   RecordingDetailPage::Services services) {
  // Shared between this coroutine and the closed() handler; it stays false unless the page reports
  // a deletion.
  auto deleted = std::make_shared<bool>(false);
  ModalOverlay::Options options;
  options.barrierColor = Qt::transparent;
  options.transitionMs = 180;
  options.slideFraction = 0.04;
  // The builder captures `item` and `services` by reference and moves out of them, so it must run
  // during open() and no more than once.
  QPointer<ModalOverlay> overlay = ModalOverlay::open(context, options, [&](QWidget* parent) -> QWidget* {
    // Replaces any onBack the caller passed in: here, going back means closing the overlay.
    services.onBack = [parent] {
      if (auto* o = qobject_cast<ModalOverlay*>(parent)) o->close();
    };
    auto* page = new RecordingDetailPage(std::move(item), std::move(services), parent);
    QObject::connect(page, &RecordingDetailPage::closed, parent, [parent, deleted](bool wasDeleted) {
      *deleted = wasDeleted;
      // The overlay closes after the answer is written, because the coroutine reads that answer as
      // soon as the overlay has gone.
      if (auto* o = qobject_cast<ModalOverlay*>(parent)) o->close();
    });
    return page;
  });
  if (!overlay) co_return false;
  Task<void> gone = waitUntilGone(overlay.data());
  co_await std::move(gone);
  co_return *deleted;
}
