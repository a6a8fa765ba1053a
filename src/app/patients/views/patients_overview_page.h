// The Patients tab: the clinic's own patient register as one list that a filter narrows, from
// which a patient's page is opened. The page listens to the register once, for the clinic signed
// in when it was made; every new list replaces the patients and the filter runs again, so the
// shown list follows the register while the filter text stays. An error of the live list is
// logged and the last list stays. The shell keeps the page while other tabs are shown.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <functional>

#include "schedule/patient_kv.h"
#include "schedule/patients_repo.h"
#include "ui/page/shell_tab_page_state.h"

class KvCard;
class KvLabel;
class KvPageBody;
class KvSearchField;
class KvTextController;
class QVBoxLayout;

class PatientsOverviewPage : public ShellTabPageState {
  Q_OBJECT
 public:
  // The collaborators; an empty member takes the product's.
  struct Services {
    PatientsRepo::Options patients;
    // Opens the patient's page over the window of the context; default: openPatientDetailPage.
    std::function<void(QWidget*, PatientKv)> openPatient;
  };

  explicit PatientsOverviewPage(QWidget* parent = nullptr);
  explicit PatientsOverviewPage(Services services, QWidget* parent = nullptr);
  ~PatientsOverviewPage() override;

  // The last list delivered, by display name.
  const QList<PatientKv>& allPatients() const { return _allPatients; }
  // The patients that pass the filter, in the same order.
  const QList<PatientKv>& shownPatients() const { return _shownPatients; }

  KvSearchField* searchField() const { return _search; }
  KvTextController* filterController() const { return _filter; }
  // The rows of the last build, one per shown patient.
  const QList<KvCard*>& rows() const { return _rows; }
  // The empty text of the last build; none while patients are shown.
  KvLabel* emptyText() const { return _empty; }

  void _openPatientDetail(const PatientKv& patient);

 protected:
  void buildTab() override;

 private:
  void _applyFilter();
  KvCard* _patientRow(const PatientKv& patient, QWidget* parent);

  Services _services;
  PatientsRepo _repo;
  KvTextController* _filter;
  QList<PatientKv> _allPatients;
  QList<PatientKv> _shownPatients;

  KvLabel* _title = nullptr;
  KvSearchField* _search = nullptr;
  QVBoxLayout* _listColumn = nullptr;
  QWidget* _listHost = nullptr;
  QList<KvCard*> _rows;
  QHash<QString, KvCard*> _rowCache;  // by patient id, for the current list
  KvLabel* _empty = nullptr;
};
