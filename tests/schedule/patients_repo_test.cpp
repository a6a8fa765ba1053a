/*
 * Exercises the patient register against a fresh database emulator project, where the owner's
 * client seeds documents past the rules and the repository under test reads or writes them through
 * its own client. One-shot calls are driven to their end by runTask, while the live list is
 * collected by a StreamRecorder and awaited with spinUntil. The tests share the fixture's clinic,
 * which the repository asks for through a callback, so assigning it signs the same repository in
 * or out. Rules must be tightened after seeding and signing in, because a missing clinic ends a
 * call differently from a refusal by the database.
 */
#include <gtest/gtest.h>

#include "schedule/patients_repo.h"
#include "schedule_emulator_fixture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace patients_repo_test {

namespace {

const QString kPatients = QStringLiteral("clinics/clinicA/patients/");

// Nests the answers as healthDeclaration.answers, the place the watched list takes names from; a
// fullName beside healthDeclaration is a different field.
DocMap withAnswers(DocMap answers) { return DocMap{{"healthDeclaration", DocMap{{"answers", std::move(answers)}}}}; }

template <typename T>
QStringList idsOf(const QList<T>& items) {
  QStringList out;
  for (const T& item : items) out << item.id;
  return out;
}

}  // namespace

// Lower-casing puts "anna" before "Bertil", which a plain comparison would reverse since capitals
// sort first. Without a fullName answer the name falls back to the personalId answer ("0101"),
// then to the document id: zz-doc has a fullName, but at the top level and not among the answers.
TEST_F(ScheduleEmulatorTest, PatientListIsOrderedByLowerCasedName) {
  seed(kPatients + "d-b", withAnswers({{"fullName", "Bertil"}}));
  seed(kPatients + "d-a", withAnswers({{"fullName", "anna"}}));
  seed(kPatients + "d-c", withAnswers({{"personalId", "0101"}}));
  seed(kPatients + "zz-doc", {{"fullName", "Not an answer"}});

  StreamRecorder<QList<PatientKv>> list;
  list.listen(patients().watchPatientsKv());
  ASSERT_TRUE(spinUntil([&] { return !list.values.empty(); }));
  QStringList names;
  for (const PatientKv& p : list.last()) names << p.displayName;
  EXPECT_EQ(names, (QStringList{"0101", "anna", "Bertil", "zz-doc"}));
}

TEST_F(ScheduleEmulatorTest, PatientsByNameAndPickerRecords) {
  seed(kPatients + "p1", {{"fullName", "Bo Ek"}, {"personalId", "2020"}, {"email", "bo@x.se"}});
  seed(kPatients + "p2", {{"fullName", "Anna Maria Berg"}, {"personalId", "1912"}});
  seed(kPatients + "p3", {{"personalId", "3030"}});
  seed(kPatients + "p4", {{"fullName", "  "}, {"personalId", "4040"}});
  seed(kPatients + "p5", {{"fullName", "Cecilia"}, {"personalId", " "}});

  PatientsRepo repo = patients();
  // p3 lacks the field the query orders by, so it drops out. p4 has the field, though blank, and
  // its spaces sort ahead of letters.
  EXPECT_EQ(idsOf(runTask(repo.fetchClinicPatients())), (QStringList{"p4", "p2", "p1", "p5"}))
      << "ordered by full name; a document without one is not returned";

  const auto records = runTask(repo.fetchPatientPickerRecordsForCurrentClinic());
  ASSERT_TRUE(records);
  // The picker is stricter than the list: p4 with a blank name and p5 with a blank number are gone
  // too. The name splits at its first space, so "Anna Maria Berg" gives "Anna" and "Maria Berg",
  // and a missing email becomes an empty string.
  EXPECT_EQ(*records, (QList<PatientPickerRecord>{{"p2", "Anna Maria Berg", "1912", "Anna", "Maria Berg", ""},
                                                  {"p1", "Bo Ek", "2020", "Bo", "Ek", "bo@x.se"}}));
}

TEST_F(ScheduleEmulatorTest, SavingAnswersKeepsWhatItDoesNotName) {
  DocMap patient = withAnswers({{"allergies", "none"}, {"medicines", "x"}});
  patient.insert("fullName", "Anna Berg");
  seed(kPatients + "p1", patient);

  // The save merges key by key: medicines is replaced, smoker is added, and allergies and the
  // top-level fullName stay.
  runTask(patients().saveAnswers("p1", {{"medicines", "ibuprofen"}, {"smoker", false}}));
  DocMap expected = withAnswers({{"allergies", "none"}, {"medicines", "ibuprofen"}, {"smoker", false}});
  expected.insert("fullName", "Anna Berg");
  EXPECT_EQ(stored(kPatients + "p1"), expected);

  clinic = std::nullopt;
  runTask(patients().saveAnswers("p1", {{"allergies", "pollen"}}));
  EXPECT_EQ(stored(kPatients + "p1"), expected) << "nothing is written signed out";
}

