/*
 * Pins how audit results, verdicts, profiles and the stored configuration read from and write to
 * JSON. Minimal, malformed and complete inputs go through the readers, which must fall back to a
 * default, skip an element or throw. The round trips then dump records built here and read the
 * text back, expecting equal values down to the microsecond and a fixed member order. Timestamps
 * are local times, so the result round trip sets its time zone before building one.
 */
#include <gtest/gtest.h>

#include "audits/visit_audit_records.h"
#include "base/errors/format_error.h"
#include "support/scoped_time_zone.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace visit_audit_records_test {

namespace {

using Json = nlohmann::ordered_json;

// Milliseconds and microseconds are passed apart and add up: ms 7 with micros 123 reads back as
// microsecond 7123 of the second.
PreciseDateTime localTime(int y, int mo, int d, int h, int mi, int s, int ms, int micros = 0) {
  return PreciseDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime), micros);
}

// Only the id varies. The source is imported, not the custom that an unrecognised source reads as,
// so a lost source would show in a comparison.
VisitAuditProfile profile(const char* id) {
  return VisitAuditProfile{QString::fromUtf8(id), QStringLiteral("Egen"), VisitAuditProfileSource::imported,
                           QStringLiteral("## Krav\nText"), localTime(2024, 5, 1, 9, 30, 0, 5, 42)};
}

}  // namespace

TEST(VisitAuditResult, EmptyObjectReadsAsDefaults) {
  const VisitAuditResult r = VisitAuditResult::fromJson(Json::object());
  EXPECT_EQ(r.profileId, "");
  EXPECT_EQ(r.profileName, "");
  EXPECT_EQ(r.generatedAt, PreciseDateTime::fromMicrosSinceEpoch(0));
  EXPECT_EQ(r.generatedAt.dateTime().timeSpec(), Qt::LocalTime);
  EXPECT_EQ(r.auditedSource, "transcript");
  EXPECT_TRUE(r.verdicts.isEmpty());
  // A date that does not parse falls back to the epoch, and a null verdict list is accepted,
  // whereas an object in its place throws.
  EXPECT_EQ(VisitAuditResult::fromJson(Json::parse(R"({"generatedAt":"gestern","verdicts":null})")).generatedAt,
            PreciseDateTime::fromMicrosSinceEpoch(0));
}

// The match is case-sensitive, and a number or null gives unknown without throwing, unlike the
// text members of a verdict.
TEST(VisitAuditResult, StatusIsReadByItsExactName) {
  const struct {
    const char* stored;
    VisitAuditRuleStatus status;
  } cases[] = {
      {R"("pass")", VisitAuditRuleStatus::pass},
      {R"("warn")", VisitAuditRuleStatus::warn},
      {R"("fail")", VisitAuditRuleStatus::fail},
      {R"("notApplicable")", VisitAuditRuleStatus::notApplicable},
      {R"("unknown")", VisitAuditRuleStatus::unknown},
      {R"("PASS")", VisitAuditRuleStatus::unknown},
      {R"("Pass")", VisitAuditRuleStatus::unknown},
      {R"("met")", VisitAuditRuleStatus::unknown},
      {"1", VisitAuditRuleStatus::unknown},
      {"null", VisitAuditRuleStatus::unknown},
  };
  for (const auto& c : cases) {
    // The stored value is pasted in as raw JSON, so the names carry their own quotes while 1 and
    // null go in bare.
    const Json verdict = Json::parse(std::string(R"({"ruleId":"r1","status":)") + c.stored + "}");
    EXPECT_EQ(VisitAuditVerdict::fromJson(verdict).status, c.status) << c.stored;
  }
}

