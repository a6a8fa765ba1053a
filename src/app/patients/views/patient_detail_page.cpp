/*
 * Shows one patient as three stacked sections, health answers, recordings and bookings, on top of
 * a PatientDetailController that holds the data. The controller's changed signal leads to
 * rebuild(), which puts newly made sections in place of old ones, and user actions go back through
 * callbacks to the controller or to the functions in Services. Those functions open pickers,
 * dialogs and other pages; empty ones get defaults in the constructor. After each wait the
 * asynchronous actions check that the page is still mounted before they use it.
 * openPatientDetailPage hosts the page in an overlay and completes once that is gone.
 */
#include "patients/views/patient_detail_page.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

#include "base/time/app_clock.h"
#include "odontogram/views/overlay_wait.h"
#include "patients/patients_log.h"
#include "patients/views/new_booking_dialog.h"
#include "patients/views/patient_detail_sections.h"
#include "recordings/views/recording_detail_page.h"
#include "recordings/views/recording_detail_sections.h"  // the page header's inline accessors need its views
#include "schedule/views/booking_pickers.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_tokens.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"
#include "ui/theme/symbol_icons.h"
#include "accounts/user_settings_service.h"
#include "base/async/stream.h"
#include "patients/patient_detail_rules.h"

namespace {

// The clinic's own questions first (its form as last loaded), the ready-made ones after them.
QHash<QString, QString> questionLabelsFor(const DocMap& answers, const QString& language) {
  std::optional<HealthFormTemplate> clinicForm;
  // Labels must not keep the page from opening: if reading the form throws, the failure is logged,
  // `clinicForm` stays empty and the labels come from the ready-made form or the keys.
  try {
    clinicForm = UserSettingsService::instance().cachedHealthDeclarationTemplate();
  } catch (...) {
    qCWarning(lcPatients).noquote() << QStringLiteral("The clinic's form could not be read for the answer labels: ") +
                                           describeError(std::current_exception());
  }
  QHash<QString, QString> labels;
  for (const auto& [key, value] : answers) labels.insert(key, patientDetailQuestionLabel(key, language, clinicForm));
  return labels;
}


constexpr SymbolIcon kChartIcon{0xEB4C};       // dentistry
constexpr int kAppBarHeight = 56;
constexpr int kMaxColumnWidth = 860;


// The page's own surface in the theme's page colour: it lies over the shell as a page of its own.
class PageSurface : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), KvTokens::of(this).pageBackground);
  }
};

}  // namespace

PatientDetailPage::PatientDetailPage(PatientKv patient, QWidget* parent)
    : PatientDetailPage(std::move(patient), Services{}, parent) {}

