// The patient page's state without a screen: paging through the recordings with a scripted
// loader (one load per new page, none when going back, an empty next page, a failed load that
// must not leave the page stuck), editing and cancelling answers, and, over the document-database
// emulator, saving only the changed answers and reporting writes that did not happen.
#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QDateTime>
#include <deque>
#include <stdexcept>

#include "patients/patient_detail_controller.h"
#include "schedule/schedule_emulator_fixture.h"
#include "cloud/storage/storage_miss_cache.h"
#include "support/async_test.h"
#include "support/storage_test_env.h"
#include "support/detached_work.h"
#include "ui/kv/kv_text_field.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace patient_detail_controller_test {

namespace {

// The trailing slash lets a test append a bare id: kPatients + "p1" is the document path
// "clinics/clinicA/patients/p1".
const QString kPatients = QStringLiteral("clinics/clinicA/patients/");
using Outcome = PatientDetailController::WriteOutcome;

PatientRecording recording(const QString& name) {
  PatientRecording r;
  r.audioFileName = name;
  r.hasAudio = true;
  return r;
}

// The prefix marks which load filled a page, so a test can tell pages apart by their first name:
// page("b", 2, false) holds "b-0.m4a" and "b-1.m4a". A count of 0 gives an empty page, and `more`
// is set independently of the count.
PatientRecordingsPage page(const QString& prefix, int count, bool more) {
  PatientRecordingsPage p;
  for (int i = 0; i < count; ++i) p.recordings << recording(QStringLiteral("%1-%2.m4a").arg(prefix).arg(i));
  p.hasMore = more;
  return p;
}

// A loader that answers from a script of pages (or failures) and counts its calls.
struct ScriptedLoader {
  // One entry is taken from the front for each load, so a test must script at least as many
  // entries as the loads it causes: front() on an empty deque is undefined. An entry may throw
  // instead of returning, which scripts a failed load.
  std::deque<std::function<PatientRecordingsPage()>> script;
  // Counted when a load begins, not when it answers, so tests that need the result also wait for
  // loadingRecordings() to turn false.
  int calls = 0;

  // The function keeps a pointer to this loader, which must therefore outlive the controllers that
  // use it; the tests declare it first. The cursor and the patient passed in are ignored: order
  // alone decides the answer.
  PatientDetailController::LoadRecordingsPage function() {
    return [this](std::optional<FsDocumentSnapshot>, PatientKv) -> Task<PatientRecordingsPage> {
      ++calls;
      // The entry is moved into the coroutine's own frame before the wait. Captures live in the
      // function object and not in the frame, and that object may go with its controller while the
      // load sleeps, so nothing after the wait may use the captured pointer.
      auto next = script.front();
      script.pop_front();
      // Answers on a later turn of the event loop, as the database does.
      Task<void> nextTurn = QCoro::sleepFor(std::chrono::milliseconds(0));
      co_await std::move(nextTurn);
      // Run only after the wait, so a throwing entry fails the load from a later turn, through the
      // task, and not inside the call that started it.
      PatientRecordingsPage result = next();
      co_return result;
    };
  }
};

// The answers go through the same parsing as a stored document. The identity number is set
// afterwards and so replaces whatever the parsing found; pass an empty string for a patient
// without one.
PatientKv patientWith(DocMap answers, QString personalId = QStringLiteral("19121212-1212")) {
  PatientKv p = PatientKv::fromFirestore(DocMap{{"healthDeclaration", DocMap{{"answers", std::move(answers)}}}},
                                         QStringLiteral("p1"));
  p.personalId = std::move(personalId);
  return p;
}

// An empty page gives an empty string, since first() may not be called on an empty list.
QString firstName(const PatientDetailController& c) {
  const auto recordings = c.currentRecordings();
  return recordings.isEmpty() ? QString() : recordings.first().audioFileName;
}

// No clinic is signed in for patients or bookings and no database is set, so these tests run
// without the emulator; the recordings come from the script alone.
PatientDetailController::Services signedOutServices(ScriptedLoader& loader) {
  PatientDetailController::Services services;
  services.patients.currentClinicId = [] { return std::optional<QString>(); };
  services.bookings.currentClinicId = [] { return std::optional<QString>(); };
  services.loadRecordingsPage = loader.function();
  return services;
}

}  // namespace

