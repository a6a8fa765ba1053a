/*
 * Checks how bookings are written, watched and cancelled in an emulated database, and how the
 * patients of a day are drawn from them and cached. The emulator tests take a repository from the
 * fixture, finish each write with runTask, and then compare either the raw stored document or what
 * a StreamRecorder has collected. The fixture's clinic stands for who is signed in: emptying it
 * gives the signed-out behaviour, and denying rules give the database's refusals. The last two
 * tests work without the emulator, on plain documents and on the cache. Where a ScopedTimeZone is
 * used it comes first, so that the local times after it belong to that zone.
 */
#include <gtest/gtest.h>

#include "base/errors/range_error.h"
#include "schedule/bookings_repo.h"
#include "schedule_emulator_fixture.h"
#include "support/scoped_time_zone.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace bookings_repo_test {

namespace {

// The value belongs to the time zone in force, so call it after the test's ScopedTimeZone is set
// up.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime); }

// Keeps the order of delivery, so comparing the result also checks the sorting.
QList<QDateTime> startsOf(const QList<Booking>& bookings) {
  QList<QDateTime> out;
  for (const Booking& b : bookings) out << b.start;
  return out;
}

QStringList idsOf(const QList<Patient>& patients) {
  QStringList out;
  for (const Patient& p : patients) out << p.id;
  return out;
}

// A raw document for seeding, which allows field sets that createBooking has no arguments for,
// such as separate first and last names. The start and the active flag are set last and replace
// any given in the fields.
DocMap bookingDoc(const QDateTime& start, DocMap fields, bool active = true) {
  fields.insert("start", DocValue(start));
  fields.insert("active", active);
  return fields;
}

}  // namespace

