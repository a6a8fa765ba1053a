/*
 * Checks how loosely typed maps from several sources become patients, bookings and picker records,
 * and what is then derived from those records: names, selection keys, sort order, JSON and search
 * matches. Most tests run a table of cases through one factory and compare the fields, with a
 * trace or message that tells which case failed. The factories forgive much, so the tables mainly
 * fix where a missing, null, blank or unreadable value leads. Tests whose result depends on the
 * local zone set Europe/Stockholm first, because the expected times are built in whatever zone is
 * current at that moment.
 */
#include <gtest/gtest.h>

#include "base/errors/range_error.h"
#include "schedule/booking.h"
#include "schedule/patient.h"
#include "schedule/patient_kv.h"
#include "schedule/patient_picker_records.h"
#include "support/scoped_time_zone.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace patient_records_test {

namespace {

// 2024-05-06T08:30:00Z
constexpr qint64 kSeconds = 1714984200;

// Uses the process's zone at the time of the call, so a `ScopedTimeZone` has to be in place before
// it.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime); }
PreciseDateTime at(const QDateTime& dt) { return PreciseDateTime(dt); }
// Kept in UTC on purpose: cases that expect local time convert it themselves, which gives 10:30 in
// Stockholm, and cases that expect UTC use it as it is.
QDateTime bookedInstant() { return QDateTime::fromSecsSinceEpoch(kSeconds, Qt::UTC); }

Patient booked(const QString& id, const QDateTime& time) {
  Patient p;
  p.id = id;
  p.nearestBookingDate = PreciseDateTime(time);
  return p;
}

// Adds the time to the id, as one patient can have several bookings in a list and the id alone
// would not tell them apart.
QStringList ids(const QList<Patient>& patients) {
  QStringList out;
  for (const Patient& p : patients) out << p.id + QLatin1Char('@') + p.nearestBookingDate.dateTime().time().toString(u"HH:mm");
  return out;
}

}  // namespace

// Covers number, text and timestamp forms of the date, and the order in which the two keys are
// tried.
TEST(PatientRecord, BookingDatesAreReadFromEveryShape) {
  ScopedTimeZone zone("Europe/Stockholm");
  // Any value that cannot be read ends here, as local time, so a caller cannot tell a missing date
  // from a real one at the epoch.
  const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime);
  // The size of a number decides its unit: 1714984200 is read as seconds and 1714984200000 as
  // milliseconds, whether sent as a number or as text. Eight digits as text, such as 20240506, are
  // a date instead. A fraction counts for seconds, so 1.5 gives 1500 ms, but is dropped from
  // milliseconds. Text that names a zone gives UTC; text without one is taken as local.
  struct Case {
    const char* name;
    DocMap json;
    QDateTime expected;  // its time spec is checked too
  } cases[] = {
      {"null first key falls back", {{"nearest_booking_date", nullptr}, {"nearestBookingDate", "2024-05-06T08:30:00"}},
       local(2024, 5, 6, 8, 30)},
      {"first key wins", {{"nearest_booking_date", "2024-05-07"}, {"nearestBookingDate", "2024-05-06"}}, local(2024, 5, 7)},
      {"seconds", {{"nearest_booking_date", kSeconds}}, bookedInstant().toLocalTime()},
      {"milliseconds", {{"nearest_booking_date", kSeconds * 1000}}, bookedInstant().toLocalTime()},
      {"milliseconds as floating point", {{"nearest_booking_date", kSeconds * 1000.0 + 0.9}}, bookedInstant().toLocalTime()},
      {"thirteen digits as text", {{"nearest_booking_date", "1714984200000"}}, bookedInstant().toLocalTime()},
      {"ten digits as text are seconds", {{"nearest_booking_date", "1714984200"}}, bookedInstant().toLocalTime()},
      {"fraction of a second", {{"nearest_booking_date", 1.5}}, QDateTime::fromMSecsSinceEpoch(1500, Qt::LocalTime)},
      {"compact date", {{"nearest_booking_date", "20240506"}}, local(2024, 5, 6)},
      {"compact date and time", {{"nearest_booking_date", "20240506T083000Z"}}, bookedInstant()},
      {"zone gives UTC", {{"nearest_booking_date", "2024-05-06T10:30:00+02:00"}}, bookedInstant()},
      {"space before the time", {{"nearest_booking_date", "2024-05-06 08:30"}}, local(2024, 5, 6, 8, 30)},
      {"timestamp gives local time", {{"nearest_booking_date", DocValue(bookedInstant())}}, bookedInstant().toLocalTime()},
      {"unreadable text", {{"nearest_booking_date", "next tuesday"}}, epoch},
      {"boolean", {{"nearest_booking_date", true}}, epoch},
      {"missing", {}, epoch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PreciseDateTime date = Patient::fromTolbekJson(c.json).nearestBookingDate;
    EXPECT_EQ(date.dateTime(), c.expected);
    // Comparing two `QDateTime` values only compares the instants, so 08:30 UTC would pass for
    // 10:30 local without this check.
    EXPECT_EQ(date.dateTime().timeSpec(), c.expected.timeSpec());
  }

  // 8.64e15 ms is the last instant a date-time holds; beyond it, either way, the conversion fails.
  EXPECT_NO_THROW(Patient::fromTolbekJson({{"nearest_booking_date", 8.64e15}}));
  // One second past the limit on either side, and a sixteen-digit text that is read as
  // milliseconds. A readable number out of range throws, unlike unreadable text, which gives the
  // epoch.
  for (const DocValue& tooFar : {DocValue(8.64e15 + 1000), DocValue(-8.64e15 - 1000), DocValue("9000000000000000")}) {
    SCOPED_TRACE(tooFar.toDebugString().toStdString());
    EXPECT_THROW(Patient::fromTolbekJson({{"nearest_booking_date", tooFar}}), RangeError);
    EXPECT_THROW(Patient::fromDizoduRorariBookingDoc({{"nearestBookingDate", tooFar}}), RangeError);
  }
}