// Four steps forward cost only two loads after the first page's: "b" is loaded, shown again from
// memory after going back, and "c" is loaded but empty. That makes three calls for three scripted
// pages.
TEST(PatientDetailController, PagesLoadOnceAndAnEmptyNextPageKeepsTheIndex) {
  ScriptedLoader loader;
  loader.script = {[] { return page("a", 5, true); }, [] { return page("b", 5, true); },
                   [] { return page("c", 0, false); }};
  PatientDetailController c(patientWith({}), signedOutServices(loader));
  c.start();
  EXPECT_TRUE(c.loadingRecordings());
  EXPECT_FALSE(c.canGoNext()) << "nothing acts while a page loads";
  ASSERT_TRUE(spinUntil([&] { return !c.loadingRecordings(); }));
  EXPECT_EQ(firstName(c), "a-0.m4a");
  EXPECT_FALSE(c.canGoPrevious());
  EXPECT_TRUE(c.canGoNext());

  c.goToNextRecordingsPage();
  ASSERT_TRUE(spinUntil([&] { return !c.loadingRecordings(); }));
  EXPECT_EQ(loader.calls, 2);
  EXPECT_EQ(c.pageIndex(), 1);
  EXPECT_EQ(firstName(c), "b-0.m4a");

  // Going back needs no wait: the index and the recordings are checked in the same turn.
  c.goToPreviousRecordingsPage();
  EXPECT_EQ(c.pageIndex(), 0);
  EXPECT_EQ(firstName(c), "a-0.m4a");
  c.goToNextRecordingsPage();
  EXPECT_FALSE(c.loadingRecordings());
  EXPECT_EQ(c.pageIndex(), 1) << "a loaded page is shown again without a load";
  EXPECT_EQ(loader.calls, 2);

  // Page "b" promised more, so this step does load. The empty answer then has to withdraw that
  // promise, or Next would stay enabled with nothing behind it.
  c.goToNextRecordingsPage();
  ASSERT_TRUE(spinUntil([&] { return !c.loadingRecordings(); }));
  EXPECT_EQ(loader.calls, 3);
  EXPECT_EQ(c.pageIndex(), 1) << "an empty next page keeps the index";
  EXPECT_EQ(firstName(c), "b-0.m4a");
  EXPECT_FALSE(c.canGoNext());
  EXPECT_TRUE(c.canGoPrevious());
}

TEST(PatientDetailController, AFailedLoadClearsTheLoadingFlagAndNextRetries) {
  ScriptedLoader loader;
  loader.script = {[] { return page("a", 5, true); },
                   []() -> PatientRecordingsPage { throw std::runtime_error("jobs query refused"); },
                   [] { return page("b", 2, false); }};
  PatientDetailController c(patientWith({}), signedOutServices(loader));
  c.start();
  ASSERT_TRUE(spinUntil([&] { return !c.loadingRecordings(); }));
  c.goToNextRecordingsPage();
  // Waiting for the call count as well as the flag makes sure the second load really ran, and that
  // the idle state from before it is not taken for its end.
  ASSERT_TRUE(spinUntil([&] { return loader.calls == 2 && !c.loadingRecordings(); }));
  EXPECT_EQ(c.pageIndex(), 0);
  EXPECT_TRUE(c.canGoNext()) << "the failed page can be asked for again";
  EXPECT_FALSE(c.canGoPrevious());

  c.goToNextRecordingsPage();
  ASSERT_TRUE(spinUntil([&] { return loader.calls == 3 && !c.loadingRecordings(); }));
  EXPECT_EQ(c.pageIndex(), 1);
  // Two recordings are page "b"; the first page, with its five, is no longer the one shown.
  EXPECT_EQ(c.currentRecordings().size(), 2);
}

