// The state and actions of the patient page, without widgets: the patient and its answers being
// edited, the patient's bookings as they change, and the patient's cloud recordings five to a
// page, loaded one page at a time and kept in memory once loaded.
//
// Saving writes only the answers whose text was changed, merged into the stored declaration, so
// an untouched number, yes/no or list answer keeps its kind. Writes report what really happened:
// nothing is written while nobody is signed in, and that is reported as such, not as saved. The
// patient belongs to the clinic signed in when the page opened: once another clinic is signed in,
// no write goes anywhere (reported as signed out), so one clinic's patient never lands in another.
//
// A recordings load that fails clears the loading flag again: Next retries a later page, and a
// failed first page is loaded again when the page is opened again. Results that arrive after the
// controller is gone are dropped.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "base/async/subscription.h"
#include "base/async/task.h"
#include "patients/patient_detail_rules.h"
#include "recordings/recordings_repo.h"
#include "schedule/booking.h"
#include "schedule/bookings_repo.h"
#include "schedule/patient_kv.h"
#include "schedule/patients_repo.h"

class KvTextController;

class PatientDetailController : public QObject {
  Q_OBJECT
 public:
  static constexpr int kPageSize = 5;

  using LoadRecordingsPage = std::function<Task<PatientRecordingsPage>(std::optional<FsDocumentSnapshot>, PatientKv)>;

  // The collaborators; an empty member takes the product's.
  struct Services {
    PatientsRepo::Options patients;
    BookingsRepo::Options bookings;
    RecordingsRepo::Options recordings;
    LoadRecordingsPage loadRecordingsPage;  // default: RecordingsRepo::loadForPatientPage
  };

  enum class WriteOutcome { written, signedOut, failed };

  PatientDetailController(PatientKv patient, Services services, QObject* parent = nullptr);
  ~PatientDetailController() override;

  // Listens to the patient's bookings (only with an identity number) and loads the first page of
  // recordings. Call once.
  void start();

  const PatientKv& patient() const { return _patient; }

  // ---- Answers ----
  bool editingAnswers() const { return _editing; }
  // One controller per answer the patient had when the page opened, in the answers' order.
  const QList<std::pair<QString, KvTextController*>>& answerControllers() const { return _answerControllers; }
  void startEditing();
  // Puts the stored answers back into the controllers and stops editing.
  void cancelAnswerEditing();
  // Writes the changed answers. Written: editing stops and the patient holds the new answers.
  // Otherwise editing goes on with the typed texts.
  Task<WriteOutcome> saveAnswers();

  // ---- Bookings ----
  bool listensToBookings() const { return _listening; }
  const QList<Booking>& bookings() const { return _bookings; }
  Task<WriteOutcome> createBooking(QDateTime start, NewBookingConfig config);

  // ---- Recordings ----
  QList<PatientRecording> currentRecordings() const;
  int pageIndex() const { return _pageIndex; }
  int loadedPageCount() const { return int(_pages.size()); }
  bool loadingRecordings() const { return _loading; }
  bool morePages() const { return _morePages; }
  bool canGoPrevious() const { return !_loading && _pageIndex >= 1; }
  bool canGoNext() const { return !_loading && (_pageIndex + 1 < _pages.size() || _morePages); }
  void loadRecordings(bool reset);
  void goToNextRecordingsPage();
  void goToPreviousRecordingsPage();

 Q_SIGNALS:
  void changed();

 private:
  Task<void> _loadRecordings(bool reset);
  RecordingsRepo& _recordingsRepo();

  PatientKv _patient;
  Services _services;
  PatientsRepo _patientsRepo;
  BookingsRepo _bookingsRepo;
  std::optional<QString> _clinicId;  // of the patient: the clinic signed in at the opening
  std::optional<RecordingsRepo> _recordings;  // made on first use

  bool _editing = false;
  QList<std::pair<QString, KvTextController*>> _answerControllers;

  bool _listening = false;
  Subscription _bookingsSub;
  QList<Booking> _bookings;

  QList<QList<PatientRecording>> _pages;
  QList<std::optional<FsDocumentSnapshot>> _cursors;
  int _pageIndex = 0;
  bool _morePages = false;
  bool _loading = false;
};