TEST_F(ScheduleEmulatorTest, CreateAndUpdateWriteTheirFields) {
  ScopedTimeZone zone("Europe/Stockholm");
  BookingsRepo repo = bookings();
  runTask(repo.createBooking(local(2024, 5, 6, 9), 45, QStringLiteral("first visit"), "p1", "Anna Berg", "19121212"));

  auto docs = storedBookings();
  ASSERT_EQ(docs.size(), 1u);
  // The id is taken from the stored document, as the later calls need it to reach the same
  // booking.
  const QString id = docs[0].id();
  // This copy is from before the cancel and the edits. Later checks compare createdAt and
  // updatedAt with it.
  const DocMap created = docs[0].data();
  EXPECT_EQ(created.value("patientId"), DocValue("p1"));
  EXPECT_EQ(created.value("patientName"), DocValue("Anna Berg"));
  EXPECT_EQ(created.value("personalId"), DocValue("19121212"));
  EXPECT_EQ(created.value("start"), DocValue(local(2024, 5, 6, 9)));
  EXPECT_EQ(created.value("durationMin"), DocValue(45));
  EXPECT_EQ(created.value("notes"), DocValue("first visit"));
  EXPECT_EQ(created.value("active"), DocValue(true));
  for (const char* key : {"createdAt", "updatedAt"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(created.value(key).isTimestamp()) << "set by the server";
    // Ten minutes either way leave room for the database's clock to differ from this machine's.
    EXPECT_LT(std::abs(created.value(key).toDateTime().secsTo(QDateTime::currentDateTimeUtc())), 600);
  }

  // An empty patient id keeps the stored one; no notes store null. A cancelled booking comes back.
  runTask(repo.cancelBooking(id));
  EXPECT_EQ(stored("clinics/clinicA/bookings/" + id).value("active"), DocValue(false));
  // Built from the first copy, with only some fields changed, so that the personal number goes
  // back as it was stored.
  Booking edited = Booking::fromFirestore(id, created);
  edited.start = local(2024, 5, 6, 10, 15);
  edited.durationMin = 60;
  edited.patientName = "Anna B";
  edited.notes = std::nullopt;
  runTask(repo.updateBooking(edited, ""));
  const DocMap updated = stored("clinics/clinicA/bookings/" + id);
  EXPECT_EQ(updated.value("patientId"), DocValue("p1"));
  // Presence is checked apart from the null, so that a field left out is not taken for a stored
  // null.
  ASSERT_TRUE(updated.contains("notes"));
  EXPECT_TRUE(updated.value("notes").isNull());
  EXPECT_EQ(updated.value("patientName"), DocValue("Anna B"));
  EXPECT_EQ(updated.value("start"), DocValue(local(2024, 5, 6, 10, 15)));
  EXPECT_EQ(updated.value("durationMin"), DocValue(60));
  EXPECT_EQ(updated.value("active"), DocValue(true));
  EXPECT_EQ(updated.value("createdAt"), created.value("createdAt"));
  // Equal times are accepted, since the two writes may follow each other closely.
  EXPECT_GE(updated.value("updatedAt").toDateTime(), created.value("updatedAt").toDateTime());

  runTask(repo.updateBooking(edited, "p2"));
  EXPECT_EQ(stored("clinics/clinicA/bookings/" + id).value("patientId"), DocValue("p2"));
  // An update must change the booking in place and not add a second document.
  EXPECT_EQ(storedBookings().size(), 1u);

  // The keys are compared in order, so a reordered payload fails here as well. createdAt is not
  // among them, which is why an update leaves it as it was.
  EXPECT_EQ(BookingsRepo::updateBookingPayload(edited, "p2").keys(),
            (QStringList{"patientId", "patientName", "personalId", "start", "durationMin", "notes", "active", "updatedAt"}));
  // With an empty id the field is left out altogether. Writing an empty string would wipe the
  // stored patient id.
  EXPECT_FALSE(BookingsRepo::updateBookingPayload(edited, "").contains("patientId"));
}

TEST_F(ScheduleEmulatorTest, CancelledBookingLeavesTheRangeAndTheDayButNotThePatientsList) {
  ScopedTimeZone zone("Europe/Stockholm");
  BookingsRepo repo = bookings();
  // The bookings are made out of order, 13:00 before 9:00, and the one at 11:00 last, so the
  // expected 9, 11, 13 can only come from sorting. The one on 8 May is outside the range and the
  // day but belongs to the patient's list.
  for (const QDateTime& start : {local(2024, 5, 6, 13), local(2024, 5, 6, 9), local(2024, 5, 8, 9)})
    runTask(repo.createBooking(start, 30, std::nullopt, "p1", "Anna Berg", "1912"));
  runTask(repo.createBooking(local(2024, 5, 6, 11), 30, std::nullopt, "p2", "Bo Ek", "2020"));

  StreamRecorder<QList<Booking>> range, day, patient;
  range.listen(repo.watchRange(local(2024, 5, 6), local(2024, 5, 7)));
  // Any time within the day will do: asked at 15:45, the watch still starts at midnight and finds
  // the booking at 9:00.
  day.listen(repo.watchDay(local(2024, 5, 6, 15, 45)));
  patient.listen(repo.watchByPersonalId("1912"));
  // Each recorder needs a first value before last() can be read.
  ASSERT_TRUE(spinUntil([&] { return !range.values.empty() && !day.values.empty() && !patient.values.empty(); }));
  const QList<QDateTime> sameDay{local(2024, 5, 6, 9), local(2024, 5, 6, 11), local(2024, 5, 6, 13)};
  EXPECT_EQ(startsOf(range.last()), sameDay);
  EXPECT_EQ(startsOf(day.last()), sameDay);
  EXPECT_EQ(patient.last().size(), 3);

  // The first is the 9:00 booking of the patient with number 1912, so the cancel concerns all
  // three watches.
  runTask(repo.cancelBooking(range.last().first().id));
  // The patient's list has three entries before and after the cancel, so its size cannot show that
  // the change has arrived. A second delivery does.
  ASSERT_TRUE(spinUntil([&] { return range.last().size() == 2 && day.last().size() == 2 && patient.values.size() >= 2; }));
  EXPECT_EQ(startsOf(day.last()), (QList<QDateTime>{local(2024, 5, 6, 11), local(2024, 5, 6, 13)}));
  EXPECT_EQ(patient.last().size(), 3) << "cancelled bookings stay in a patient's list";
  EXPECT_TRUE(range.errors.empty() && day.errors.empty() && patient.errors.empty());
}

TEST_F(ScheduleEmulatorTest, DayRunsFor86400SecondsEvenWhenTheClockIsPutForward) {
  ScopedTimeZone zone("Europe/Stockholm");  // summer time begins on 31 March 2024 at 02:00
  BookingsRepo repo = bookings();
  // 31 March has only 23 hours, so 86400 seconds from its midnight run until 01:00 on 1 April. The
  // booking at 00:30 that night is therefore still included, the one at exactly 01:00 is not, and
  // the one at 23:59 the evening before falls outside the start.
  for (const QDateTime& start :
       {local(2024, 3, 30, 23, 59), local(2024, 3, 31, 0, 0), local(2024, 4, 1, 0, 30), local(2024, 4, 1, 1, 0)})
    runTask(repo.createBooking(start, 30, std::nullopt, "p1", "Anna Berg", "1912"));

  StreamRecorder<QList<Booking>> day;
  day.listen(repo.watchDay(local(2024, 3, 31, 12)));
  ASSERT_TRUE(spinUntil([&] { return !day.values.empty(); }));
  EXPECT_EQ(startsOf(day.last()), (QList<QDateTime>{local(2024, 3, 31, 0, 0), local(2024, 4, 1, 0, 30)}));
}

TEST_F(ScheduleEmulatorTest, BookingsSignedOutAndOnDatabaseFailure) {
  BookingsRepo repo = bookings();
  const Booking booking{"b1", local(2024, 5, 6, 9), 30, "Anna", "1912", std::nullopt};
  // The handler is meant for single bad documents. It fails the test if called, because a
  // signed-out read or a refusal must not be reported that way.
  const auto patientsOfDay = [&] {
    return runTask(repo.fetchDayPatientsForCurrentClinic(local(2024, 5, 6), [](const QString&, std::exception_ptr) {
      ADD_FAILURE() << "no document is bad";
    }));
  };

  // Signed out: the watches of a range and a day fail at the call, the writes fail without a cause.
  clinic = std::nullopt;
  // The same repository was made while signed in, so it has to look up the clinic at each call.
  // The watches are not listened to here: the call itself must fail.
  const std::pair<const char*, std::function<void()>> signedOut[] = {
      {"bookings.watchRange", [&] { (void)repo.watchRange(local(2024, 5, 6), local(2024, 5, 7)); }},
      {"bookings.watchDay", [&] { (void)repo.watchDay(local(2024, 5, 6)); }},
      {"bookings.updateBooking", [&] { runTask(repo.updateBooking(booking, "p1")); }},
      {"bookings.cancelBooking", [&] { runTask(repo.cancelBooking("b1")); }},
  };
  for (const auto& [operation, call] : signedOut) {
    SCOPED_TRACE(operation);
    const auto failure = repoFailureOf(call);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->operation(), operation);
    EXPECT_FALSE(failure->cause());
  }
  StreamRecorder<QList<Booking>> none;
  // Unlike the other two watches, the patient's list does not fail when signed out. It ends
  // without a value and without an error.
  none.listen(repo.watchByPersonalId("1912"));
  ASSERT_TRUE(spinUntil([&] { return none.done; }));
  EXPECT_TRUE(none.values.empty() && none.errors.empty());
  // A create while signed out returns normally but stores nothing, and the day's patients come
  // back as no value instead of an empty list.
  runTask(repo.createBooking(local(2024, 5, 6, 9), 30, std::nullopt, "p1", "Anna", "1912"));
  EXPECT_TRUE(storedBookings().empty());
  EXPECT_EQ(patientsOfDay(), std::nullopt);

  // The database refuses: the writes carry its error, the watches pass it on unchanged.
  clinic = kClinic;
  runTask(emulator->setRules(kDenyAll));
  // The last entry is called through fetchDayPatientsForCurrentClinic, yet the failure carries the
  // name of the operation for a given clinic.
  const std::pair<const char*, std::function<void()>> refused[] = {
      {"bookings.updateBooking", [&] { runTask(repo.updateBooking(booking, "p1")); }},
      {"bookings.cancelBooking", [&] { runTask(repo.cancelBooking("b1")); }},
      {"bookings.fetchDayPatientsForClinic", [&] { patientsOfDay(); }},
  };
  for (const auto& [operation, call] : refused) {
    SCOPED_TRACE(operation);
    const auto failure = repoFailureOf(call);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->operation(), operation);
    EXPECT_EQ(refusalStatus(failure->cause()), 403);
  }
  // A refused create is not wrapped in a repository failure like the writes above, so the
  // exception is caught here directly.
  try {
    runTask(repo.createBooking(local(2024, 5, 6, 9), 30, std::nullopt, "p1", "Anna", "1912"));
    ADD_FAILURE() << "the create did not fail";
  } catch (...) {
    EXPECT_EQ(refusalStatus(std::current_exception()), 403) << "the database's error, unchanged";
  }
  StreamRecorder<QList<Booking>> range, day, patient;
  range.listen(repo.watchRange(local(2024, 5, 6), local(2024, 5, 7)));
  day.listen(repo.watchDay(local(2024, 5, 6)));
  patient.listen(repo.watchByPersonalId("1912"));
  // With a clinic present the watches start normally, and the refusal arrives as an error on the
  // stream, not as an exception at the call.
  ASSERT_TRUE(spinUntil([&] { return !range.errors.empty() && !day.errors.empty() && !patient.errors.empty(); }));
  for (const auto* r : {&range, &day, &patient}) EXPECT_EQ(refusalStatus(r->errors.front()), 403);
}