TEST(PatientDetailController, ResultsAfterTheControllerWentAreDropped) {
  ScriptedLoader loader;
  loader.script = {[] { return page("a", 5, true); }};
  // Held by pointer so that the test can destroy it in the middle of a load, while the loader
  // lives on.
  auto c = std::make_unique<PatientDetailController>(patientWith({}), signedOutServices(loader));
  c->start();
  c.reset();
  // The script empties when the loader takes its entry, before its wait, so this alone does not
  // show that the load has resumed. The events pumped next give it the time to.
  ASSERT_TRUE(spinUntil([&] { return loader.script.empty(); }));
  pumpEvents(20);  // the load resumes after its owner went, and must not touch it
}

TEST(PatientDetailController, CancelRestoresTheStoredAnswers) {
  ScriptedLoader loader;
  loader.script = {[] { return page("a", 0, false); }};
  // A number, a null and a boolean, each edited as text. The indexes below follow this order: 0 is
  // "age", 1 is "notes", 2 is "smoker". The controller is never started, so the scripted page
  // stays unused.
  PatientDetailController c(patientWith({{"age", 3}, {"notes", DocValue()}, {"smoker", true}}), signedOutServices(loader));
  ASSERT_EQ(c.answerControllers().size(), 3);
  EXPECT_EQ(c.answerControllers()[0].second->text(), "3");
  EXPECT_EQ(c.answerControllers()[1].second->text(), "") << "a null answer is empty text";
  EXPECT_EQ(c.answerControllers()[2].second->text(), "true");

  c.startEditing();
  c.answerControllers()[0].second->setText("44");
  c.answerControllers()[1].second->setText("typed");
  c.cancelAnswerEditing();
  EXPECT_FALSE(c.editingAnswers());
  EXPECT_EQ(c.answerControllers()[0].second->text(), "3");
  EXPECT_EQ(c.answerControllers()[1].second->text(), "");
}

TEST(PatientDetailController, WithoutAnIdentityNumberNoBookingsAreWatched) {
  ScriptedLoader loader;
  // Two pages because both controllers draw from this one script, one load each.
  loader.script = {[] { return page("a", 0, false); }, [] { return page("a", 0, false); }};
  PatientDetailController without(patientWith({}, QString()), signedOutServices(loader));
  without.start();
  EXPECT_FALSE(without.listensToBookings());
  // Signed out like the first, and different only in having an identity number, so that number
  // alone accounts for the different result.
  PatientDetailController with(patientWith({}), signedOutServices(loader));
  with.start();
  EXPECT_TRUE(with.listensToBookings());
  ASSERT_TRUE(spinUntil([&] { return !without.loadingRecordings() && !with.loadingRecordings(); }));
}

// ---- Over the emulator ----

class PatientDetailEmulatorTest : public ScheduleEmulatorTest {
 protected:
  // The clinic is read anew at each call, so a test can sign out or change clinic under an open
  // controller by assigning `clinic`. Each call also refills the script with four empty pages,
  // enough for four loads.
  PatientDetailController::Services services() {
    PatientDetailController::Services s;
    s.patients = {[this] { return clinic; }, {}, db.get()};
    s.bookings = {[this] { return clinic; }, db.get()};
    s.loadRecordingsPage = loader.function();
    loader.script.assign(4, [] { return page("a", 0, false); });
    return s;
  }
  ScriptedLoader loader;
};

