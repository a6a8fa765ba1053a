// The page of one patient of the own register, pushed from the Patients tab: the health
// declaration (shown, or edited and saved), the patient's cloud recordings five to a page, and the
// patient's bookings, upcoming and past, with a way to plan a new one. The app bar leads to the
// patient's chart and each recording to its own page.
//
// Writes say what happened: "Health declaration saved" and "Booking created" only after a write
// was accepted; a write refused, failed or impossible while signed out shows a failure snack bar
// and leaves the typed answers in place.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QWidget>
#include <functional>
#include <optional>

#include "base/async/task.h"
#include "odontogram/views/odontogram_page.h"
#include "patients/patient_detail_controller.h"
#include "patients/patient_detail_rules.h"
#include "recordings/recording_item.h"
#include "ui/page/notara_page_mixin.h"

class KvIconButton;
class KvLabel;
class PatientBookingsSection;
class PatientHealthDeclarationSection;
class PatientRecordingsSection;
class QVBoxLayout;

class PatientDetailPage : public QWidget, public NotaraPageMixin {
  Q_OBJECT
 public:
  // The collaborators; an empty member takes the product's.
  struct Services {
    PatientDetailController::Services data;
    // Opens the chart; completes when it has closed.
    std::function<Task<void>(QWidget*, OdontogramPage::Inputs)> openChart;
    std::function<void(QWidget*, RecordingItem)> openRecording;
    std::function<Task<std::optional<QDate>>(QWidget*, QDate)> pickDate;
    std::function<Task<std::optional<QTime>>(QWidget*, QTime)> pickTime;
    std::function<Task<std::optional<NewBookingConfig>>(QWidget*, QDateTime)> newBookingDialog;
    std::function<void()> onBack;  // none: no back arrow
  };

  explicit PatientDetailPage(PatientKv patient, QWidget* parent = nullptr);
  PatientDetailPage(PatientKv patient, Services services, QWidget* parent = nullptr);
  ~PatientDetailPage() override;

  PatientDetailController* controller() const { return _controller; }
  KvLabel* titleView() const { return _title; }
  KvIconButton* odontogramButton() const { return _odontogram; }
  PatientHealthDeclarationSection* healthSection() const { return _health; }
  PatientRecordingsSection* recordingsSection() const { return _recordingsView; }
  PatientBookingsSection* bookingsSection() const { return _bookingsView; }

  void _openOdontogram();
  void _openRecording(const PatientRecording& recording);
  Task<void> _planBooking();
  Task<void> _saveAnswers();
  void _cancelAnswerEditing();
  void _onQuickReminderPressed();

 protected:
  void rebuild() override;

 private:
  void showFailure(const QString& text);
  void replaceSection(QWidget*& current, QWidget* next, int index);

  Services _services;
  PatientDetailController* _controller;
  KvLabel* _title = nullptr;
  KvIconButton* _odontogram = nullptr;
  QVBoxLayout* _sections = nullptr;
  QWidget* _sectionsHost = nullptr;
  PatientHealthDeclarationSection* _health = nullptr;
  PatientRecordingsSection* _recordingsView = nullptr;
  PatientBookingsSection* _bookingsView = nullptr;
  QString _healthKey;
  QString _recordingsKey;
  QString _bookingsKey;
};

// Pushes the patient's page over the window of `context`; its back arrow pops it. Completes when
// the page has gone.
Task<void> openPatientDetailPage(QWidget* context, PatientKv patient);