PatientDetailPage::PatientDetailPage(PatientKv patient, Services services, QWidget* parent)
    : QWidget(parent), NotaraPageMixin(this), _services(std::move(services)) {
  setObjectName(QStringLiteral("patientDetailPage"));
  initState();
  // Empty members are filled here, before any button exists, so the actions below call them
  // without checking.
  if (!_services.openChart) _services.openChart = &openOdontogramPage;
  if (!_services.openRecording)
    _services.openRecording = [](QWidget* context, RecordingItem item) {
      // The item moves into shared ownership because the opened page outlasts this callback, which
      // starts the task and returns without waiting for it.
      detach(openRecordingDetailPage(context, std::make_shared<RecordingItem>(std::move(item))),
             "patient page: open a recording");
    };
  if (!_services.pickDate)
    _services.pickDate = [](QWidget* context, QDate initial) {
      // The range reaches back to 2000, so days before today lie within it too and a booking can
      // be entered after the fact.
      return booking_pickers::pickDate(context, initial,
                                       {QDateTime(QDate(2000, 1, 1), QTime(0, 0)), QDateTime(QDate(2100, 1, 1), QTime(0, 0))});
    };
  if (!_services.pickTime) _services.pickTime = &booking_pickers::pickTime;
  if (!_services.newBookingDialog) _services.newBookingDialog = &showNewBookingDialog;

  // The page is the controller's parent, so the controller is deleted with it and the raw pointer
  // needs no delete.
  _controller = new PatientDetailController(std::move(patient), _services.data, this);
  const AppLocalizations& l10n = l10n::catalogueFor(this);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* surface = new PageSurface(this);
  outer->addWidget(surface);
  auto* column = new QVBoxLayout(surface);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new QWidget(surface);
  bar->setObjectName(QStringLiteral("patientDetailAppBar"));
  bar->setFixedHeight(kAppBarHeight);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(12, 0, 12, 0);
  barRow->setSpacing(8);
  // Without an onBack function there is nothing to go back to, so the button is left out.
  if (_services.onBack) {
    auto* back = new KvIconButton({.icon = kBackIcon, .onTap = _services.onBack, .size = 40}, bar);
    back->setObjectName(QStringLiteral("patientDetailBack"));
    barRow->addWidget(back);
  }
  _title = new KvLabel({.text = _controller->patient().displayName, .fontSize = 20, .fontWeight = 600}, bar);
  _title->setObjectName(QStringLiteral("patientDetailTitle"));
  barRow->addWidget(_title, 1, Qt::AlignVCenter);
  // Callbacks hold this guard instead of a bare `this`: it turns null when the page is destroyed,
  // and mounted() is asked as well before anything runs.
  const QPointer<PatientDetailPage> guard(this);
  _odontogram = new KvIconButton({.icon = kChartIcon,
                                  .onTap =
                                      [guard] {
                                        if (guard && guard->mounted()) guard->_openOdontogram();
                                      },
                                  .size = 40,
                                  .tooltip = l10n.patientDetail_odontogram()},
                                 bar);
  _odontogram->setObjectName(QStringLiteral("patientDetailOdontogram"));
  barRow->addWidget(_odontogram);
  column->addWidget(bar);

  _sectionsHost = new QWidget();
  _sections = new QVBoxLayout(_sectionsHost);
  _sections->setContentsMargins(0, 0, 0, 0);
  _sections->setSpacing(16);
  auto* centred = new QWidget();
  auto* centring = new QHBoxLayout(centred);
  centring->setContentsMargins(0, 0, 0, 0);
  // The column alone has a stretch factor, so it takes the width first; beyond its maximum the
  // rest goes to both sides equally. With 1060 px of room the column gets 860 and each side 100.
  centring->addStretch(0);
  centring->addWidget(_sectionsHost, 1);
  centring->addStretch(0);
  // A readable width in a wide window, centred.
  _sectionsHost->setMaximumWidth(kMaxColumnWidth);
  auto* scroll = new KvPaneScroll(centred, QMargins(20, 8, 20, 28), surface);
  scroll->setObjectName(QStringLiteral("patientDetailScroll"));
  column->addWidget(scroll, 1);
  // Built inside the window chain, so the sections take the page's theme as they are made.
  _sections->addStretch(1);

  // The connection is made before start() below, so a change signalled while the controller starts
  // is not missed.
  listenTo(_controller, &PatientDetailController::changed, [this] { rebuild(); });
  // The controller is a child and is deleted only in the base class destructor, after this class's
  // own members are gone. Cutting its signals earlier keeps a late change from reaching rebuild().
  addDisposer([this] { _controller->disconnect(this); });
  // The first build shows the answers the patient came with, before bookings or recordings have
  // arrived.
  rebuild();
  _controller->start();
}

// dispose() has to run here, while the members that its disposers use still exist.
PatientDetailPage::~PatientDetailPage() { dispose(); }

// Puts `next` where `current` was, or at `index` the first time, and updates the caller's pointer
// through the reference.
void PatientDetailPage::replaceSection(QWidget*& current, QWidget* next, int index) {
  if (current) {
    // replaceWidget hands back the layout item of the old widget, which the caller owns; deleting
    // it does not delete the widget.
    delete _sections->replaceWidget(current, next);
    current->hide();
    // The old section may hold the very button whose click led here, so it is only hidden now and
    // deleted once control is back in the event loop.
    current->deleteLater();
  } else {
    // The first build inserts at 0, 1 and 2 in turn, which keeps the constructor's stretch last
    // and the sections at the top.
    _sections->insertWidget(index, next);
  }
  current = next;
}

