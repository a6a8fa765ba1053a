/*
 * Pins down where the application's documents live and which fixed queries it runs on them.
 * Nothing is sent: references are compared by their path text, and queries through restQuery(),
 * which exposes filters, order and limit before any request is made. A change to a path or filter
 * therefore shows up here without an emulator.
 */
#include <gtest/gtest.h>

#include "cloud/firestore/fs_paths.h"
#include "support/scoped_time_zone.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace fs_paths_test {

namespace {

struct Filter {
  QString field;
  QString op;
  DocValue value;
};

// Copies the filters in the order in which the query holds them; the tests below rely on that
// order when they index the result.
std::vector<Filter> filtersOf(const FsQuery& q) {
  std::vector<Filter> out;
  for (const auto& f : q.restQuery().filters) out.push_back({f.fieldPath, f.op, f.value});
  return out;
}

}  // namespace

TEST(FsPaths, DocumentsAndCollections) {
  // A default-made database is enough, since only paths are read from it.
  FsDatabase db;
  const std::pair<QString, const char*> cases[] = {
      {FsPaths::userDoc("u1", db).path(), "users/u1"},
      {FsPaths::savedReports("u1", db).path(), "users/u1/savedReports"},
      {FsPaths::scans("u1", db).path(), "users/u1/scans"},
      {FsPaths::_clinic("c1", db).path(), "clinics/c1"},
      {FsPaths::bookings("c1", db).path(), "clinics/c1/bookings"},
      {FsPaths::clinicPatients("c1", db).path(), "clinics/c1/patients"},
      {FsPaths::odontogramFindings("c1", "p1", db).path(), "clinics/c1/patients/p1/odontogram_findings"},
      {FsPaths::findingEvents("c1", "p1", db).path(), "clinics/c1/patients/p1/finding_events"},
      {FsPaths::forms("c1", db).path(), "clinics/c1/forms"},
      {FsPaths::complianceAttestations("c1", db).path(), "clinics/c1/complianceAttestations"},
      {FsPaths::journalDelivery("c1", "recording_20240305_070809", db).path(),
       "clinics/c1/journalDeliveries/recording_20240305_070809"},
      {FsPaths::visitAuditConfig("c1", db).path(), "clinics/c1/visitAuditConfig"},
      {FsPaths::visitAudits("c1", db).path(), "clinics/c1/visitAudits"},
      {FsPaths::dashboardCache("c1", db).path(), "clinics/c1/dashboardCache"},
      {FsPaths::signedNotes("c1", db).path(), "clinics/c1/signedNotes"},
      {FsPaths::signedNoteEvents("c1", "job-9", db).path(), "clinics/c1/signedNotes/job-9/events"},
      {FsPaths::deletionEvents("c1", db).path(), "clinics/c1/deletionEvents"},
      {FsPaths::jobs(db).path(), "jobs"},
      {FsPaths::trainingSamples(db).path(), "training_samples"},
      {FsPaths::extractedText(db).path(), "extractedText"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, QString::fromUtf8(expected));

  // An id is one segment: one that would reach another path is refused.
  EXPECT_ANY_THROW(FsPaths::userDoc("u1/../admin", db));
  // An empty id would leave a gap in the path, as in clinics//bookings, so it is refused too.
  EXPECT_ANY_THROW(FsPaths::bookings("", db));
}

TEST(FsPaths, FixedQueries) {
  FsDatabase db;
  const FsQuery byName = FsPaths::patientsByName("c1", db);
  EXPECT_EQ(byName.collectionPath(), QStringLiteral("clinics/c1/patients"));
  // Fatal on a mismatch, because the next lines index the first element.
  ASSERT_EQ(byName.restQuery().orderBy.size(), 1u);
  EXPECT_EQ(byName.restQuery().orderBy[0].fieldPath, QStringLiteral("fullName"));
  EXPECT_FALSE(byName.restQuery().orderBy[0].descending);
  EXPECT_EQ(byName.restQuery().limit, 1000);
  EXPECT_TRUE(byName.restQuery().filters.empty());

  const FsQuery byId = FsPaths::patientByPersonalId("c1", "19800101-1234", db);
  EXPECT_EQ(byId.collectionPath(), QStringLiteral("clinics/c1/patients"));
  // One match is enough for a lookup by personal id, so the query asks for a single document.
  EXPECT_EQ(byId.restQuery().limit, 1);
  const auto idFilters = filtersOf(byId);
  ASSERT_EQ(idFilters.size(), 1u);
  EXPECT_EQ(idFilters[0].field, QStringLiteral("personalId"));
  EXPECT_EQ(idFilters[0].op, QStringLiteral("EQUAL"));
  EXPECT_EQ(idFilters[0].value, DocValue("19800101-1234"));

  const FsQuery findings = FsPaths::odontogramFindingsForRecording("c1", "p1", "rec-7", db);
  EXPECT_EQ(findings.collectionPath(), QStringLiteral("clinics/c1/patients/p1/odontogram_findings"));
  const auto findingFilters = filtersOf(findings);
  ASSERT_EQ(findingFilters.size(), 1u);
  EXPECT_EQ(findingFilters[0].field, QStringLiteral("recordingId"));
  EXPECT_EQ(findingFilters[0].value, DocValue("rec-7"));
  // Unlike the patient queries this one sets no limit, so findings of a recording are not cut off
  // at a fixed number.
  EXPECT_FALSE(findings.restQuery().limit);
}

TEST(FsPaths, ADayOfBookingsSpansExactly86400SecondsAlsoWhenTheClocksChange) {
  // Must come before the dates are built: QDateTime takes midnight in the local zone.
  ScopedTimeZone zone("Europe/Stockholm");
  FsDatabase db;
  // In Stockholm 5 March 2024 has 24 hours, 31 March has 23 and 27 October has 25, as the clocks
  // change on the last two.
  for (const QDate day : {QDate(2024, 3, 5), QDate(2024, 3, 31), QDate(2024, 10, 27)}) {
    const QDateTime start(day, QTime(0, 0));
    const auto filters = filtersOf(FsPaths::bookingsForDay("c1", start, db));
    // One filter on active and two bounds on start, in that order; the lower bound is inclusive
    // and the upper exclusive.
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0].field, QStringLiteral("active"));
    EXPECT_EQ(filters[0].op, QStringLiteral("EQUAL"));
    EXPECT_EQ(filters[0].value, DocValue(true));
    EXPECT_EQ(filters[1].field, QStringLiteral("start"));
    EXPECT_EQ(filters[1].op, QStringLiteral("GREATER_THAN_OR_EQUAL"));
    EXPECT_EQ(filters[2].field, QStringLiteral("start"));
    EXPECT_EQ(filters[2].op, QStringLiteral("LESS_THAN"));
    const PreciseDateTime from(start);
    EXPECT_EQ(filters[1].value, DocValue(from)) << day.toString(Qt::ISODate).toStdString();
    // The end is counted in elapsed time, not taken from the next local midnight. For 31 March the
    // window runs from 23:00 UTC on the 30th to 23:00 UTC on the 31st, which is 01:00 local time
    // on 1 April; for 27 October it ends at 23:00 local time the same day. The LL suffix is needed
    // because 86,400,000,000 microseconds do not fit in 32 bits.
    EXPECT_EQ(filters[2].value, DocValue(from.addMicros(86400LL * 1000 * 1000)))
        << day.toString(Qt::ISODate).toStdString();
  }
}

}  // namespace fs_paths_test