TEST_F(ScheduleEmulatorTest, RecordingFindingsAreFoundByIdentityNumber) {
  // Both patients carry the number 1912 and both have a finding for rec1, yet the expected result
  // holds findings of pat1 alone.
  seed(kPatients + "pat1", {{"personalId", "1912"}});
  seed(kPatients + "pat2", {{"personalId", "1912"}});
  const QString findings = kPatients + "pat1/odontogram_findings/";
  seed(findings + "f1", {{"id", "stale"},
                         {"fdi", 16},
                         {"type", "caries"},
                         {"surfaces", DocList{"O"}},
                         {"recordingId", "rec1"},
                         {"source", "voice"},
                         {"createdAt", "2024-05-06T08:30:00.000Z"}});
  seed(findings + "f2", {{"fdi", 21}, {"type", "crown"}, {"recordingId", "rec2"}});
  seed(findings + "f3", {{"fdi", "not a tooth"}, {"recordingId", "rec1"}});
  seed(findings + "f4", {{"fdi", 36}, {"type", "restoration"}, {"recordingId", "rec1"}});
  seed(kPatients + "pat2/odontogram_findings/g1", {{"fdi", 11}, {"recordingId", "rec1"}});

  PatientsRepo repo = patients();
  // The padded arguments must match the stored "1912" and "rec1", so both are trimmed before the
  // lookup.
  const auto found = runTask(repo.fetchOdontogramFindingsForCurrentClinic(" 1912 ", " rec1 "));
  ASSERT_TRUE(found);
  ASSERT_EQ(idsOf(*found), (QStringList{"f1", "f4"})) << "the document id, not the stored one; f3 is unreadable";
  EXPECT_EQ(found->at(0).fdi, 16);
  EXPECT_EQ(found->at(0).type, FindingType::caries);
  EXPECT_EQ(found->at(0).source, FindingSource::voice);
  EXPECT_EQ(found->at(0).createdAt.dateTime(), QDateTime(QDate(2024, 5, 6), QTime(8, 30), Qt::UTC));

  EXPECT_TRUE(runTask(repo.fetchOdontogramFindingsForRecording("clinicA", "9999", "rec1")).isEmpty());
  // The fixture's client counts its requests, so an unchanged count shows that a blank argument
  // returns before the database is reached.
  const int before = requests;
  const std::tuple<const char*, const char*, const char*> blanks[] = {
      {"clinicA", " ", "rec1"}, {"clinicA", "1912", ""}, {"  ", "1912", "rec1"}};
  for (const auto& [clinicId, number, recording] : blanks)
    EXPECT_TRUE(runTask(repo.fetchOdontogramFindingsForRecording(clinicId, number, recording)).isEmpty());
  EXPECT_EQ(requests, before) << "blank arguments read nothing";
}

TEST_F(ScheduleEmulatorTest, PatientsSignedOutAndOnDatabaseFailure) {
  // Made once while signed in; its callback reads the clinic at each call, so the assignments
  // below take effect on this same object.
  PatientsRepo repo = patients();

  clinic = std::nullopt;
  StreamRecorder<QList<PatientKv>> none;
  none.listen(repo.watchPatientsKv());
  // Signed out, the watch closes without a value or an error, so the wait is for done.
  ASSERT_TRUE(spinUntil([&] { return none.done; }));
  EXPECT_TRUE(none.values.empty() && none.errors.empty());
  // This fetch fails when signed out, with no cause since no other error lies beneath it, whereas
  // the two calls after it return nullopt.
  const auto signedOut = repoFailureOf([&] { runTask(repo.fetchClinicPatients()); });
  ASSERT_TRUE(signedOut);
  EXPECT_EQ(signedOut->operation(), "patients.fetchClinicPatients");
  EXPECT_FALSE(signedOut->cause());
  EXPECT_EQ(runTask(repo.fetchPatientPickerRecordsForCurrentClinic()), std::nullopt);
  EXPECT_EQ(runTask(repo.fetchOdontogramFindingsForCurrentClinic("1912", "rec1")), std::nullopt);

  clinic = kClinic;
  runTask(emulator->setRules(kDenyAll));
  // The calls for the current clinic delegate, so a failure carries the name of the inner
  // operation, such as fetchPatientPickerRecordsForClinic.
  const std::pair<const char*, std::function<void()>> refused[] = {
      {"patients.fetchClinicPatients", [&] { runTask(repo.fetchClinicPatients()); }},
      {"patients.fetchPatientPickerRecordsForClinic", [&] { runTask(repo.fetchPatientPickerRecordsForCurrentClinic()); }},
      {"patients.fetchOdontogramFindingsForRecording",
       [&] { runTask(repo.fetchOdontogramFindingsForCurrentClinic("1912", "rec1")); }},
  };
  for (const auto& [operation, call] : refused) {
    SCOPED_TRACE(operation);
    const auto failure = repoFailureOf(call);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->operation(), operation);
    EXPECT_EQ(refusalStatus(failure->cause()), 403);
  }
  // Caught by hand because saveAnswers does not wrap its error, and repoFailureOf would report
  // anything but a RepoFailure as a test failure.
  try {
    runTask(repo.saveAnswers("p1", {{"a", 1}}));
    ADD_FAILURE() << "the save did not fail";
  } catch (...) {
    EXPECT_EQ(refusalStatus(std::current_exception()), 403) << "the database's error, unchanged";
  }
  StreamRecorder<QList<PatientKv>> list;
  list.listen(repo.watchPatientsKv());
  ASSERT_TRUE(spinUntil([&] { return !list.errors.empty(); }));
  EXPECT_EQ(refusalStatus(list.errors.front()), 403);
}

}  // namespace patients_repo_test