// Numbers are true unless zero, with no rounding first, so -0.5 is true. Text is trimmed and
// compared without regard to case, and must be one of the accepted words: "Yes " and " 1" are
// true, but "2" is false although the number 2 is true.
TEST(PatientRecord, SelectedFollowsTheBooleanRule) {
  const std::pair<DocValue, bool> cases[] = {
      {"Yes ", true}, {2, true},      {0, false},       {"no", false}, {0.0, false}, {-0.5, true},
      {"TRUE", true}, {" 1", true},   {"2", false},     {true, true},  {false, false}, {nullptr, false},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value.toDebugString().toStdString());
    EXPECT_EQ(Patient::fromTolbekJson({{"selected", value}}).selected, expected);
    EXPECT_EQ(Patient::fromDizoduRorariBookingDoc({{"selected", value}}).selected, expected);
  }
  EXPECT_FALSE(Patient::fromTolbekJson({}).selected);
}

// Numbers and booleans in text fields are turned into text, and null gives an empty text. The
// second key for the user id is used when the first is absent, but not when the first holds an
// empty text.
TEST(PatientRecord, TolbekObjectFieldsAndTheirTextForms) {
  const Patient p = Patient::fromTolbekJson({{"id", 17},
                                             {"social_security_number", " 19121212-1212 "},
                                             {"first_name", "Anna"},
                                             {"last_name", nullptr},
                                             {"userId", "u9"},
                                             {"journalSent", "Uploaded"},
                                             {"price", 45.9}});
  EXPECT_EQ(p.id, "17");
  EXPECT_EQ(p.personalId, " 19121212-1212 ") << "text is not trimmed";
  EXPECT_EQ(p.firstName, "Anna");
  EXPECT_EQ(p.lastName, "");
  EXPECT_EQ(p.tolbekUserId, "u9") << "falls back to userId";
  EXPECT_EQ(p.journalSent, "Uploaded");
  EXPECT_EQ(Patient::fromTolbekJson({{"tolbek_user_id", ""}, {"userId", "u9"}}).tolbekUserId, "")
      << "an empty text does not fall back";
  EXPECT_EQ(Patient::fromTolbekJson({{"id", 45.9}}).id, "45.9");
  // A floating-point id keeps its decimal, so 45.0 gives "45.0" and would not match an id sent as
  // the integer 45.
  EXPECT_EQ(Patient::fromTolbekJson({{"id", 45.0}}).id, "45.0");
  EXPECT_EQ(Patient::fromTolbekJson({{"id", true}}).id, "true");
}