TEST_F(ScheduleEmulatorTest, DayPatientsAreTheNamedAndIdentifiedBookingsOfTheDay) {
  ScopedTimeZone zone("Europe/Stockholm");
  const QString bookingsPath = "clinics/clinicA/bookings/";
  // Only b1 and b2 qualify. b3 has a blank personal number, b4 a blank name, b5 is inactive and b6
  // lies on the next day. b2 has no patientName, so its name must come from firstName and
  // lastName.
  seed(bookingsPath + "b1", bookingDoc(local(2024, 5, 6, 13), {{"patientId", "p1"}, {"patientName", "Anna Berg"}, {"personalId", "1912"}}));
  seed(bookingsPath + "b2", bookingDoc(local(2024, 5, 6, 9), {{"patientId", "p2"}, {"firstName", "Bo"}, {"lastName", "Ek"}, {"personalId", "2020"}}));
  seed(bookingsPath + "b3", bookingDoc(local(2024, 5, 6, 10), {{"patientId", "p3"}, {"patientName", "Cecilia"}, {"personalId", "  "}}));
  seed(bookingsPath + "b4", bookingDoc(local(2024, 5, 6, 11), {{"patientId", "p4"}, {"patientName", "   "}, {"personalId", "4040"}}));
  seed(bookingsPath + "b5", bookingDoc(local(2024, 5, 6, 12), {{"patientId", "p5"}, {"patientName", "Dan"}, {"personalId", "5050"}}, false));
  seed(bookingsPath + "b6", bookingDoc(local(2024, 5, 7, 9), {{"patientId", "p6"}, {"patientName", "Eva"}, {"personalId", "6060"}}));

  BookingsRepo repo = bookings();
  int reports = 0;
  const auto patients = runTask(
      repo.fetchDayPatientsForCurrentClinic(local(2024, 5, 6, 7), [&](const QString&, std::exception_ptr) { ++reports; }));
  ASSERT_TRUE(patients);
  // Sorted by start, 9:00 before 13:00, although b1 was stored first.
  EXPECT_EQ(idsOf(*patients), (QStringList{"p2", "p1"}));
  // The single patientName "Anna Berg" is split into first and last name, and the booking's start
  // becomes the patient's nearest date.
  EXPECT_EQ(patients->at(1).firstName, "Anna");
  EXPECT_EQ(patients->at(1).lastName, "Berg");
  EXPECT_EQ(patients->at(1).nearestBookingDate.dateTime(), local(2024, 5, 6, 13));
  // Documents passed over for a blank field are not errors and must not reach the handler.
  EXPECT_EQ(reports, 0);
}

