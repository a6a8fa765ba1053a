/*
 * Keeps the state behind one patient's page: the answers being edited, the bookings, and the
 * recordings in pages. start() subscribes to the bookings and loads the first page of recordings;
 * after that, state changes are announced through changed(), and the view reads them back. Writes
 * are coroutines that return a WriteOutcome and first check that the clinic signed in is still the
 * one seen at construction. A coroutine can outlive this object, so it works on local copies and
 * checks a QPointer before touching members after an await.
 */
#include "patients/patient_detail_controller.h"

#include <QPointer>

#include "base/async/stream.h"
#include "patients/patients_log.h"
#include "ui/kv/kv_text_field.h"

// The repositories are built from the member `_services`, since the parameter has been moved from
// by then; `_services` must therefore stay declared before them. `_clinicId` is fixed here, and
// later writes are compared with it.
PatientDetailController::PatientDetailController(PatientKv patient, Services services, QObject* parent)
    : QObject(parent),
      _patient(std::move(patient)),
      _services(std::move(services)),
      _patientsRepo(_services.patients),
      _bookingsRepo(_services.bookings),
      _clinicId(_patientsRepo.currentClinicId()) {
  for (const auto& [question, value] : _patient.answers)
    _answerControllers.append({question, new KvTextController(patientDetailAnswerText(&value), this)});
}

PatientDetailController::~PatientDetailController() { _bookingsSub.cancel(); }

// Built on first use. _loadRecordings() asks for it only when the services bring no page loader of
// their own.
RecordingsRepo& PatientDetailController::_recordingsRepo() {
  if (!_recordings) _recordings.emplace(_services.recordings);
  return *_recordings;
}

void PatientDetailController::start() {
  // Without a personal id there is nothing to match bookings by, so no stream is opened; the
  // recordings are loaded all the same.
  if (!_patient.personalId.isEmpty()) {
    const QPointer<PatientDetailController> self(this);
    _bookingsSub = _bookingsRepo.watchByPersonalId(_patient.personalId)
                       .listen(
                           [self](const QList<Booking>& bookings) {
                             if (!self) return;
                             self->_bookings = bookings;
                             Q_EMIT self->changed();
                           },
                           [](std::exception_ptr error) {
                             // An error is only logged: `_bookings` keeps the last list delivered.
                             qCWarning(lcPatients).noquote()
                                 << QStringLiteral("Patient bookings stream error: ") + describeError(error);
                           });
    _listening = true;
  }
  loadRecordings(/*reset=*/true);
}

// ---- Answers ----

void PatientDetailController::startEditing() {
  if (_editing) return;
  _editing = true;
  Q_EMIT changed();
}

// Goes back to the answers in `_patient`, which saveAnswers() updates after a successful write, so
// cancelling returns to the last saved state and not to the one the page opened with.
void PatientDetailController::cancelAnswerEditing() {
  for (const auto& [question, controller] : _answerControllers)
    controller->setText(patientDetailAnswerText(_patient.answers.find(question)));
  _editing = false;
  Q_EMIT changed();
}

Task<PatientDetailController::WriteOutcome> PatientDetailController::saveAnswers() {
  const QPointer<PatientDetailController> self(this);
  QList<std::pair<QString, QString>> typed;
  for (const auto& [question, controller] : _answerControllers) typed.append({question, controller->text()});
  const DocMap changedAnswers = patientDetailChangedAnswers(_patient.answers, typed);
  PatientsRepo repo = _patientsRepo;
  // Covers both no clinic and another one: a page opened under clinic A with B signed in now must
  // not write. Editing stays on, and so does the typed text.
  if (!repo.currentClinicId() || repo.currentClinicId() != _clinicId) {
    qCWarning(lcPatients).noquote()
        << QStringLiteral("Answers of %1 not saved: the patient's clinic is not signed in").arg(_patient.id);
    co_return WriteOutcome::signedOut;
  }
  // An empty map would replace the stored answers under the merge: nothing changed, nothing to write.
  if (!changedAnswers.isEmpty()) {
    // Copied because the catch block needs it after the await, when this object may be gone.
    const QString patientId = _patient.id;
    try {
      Task<void> writing = repo.saveAnswers(patientId, changedAnswers);
      co_await std::move(writing);
    } catch (...) {
      qCWarning(lcPatients).noquote() << QStringLiteral("Answers of %1 not saved: ").arg(patientId) +
                                             describeError(std::current_exception());
      co_return WriteOutcome::failed;
    }
  }
  // The write has succeeded even though the page was closed meanwhile, so the outcome is still
  // `written`; only the update of the members is skipped.
  if (!self) co_return WriteOutcome::written;
  DocMap answers = _patient.answers;
  for (const auto& [question, value] : changedAnswers) answers.insert(question, value);
  _patient = _patient.copyWith(std::move(answers));
  _editing = false;
  Q_EMIT changed();
  co_return WriteOutcome::written;
}