TEST(VisitAuditResult, RoundTripKeepsVerdictsOrderStatusesAndMicroseconds) {
  for (const char* zone : {"Europe/Stockholm", "America/Sao_Paulo"}) {
    // Must come before localTime, because Qt::LocalTime is resolved in the zone then in force.
    ScopedTimeZone tz(zone);
    // In Stockholm 02:30 occurs twice on this date, as summer time ends; in São Paulo it occurs
    // once. The text carries no offset, so reading it back has to settle on the same instant.
    VisitAuditResult result{QStringLiteral("p1"), QStringLiteral("Journal"), localTime(2024, 10, 27, 2, 30, 0, 7, 123),
                            QStringLiteral("summary"), {}};
    // Deliberately out of order and with fail twice, so that sorting or merging verdicts would
    // break the equality and the counts below.
    const QList<VisitAuditRuleStatus> statuses{VisitAuditRuleStatus::unknown, VisitAuditRuleStatus::fail,
                                               VisitAuditRuleStatus::pass, VisitAuditRuleStatus::notApplicable,
                                               VisitAuditRuleStatus::warn, VisitAuditRuleStatus::fail};
    // Even indexes get a motivation and odd ones an empty string, so r1 has text and r2 has none.
    for (qsizetype i = 0; i < statuses.size(); ++i)
      result.verdicts.append(VisitAuditVerdict{QStringLiteral("r%1").arg(i + 1), QStringLiteral("Krav %1").arg(i + 1), statuses[i],
                              i % 2 ? QString() : QStringLiteral("Motivering åäö")});

    const std::string text = result.toJson().dump();
    EXPECT_TRUE(text.starts_with(R"({"profileId":"p1","profileName":"Journal","generatedAt":"2024-10-27T02:30:00.007123",)"
                                 R"("auditedSource":"summary","verdicts":[{"ruleId":"r1","ruleTitle":"Krav 1",)"
                                 R"("status":"unknown","motivation":"Motivering åäö"},)"))
        << "a local time is written without a zone designator: " << text;
    const VisitAuditResult back = VisitAuditResult::fromJson(Json::parse(text));
    EXPECT_EQ(back, result) << zone;
    EXPECT_EQ(back.generatedAt.microsecondOfSecond(), 7123);
    EXPECT_EQ(back.generatedAt.dateTime().timeSpec(), Qt::LocalTime);
    // Writing what was read gives the same text again, so repeated saves do not alter a record.
    EXPECT_EQ(back.toJson().dump(), text);
    EXPECT_EQ(back.countOf(VisitAuditRuleStatus::fail), 2);
    EXPECT_EQ(back.countOf(VisitAuditRuleStatus::pass), 1);
  }
  // Empty members are written out, not left off.
  EXPECT_EQ(VisitAuditVerdict{}.toJson().dump(), R"({"ruleId":"","ruleTitle":"","status":"unknown","motivation":""})");
}

TEST(VisitAuditResult, TextOfAnotherKindOrVerdictsThatAreNoListFailTheRead) {
  // A missing text member reads as its default, but one present with another kind throws, also
  // inside a verdict.
  for (const char* stored : {R"({"profileId":5})", R"({"profileName":true})", R"({"auditedSource":[]})",
                             R"({"verdicts":{}})", R"({"verdicts":[{"ruleTitle":7}]})", R"({"verdicts":[{"motivation":{}}]})"})
    EXPECT_THROW(VisitAuditResult::fromJson(Json::parse(stored)), TypeError) << stored;
  // Elements that are no objects are skipped.
  const auto r = VisitAuditResult::fromJson(Json::parse(R"({"verdicts":[1,"x",null,{"ruleId":"r2"}]})"));
  // The number, the string and the null are dropped, leaving one of four elements.
  ASSERT_EQ(r.verdicts.size(), 1);
  EXPECT_EQ(r.verdicts[0].ruleId, "r2");
}

