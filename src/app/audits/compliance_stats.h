// What the automated compliance checks read: plain counts gathered from the clinic's data, each
// absent when its source could not be read (an absent figure makes its check unknown or neutral,
// never fails the evaluation).
#pragma once

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <optional>

// Patients of the clinic and how many of them have a filled-in health declaration.
struct PatientComplianceStats {
  int checked = 0;
  int withDeclaration = 0;
};

// Delivery of finished cloud summaries to the outside journal system.
struct JournalDeliveryStats {
  int checked = 0;
  int pending = 0;                  // not delivered, no receipt
  int overdue = 0;                  // of the pending ones, created more than 7 days ago
  int deliveredWithoutReceipt = 0;  // marked as delivered in the patient link, no receipt
  QStringList sampleNames;          // up to 5 recording names of pending summaries
};

// The device's local job queue.
struct LocalJobsStats {
  int failed = 0;
  int stale = 0;  // neither done nor failed, and created more than 24 hours ago

  friend bool operator==(const LocalJobsStats&, const LocalJobsStats&) = default;
};

// Claims of the last 30 days from the analytics dashboard cache.
struct ClaimsCacheStats {
  int submitted = 0;
  int approved = 0;
  int errors = 0;  // rejected with an error
};

// Claims of the last 90 days (by treatment date) from the analytics gateway.
struct ClaimsBqStats {
  int total = 0;
  int withErrorCode = 0;
  QStringList topErrorCodes;      // "<code> (<count> st)", most frequent first
  bool latencyAvailable = false;  // the submission date could be compared with the treatment date
  int late = 0;                   // submitted more than 14 days after treatment
};

struct ComplianceInputs {
  std::optional<PatientComplianceStats> patients;
  std::optional<JournalDeliveryStats> journalDelivery;
  std::optional<LocalJobsStats> localJobs;
  std::optional<ClaimsCacheStats> claimsCache;
  std::optional<ClaimsBqStats> claimsBq;
  bool tolbekIntegration = false;  // the clinic's journal system is the outside one
};
