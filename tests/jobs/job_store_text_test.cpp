/*
 * Holds the job store's hand-written JSON reading and writing to what the general JSON library
 * does with the same data. Jobs with awkward values are built in memory, written both directly and
 * as a dumped tree, and compared byte for byte; texts are read both directly and through the
 * library's tree, and the jobs or the error messages are compared. The expected side is thus
 * mostly computed rather than spelled out, so a change of the job's fields needs no new expected
 * strings here. The cache of job texts is checked by the address of its bytes as well as by their
 * content.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "base/errors/format_error.h"
#include "jobs/job_store_json_reader.h"
#include "jobs/local_pipeline_preferences_repo.h"
#include "jobs/local_recording_job.h"
#include "support/scoped_time_zone.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace job_store_text_test {

namespace {

using Json = nlohmann::ordered_json;
using Repo = LocalPipelinePreferencesRepo;

// The time of day is fixed at 14:03:22.512 in local time, so the text of a job made with it
// depends on the zone in force. The micros come on top of the 512 ms, which lets tests cover times
// finer than QDateTime holds.
PreciseDateTime at(int day, int micros = 0) {
  return PreciseDateTime(QDateTime(QDate(2024, 5, day), QTime(14, 3, 22, 512), Qt::LocalTime), micros);
}

// Text with every character the writer has to escape, and some it must not.
QString awkwardText() {
  QString text = QStringLiteral("Åsa \"Öberg\" \\ / \x7f 😀 ");
  // Starts at U+0000, so the text holds a NUL in its middle: code that goes by a terminator
  // instead of the length would lose what follows. JSON allows none of these 32 characters raw in
  // a string.
  for (char16_t c = 0; c < 0x20; ++c) text += QChar(c);
  return text;
}

// Gives optional members a value, so that a writer or reader that forgets one shows up in the
// comparisons. A member newly added to the job should be set here too, or these tests see only its
// default.
LocalRecordingJob richJob(const QString& id) {
  LocalRecordingJob job;
  job.id = id;
  job.createdAt = at(1, 345);
  job.rawTranscript = awkwardText();
  job.patientName = QStringLiteral("Åsa Öberg");
  job.patientSsn = QStringLiteral("19790101-1234");
  job.durationSec = 754;
  job.correctedTranscript = QStringLiteral("Karies på 16 mesialt.\nFyllning 36.");
  job.summary = awkwardText();
  job.status = LocalJobStatus::done;
  job.completedAt = at(2);
  job.auditResult = VisitAuditResult{QStringLiteral("p1"), QStringLiteral("Bas"), at(2, 250), QStringLiteral("summary"),
                                     {{QStringLiteral("r1"), QStringLiteral("Tillstånd"), VisitAuditRuleStatus::warn,
                                       QStringLiteral("Diagnos \"saknas\".")}}};
  job.signedAt = at(3, 7);
  job.signedByUid = QStringLiteral("uidAnna");
  job.signedByName = QStringLiteral("Anna Berg");
  // Copies the summary, so it has to come after the summary is set.
  job.signedNoteText = job.summary;
  job.signedNoteSha256 = QStringLiteral("ab12");
  job.amendments = {NoteAmendment{QStringLiteral("a1"), awkwardText(), at(4, 5), QStringLiteral("uidAnna"),
                                  QStringLiteral("Anna Berg"), QStringLiteral("cd34")}};
  TranscriptMark mark;
  mark.fdi = 16;
  mark.type = FindingType::caries;
  mark.surfaces = {Surface::M, Surface::O};
  mark.sentence = QStringLiteral("Karies på 16.");
  mark.start = 0;
  // The sentence is 13 UTF-16 units long, so start 0 and end 13 span the whole of it.
  mark.end = 13;
  // Copied before the changes below, so it keeps the sentence and the end of 13 while its start
  // becomes -1; the store must carry such an uneven pair as it stands.
  TranscriptMark followUp = mark;
  followUp.fdi = 47;
  followUp.surfaces = {};
  followUp.flagFollowUp = true;
  followUp.start = -1;
  job.odontogramMarks = {mark, followUp};
  job.savedMarkKeys = {mark.key(), QStringLiteral("x\"y")};
  job.removedMarkKeys = {QStringLiteral("36|missing|")};
  // The times are chosen for how doubles are written: 1e21 and 1e-7 call for an exponent, 0.1 and
  // 1/3 have no exact binary form, and -0.0 must keep its sign. The speaker numbers include a gap
  // and a negative one.
  job.turns = QList<TranscriptTurn>{{0, awkwardText(), 0.0, 2.5},
                                    {1, QStringLiteral("Aj."), 0.1, 1e21},
                                    {5, QStringLiteral("Ja."), 1e-7, 123456789.125},
                                    {-3, QString(), -0.0, 1.0 / 3.0}};
  job.speakerModelId = QStringLiteral("spk-1");
  job.audioPath = QStringLiteral("/tmp/a b.wav");
  job.languageTag = QStringLiteral("sv");
  job.asrModelId = QStringLiteral("kb-whisper-small");
  job.asrSegments = QList<TranscriptTurn>{{-1, QStringLiteral("Karies 16"), 0.0, 3.0}};
  job.trainingSampleId = QStringLiteral("s1");
  job.ownerUid = QStringLiteral("uidAnna");
  job.recordingId = QStringLiteral("anon_7d1c2f0e");
  return job;
}

LocalRecordingJob plainJob(const QString& id) {
  LocalRecordingJob job;
  job.id = id;
  job.createdAt = at(1);
  job.rawTranscript = QStringLiteral("Karies 16");
  return job;
}

// The store's text as the writer of the tree made it: each job's tree dumped compactly.
QByteArray treeWrittenStore(const QList<LocalRecordingJob>& jobs) {
  // The version and the lack of white space are part of what is compared: tests hold the store's
  // own output against these bytes, so a new version number in the writer has to be matched here.
  // An empty list gives {"version":2,"jobs":[]}.
  std::string text = R"({"version":2,"jobs":[)";
  for (qsizetype i = 0; i < jobs.size(); ++i) {
    if (i > 0) text += ',';
    text += jobs[i].toJson().dump();
  }
  text += "]}";
  return QByteArray::fromStdString(text);
}

}  // namespace

TEST(JobStoreText, ReaderGivesTheTreeOfTheJsonLibrary) {
  // Numbers stand at the edges of their types: 18446744073709551615 is the largest unsigned 64-bit
  // value and the next one no longer fits. Too small is not an error, unlike too large: 1e-400 is
  // read as zero, and 0.0001e-305 is 1e-309, which a double still holds with fewer digits.
  const char* valid[] = {
      R"({"a":1,"b":[true,false,null,[],{}],"c":{"d":-2,"e":1.5e3,"f":0.1,"g":1E+2}})",
      R"("\"\\\/\b\f\n\r\t\u00e5\u0000\ud83d\ude00")",
      "\"Åsa Öberg 😀 \x7f\"",
      "0", "-0", "-0.0", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
      "-9223372036854775809", "1e-400", "-1e-400", "0.0001e-305", "4e-320", "123456789012345678901234567890",
      " \t\r\n{ \"a\" : [ 1 , 2 ] } \n",
      "\xEF\xBB\xBF{\"bom\":true}",
      R"({"b":1,"a":2,"b":3})",
  };
  for (const char* text : valid) {
    const Json ours = job_store_json::parse(QByteArray(text));
    const Json theirs = Json::parse(text);
    // Equality alone is too weak, since the library compares numbers by value: 0 equals -0.0, and
    // a signed 2 equals an unsigned 2. The dump shows a lost sign or fraction, and the type tells
    // integers from doubles.
    EXPECT_EQ(ours, theirs) << text;
    EXPECT_EQ(ours.dump(), theirs.dump()) << text;
    EXPECT_EQ(ours.type(), theirs.type()) << text;
  }

  // These are std::string because two of them hold a NUL and need an explicit length. The exponent
  // alone does not decide what is out of range: 0.0000000001e319 is 1e309, above the largest
  // double of about 1.8e308, and 18e307 is just above it as well.
  const std::string invalid[] = {
      "", " ", "{", "[1,]", R"({"a":1,})", "01", "1.", ".5", "-", "1e", "+1", "tru", "nul", "\"abc",
      "\"\x01\"", R"("\x")", R"("\u12")", R"("\udc00")", R"("\ud800")", R"("\ud800\u0041")", "\"\xff\"",
      "\"\xc0\x80\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xc3\"", "1 2", "{} x", "1e999",
      "{1:2}", R"({"a" 1})", "[1 2]", "NaN", std::string("[\0]", 3), "0.1e400", "-0.1e400", "18e307",
      "0.0000000001e319", std::string("\0{}", 3),
  };
  for (const std::string& text : invalid) {
    EXPECT_THROW(job_store_json::parse(QByteArray::fromStdString(text)), FormatError) << text;
    // Checks the list itself: a text the library accepts does not belong here.
    EXPECT_FALSE(Json::accept(text)) << text;
  }

  // A NUL byte after the document ends it, whatever follows.
  for (const std::string& text : {std::string("{\"a\":1}\0\0\0", 10), std::string("[1] \n\0 garbage\0", 16)}) {
    // The lengths passed above keep the NUL bytes in the strings. The end they mark counts only
    // once a value is complete; a leading NUL, or one inside an array, is among the invalid texts.
    EXPECT_EQ(job_store_json::parse(QByteArray::fromStdString(text)), Json::parse(text)) << text;
  }
}

// The direct writer has to match the tree also where a value has no proper JSON form: a lone
// surrogate cannot be put in UTF-8, a default time holds no date, and JSON has no number for NaN
// or infinity.
TEST(JobStoreText, JobTextIsTheDumpOfItsTree) {
  LocalRecordingJob odd = richJob(QStringLiteral("odd"));
  odd.rawTranscript = QString(QChar(0xD800)) + QStringLiteral(" lone surrogate");
  odd.createdAt = PreciseDateTime();
  odd.turns = QList<TranscriptTurn>{{2, QStringLiteral("x"), std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity()}};
  for (const LocalRecordingJob& job : {plainJob(QStringLiteral("j1")), richJob(QStringLiteral("j2")), odd})
    EXPECT_EQ(job.toJsonText(), job.toJson().dump()) << job.id.toStdString();
}

TEST(JobStoreText, AStoreWrittenByTheTreeWriterReadsBackEqualAndIsWrittenTheSame) {
  QList<LocalRecordingJob> jobs{richJob(QStringLiteral("j1")), plainJob(QStringLiteral("j2")), richJob(QStringLiteral("j3"))};
  jobs[2].status = LocalJobStatus::failed;
  jobs[2].error = QStringLiteral("Summarization returned no text");
  const QByteArray before = treeWrittenStore(jobs);

  const QList<LocalRecordingJob> back = Repo::jobsFromBytes(before);
  EXPECT_EQ(back, jobs);
  // Stronger than the comparison of jobs, because equal values can be written differently: -0.0
  // equals 0.0 but has another text.
  EXPECT_EQ(Repo::jobsBytesFor(back), before);

  QTemporaryDir dir;
  // The path through a file must give the same bytes as the one in memory.
  Repo::saveNativeJobsToDirectory(dir.path(), jobs);
  QFile file(Repo::nativeJobsFileInDirectory(dir.path()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
}

TEST(JobStoreText, ARewriteMakesAnewOnlyTheTextOfChangedJobs) {
  // Set before the jobs are made, as their times are local, and so that the later change of zone
  // is a real one on whatever machine runs this.
  ScopedTimeZone home("Europe/Stockholm");
  QList<LocalRecordingJob> jobs{richJob(QStringLiteral("j1")), richJob(QStringLiteral("j2")), plainJob(QStringLiteral("j3"))};
  Repo::JobTextCache cache;
  // Kept until the end of the checks: addresses are compared below, and they mean something only
  // while these texts still exist.
  const auto first = cache.textsOf(jobs);

  jobs[1].summary = QStringLiteral("Ny anteckning.");
  jobs.removeAt(2);
  jobs.append(plainJob(QStringLiteral("j4")));
  jobs.append(jobs[0]);  // the same id twice is written twice
  // The list is now j1, the changed j2, j4 and j1 again, so entries 0 and 3 should both point at
  // the text made for j1 the first time.
  const auto second = cache.textsOf(jobs);
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second[0].bytes.data(), first[0].bytes.data()) << "an unchanged job keeps its text";
  EXPECT_EQ(second[3].bytes.data(), first[0].bytes.data());
  EXPECT_NE(second[1].bytes.data(), first[1].bytes.data());
  // A shared address proves reuse, not correctness, so the content is compared for reused and new
  // texts alike.
  for (qsizetype i = 0; i < jobs.size(); ++i) EXPECT_EQ(second[size_t(i)].bytes, jobs[i].toJson().dump());

  QTemporaryDir dir;
  Repo::saveNativeJobsToDirectory(dir.path(), jobs, cache);
  QFile file(Repo::nativeJobsFileInDirectory(dir.path()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), treeWrittenStore(jobs));

  // Times are local: in another zone every job is written anew.
  ScopedTimeZone away("America/Sao_Paulo");
  // No job has changed since the last call, so a cache that looked only at the jobs would return
  // texts with the former zone's times.
  const auto third = cache.textsOf(jobs);
  for (qsizetype i = 0; i < jobs.size(); ++i) EXPECT_EQ(third[size_t(i)].bytes, jobs[i].toJson().dump());
}

TEST(JobStoreText, TurnListsReadStraightIntoTurnsGiveWhatTheJobReaderGivesFromTheTree) {
  // Jobs whose turn lists hold every shape of element: the store's reader must give what the job's
  // reader gives from the general tree, the same job or the same format error.
  const char* jobTexts[] = {
      R"({"id":"j","turns":[{"speaker":0,"label":"dentist","text":"Hej","startSec":0.5,"endSec":2},{"text":"a","speaker":1.9}]})",
      R"({"id":"j","turns":[{"speaker":-4e0,"text":"b"},{"text":null,"speaker":1},{},{"text":"a","text":null},{"text":null,"text":"c"}]})",
      R"({"id":"j","asrSegments":[{"label":{"x":[1,{"y":null}]},"text":"d","extra":[{}],"startSec":null,"endSec":-0.0}]})",
      R"({"id":"j","turns":["just text",7,null,true,[{"text":"h"}],{"text":"\u00e5\ud83d\ude00 \"q\" \\ \n"}]})",
      R"({"id":"j","turns":[{"speaker":18446744073709551616,"startSec":-1e-400,"endSec":1e300,"text":"e"}]})",
      R"({"id":"j","turns":[],"asrSegments":[{"speaker":2,"text":"z"}]})",
      R"({"id":"j","turns":null,"asrSegments":{"text":"not a list"}})",
      R"({"id":"j","turns":[{"text":"first"}],"turns":null})",
      R"({"id":"j","turns":null,"turns":[{"text":"second"}],"asrSegments":[{"text":"x"}],"asrSegments":[{"text":"y"}]})",
      R"({"id":"j","turns":[{"text":"ok"},{"text":5}]})",
      R"({"id":"j","turns":[{"text":"f","speaker":"1"}]})",
      R"({"id":"j","asrSegments":[{"text":"g","startSec":true}]})",
      R"({"id":"j","turns":[{"text":"g","endSec":{}}]})",
      R"({"id":"j","turns":[{"text":"a","text":[]}]})",
      // The writer's own shape, and shapes just beside it.
      R"({"id":"j","turns":[{"speaker":-1,"label":"unknown","text":"a","startSec":0.0,"endSec":1.5},)"
      R"({"speaker":123456789,"label":"other123456789","text":"t\u00e5\"","startSec":12,"endSec":1e3},)"
      R"({"speaker":1234567890,"label":"x","text":"b","startSec":1.5E-1,"endSec":18446744073709551616},)"
      R"({"speaker":-0,"label":"de\u006etist","text":"c","startSec":0,"endSec":2.50},)"
      R"({"speaker":2,"label":"tandl\u00e4kare","text":"d","startSec":3.0,"endSec":4.0,"extra":1},)"
      R"({"speaker":1,"label":"patient","text":"e","startSec":-1.0,"endSec":4.0}, {"speaker":1,"label":"patient","text":"f","startSec":5.0,"endSec":6.0}]})",
      R"({"turns":[{"text":"no id"}]})",
      R"({"id":"j","inner":{"turns":[{"text":1}]},"turns":[{"text":"nested turns are not the job's"}]})",
  };
  // Repeated names matter here: the library's tree keeps the last value, so a reader that fills a
  // turn as it goes must let {"text":"a","text":null} end without the "a", and must replace a
  // whole list when "turns" comes twice.
  for (const char* jobText : jobTexts) {
    const QByteArray store = QByteArray(R"({"version":1,"jobs":[)") + jobText + "]}";
    std::optional<LocalRecordingJob> expected;
    QString expectedError;
    try {
      // Every text is well-formed JSON, so what may fail here is the reading of the job, whose
      // message is kept for the comparison.
      expected = LocalRecordingJob::fromJson(Json::parse(jobText));
    } catch (const TypeError& e) {
      expectedError = e.message();
    }
    // Both outcomes are checked both ways: a job read where the tree's reader failed is an error,
    // and so is a failure where it succeeded. An exception of another type is not caught and fails
    // the test.
    try {
      const QList<LocalRecordingJob> jobs = Repo::jobsFromBytes(store);
      ASSERT_TRUE(expected) << jobText << " should fail: " << expectedError.toStdString();
      ASSERT_EQ(jobs.size(), 1) << jobText;
      EXPECT_EQ(jobs[0], *expected) << jobText;
    } catch (const TypeError& e) {
      EXPECT_FALSE(expected) << jobText << " failed: " << e.message().toStdString();
      EXPECT_EQ(e.message(), expectedError) << jobText;
    }
  }
}

}  // namespace job_store_text_test

namespace job_store_text_test {

TEST(JobStoreText, LongTextsAndTurnTextsReadAsTheGeneralReaderReadsThem) {
  // Texts read straight from the file's bytes: every length of ASCII run before a character of
  // two, three and four bytes (the reader widens ASCII sixteen bytes at a time), escapes, the empty
  // text and a leading byte order mark, in each member read that way.
  std::vector<std::string> texts = {"", "\xEF\xBB\xBF" "x", "Karies p\xC3\xA5 16 \xE2\x82\xAC \xF0\x9F\x98\x80",
                                    "tab\\tand \\\"quote\\\" \\u00e5"};
  // Runs of 0 to 39 end before, at and after the sixteen-byte steps at 16 and 32. The second run
  // goes from 0 to 16 and starts over: run 16 has sixteen b's, run 17 none.
  for (int run = 0; run < 40; ++run) {
    texts.push_back(std::string(size_t(run), 'a') + "\xC3\xA5" + std::string(size_t(run % 17), 'b') + "\xF0\x9F\x98\x80z");
    texts.push_back(std::string(size_t(run), 'c') + "\xE2\x82\xAC");
  }
  // Not UTF-8: overlong, a surrogate, beyond U+10FFFF, cut short, a stray continuation byte.
  const std::vector<std::string> broken = {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"};
  for (const char* member : {"rawTranscript", "summary", "signedNoteText", "turns", "asrSegments"}) {
    const bool turnList = std::string_view(member) == "turns" || std::string_view(member) == "asrSegments";
    // The text goes between the quotes as it is, so it must already be escaped as JSON. For
    // "summary" and abc the job becomes {"id":"j","summary":"abc"}; for the turn lists it becomes
    // the text of a single turn.
    auto storeWith = [&](const std::string& text) {
      const std::string value = turnList ? R"([{"speaker":0,"text":")" + text + R"(","startSec":0.0,"endSec":1.0}])"
                                         : "\"" + text + "\"";
      return R"({"version":1,"jobs":[{"id":"j",")" + std::string(member) + "\":" + value + "}]}";
    };
    for (const std::string& text : texts) {
      const std::string store = storeWith(text);
      const Json tree = Json::parse(store);
      const QList<LocalRecordingJob> jobs = Repo::jobsFromBytes(QByteArray::fromStdString(store));
      ASSERT_EQ(jobs.size(), 1) << member << ' ' << text;
      EXPECT_EQ(jobs[0], LocalRecordingJob::fromJson(tree["jobs"][0])) << member << ' ' << text;
    }
    for (const std::string& bad : broken) {
      // Alone, the bad bytes meet the closing quote at once; with twenty letters on either side
      // they come after one full step of sixteen, in the middle of a run.
      for (const std::string& text : {bad, std::string(20, 'a') + bad + std::string(20, 'b')}) {
        const QByteArray store = QByteArray::fromStdString(storeWith(text));
        QString expected;
        try {
          job_store_json::parse(store);
        } catch (const FormatError& e) {
          expected = e.message();
        }
        // Without a message from the general reader there would be nothing to compare, and the
        // text would not be broken after all.
        ASSERT_FALSE(expected.isEmpty()) << member << ' ' << text;
        try {
          Repo::jobsFromBytes(store);
          ADD_FAILURE() << member << ' ' << text << " read";
        } catch (const FormatError& e) {
          // The same message is required, so a caller cannot tell which of the two ways met the
          // bad bytes.
          EXPECT_EQ(e.message(), expected) << member << ' ' << text;
        }
      }
    }
  }
}

}  // namespace job_store_text_test