TEST(VisitAuditProfile, ReadsLenientlyButNeedsATextualId) {
  // "builtIn" differs from "builtin" only in case and so reads as custom; the numeric date becomes
  // the epoch.
  const VisitAuditProfile p = VisitAuditProfile::fromJson(Json::parse(R"({"id":"a","source":"builtIn","updatedAt":3})"));
  EXPECT_EQ(p.id, "a");
  EXPECT_EQ(p.name, "");
  EXPECT_EQ(p.source, VisitAuditProfileSource::custom);
  EXPECT_EQ(p.markdown, "");
  EXPECT_EQ(p.updatedAt, PreciseDateTime::fromMicrosSinceEpoch(0));
  EXPECT_EQ(VisitAuditProfile::fromJson(Json::parse(R"({"id":"b","source":"builtin"})")).source,
            VisitAuditProfileSource::builtin);
  // The id has no default: absent, null and numeric all throw. Markdown may be absent, but not a
  // number.
  for (const char* stored : {R"({})", R"({"id":null})", R"({"id":12})", R"({"id":"c","markdown":1})"})
    EXPECT_THROW(VisitAuditProfile::fromJson(Json::parse(stored)), TypeError) << stored;

  const VisitAuditProfile original = profile("x");
  // The arguments are markdown, name and time, in that order; id and source carry over from the
  // original.
  const VisitAuditProfile changed = original.copyWith(QStringLiteral("- Ny"), QStringLiteral("Namn"), localTime(2025, 1, 1, 0, 0, 0, 0));
  EXPECT_EQ(changed, (VisitAuditProfile{QStringLiteral("x"), QStringLiteral("Namn"), VisitAuditProfileSource::imported,
                                        QStringLiteral("- Ny"), localTime(2025, 1, 1, 0, 0, 0, 0)}));
}

TEST(VisitAuditConfigData, WritesInOrderAndReadsBack) {
  const VisitAuditConfigData config{false, QStringLiteral("x"), {profile("x"), profile("y")}};
  const std::string text = config.toJson().dump();
  EXPECT_TRUE(text.starts_with(R"({"version":1,"autoAudit":false,"activeProfileId":"x","profiles":[{"id":"x",)"
                               R"("name":"Egen","source":"imported","markdown":)"))
      << text;
  // The fraction is padded to six digits, 5 ms and 42 µs giving 005042, and the closing brace
  // shows that the date ends the profile.
  EXPECT_NE(text.find(R"("updatedAt":"2024-05-01T09:30:00.005042"})"), std::string::npos);
  EXPECT_EQ(VisitAuditConfigData::fromJsonString(QString::fromStdString(text)), config);
}

TEST(VisitAuditConfigData, MembersOfTheWrongKindTakeTheirDefaults) {
  const struct {
    const char* stored;
    bool autoAudit;
    const char* activeProfileId;
    // Number of profiles expected to survive the read; in the last case two of the five elements
    // are objects.
    qsizetype profiles;
  } cases[] = {
      {R"({})", true, "builtin_fk_journalunderlag", 0},
      {R"({"autoAudit":"false"})", true, "builtin_fk_journalunderlag", 0},
      {R"({"autoAudit":false,"activeProfileId":""})", false, "", 0},
      {R"({"activeProfileId":42})", true, "builtin_fk_journalunderlag", 0},
      {R"({"profiles":"x"})", true, "builtin_fk_journalunderlag", 0},
      {R"({"version":"zwei","profiles":[1,{"id":"a"},null,"b",{"id":"c"}]})", true, "builtin_fk_journalunderlag", 2},
  };
  for (const auto& c : cases) {
    const VisitAuditConfigData config = VisitAuditConfigData::fromJsonString(QString::fromUtf8(c.stored));
    EXPECT_EQ(config.autoAudit, c.autoAudit) << c.stored;
    EXPECT_EQ(config.activeProfileId, QString::fromUtf8(c.activeProfileId)) << c.stored;
    EXPECT_EQ(config.profiles.size(), c.profiles) << c.stored;
  }
}

TEST(VisitAuditConfigData, UnreadableProfileOrTopLevelFailsTheRead) {
  // An element that is an object but lacks an id fails the whole read, even after a good profile,
  // whereas elements of other kinds are skipped.
  EXPECT_THROW(VisitAuditConfigData::fromJsonString(QStringLiteral(R"({"profiles":[{"id":"a"},{"name":"ohne id"}]})")),
               TypeError);
  // Valid JSON whose top level is no object gives a TypeError; text that is not JSON gives a
  // FormatError.
  EXPECT_THROW(VisitAuditConfigData::fromJsonString(QStringLiteral("[]")), TypeError);
  EXPECT_THROW(VisitAuditConfigData::fromJsonString(QStringLiteral("\"x\"")), TypeError);
  EXPECT_THROW(VisitAuditConfigData::fromJsonString(QStringLiteral("{nicht json")), FormatError);
}

}  // namespace visit_audit_records_test
