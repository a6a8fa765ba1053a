// The booking editor's draft: what it opens with, how picked times move it, and what a save gives
// (or which message keeps the editor open).
#include <gtest/gtest.h>

#include <functional>

#include "schedule/booking_draft.h"
#include "schedule/schedule_sheet.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace booking_draft_test {

namespace {

const QDate kDay(2025, 3, 12);

// Without a time this gives midnight, which is also the form in which the draft returns its date.
QDateTime local(const QDate& day, QTime time = QTime(0, 0)) { return QDateTime(day, time, Qt::LocalTime); }

PatientKv patient(const QString& id, const QString& name, const QString& personalId) {
  PatientKv p;
  p.id = id;
  p.displayName = name;
  p.personalId = personalId;
  return p;
}

// The order matters: the first entry is the one a new booking starts with. p1 and p3 share a
// personal number, so a lookup by number has two candidates and must settle on p1.
const QList<PatientKv> kPatients{patient(QStringLiteral("p1"), QStringLiteral("Anna Berg"), QStringLiteral("19800101-1234")),
                                 patient(QStringLiteral("p2"), QStringLiteral("Erik Lind"), QStringLiteral("19900202-2345")),
                                 patient(QStringLiteral("p3"), QStringLiteral("Anna B. (twin)"), QStringLiteral("19800101-1234"))};

// The default name matches no listed patient. When a case then expects "Anna Berg", the name must
// have come from the list through the personal number, not from the stored booking.
Booking booked(QTime start, int minutes, const QString& personalId, const QString& name = QStringLiteral("Stored Name")) {
  Booking b;
  b.id = QStringLiteral("b1");
  b.start = local(kDay, start);
  b.durationMin = minutes;
  b.patientName = name;
  b.personalId = personalId;
  b.notes = QStringLiteral("Crown check");
  return b;
}

// One run of the editor: open with patients and perhaps a booking, act, save, compare. A case that
// expects an error leaves the fields after it at their defaults, because the test returns before
// reading them.
struct SaveCase {
  const char* name;
  QList<PatientKv> patients;
  // Empty for a new booking; otherwise the booking the editor was opened on.
  std::optional<Booking> edited;
  // Runs between opening the draft and the save, in place of the user's picks.
  std::function<void(BookingDraft&)> act;
  // A saved booking, or the message that keeps the editor open.
  std::optional<BookingDraftError> error;
  // Only the time of day, as every case saves on kDay.
  QTime start;
  int minutes = 0;
  // Empty when the booking's patient is no longer in the list, although name and number are still
  // kept.
  QString patientId;
  QString patientName;
  QString personalId;
  std::optional<QString> notes;
};

// For cases that save just what the editor opened with.
const auto nothing = [](BookingDraft&) {};

// A case is listed by its name: its bytes hold pointers that differ from run to run, and the test
// discovery would register the same case under a new name every time.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class BookingDraftSave : public testing::TestWithParam<SaveCase> {};

TEST_P(BookingDraftSave, GivesTheBookingOrKeepsTheEditorOpen) {
  const SaveCase& c = GetParam();
  // Edited bookings lie on kDay as well, so this test cannot tell whether the day came from the
  // booking or from the third argument. OpensFromTheEditedBookingOrTheInitialDay uses different
  // days for that.
  BookingDraft draft(c.patients, c.edited, local(kDay));
  c.act(draft);
  // A refused save gives no result and leaves its reason in error(); a successful one leaves
  // error() empty. Both sides are checked.
  const std::optional<SheetResult> result = draft.trySave();
  if (c.error) {
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(draft.error(), c.error);
    return;
  }
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(draft.error().has_value());
  EXPECT_FALSE(result->cancel);
  // Ends the test before the two optionals are read below.
  ASSERT_TRUE(result->booking && result->patient);
  const Booking& b = *result->booking;
  // A new booking goes out with an empty id, while an edited one keeps the id it was stored under.
  EXPECT_EQ(b.id, c.edited ? QStringLiteral("b1") : QString());
  EXPECT_EQ(b.start, local(kDay, c.start));
  EXPECT_EQ(b.durationMin, c.minutes);
  EXPECT_EQ(b.patientName, c.patientName);
  EXPECT_EQ(b.personalId, c.personalId);
  EXPECT_EQ(b.notes, c.notes);
  EXPECT_EQ(result->patient->id, c.patientId);
  EXPECT_EQ(result->patient->displayName, c.patientName);
}

// The number shared by p1 and p3. Cases that open a booking with it expect p1.
const QString kAnnaId = QStringLiteral("19800101-1234");
// The notes that booked() puts in, expected wherever an edited booking is saved without touching
// them.
const std::optional<QString> kStoredNotes = QStringLiteral("Crown check");

// The last argument turns a case's name into the test's name, so names must be unique and hold no
// spaces or punctuation. A start picked at 23:45 would end at 00:15 with the usual 30 minutes; the
// end stops at 23:59 instead, which leaves 14. For the booking at 23:30 of 60 minutes, picking the
// end 23:59 that is already shown still counts as a pick and cuts the length to 29.
INSTANTIATE_TEST_SUITE_P(
    Cases, BookingDraftSave,
    testing::Values(
        SaveCase{"NewBookingAtMidnightForHalfAnHourWithTheFirstPatient", kPatients, std::nullopt, nothing, std::nullopt,
                 QTime(0, 0), 30, QStringLiteral("p1"), QStringLiteral("Anna Berg"), kAnnaId, std::nullopt},
        SaveCase{"UnlistedPatientKeepsNameAndNumberWithAnEmptyId", kPatients,
                 booked(QTime(10, 0), 45, QStringLiteral("20000303-3456"), QStringLiteral("Gone Patient")), nothing,
                 std::nullopt, QTime(10, 0), 45, QString(), QStringLiteral("Gone Patient"),
                 QStringLiteral("20000303-3456"), kStoredNotes},
        SaveCase{"TwoPatientsOfOneNumberTakeTheFirst", kPatients, booked(QTime(9, 15), 20, kAnnaId), nothing,
                 std::nullopt, QTime(9, 15), 20, QStringLiteral("p1"), QStringLiteral("Anna Berg"), kAnnaId,
                 kStoredNotes},
        SaveCase{"AStartAt2345EndsAt2359", kPatients, std::nullopt,
                 [](BookingDraft& d) { d.pickStart(QTime(23, 45)); }, std::nullopt, QTime(23, 45), 14,
                 QStringLiteral("p1"), QStringLiteral("Anna Berg"), kAnnaId, std::nullopt},
        SaveCase{"AnEndEqualToTheStartIsRefused", kPatients, std::nullopt,
                 [](BookingDraft& d) { d.pickEnd(QTime(0, 0)); }, BookingDraftError::endNotAfterStart},
        SaveCase{"AnEndBeforeTheStartIsRefused", kPatients, booked(QTime(10, 0), 30, kAnnaId),
                 [](BookingDraft& d) { d.pickEnd(QTime(9, 0)); }, BookingDraftError::endNotAfterStart},
        SaveCase{"AMovedStartKeepsTheLength", kPatients, std::nullopt,
                 [](BookingDraft& d) {
                   // From the opening start at 00:00 this makes 75 minutes, and the move to 14:00
                   // carries them along to 15:15.
                   d.pickEnd(QTime(1, 15));
                   d.pickStart(QTime(14, 0));
                 },
                 std::nullopt, QTime(14, 0), 75, QStringLiteral("p1"), QStringLiteral("Anna Berg"), kAnnaId,
                 std::nullopt},
        SaveCase{"AMovedStartAfterAnEndBeforeItTakes30Minutes", kPatients, booked(QTime(10, 0), 30, kAnnaId),
                 [](BookingDraft& d) {
                   // The end now lies two hours before the start at 10:00, so there is no length
                   // to keep. The start picked next falls back to 30 minutes and ends at 11:30,
                   // which makes the draft savable again. In the reverse order the save would be
                   // refused.
                   d.pickEnd(QTime(8, 0));
                   d.pickStart(QTime(11, 0));
                 },
                 std::nullopt, QTime(11, 0), 30, QStringLiteral("p1"), QStringLiteral("Anna Berg"), kAnnaId,
                 kStoredNotes},
        SaveCase{"NotesOfSpacesAreNone", kPatients, booked(QTime(10, 0), 30, kAnnaId),
                 [](BookingDraft& d) { d.notes()->setText(QStringLiteral("  \n ")); }, std::nullopt, QTime(10, 0), 30,
                 QStringLiteral("p1"), QStringLiteral("Anna Berg"), kAnnaId, std::nullopt},
        SaveCase{"NotesAreTrimmed", kPatients, std::nullopt,
                 [](BookingDraft& d) { d.notes()->setText(QStringLiteral("  Pain upper left \n")); }, std::nullopt,
                 QTime(0, 0), 30, QStringLiteral("p1"), QStringLiteral("Anna Berg"), kAnnaId,
                 QStringLiteral("Pain upper left")},
        SaveCase{"NoPatientAsksForOne", {}, std::nullopt, nothing, BookingDraftError::selectPatient},
        SaveCase{"AChosenPatientIsSaved", kPatients, booked(QTime(10, 0), 30, kAnnaId),
                 [](BookingDraft& d) { d.choosePatient(QStringLiteral("p2")); }, std::nullopt, QTime(10, 0), 30,
                 QStringLiteral("p2"), QStringLiteral("Erik Lind"), QStringLiteral("19900202-2345"), kStoredNotes},
        SaveCase{"AnIdNotListedLeavesNoPatient", kPatients, std::nullopt,
                 [](BookingDraft& d) { d.choosePatient(QStringLiteral("nobody")); }, BookingDraftError::selectPatient},
        // A booking past midnight shows its end at 23:59 but keeps its stored length until a time is
        // picked; a picked start moves it whole.
        SaveCase{"PastMidnightSavedUnchangedKeepsItsLength", kPatients, booked(QTime(23, 30), 60, kAnnaId), nothing,
                 std::nullopt, QTime(23, 30), 60, QStringLiteral("p1"), QStringLiteral("Anna Berg"), kAnnaId,
                 kStoredNotes},
        SaveCase{"PastMidnightWithAPickedEndTakesThePickedEnd", kPatients, booked(QTime(23, 30), 60, kAnnaId),
                 [](BookingDraft& d) { d.pickEnd(QTime(23, 59)); }, std::nullopt, QTime(23, 30), 29,
                 QStringLiteral("p1"), QStringLiteral("Anna Berg"), kAnnaId, kStoredNotes},
        SaveCase{"PastMidnightMovedEarlierKeepsTheWholeLength", kPatients, booked(QTime(23, 30), 60, kAnnaId),
                 [](BookingDraft& d) { d.pickStart(QTime(10, 0)); }, std::nullopt, QTime(10, 0), 60,
                 QStringLiteral("p1"), QStringLiteral("Anna Berg"), kAnnaId, kStoredNotes}),
    [](const testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

TEST(BookingDraft, OpensFromTheEditedBookingOrTheInitialDay) {
  // The initial value supplies both day and time: date() drops the time to midnight, start() takes
  // 08:40, and the end follows 30 minutes later.
  BookingDraft fresh(kPatients, std::nullopt, local(kDay, QTime(8, 40)));
  EXPECT_EQ(fresh.date(), local(kDay));
  EXPECT_EQ(fresh.start(), QTime(8, 40));
  EXPECT_EQ(fresh.end(), QTime(9, 10));
  EXPECT_TRUE(fresh.notes()->text().isEmpty());

  // The initial day is five days off and must be ignored, since the edited booking brings its own.
  BookingDraft late(kPatients, booked(QTime(23, 30), 60, kAnnaId), local(kDay.addDays(5)));
  EXPECT_EQ(late.date(), local(kDay));
  EXPECT_EQ(late.start(), QTime(23, 30));
  // Two ends exist side by side: end() is the shown one, held within the day, and savedEnd() is
  // the real one, 23:30 plus 60 minutes, on the next day.
  EXPECT_EQ(late.end(), QTime(23, 59));
  EXPECT_EQ(late.savedEnd(), local(kDay.addDays(1), QTime(0, 30))) << "what a save stores";
  EXPECT_EQ(late.notes()->text(), QStringLiteral("Crown check"));
  // After a pick the two agree again: the booking ends at 23:45 on its own day and the old length
  // is given up.
  late.pickEnd(QTime(23, 45));
  EXPECT_EQ(late.savedEnd(), local(kDay, QTime(23, 45)));
}

TEST(BookingDraft, APickedDateMovesTheBookingToThatDayAtItsTime) {
  BookingDraft draft(kPatients, booked(QTime(10, 0), 30, kAnnaId), local(kDay));
  int changes = 0;
  QObject::connect(&draft, &BookingDraft::changed, [&] { ++changes; });
  // Where summer time begins on 30 March 2025, the old and the new day have different UTC offsets.
  // The booking must keep its wall time of 10:00 and its 30 minutes, not its distance in seconds.
  draft.pickDate(QDate(2025, 4, 2));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(draft.date(), local(QDate(2025, 4, 2)));
  const std::optional<SheetResult> saved = draft.trySave();
  ASSERT_TRUE(saved && saved->booking);
  EXPECT_EQ(saved->booking->start, local(QDate(2025, 4, 2), QTime(10, 0)));
  EXPECT_EQ(saved->booking->durationMin, 30);
}

TEST(BookingDraft, AMessageStaysUntilASaveSucceeds) {
  BookingDraft draft(kPatients, std::nullopt, local(kDay));
  // A new draft starts at 00:00 here, so this end equals the start and the save is refused.
  draft.pickEnd(QTime(0, 0));
  EXPECT_FALSE(draft.trySave().has_value());
  EXPECT_EQ(draft.error(), BookingDraftError::endNotAfterStart);
  // The times are valid again from here on, but the message goes only with the next successful
  // save.
  draft.pickEnd(QTime(0, 45));
  EXPECT_EQ(draft.error(), BookingDraftError::endNotAfterStart);  // picking does not clear it
  EXPECT_TRUE(draft.trySave().has_value());
  EXPECT_FALSE(draft.error().has_value());
}

TEST(ScheduleSheet, ResultsAndPickerBounds) {
  // A cancelled sheet carries neither booking nor patient, so callers have to look at the cancel
  // flag before reading either.
  const SheetResult cancel = SheetResult::cancelResult;
  EXPECT_TRUE(cancel.cancel);
  EXPECT_FALSE(cancel.booking.has_value());
  EXPECT_FALSE(cancel.patient.has_value());

  // The bounds are fixed numbers of seconds from now. A clock change in between can move their
  // time of day by an hour, but from 10:40 that does not reach another date, so the date checks
  // hold in such zones too.
  const QDateTime now = local(kDay, QTime(10, 40));
  const ScheduleDatePickerBounds bounds = ScheduleDatePickerBounds::around(now);
  EXPECT_EQ(bounds.first, now.addSecs(-365LL * 86400));
  EXPECT_EQ(bounds.last, now.addSecs(1095LL * 86400));
  // 365 days back lands on the same date, because 29 February 2024 lies before 12 March 2024 and
  // is not crossed.
  EXPECT_EQ(bounds.first.date(), QDate(2024, 3, 12));
  EXPECT_EQ(bounds.last.date(), QDate(2028, 3, 11));  // days, not years: 29 February 2028 counts
  // A day outside the bounds becomes the date of the nearer bound, and a day inside comes back
  // unchanged.
  EXPECT_EQ(bounds.clamp(QDate(2019, 6, 1)), bounds.first.date());
  EXPECT_EQ(bounds.clamp(QDate(2030, 1, 1)), bounds.last.date());
  EXPECT_EQ(bounds.clamp(kDay), kDay);
}

}  // namespace

}  // namespace booking_draft_test