TEST(BookingsRepoDayPatients, ABadDocumentIsReportedAndTheOthersAreKept) {
  // The middle document has a date beyond the valid range, which raises a RangeError while it is
  // read. The two others stand in reverse order of time, so the result p3, p1 shows both that
  // reading goes on after the bad one and that the patients are sorted.
  const QList<std::pair<QString, DocMap>> documents{
      {"late", {{"nearestBookingDate", "2024-05-06T15:00:00"}, {"patientName", "Anna Berg"}, {"personalId", "1912"}, {"patientId", "p1"}}},
      {"bad", {{"nearestBookingDate", 1e17}, {"patientName", "Bo Ek"}, {"personalId", "2020"}}},
      {"early", {{"nearestBookingDate", "2024-05-06T08:00:00"}, {"patientName", "Cecilia"}, {"personalId", "3030"}, {"patientId", "p3"}}},
  };
  QStringList reported;
  const QList<Patient> patients =
      BookingsRepo::dayPatientsFromDocuments(documents, [&](const QString& id, std::exception_ptr error) {
        // The handler gets the document's id and the original exception, which can be rethrown to
        // learn its type.
        reported << id;
        EXPECT_THROW(std::rethrow_exception(error), RangeError);
      });
  EXPECT_EQ(reported, QStringList{"bad"});
  EXPECT_EQ(idsOf(patients), (QStringList{"p3", "p1"}));

  // A handler that fails fails the whole read.
  EXPECT_THROW(BookingsRepo::dayPatientsFromDocuments(
                   documents, [](const QString&, std::exception_ptr) { throw std::runtime_error("handler failed"); }),
               std::runtime_error);
}

