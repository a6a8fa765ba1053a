// The Home tab's rules: the greeting by the hour and the name, the header's subtitle, the four
// newest jobs and the state chips.
#include <gtest/gtest.h>

#include "shell/dashboard_rules.h"
#include "ui/l10n/app_localizations.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace dashboard_rules_test {

namespace {

// Checks the functions of dashboard_rules by calling them directly, with no window, page or event
// loop. The time, language, name and jobs are all passed in, so the results do not depend on the
// machine's clock or locale. The helpers supply an English catalogue and jobs that differ in id,
// minute and status, and the tests compare the returned texts, ids and chip values, mostly at the
// limits where a rule changes.
const AppLocalizations& english() {
  // Static, so that the returned reference stays valid after the call and the catalogue is looked
  // up once.
  static const std::unique_ptr<AppLocalizations> catalogue = lookupAppLocalizations(QLocale(QStringLiteral("en")));
  return *catalogue;
}

// All jobs share the hour 09 of one day, so the minute alone decides which is newer; it must stay
// within 0 to 59 to give a valid time.
LocalRecordingJob job(const QString& id, int minute, LocalJobStatus status = LocalJobStatus::done) {
  LocalRecordingJob j;
  j.id = id;
  j.createdAt = PreciseDateTime(QDateTime(QDate(2025, 3, 10), QTime(9, minute)));
  j.status = status;
  return j;
}

// The greeting changes exactly at 12:00 and 18:00, so the cases stand on both sides: 11:59 is
// still morning and 17:59 still afternoon. "  Maria Lindqvist " is trimmed and cut to "Maria"; a
// missing or blank name leaves out the comma as well.
TEST(DashboardRulesTest, TheGreetingFollowsTheLocalHourAndTheFirstWordOfTheName) {
  const struct {
    const char* language;
    QTime at;
    std::optional<QString> label;
    QString greeting;
  } cases[] = {
      {"en", QTime(11, 59), QStringLiteral("  Maria Lindqvist "), QStringLiteral("Good morning, Maria")},
      {"en", QTime(12, 0), QStringLiteral("Maria"), QStringLiteral("Good afternoon, Maria")},
      {"en", QTime(17, 59), std::nullopt, QStringLiteral("Good afternoon")},
      {"en", QTime(18, 0), QStringLiteral("   "), QStringLiteral("Good evening")},
      // Without a display name the label is the e-mail address, which holds no white space.
      {"en", QTime(8, 0), QStringLiteral("maria@clinic.example"), QStringLiteral("Good morning, maria@clinic.example")},
      // Each language writes its own comma before the name.
      {"ar", QTime(19, 0), QStringLiteral("مريم حداد"), QStringLiteral("مساء الخير، مريم")},
      {"ar", QTime(19, 0), std::nullopt, QStringLiteral("مساء الخير")},
      {"sv", QTime(9, 0), QStringLiteral("Maria"), QStringLiteral("God morgon, Maria")},
      {"uk", QTime(9, 0), QStringLiteral("Марія"), QStringLiteral("Доброго ранку, Марія")},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<AppLocalizations> catalogue = lookupAppLocalizations(QLocale(QString::fromLatin1(c.language)));
    EXPECT_EQ(dashboard_rules::greeting(QDateTime(QDate(2025, 3, 10), c.at), c.label, *catalogue), c.greeting)
        << c.language << " " << c.at.toString().toStdString();
  }
}

TEST(DashboardRulesTest, TheSubtitleCountsAppointmentsWhenSignedInAndOnlyJobsInProgress) {
  const QDateTime monday(QDate(2025, 3, 10), QTime(9, 0));
  const QList<LocalRecordingJob> jobs{job(QStringLiteral("a"), 1, LocalJobStatus::queued),
                                      job(QStringLiteral("b"), 2, LocalJobStatus::summarizing),
                                      job(QStringLiteral("c"), 3, LocalJobStatus::auditing),
                                      job(QStringLiteral("d"), 4, LocalJobStatus::failed)};
  // Summarizing and auditing count as in progress; a queued job has not begun and a failed one has
  // ended, so four jobs give 2.
  EXPECT_EQ(dashboard_rules::processingCount(jobs), 2);
  const auto subtitle = [&](bool user, int patients, int processing) {
    return dashboard_rules::subtitle(monday, QStringLiteral("en"), user, patients, processing, english());
  };
  // The two counts treat zero differently: no appointments are still announced, while no running
  // jobs drop their part of the line.
  EXPECT_EQ(subtitle(true, 0, 0), QStringLiteral("Monday, March 10 · 0 appointments today"));
  EXPECT_EQ(subtitle(true, 1, 2), QStringLiteral("Monday, March 10 · 1 appointment today · 2 recordings processing"));
  // Three patients are passed in, yet signed out they are not mentioned.
  EXPECT_EQ(subtitle(false, 3, 1), QStringLiteral("Monday, March 10 · 1 recording processing"));
}

TEST(DashboardRulesTest, TheRecentCardTakesTheFourNewestJobs) {
  // Given in mixed order, so the result can come neither from the order of the list nor from its
  // reverse.
  const QList<LocalRecordingJob> six{job(QStringLiteral("j3"), 3), job(QStringLiteral("j1"), 1), job(QStringLiteral("j6"), 6),
                                     job(QStringLiteral("j2"), 2), job(QStringLiteral("j5"), 5), job(QStringLiteral("j4"), 4)};
  QStringList ids;
  for (const LocalRecordingJob& j : dashboard_rules::recentJobs(six)) ids << j.id;
  EXPECT_EQ(ids, (QStringList{QStringLiteral("j6"), QStringLiteral("j5"), QStringLiteral("j4"), QStringLiteral("j3")}));
  EXPECT_TRUE(dashboard_rules::recentJobs({}).isEmpty());
  // Of jobs made in the same minute, the one listed first comes first.
  const QList<LocalRecordingJob> ties{job(QStringLiteral("a"), 5), job(QStringLiteral("b"), 7), job(QStringLiteral("c"), 5),
                                      job(QStringLiteral("d"), 7), job(QStringLiteral("e"), 1), job(QStringLiteral("f"), 5)};
  ids.clear();
  for (const LocalRecordingJob& j : dashboard_rules::recentJobs(ties)) ids << j.id;
  EXPECT_EQ(ids, (QStringList{QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("a"), QStringLiteral("c")}));
}

// Three statuses share one chip: to the user, correcting, summarizing and auditing are all
// "Processing". Only these pulse; a job that waits or has ended stays still.
TEST(DashboardRulesTest, EachJobStatusHasItsChip) {
  const struct {
    LocalJobStatus status;
    QString label;
    char32_t icon;
    QRgb color;
    bool pulsing;
  } cases[] = {
      {LocalJobStatus::queued, QStringLiteral("Queued"), 0xEFD6, 0xFF8A7D72, false},
      {LocalJobStatus::correcting, QStringLiteral("Processing"), 0xE1B8, 0xFFD68B3E, true},
      {LocalJobStatus::summarizing, QStringLiteral("Processing"), 0xE1B8, 0xFFD68B3E, true},
      {LocalJobStatus::auditing, QStringLiteral("Processing"), 0xE1B8, 0xFFD68B3E, true},
      {LocalJobStatus::done, QStringLiteral("Summarized"), 0xF0BE, 0xFF7A8C6A, false},
      {LocalJobStatus::failed, QStringLiteral("Failed"), 0xF8B6, 0xFFB3402C, false},
  };
  for (const auto& c : cases) {
    const KvStateChip::Props chip = dashboard_rules::chipFor(c.status, english());
    EXPECT_EQ(chip.label, c.label);
    EXPECT_EQ(chip.icon.codePoint, c.icon) << c.label.toStdString();
    // fromRgba takes the alpha from the top byte of the number, which the QColor constructor for a
    // plain QRgb would ignore.
    EXPECT_EQ(chip.color, KvColor(QColor::fromRgba(c.color))) << c.label.toStdString();
    EXPECT_EQ(chip.pulsing, c.pulsing) << c.label.toStdString();
  }
}

}  // namespace

}  // namespace dashboard_rules_test