// ---- Bookings ----

Task<PatientDetailController::WriteOutcome> PatientDetailController::createBooking(QDateTime start,
                                                                                  NewBookingConfig config) {
  // Nothing of this object is used after the await, which is why no QPointer is needed here.
  // `_bookings` is left alone too; the listener set up in start() fills it.
  BookingsRepo repo = _bookingsRepo;
  const PatientKv patient = _patient;
  if (!repo.hasCurrentClinic() || repo.currentClinicId() != _clinicId) {
    qCWarning(lcPatients).noquote()
        << QStringLiteral("Booking for %1 not created: the patient's clinic is not signed in").arg(patient.id);
    co_return WriteOutcome::signedOut;
  }
  try {
    Task<void> writing = repo.createBooking(start, config.durationMin, config.note, patient.id, patient.displayName,
                                            patient.personalId);
    co_await std::move(writing);
  } catch (...) {
    qCWarning(lcPatients).noquote() << QStringLiteral("Booking for %1 not created: ").arg(patient.id) +
                                           describeError(std::current_exception());
    co_return WriteOutcome::failed;
  }
  co_return WriteOutcome::written;
}

// ---- Recordings ----

QList<PatientRecording> PatientDetailController::currentRecordings() const {
  // Also covers the time after a reset, when `_pageIndex` is 0 but `_pages` is still empty.
  if (_pageIndex < 0 || _pageIndex >= _pages.size()) return {};
  return _pages[_pageIndex];
}

void PatientDetailController::loadRecordings(bool reset) {
  detach(_loadRecordings(reset), "patient page: load recordings");
}

Task<void> PatientDetailController::_loadRecordings(bool reset) {
  const QPointer<PatientDetailController> self(this);
  _loading = true;
  if (reset) {
    _pages.clear();
    _cursors.clear();
    _pageIndex = 0;
    _morePages = false;
  }
  Q_EMIT changed();
  std::optional<FsDocumentSnapshot> cursor;
  // Continues after the last page loaded, whichever page is on show. On a reset or before any page
  // has arrived, the cursor stays empty and loading begins at the start.
  if (!reset && !_cursors.isEmpty()) cursor = _cursors.last();
  const PatientKv patient = _patient;
  PatientRecordingsPage page;
  try {
    if (_services.loadRecordingsPage) {
      // The copy keeps the function object alive while its task runs, even if this controller and
      // its `_services` are deleted.
      LoadRecordingsPage load = _services.loadRecordingsPage;
      Task<PatientRecordingsPage> loading = load(std::move(cursor), patient);
      page = co_await std::move(loading);
    } else {
      // The repository's steps go on after a closed page has deleted this controller: they run on
      // a copy of their own here.
      RecordingsRepo repo = _recordingsRepo();
      Task<PatientRecordingsPage> loading = repo.loadForPatientPage(std::move(cursor), patient);
      page = co_await std::move(loading);
    }
  } catch (...) {
    qCWarning(lcPatients).noquote() << QStringLiteral("Recordings of %1 not loaded: ").arg(patient.id) +
                                           describeError(std::current_exception());
    // Pages already loaded, the index and `_morePages` stay as they were, so after a failed
    // further page goToNextRecordingsPage() can try again from the same cursor.
    if (!self) co_return;
    _loading = false;
    Q_EMIT changed();
    co_return;
  }
  if (!self) co_return;
  _loading = false;
  // Pages and cursors grow together, so the last cursor belongs to the last page. An empty page is
  // not added, which keeps the user on the page shown; a third filled page moves the index to 2.
  if (!page.recordings.isEmpty()) {
    _pages.append(page.recordings);
    _cursors.append(page.cursor);
    _pageIndex = int(_pages.size()) - 1;
  }
  _morePages = page.hasMore;
  Q_EMIT changed();
}

void PatientDetailController::goToPreviousRecordingsPage() {
  // Blocked while loading, because a page that arrives moves the index to itself.
  if (_loading || _pageIndex <= 0) return;
  --_pageIndex;
  Q_EMIT changed();
}

void PatientDetailController::goToNextRecordingsPage() {
  if (_loading) return;
  // Pages loaded earlier are shown again without a read: with three pages, index 1 moves to 2 at
  // once, and only from index 2 is another page requested, if there is one.
  if (_pageIndex + 1 < _pages.size()) {
    ++_pageIndex;
    Q_EMIT changed();
    return;
  }
  if (_morePages) loadRecordings(/*reset=*/false);
}