// Throughout, a fallback key is used only when the one before it is missing or null; an empty text
// counts as an answer and stops the search.
TEST(PatientRecord, BookingDocumentNamesIdsAndFallbacks) {
  // The name is split at the first run of white space, and later runs shrink to one space: "  Anna
  // \t Maria  Berg " gives "Anna" and "Maria Berg". A given first name turns the split off
  // altogether, even though the last name then stays empty.
  struct Case {
    const char* name;
    DocMap data;
    QString id, personalId, first, last;
  } cases[] = {
      {"name split", {{"patientName", "Anna Maria Berg"}}, "", "", "Anna", "Maria Berg"},
      {"runs of white space", {{"patientName", "  Anna \t Maria  Berg "}}, "", "", "Anna", "Maria Berg"},
      {"one word", {{"patientName", "Anna"}}, "", "", "Anna", ""},
      {"first name given, no split", {{"firstName", "Anna"}, {"patientName", "Bo Ek"}}, "", "", "Anna", ""},
      {"full name when patient name is null", {{"patientName", nullptr}, {"fullName", "Bo Ek"}}, "", "", "Bo", "Ek"},
      {"empty patient name does not fall back", {{"patientName", ""}, {"fullName", "Bo Ek"}}, "", "", "", ""},
      {"empty patient id does not fall back", {{"patientId", ""}, {"id", "x"}}, "", "", "", ""},
      {"id without patient id", {{"id", "x"}}, "x", "", "", ""},
      {"identity number fallbacks", {{"personalIdentityNumber", nullptr}, {"ssn", 1912}}, "", "1912", "", ""},
      {"identity number first key", {{"personalId", "A"}, {"ssn", "B"}}, "", "A", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Patient p = Patient::fromDizoduRorariBookingDoc(c.data);
    EXPECT_EQ(p.id, c.id);
    EXPECT_EQ(p.personalId, c.personalId);
    EXPECT_EQ(p.firstName, c.first);
    EXPECT_EQ(p.lastName, c.last);
  }
  ScopedTimeZone zone("Europe/Stockholm");
  // `start` goes before `nearestBookingDate`, so the result lies in 2024 and not in 2020.
  EXPECT_EQ(Patient::fromDizoduRorariBookingDoc({{"start", DocValue(bookedInstant())}, {"nearestBookingDate", "2020-01-01"}})
                .nearestBookingDate.dateTime(),
            bookedInstant().toLocalTime());
}

// The two parts are joined with a space and only the ends are trimmed. " Anna " and "Berg"
// therefore keep two spaces between them, while a blank part disappears. When nothing is left, the
// text form gives the id instead.
TEST(PatientRecord, FullNameAndTextForm) {
  struct Case {
    QString first, last, fullName, text;
  } cases[] = {
      {"Anna", "   ", "Anna", "Anna"},
      {"", "", "", "p1"},
      {"   ", "Berg", "Berg", "Berg"},
      {" Anna ", "Berg", "Anna  Berg", "Anna  Berg"},
  };
  for (const auto& c : cases) {
    Patient p;
    p.id = "p1";
    p.firstName = c.first;
    p.lastName = c.last;
    EXPECT_EQ(p.fullName(), c.fullName) << c.first.toStdString() << "|" << c.last.toStdString();
    EXPECT_EQ(p.toString(), c.text);
  }
}

// The key is the id, two colons and the instant in UTC with milliseconds, so 10:30 in Stockholm
// becomes 08:30Z. A change in its form would stop keys made earlier from finding their booking.
TEST(PatientRecord, BookingSelectionKeyIsInUtc) {
  ScopedTimeZone zone("Europe/Stockholm");  // two hours ahead of UTC in May
  const Patient p = booked("p17", local(2024, 5, 6, 10, 30));
  EXPECT_EQ(p.bookingSelectionKey(), "p17::2024-05-06T08:30:00.000Z");

  // Both entries have the same id and the wanted one comes last, so a search by id alone would
  // return the 09:00 booking.
  const QList<Patient> list{booked("p17", local(2024, 5, 6, 9)), p};
  EXPECT_EQ(Patient::findByBookingSelectionKey(list, QStringLiteral("p17::2024-05-06T08:30:00.000Z"))->nearestBookingDate,
            p.nearestBookingDate);
  // The text has to match exactly: a key one minute off finds nothing, rather than the nearest
  // booking.
  EXPECT_EQ(Patient::findByBookingSelectionKey(list, QStringLiteral("p17::2024-05-06T08:31:00.000Z")), std::nullopt);
  EXPECT_EQ(Patient::findByBookingSelectionKey(list, std::nullopt), std::nullopt);
  // An unreadable date is the epoch, and so is its key.
  EXPECT_EQ(Patient::fromTolbekJson({{"id", "p1"}}).bookingSelectionKey(), "p1::1970-01-01T00:00:00.000Z");
}

// The choice is the earliest booking at or after the moment. At 12:00 that is 13:00, although
// 11:30 is nearer, and a booking at exactly 12:00 counts as next. Once all have passed, as at
// 16:00, the latest is taken.
TEST(PatientRecord, DefaultBookingIsTheNextOneElseTheLatest) {
  // Out of order on purpose, so that neither the choice nor the sorting can pass by keeping the
  // order of the list.
  const QList<Patient> day{booked("d", local(2024, 5, 6, 15)), booked("a", local(2024, 5, 6, 9)),
                           booked("c", local(2024, 5, 6, 13)), booked("b", local(2024, 5, 6, 11, 30))};
  struct Case {
    QDateTime moment;
    QList<Patient> patients;
    std::optional<QString> expected;
  } cases[] = {
      {local(2024, 5, 6, 12), day, "c"},
      {local(2024, 5, 6, 16), day, "d"},
      {local(2024, 5, 6, 8), day, "a"},
      {local(2024, 5, 6, 12), day + QList<Patient>{booked("noon", local(2024, 5, 6, 12))}, "noon"},
      {local(2024, 5, 6, 12), {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moment.toString(Qt::ISODate).toStdString());
    const auto chosen = Patient::defaultForBookingTime(c.patients, at(c.moment));
    EXPECT_EQ(chosen ? std::optional<QString>(chosen->id) : std::nullopt, c.expected);
  }
  EXPECT_EQ(ids(Patient::sortedByBookingTime(day)), (QStringList{"a@09:00", "b@11:30", "c@13:00", "d@15:00"}));
  EXPECT_EQ(ids(day), (QStringList{"d@15:00", "a@09:00", "c@13:00", "b@11:30"})) << "the input is not changed";
}

// Marking a booking also clears every other mark, and passing none clears them all. Id and booking
// time must both match.
TEST(PatientRecord, WithSelectedBookingMarksOneBookingOfOnePatient) {
  ScopedTimeZone zone("Europe/Stockholm");
  const Patient morning = booked("p1", local(2024, 5, 6, 9));
  const Patient afternoon = booked("p1", local(2024, 5, 6, 13));
  // Shares its time with the afternoon booking and starts out selected, so the test would notice a
  // match by time alone or an old mark left in place.
  Patient other = booked("p2", local(2024, 5, 6, 13));
  other.selected = true;
  const QList<Patient> list{morning, afternoon, other};

  // Because of this, `==` cannot tell two bookings of one patient apart; code that needs one
  // booking must compare the time as well.
  EXPECT_EQ(morning, afternoon) << "equal by id alone";
  // Equal values must hash alike, or a `QHash` or `QSet` could hold the same patient twice.
  EXPECT_EQ(qHash(morning), qHash(afternoon));

  const auto selectedFlags = [](const QList<Patient>& patients) {
    QList<bool> out;
    for (const Patient& p : patients) out << p.selected;
    return out;
  };
  EXPECT_EQ(selectedFlags(Patient::withSelectedBooking(list, afternoon)), (QList<bool>{false, true, false}));
  EXPECT_EQ(selectedFlags(Patient::withSelectedBooking(list, std::nullopt)), (QList<bool>{false, false, false}));
  // The same instant in UTC is not the same booking time.
  const Patient afternoonUtc = booked("p1", afternoon.nearestBookingDate.dateTime().toUTC());
  // The time spec counts here as well as the instant, so the booking to mark should be passed as
  // it stands in the list, not converted.
  EXPECT_EQ(selectedFlags(Patient::withSelectedBooking(list, afternoonUtc)), (QList<bool>{false, false, false}));
  EXPECT_EQ(selectedFlags(list), (QList<bool>{false, false, true})) << "the input is not changed";
  // The result keeps the order and times of the input; only the flags differ.
  EXPECT_EQ(ids(Patient::withSelectedBooking(list, afternoon)), ids(list));
}

// Compares the whole dump, so key order, spelling and the absence of extra keys are all fixed.
TEST(PatientRecord, JsonHasItsKeysInOrderAndMicroseconds) {
  ScopedTimeZone zone("Europe/Stockholm");
  Patient p;
  p.id = "p1";
  p.personalId = "19121212-1212";
  p.firstName = "Anna";
  p.lastName = "Berg";
  // 123 milliseconds and 456 microseconds are written together as `.123456`.
  p.nearestBookingDate = PreciseDateTime(bookedInstant().addMSecs(123), 456);
  p.selected = true;
  p.tolbekUserId = "u9";
  p.journalSent = "Pending";
  EXPECT_EQ(p.toJson().dump(),
            R"({"id":"p1","social_security_number":"19121212-1212","first_name":"Anna","last_name":"Berg",)"
            R"("nearest_booking_date":"2024-05-06T08:30:00.123456Z","tolbek_user_id":"u9","journalSent":"Pending",)"
            R"("selected":true})");

  // Without microseconds only three decimals are written, so a reader of this JSON must accept
  // both lengths.
  p.nearestBookingDate = PreciseDateTime(local(2024, 5, 6, 10, 30));
  p.selected = false;
  EXPECT_EQ(p.toJson()["nearest_booking_date"], "2024-05-06T10:30:00.000") << "local time has no Z";
  // A false flag is written out, not left out.
  EXPECT_EQ(p.toJson()["selected"], false);
}

// A field that cannot be read falls back on its own and never fails the whole booking: the
// duration to 30, the notes to none, the start to the local epoch.
TEST(BookingRecord, FromFirestoreReadsLeniently) {
  ScopedTimeZone zone("Europe/Stockholm");
  const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime);
  // A duration is cut, not rounded, so 45.9 gives 45, and 1e300, far beyond an `int`, gives the
  // default of 30. Unlike a patient's booking date, a start is read from text or a timestamp but
  // not from a number.
  struct Case {
    const char* name;
    DocMap data;
    int duration;
    std::optional<QString> notes;
    QDateTime start;
  } cases[] = {
      {"text duration", {{"durationMin", "45"}}, 45, std::nullopt, epoch},
      {"floating duration is truncated", {{"durationMin", 45.9}}, 45, std::nullopt, epoch},
      {"unreadable duration", {{"durationMin", "abc"}}, 30, std::nullopt, epoch},
      {"null duration", {{"durationMin", nullptr}}, 30, std::nullopt, epoch},
      {"huge duration", {{"durationMin", 1e300}}, 30, std::nullopt, epoch},
      {"blank notes", {{"notes", "   "}}, 30, std::nullopt, epoch},
      {"notes trimmed", {{"notes", "  check 36 \n"}}, 30, "check 36", epoch},
      {"timestamp start", {{"start", DocValue(bookedInstant())}}, 30, std::nullopt, bookedInstant().toLocalTime()},
      {"text start with a space", {{"start", "2024-05-06 10:30"}}, 30, std::nullopt, local(2024, 5, 6, 10, 30)},
      {"unreadable start", {{"start", "soon"}}, 30, std::nullopt, epoch},
      {"numbers are not read as a start", {{"start", kSeconds}}, 30, std::nullopt, epoch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Booking b = Booking::fromFirestore("b1", c.data);
    EXPECT_EQ(b.id, "b1");
    EXPECT_EQ(b.durationMin, c.duration);
    EXPECT_EQ(b.notes, c.notes);
    EXPECT_EQ(b.start, c.start);
    // Checked apart from the instant, which compares equal in any zone; a timestamp has to be
    // turned into local time too.
    EXPECT_EQ(b.start.timeSpec(), Qt::LocalTime);
  }
  // Only the notes are trimmed; a patient name keeps its outer spaces.
  const Booking b = Booking::fromFirestore("b2", {{"patientName", " Anna "}, {"personalId", 1912}, {"active", false}});
  EXPECT_EQ(b.patientName, " Anna ");
  EXPECT_EQ(b.personalId, "1912");
  EXPECT_EQ(Booking::fromFirestore("b3", {}).patientName, "");
}

// Each field has several keys that are tried in turn, ignoring case. A text ends the search even
// when blank, while null or a list passes on to the next key.
TEST(PatientKvRecord, FieldsArePickedFromTheAnswers) {
  // Wraps the answers in `healthDeclaration`, the one place they are read from; a `fullName` at
  // the top of the document is ignored, as the "no answers" case shows.
  const auto kv = [](DocMap answers) {
    return PatientKv::fromFirestore({{"healthDeclaration", DocMap{{"answers", std::move(answers)}}}}, "doc1");
  };
  // The display name is the full name, else the first and last name, else the identity number,
  // else the document id. A blank `fullName` thus hides "X Y" under `full_name`, and the name is
  // built from `firstname` instead. Keys that differ only in case fall together, and the later one
  // wins.
  struct Case {
    const char* name;
    PatientKv patient;
    QString displayName, first, personalId, email;
  } cases[] = {
      {"key case is ignored, text trimmed", kv({{"FullName", "  Anna Berg  "}}), "Anna Berg", "", "", ""},
      {"blank full name ends its search", kv({{"fullName", "  "}, {"full_name", "X Y"}, {"firstname", "Anna"}}), "Anna",
       "Anna", "", ""},
      {"list goes on to the next key", kv({{"fullName", DocList{"A"}}, {"full_name", "Bo Ek"}}), "Bo Ek", "", "", ""},
      {"number as identity number", kv({{"ssn", 19121212}}), "19121212", "", "19121212", ""},
      {"later key of the same case wins", kv({{"EMAIL", "a@x.se"}, {"email", "b@x.se"}}), "doc1", "", "", "b@x.se"},
      {"null goes on", kv({{"email", nullptr}, {"e-mail", "c@x.se"}}), "doc1", "", "", "c@x.se"},
      {"first and last name", kv({{"first", "Anna"}, {"surname", "Berg"}}), "Anna Berg", "Anna", "", ""},
      {"no answers", PatientKv::fromFirestore({{"fullName", "Not read"}}, "doc1"), "doc1", "", "", ""},
      {"answers not a map", PatientKv::fromFirestore({{"healthDeclaration", DocMap{{"answers", "x"}}}}, "doc1"), "doc1",
       "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.patient.displayName, c.displayName);
    EXPECT_EQ(c.patient.firstName, c.first);
    EXPECT_EQ(c.patient.personalId, c.personalId);
    EXPECT_EQ(c.patient.email, c.email);
    EXPECT_EQ(c.patient.phone, "");
  }
  // Initials are put in upper case, and a record without any name still gets a letter to show.
  EXPECT_EQ(kv({{"fullName", "anna berg"}}).avatarInitials(), "AB");
  EXPECT_EQ(PatientKv{}.avatarInitials(), "P");

  // The search covers answers that have no field of their own, such as the address, and numbers by
  // their text, so "42" finds the age. Entries of a list are not searched, which is why "x" finds
  // nothing.
  const PatientKv anna = kv({{"fullName", "Anna"}, {"address", "Bergsgatan 1"}, {"age", 42}, {"tags", DocList{"x"}}});
  struct Query {
    const char* query;
    bool matches;
  } queries[] = {{"berg", true}, {"ANNA", true}, {"42", true}, {"x", false}, {"ö", false}};
  for (const auto& q : queries) EXPECT_EQ(anna.matches(QString::fromUtf8(q.query)), q.matches) << q.query;

  const QList<PatientKv> all{anna, kv({{"fullName", "Bo"}, {"phone", "070-1"}})};
  // The filter trims the query before matching, and a query that is blank after that keeps all
  // patients.
  EXPECT_EQ(PatientKvDirectoryProjection::filter(all, "  BERG ").size(), 1);
  EXPECT_EQ(PatientKvDirectoryProjection::filter(all, "070").first().displayName, "Bo");
  EXPECT_EQ(PatientKvDirectoryProjection::filter(all, "  ").size(), 2);

  // The copy gets new answers but keeps the fields worked out from the old ones, so the two can
  // disagree. To have the names follow the answers, build the record with `fromFirestore`.
  const PatientKv copy = anna.copyWith({{"fullName", "Other"}});
  EXPECT_EQ(copy.displayName, "Anna") << "not derived again";
  EXPECT_EQ(copy.answers, (DocMap{{"fullName", "Other"}}));
}

// Covers the records offered by the picker, then the chosen patient, which also keeps its source
// map in `raw`.
TEST(PatientPickerRecords, RecordsOfThePickerAndTheChosenPatient) {
  // Both a name that is not blank and an identity number are required; a document without either
  // gives no record, not a partly filled one.
  EXPECT_EQ(PatientPickerRecord::fromClinicPatientDoc("d1", {{"fullName", "   "}, {"personalId", "1912"}}), std::nullopt);
  EXPECT_EQ(PatientPickerRecord::fromClinicPatientDoc("d1", {{"fullName", "Anna"}}), std::nullopt);
  EXPECT_EQ(PatientPickerRecord::fromClinicPatientDoc("d1", {{"fullName", " Anna "}, {"personalId", 1912}}),
            (PatientPickerRecord{"d1", "Anna", "1912", "Anna", "", ""}));
  // The full name keeps its inner double space, while the last name split from it does not. The
  // email is taken untrimmed.
  EXPECT_EQ(
      PatientPickerRecord::fromClinicPatientDoc("d1", {{"fullName", "Anna Maria  Berg"}, {"personalId", "1"}, {"email", " a@x "}}),
      (PatientPickerRecord{"d1", "Anna Maria  Berg", "1", "Anna", "Maria Berg", " a@x "}));

  // All six arguments are texts, so the compiler will not notice two that are swapped. The keys of
  // `raw` come out in an order of their own, which is checked next.
  const auto own = PatientSelectionRecord::fromDizoduRorari("a@x", "Anna", "Anna Berg", "Berg", "d1", "1912");
  EXPECT_EQ(own.raw.keys(), (QStringList{"first_name", "last_name", "social_security_number", "fullName", "patientId", "email"}));
  EXPECT_EQ(own.displayEntry(), "Anna Berg (SSN: 1912)");
  // The query is matched against the whole entry as shown, label included, and without regard to
  // case.
  EXPECT_TRUE(own.matchesPickerQuery("berg (ssn"));

  const auto nameless = PatientSelectionRecord::fromTolbekMap({{"social_security_number", 1912}});
  EXPECT_EQ(nameless.displayName(), "");
  // Without a name, the space before the bracket is dropped as well.
  EXPECT_EQ(nameless.displayEntry(), "(SSN: 1912)");

  const auto tolbek = PatientSelectionRecord::fromTolbekMap(
      {{"id", "t1"}, {"journalSent", "Uploaded"}, {"first_name", "Bo"}, {"last_name", nullptr}});
  EXPECT_EQ(tolbek.lastName, "");
  // The pending form is a copy of the source map with only `journalSent` changed, in its old
  // place. `last_name` is still there although its value is null, so the keys go out as they came
  // in.
  const DocMap pending = tolbek.toPendingJournalJson();
  EXPECT_EQ(pending.keys(), (QStringList{"id", "journalSent", "first_name", "last_name"}));
  EXPECT_EQ(pending.value("journalSent"), DocValue("Pending"));
  EXPECT_EQ(tolbek.raw.value("journalSent"), DocValue("Uploaded")) << "the record keeps its source";

  const QList<PatientSelectionRecord> records{own, tolbek, nameless};
  EXPECT_EQ(PatientSelectionPickerProjection::filter(" BO ", records).size(), 1);
  // Finds the two records with that identity number, one of which has no name; an empty query
  // below keeps all three.
  EXPECT_EQ(PatientSelectionPickerProjection::filter("1912", records).size(), 2);
  EXPECT_EQ(PatientSelectionPickerProjection::filter("", records).size(), 3);
}

}  // namespace patient_records_test
