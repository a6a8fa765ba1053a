// Two inputs of the compliance checks read from the clinic's documents:
//   - the delivery of finished cloud summaries to the outside journal system: of the clinic's 25
//     newest backend jobs, each "done" job's recording counts once, as delivered when its
//     delivery receipt exists, as delivered without receipt when its patient link says
//     "Uploaded", else as pending (overdue when created more than 7 days ago);
//   - the share of the clinic's patients (at most 300 read) with a filled-in health declaration.
// Neither read fails: a source that cannot be read gives no statistics, so that the checks built
// on it are unknown. A receipt or link that cannot be read (as opposed to one that does not exist)
// also gives no delivery statistics: counting it as undelivered would report delivered notes as
// missing from the journal whenever the network fails.
#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "audits/compliance_stats.h"
#include "base/async/task.h"

struct ComplianceRepoFields;

class ComplianceRepoInputFetchers {
 public:
  static constexpr int kNewestJobs = 25;
  static constexpr qint64 kOverdueSeconds = 7 * 24 * 3600;
  static constexpr int kSampleNames = 5;
  static constexpr qint64 kPatientLinkMaxBytes = 65'536;
  static constexpr std::chrono::seconds kPatientLinkMissLifetime{60};
  static constexpr int kPatientsRead = 300;

  explicit ComplianceRepoInputFetchers(std::shared_ptr<ComplianceRepoFields> fields);

  Task<std::optional<JournalDeliveryStats>> fetchJournalDelivery(QString clinicId);
  Task<std::optional<PatientComplianceStats>> fetchPatientStats(QString clinicId);

 protected:
  static Task<std::optional<JournalDeliveryStats>> _fetchJournalDelivery(std::shared_ptr<ComplianceRepoFields> fields,
                                                                        QString clinicId);
  static Task<std::optional<PatientComplianceStats>> _fetchPatientStats(std::shared_ptr<ComplianceRepoFields> fields,
                                                                       QString clinicId);

  std::shared_ptr<ComplianceRepoFields> _fields;
};