void PatientDetailPage::rebuild() {
  if (!_sections) return;
  const PatientDetailController& c = *_controller;
  const QPointer<PatientDetailPage> guard(this);
  // Wraps a method without arguments into a guarded callback. It captures by value, as the
  // callbacks live on after this call has returned.
  auto act = [guard](void (PatientDetailPage::*fn)()) {
    return [guard, fn] {
      if (guard && guard->mounted()) (guard.data()->*fn)();
    };
  };

  // The answer fields keep their focus: the section is made again only when what it shows changed.
  QStringList healthParts{c.editingAnswers() ? QStringLiteral("editing") : QStringLiteral("shown")};
  for (const auto& [question, value] : c.patient().answers) healthParts << question << patientDetailAnswerText(&value);
  // The separator keeps neighbouring parts apart: "ab" and "c" give another key than "a" and "bc".
  // Text being typed is not part of the key, so a change in bookings or recordings during editing
  // leaves the fields and their focus alone.
  const QString healthKey = healthParts.join(QChar(0x1f));
  if (!_health || healthKey != _healthKey) {
    _healthKey = healthKey;
    PatientHealthDeclarationSection::Props props;
    props.answers = c.patient().answers;
    // Only the language part of the locale is wanted for the label lookup: "en_GB" becomes "en".
    props.questionLabels = questionLabelsFor(props.answers, l10n::catalogueFor(this).localeName().left(2));
    props.editing = c.editingAnswers();
    props.controllers = c.answerControllers();
    props.onEdit = [guard] {
      if (guard && guard->mounted()) guard->_controller->startEditing();
    };
    props.onSave = [guard] {
      if (guard && guard->mounted()) detach(guard->_saveAnswers(), "patient page: save answers");
    };
    props.onCancel = act(&PatientDetailPage::_cancelAnswerEditing);
    props.onSendReminder = act(&PatientDetailPage::_onQuickReminderPressed);
    // A typed member pointer cannot bind to QWidget*&, so it goes through this local and is cast
    // back. The cast holds because the widget now in it is the section just made.
    QWidget* current = _health;
    replaceSection(current, new PatientHealthDeclarationSection(std::move(props), _sectionsHost), 0);
    _health = static_cast<PatientHealthDeclarationSection*>(current);
  }

  PatientRecordingsSection::Props recordings;
  recordings.recordings = c.currentRecordings();
  recordings.loading = c.loadingRecordings();
  recordings.pageIndex = c.pageIndex();
  recordings.pageSize = PatientDetailController::kPageSize;
  recordings.canGoPrevious = c.canGoPrevious();
  recordings.canGoNext = c.canGoNext();
  recordings.onPrevious = [guard] {
    if (guard && guard->mounted()) guard->_controller->goToPreviousRecordingsPage();
  };
  recordings.onNext = [guard] {
    if (guard && guard->mounted()) guard->_controller->goToNextRecordingsPage();
  };
  recordings.onOpen = [guard](const PatientRecording& recording) {
    if (guard && guard->mounted()) guard->_openRecording(recording);
  };
  QWidget* currentRecordings = _recordingsView;
  // This section is made again at every change, unlike the health section: it has no typed text to
  // lose, and paging and loading both alter it.
  replaceSection(currentRecordings, new PatientRecordingsSection(std::move(recordings), _sectionsHost), 1);
  _recordingsView = static_cast<PatientRecordingsSection*>(currentRecordings);

  // Split again at every build: a booking moves to the past as its start passes.
  const BookingTimeline timeline = BookingTimeline::split(c.bookings(), AppClock::now());
  PatientBookingsSection::Props bookings;
  bookings.upcoming = timeline.upcoming;
  bookings.past = timeline.past;
  bookings.onPlanBooking = [guard] {
    if (guard && guard->mounted()) detach(guard->_planBooking(), "patient page: plan a booking");
  };
  QWidget* currentBookings = _bookingsView;
  replaceSection(currentBookings, new PatientBookingsSection(std::move(bookings), _sectionsHost), 2);
  _bookingsView = static_cast<PatientBookingsSection*>(currentBookings);
}

// ---- Actions ----

void PatientDetailPage::_openOdontogram() {
  const PatientKv& patient = _controller->patient();
  // The chart is told whose it is only by name and identity number; with neither, the tap does
  // nothing. One of the two is enough.
  if (patient.displayName.isEmpty() && patient.personalId.isEmpty()) return;
  OdontogramPage::Inputs inputs;
  inputs.patientName = patient.displayName;
  inputs.patientPersonalId = patient.personalId;
  detach(_services.openChart(this, std::move(inputs)), "patient page: open the chart");
}

void PatientDetailPage::_openRecording(const PatientRecording& recording) {
  const PatientKv& patient = _controller->patient();
  // The name and identity number come from the page's patient, not from the recording.
  _services.openRecording(this, PatientRecordingLibraryItem::toRecordingItem(recording, patient.displayName,
                                                                            patient.personalId));
}

void PatientDetailPage::_cancelAnswerEditing() { _controller->cancelAnswerEditing(); }

