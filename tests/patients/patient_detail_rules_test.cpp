// The patient page's texts and splits without widgets: answers as text and which answers count as
// changed, bookings before and after now, a booking's title line and a recording's subtitle.
#include <gtest/gtest.h>

#include <QLocale>

#include "patients/patient_detail_rules.h"
#include "ui/l10n/app_localizations.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace patient_detail_rules_test {

namespace {

// A moment in March 2025, on the 12th unless another day is given, so most cases need just hours
// and minutes.
QDateTime local(int h, int m, int day = 12) { return QDateTime(QDate(2025, 3, day), QTime(h, m), Qt::LocalTime); }

Booking booking(const QString& id, QDateTime start, int minutes = 30, std::optional<QString> notes = std::nullopt) {
  Booking b;
  b.id = id;
  b.start = std::move(start);
  b.durationMin = minutes;
  b.notes = std::move(notes);
  return b;
}

// Reduces bookings to their ids, so a comparison checks order and membership at once and fails
// with a readable message.
QStringList idsOf(const QList<Booking>& bookings) {
  QStringList ids;
  for (const Booking& b : bookings) ids << b.id;
  return ids;
}

}  // namespace

TEST(PatientDetailRules, AnswerTextOfEveryKind) {
  // A default-constructed DocValue is the null value; it should show as an empty text, just like
  // an empty string.
  const DocValue none;
  const std::pair<DocValue, QString> cases[] = {
      {DocValue(3), "3"},          {DocValue(2.5), "2.5"},     {DocValue(true), "true"},
      {DocValue("none"), "none"},  {DocValue(""), ""},         {none, ""},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(patientDetailAnswerText(&value), text) << text.toStdString();
  // The function takes a pointer, and a null pointer also gives an empty text.
  EXPECT_EQ(patientDetailAnswerText(nullptr), "");
  const DocValue list(DocList{DocValue("a"), DocValue(1)});
  // The exact form of a list is left open; the test only requires that it does not vanish from the
  // page.
  EXPECT_FALSE(patientDetailAnswerText(&list).isEmpty()) << "a list shows in its plain text form";
}

TEST(PatientDetailRules, OnlyChangedAnswersCountAndKeepTheirOrder) {
  const DocMap stored{{"age", 3}, {"smoker", false}, {"notes", DocValue()}, {"allergies", "none"}};
  // Each edit is compared with the text form of the stored value. The stored 3 equals "3" and
  // false equals "false", so both drop out, while the null's empty text differs from "new".
  const DocMap changed = patientDetailChangedAnswers(
      stored, {{"allergies", "pollen"}, {"smoker", "false"}, {"age", "3"}, {"notes", "new"}, {"unknown", "x"}});
  // The result follows the order of the stored answers: notes comes before allergies although the
  // edits name allergies first.
  EXPECT_EQ(changed, (DocMap{{"notes", "new"}, {"allergies", "pollen"}}))
      << "an untouched number, yes/no or null answer is not written again; an unknown question is ignored";
  EXPECT_TRUE(patientDetailChangedAnswers(stored, {{"age", "3"}}).isEmpty());
}

TEST(PatientDetailRules, BookingsSplitAtNowWithTheStartingOneInThePast) {
  const QDateTime now = local(10, 0);
  // Given out of order on purpose, so the sorting in both halves is tested too. With now at 10:00,
  // the booking at 10:01 is just upcoming and the one at 10:00 is just past.
  const QList<Booking> bookings{booking("later", local(15, 0)), booking("now", now), booking("soon", local(10, 1)),
                                booking("yesterday", local(9, 0, 11)), booking("morning", local(8, 0))};
  const BookingTimeline timeline = BookingTimeline::split(bookings, now);
  EXPECT_EQ(idsOf(timeline.upcoming), (QStringList{"soon", "later"})) << "earliest first";
  EXPECT_EQ(idsOf(timeline.past), (QStringList{"now", "morning", "yesterday"})) << "newest first";
}

TEST(PatientDetailRules, BookingTitleAndNotes) {
  const Booking b = booking("b", local(9, 30), 45);
  // The whole title sits between a first-strong isolate (U+2068) and its closing mark (U+2069),
  // which keep its order inside right-to-left text. The comparison here includes them, while the
  // page test strips them.
  EXPECT_EQ(patient_detail_text::bookingTitle(b), QStringLiteral("\u20682025-03-12 \u2022 09:30 \u2013 10:15\u2069"));
  EXPECT_EQ(patient_detail_text::bookingSubtitle(b), QStringLiteral("\u2014"));
  EXPECT_EQ(patient_detail_text::bookingSubtitle(booking("n", local(9, 30), 30, QStringLiteral("Check-up"))), "Check-up");
  // An end past midnight shows just its time: 23:30 plus 45 minutes is 00:15, with no second date.
  EXPECT_EQ(patient_detail_text::bookingTitle(booking("late", local(23, 30), 45)),
            QStringLiteral("\u20682025-03-12 \u2022 23:30 \u2013 00:15\u2069"));
}

TEST(PatientDetailRules, RecordingSubtitle) {
  const auto l10n = lookupAppLocalizations(QLocale(QStringLiteral("en")));
  PatientRecording audioOnly;
  // Without a booking nearby and without a job status those two parts are left out, so the line
  // begins with the audio mark.
  audioOnly.hasAudio = true;
  EXPECT_EQ(patient_detail_text::recordingSubtitle(audioOnly, *l10n),
            QStringLiteral("audio \u2713 \u2022 transcription \u2013 \u2022 summary \u2013"));

  PatientRecording full;
  // Audio stays unset here, so the marks are the reverse of the first case and a mix-up between
  // the flags would show.
  full.hasTranscript = full.hasSummary = true;
  full.jobStatus = QStringLiteral("done");
  // Adds the leading part of the line; hour and minute are padded to two digits, as in 09:05.
  full.nearestBooking = local(9, 5);
  EXPECT_EQ(patient_detail_text::recordingSubtitle(full, *l10n),
            QStringLiteral("nearest: \u20682025-03-12 09:05\u2069 \u2022 status: done \u2022 audio \u2013 \u2022 transcription \u2713 "
                           "\u2022 summary \u2713"));
}

TEST(PatientDetailRules, AnswersShowTheQuestionsTheyAnswer) {
  // A clinic form with Swedish questions only. One key belongs to the clinic alone (q_smoke) and
  // one also has a built-in text (generalHealth), so both the override and the fallback can be
  // tested.
  HealthFormTemplate clinicForm;
  clinicForm.questionsByLang.insert(QStringLiteral("sv"), {HealthQuestion{QStringLiteral("q_smoke"), HFQType::string,
                                                                          QStringLiteral("Röker du?")},
                                                           HealthQuestion{QStringLiteral("generalHealth"), HFQType::string,
                                                                          QStringLiteral("Hur mår du?")}});
  struct Case {
    const char* key;
    const char* language;
    bool withClinicForm;
    const char* label;
  };
  // The rows show the order of choice. The clinic's own wording replaces the built-in one for
  // generalHealth, and q_smoke is shown in Swedish to an English reader because the form has no
  // English text. German falls back to the English label for personalId, and a key that nothing
  // knows is shown as it is.
  const Case cases[] = {
      {"firstname", "en", false, "First name"},
      {"firstname", "sv", false, "Förnamn"},
      {"personalId", "de", false, "Personal identity number"},
      {"generalHealth", "en", false, "How would you describe your general health?"},
      {"generalHealth", "sv", true, "Hur mår du?"},
      {"q_smoke", "en", true, "Röker du?"},
      {"q_smoke", "en", false, "q_smoke"},
  };
  for (const Case& c : cases) {
    // Names the row in any failure, since all rows run through the same expectation.
    SCOPED_TRACE(std::string(c.key) + " " + c.language);
    const std::optional<HealthFormTemplate> form = c.withClinicForm ? std::make_optional(clinicForm) : std::nullopt;
    // Keys and language codes are plain ASCII, but the labels hold letters such as ö and must be
    // read as UTF-8.
    EXPECT_EQ(patientDetailQuestionLabel(QString::fromLatin1(c.key), QString::fromLatin1(c.language), form),
              QString::fromUtf8(c.label));
  }
}

}  // namespace patient_detail_rules_test