// The fields hold text, so writing every answer back would turn the number 3 into "3" and flatten
// the boolean and the list. The seeded answers mix these kinds so that such a change would show.
TEST_F(PatientDetailEmulatorTest, SavingWritesOnlyTheChangedAnswersSoTheOthersKeepTheirKind) {
  const DocMap answers{{"fullName", "Anna Berg"}, {"age", 3},
                       {"smoker", false},        {"medicines", DocList{DocValue("a"), DocValue("b")}},
                       {"allergies", "none"}};
  seed(kPatients + "p1", DocMap{{"fullName", "Anna Berg"}, {"healthDeclaration", DocMap{{"answers", answers}}}});
  PatientDetailController c(PatientKv::fromFirestore(stored(kPatients + "p1"), "p1"), services());
  c.startEditing();
  for (const auto& [question, controller] : c.answerControllers())
    if (question == "allergies") controller->setText("pollen");

  EXPECT_EQ(runTask(c.saveAnswers()), Outcome::written);
  EXPECT_FALSE(c.editingAnswers());
  DocMap expected = answers;
  expected.insert("allergies", "pollen");
  EXPECT_EQ(stored(kPatients + "p1").value("healthDeclaration").toMap().value("answers").toMap(), expected);
  EXPECT_EQ(c.patient().answers, expected) << "the page shows what is stored";

  // Nothing changed: nothing to write, and the stored answers stay whole.
  c.startEditing();
  // A save without changes also reports `written`, so that outcome does not prove that a write
  // took place.
  EXPECT_EQ(runTask(c.saveAnswers()), Outcome::written);
  EXPECT_EQ(stored(kPatients + "p1").value("healthDeclaration").toMap().value("answers").toMap(), expected);
}

// One controller meets three obstacles in turn: nobody signed in, another clinic signed in, and
// rules that deny everything. The typed "pollen" has to survive each, since the next attempt saves
// it again.
TEST_F(PatientDetailEmulatorTest, WritesThatDidNotHappenAreNotReportedAsDone) {
  seed(kPatients + "p1", DocMap{{"healthDeclaration", DocMap{{"answers", DocMap{{"allergies", "none"}}}}}});
  PatientDetailController c(PatientKv::fromFirestore(stored(kPatients + "p1"), "p1"), services());
  c.startEditing();
  c.answerControllers()[0].second->setText("pollen");
  const QDateTime start(QDate(2030, 1, 2), QTime(9, 30), Qt::LocalTime);

  clinic = std::nullopt;
  EXPECT_EQ(runTask(c.saveAnswers()), Outcome::signedOut);
  EXPECT_TRUE(c.editingAnswers()) << "the typed answers stay for another try";
  EXPECT_EQ(c.answerControllers()[0].second->text(), "pollen");
  EXPECT_EQ(runTask(c.createBooking(start, {45, std::nullopt})), Outcome::signedOut);
  EXPECT_TRUE(storedBookings().empty());

  // Another clinic signed in since the page opened: its patient is written nowhere.
  clinic = QStringLiteral("clinicB");
  // The outcome is signedOut although a clinic is signed in, because it is not the one the page
  // was opened under.
  EXPECT_EQ(runTask(c.saveAnswers()), Outcome::signedOut);
  EXPECT_EQ(runTask(c.createBooking(start, {45, std::nullopt})), Outcome::signedOut);
  EXPECT_EQ(runTask(FsPaths::bookings(QStringLiteral("clinicB"), *ownerDb).get()).docs.size(), 0u);
  EXPECT_TRUE(stored(QStringLiteral("clinics/clinicB/patients/p1")).isEmpty());

  // The clinic has to come back before the rules are tightened; otherwise the save would end as
  // signedOut and never reach the refusal that gives `failed`.
  clinic = kClinic;
  runTask(emulator->setRules(kDenyAll));
  EXPECT_EQ(runTask(c.saveAnswers()), Outcome::failed);
  EXPECT_TRUE(c.editingAnswers());
  EXPECT_EQ(runTask(c.createBooking(start, {45, std::nullopt})), Outcome::failed);
  // The parentheses around the expected map are needed: the preprocessor does not treat braces as
  // grouping, so the comma inside would split the macro's arguments.
  EXPECT_EQ(stored(kPatients + "p1").value("healthDeclaration").toMap().value("answers").toMap(),
            (DocMap{{"allergies", "none"}}));
}