void PatientDetailPage::_onQuickReminderPressed() { showSnack(l10n::catalogueFor(this).patientDetail_reminderMissing()); }

Task<void> PatientDetailPage::_saveAnswers() {
  // Taken before the wait and kept in the coroutine: the page may be destroyed by the time it
  // resumes, and asking `this` whether it is mounted would then read freed memory.
  const PageLifetime life = lifetime();
  Task<PatientDetailController::WriteOutcome> saving = _controller->saveAnswers();
  const PatientDetailController::WriteOutcome outcome = co_await std::move(saving);
  if (!life.mounted()) co_return;
  // Only the message is chosen here. Leaving edit mode after a successful write is up to the
  // controller, and after the other two outcomes the typed texts stay in the fields.
  switch (outcome) {
    case PatientDetailController::WriteOutcome::written: showSnack(l10n::catalogueFor(this).patientDetail_answersSaved()); break;
    case PatientDetailController::WriteOutcome::signedOut: showFailure(l10n::catalogueFor(this).patientDetail_answersSignedOut()); break;
    case PatientDetailController::WriteOutcome::failed: showFailure(l10n::catalogueFor(this).patientDetail_answersNotSaved()); break;
  }
}

// Asks for date, time and details one after the other and writes only at the end, so giving up at
// any question leaves nothing behind.
Task<void> PatientDetailPage::_planBooking() {
  const PageLifetime life = lifetime();
  const QDateTime now = AppClock::now().toLocalTime();
  Task<std::optional<QDate>> pickingDate = _services.pickDate(this, now.date());
  const std::optional<QDate> date = co_await std::move(pickingDate);
  if (!date || !life.mounted()) co_return;
  // The picker opens at the current minute with the seconds dropped: 14:37:52 gives 14:37.
  Task<std::optional<QTime>> pickingTime = _services.pickTime(this, QTime(now.time().hour(), now.time().minute()));
  const std::optional<QTime> time = co_await std::move(pickingTime);
  if (!time || !life.mounted()) co_return;
  // The two answers become one moment in the clock zone of this device, on a whole minute. A
  // picked 2025-03-12 and 09:30 start at 09:30 local time.
  const QDateTime start(*date, QTime(time->hour(), time->minute()), Qt::LocalTime);
  Task<std::optional<NewBookingConfig>> asking = _services.newBookingDialog(this, start);
  const std::optional<NewBookingConfig> config = co_await std::move(asking);
  if (!config || !life.mounted()) co_return;
  // The bookings list is not touched here; it follows the controller's own listening and its
  // changed signal.
  Task<PatientDetailController::WriteOutcome> creating = _controller->createBooking(start, *config);
  const PatientDetailController::WriteOutcome outcome = co_await std::move(creating);
  if (!life.mounted()) co_return;
  switch (outcome) {
    case PatientDetailController::WriteOutcome::written: showSnack(l10n::catalogueFor(this).patientDetail_bookingCreated()); break;
    case PatientDetailController::WriteOutcome::signedOut: showFailure(l10n::catalogueFor(this).patientDetail_bookingSignedOut()); break;
    case PatientDetailController::WriteOutcome::failed: showFailure(l10n::catalogueFor(this).patientDetail_bookingNotCreated()); break;
  }
}

void PatientDetailPage::showFailure(const QString& text) {
  if (!mounted()) return;
  SnackOptions options;
  options.icon = SnackIcon::failure();
  app_messenger::showAppSnack(this, text, std::move(options));
}

Task<void> openPatientDetailPage(QWidget* context, PatientKv patient) {
  ModalOverlay::Options options;
  options.barrierColor = Qt::transparent;
  options.transitionMs = 180;
  options.slideFraction = 0.04;
  // The builder moves `patient` out, so it can serve one call only. It captures by reference into
  // this coroutine's frame, which is kept alive by the wait at the end.
  QPointer<ModalOverlay> overlay = ModalOverlay::open(context, options, [&](QWidget* parent) -> QWidget* {
    PatientDetailPage::Services services;
    services.onBack = [parent] {
      if (auto* o = qobject_cast<ModalOverlay*>(parent)) o->close();
    };
    return new PatientDetailPage(std::move(patient), std::move(services), parent);
  });
  // If no overlay could be opened, the task completes at once.
  if (!overlay) co_return;
  // Waiting here lets a caller that awaits this task go on only after the page has left the
  // screen.
  Task<void> gone = waitUntilGone(overlay.data());
  co_await std::move(gone);
}