TEST(BookingsRepoDayPatients, CacheHandsOutCopiesPerClinicAndLocalDay) {
  ScopedTimeZone zone("Europe/Stockholm");
  // The cache is shared by all repositories in the process, so these clinic ids must not be used
  // by other tests that fill it.
  std::optional<QString> uid = QStringLiteral("cacheClinicA");
  // The null is enough because the cache calls do without a database. The id is read through the
  // lambda at each call, so assigning uid acts as signing in, switching clinic or signing out.
  BookingsRepo repo({[&] { return uid; }, nullptr});
  Patient anna;
  anna.id = "p1";
  anna.firstName = "Anna";
  anna.nearestBookingDate = PreciseDateTime(local(2024, 5, 6, 9));
  QList<Patient> list{anna};

  repo.cacheDayPatientsForCurrentClinic(local(2024, 5, 6, 8), list);
  // Changed after storing: the cache must hold its own copy of the list.
  list.first().firstName = "Changed by the caller";
  auto cached = repo.cachedDayPatientsForCurrentClinic(local(2024, 5, 6, 23, 59));
  ASSERT_TRUE(cached);
  ASSERT_EQ(cached->size(), 1);
  EXPECT_EQ(cached->first().firstName, "Anna");
  // The copy handed out is changed and lengthened as well, and the next reader must still find one
  // patient with the old name.
  cached->first().firstName = "Changed by a reader";
  cached->append(anna);
  // A newly made repository finds the same entry, under any time of the same local day.
  const auto again = BookingsRepo({[&] { return uid; }, nullptr}).cachedDayPatientsForCurrentClinic(local(2024, 5, 6));
  ASSERT_TRUE(again) << "shared by every repository";
  ASSERT_EQ(again->size(), 1);
  EXPECT_EQ(again->first().firstName, "Anna");

  // Another day misses, and so does another clinic on the same day, since both are part of the
  // key.
  EXPECT_EQ(repo.cachedDayPatientsForCurrentClinic(local(2024, 5, 7)), std::nullopt);
  uid = "cacheClinicB";
  EXPECT_EQ(repo.cachedDayPatientsForCurrentClinic(local(2024, 5, 6, 8)), std::nullopt);
  uid = std::nullopt;
  repo.cacheDayPatientsForCurrentClinic(local(2024, 5, 9), list);
  EXPECT_EQ(repo.cachedDayPatientsForCurrentClinic(local(2024, 5, 9)), std::nullopt);
  // Signed in again to look for what the signed-out call might have left behind. Asked while
  // signed out, the cache gives nothing in any case, so that check alone would not prove it.
  uid = "cacheClinicA";
  EXPECT_EQ(repo.cachedDayPatientsForCurrentClinic(local(2024, 5, 9)), std::nullopt) << "nothing was stored signed out";

  EXPECT_EQ(BookingsRepo::dayPatientsCacheKey("u1", local(2024, 5, 6, 23, 30)), "u1:2024-05-06");
  // A UTC value keeps its own date even where it is already the next day locally.
  EXPECT_EQ(BookingsRepo::dayPatientsCacheKey("u1", QDateTime(QDate(2024, 5, 5), QTime(23, 30), Qt::UTC)), "u1:2024-05-05");
}

}  // namespace bookings_repo_test