TEST_F(PatientDetailEmulatorTest, ACreatedBookingArrivesThroughThePatientsBookings) {
  seed(kPatients + "p1", DocMap{{"healthDeclaration", DocMap{{"answers", DocMap{{"fullName", "Anna Berg"},
                                                                                {"personalId", "1912"}}}}}});
  PatientDetailController c(PatientKv::fromFirestore(stored(kPatients + "p1"), "p1"), services());
  // Starts the watch on the patient's bookings, through which the new booking has to arrive;
  // createBooking itself returns only an outcome.
  c.start();
  const QDateTime start(QDate(2030, 1, 2), QTime(9, 30), Qt::LocalTime);
  EXPECT_EQ(runTask(c.createBooking(start, {45, QStringLiteral("Check-up")})), Outcome::written);
  ASSERT_TRUE(spinUntil([&] { return c.bookings().size() == 1; }));
  const Booking& b = c.bookings().first();
  EXPECT_EQ(b.start, start);
  EXPECT_EQ(b.durationMin, 45);
  EXPECT_EQ(b.notes, QStringLiteral("Check-up"));
  // The name and the number were not passed to createBooking: they come from the patient's seeded
  // answers.
  EXPECT_EQ(b.patientName, "Anna Berg");
  EXPECT_EQ(b.personalId, "1912");
}

// A page closed while its recordings load: the repository's steps that are still under way (a
// query, a link, whether each file exists) go on after the controller went, and touch nothing of it.
TEST_F(PatientDetailEmulatorTest, RecordingsStillLoadingWhenThePageClosesTouchNothingOfIt) {
  StorageTestEnv storage;
  seed(QStringLiteral("jobs/job1"), DocMap{{"user_id", "u1"},
                                           {"summary_path", "u1/summaries/r1.aac.json"},
                                           {"transcript_path", "u1/transcriptions/r1.aac.json"},
                                           {"created_at", QDateTime(QDate(2024, 3, 5), QTime(11, 0), Qt::UTC)}});
  // The same number as patientWith gives by default, so this file ties the recording r1 to the
  // page's patient.
  storage.fake.putObject(storage.bucket(), QStringLiteral("u1/patients/r1.json"),
                         R"({"social_security_number":"19121212-1212"})");
  PatientDetailController::Services s = services();
  // Without the scripted loader the controller loads through the recordings services set below,
  // and so reaches the storage.
  s.loadRecordingsPage = {};
  s.recordings.http = storage.http.get();
  s.recordings.currentUid = [] { return std::optional<QString>(QStringLiteral("u1")); };
  s.recordings.storage = storage.client.get();
  s.recordings.db = ownerDb.get();
  // Closed before the query, and while the storage answers its first, second, … request.
  for (qsizetype asked = 0; asked <= 4; ++asked) {
    SCOPED_TRACE(asked);
    // Misses remembered from one round could spare the next its requests, and the wait below would
    // then not reach its count.
    StorageMissCache::instance().clear();
    // The fake's request list grows over all rounds, so each counts from its own start: with 4
    // requests already made, the round for 2 waits until there are 6. The round for 0 closes the
    // controller straight after its start.
    const qsizetype before = storage.fake.requests().size();
    auto c = std::make_unique<PatientDetailController>(patientWith({}), s);
    c->start();
    ASSERT_TRUE(spinUntil([&] { return storage.fake.requests().size() >= before + asked; }));
    c.reset();
    // The work left behind has to end within its round, or its late requests would be counted in
    // the next one.
    ASSERT_TRUE(detachedWorkEnded());
  }
  EXPECT_GE(storage.fake.requests().size(), 4) << "the load reached the storage";
}

}  // namespace patient_detail_controller_test
