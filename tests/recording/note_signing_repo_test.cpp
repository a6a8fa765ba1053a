/*
 * Checks the documents that sign notes, record amendments and log deletions, first as plain
 * payloads and then as stored by a Firestore emulator. The payload tests need no server: they
 * compare digests with an outside tool and pin field order, lengths and time text. The emulator
 * tests write through a client that signs in as nobody and read back through an owner client, so
 * the rules in force decide about the writes but not about the checks. The plain operations pass a
 * failure on to their caller, while the best-effort ones hand it to a callback and complete
 * normally. Each emulator test starts with open rules and resets the emulator at its end.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include "base/errors/format_error.h"
#include "base/time/app_clock.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/firestore/fs_paths.h"
#include "recording/note_signing_repo.h"
#include "support/async_test.h"
#include "support/fake_timers.h"
#include "support/firestore_emulator.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace note_signing_repo_test {

using namespace std::chrono_literals;

namespace {

using Json = nlohmann::ordered_json;

// The uid also serves as the clinic id below: what this actor writes is looked for under
// clinics/uidAnna.
const ActorRef kAnna{QStringLiteral("uidAnna"), QStringLiteral("Anna Berg")};

// A moment on one fixed day in the machine's own time zone. The expected strings carry no offset,
// so they hold in whatever zone the test runs. The micros come below the milliseconds: 250 ms and
// 125 micros read as .250125.
PreciseDateTime localTime(int h, int mi, int s, int ms, int micros = 0) {
  return PreciseDateTime(QDateTime(QDate(2024, 5, 1), QTime(h, mi, s, ms), Qt::LocalTime), micros);
}

// What the system's sha256sum prints for the bytes.
QString sha256sum(const QByteArray& bytes) {
  // An outside program gives the expected value, so that the repository's digest is not compared
  // with itself. If the program is missing, the returned text can't equal a digest and the
  // comparison fails instead of passing unnoticed.
  QProcess process;
  process.start(QStringLiteral("sha256sum"), {QStringLiteral("-")});
  if (!process.waitForStarted()) return QStringLiteral("sha256sum not available");
  process.write(bytes);
  // sha256sum prints only once its input ends. Without this close it would go on reading and
  // waitForFinished would run into its time limit.
  process.closeWriteChannel();
  process.waitForFinished();
  // The output is the digest, blanks and a dash for standard input. The part before the first
  // blank is the digest alone.
  return QString::fromLatin1(process.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
}

// Field names of a payload in order.
QStringList keys(const DocMap& map) { return map.keys(); }

}  // namespace

TEST(NoteSigning, DigestIsSha256OfTheUtf8BytesWhileLengthsCountUtf16Units) {
  // The first entry is a null string, whose UTF-8 form has no bytes, so an empty note still gets a
  // full digest. The others cover letters outside ASCII, a surrogate pair, a final newline and
  // outer blanks, which would give another digest if the note were trimmed first.
  const QString notes[] = {
      QString(),
      QStringLiteral("abc"),
      QStringLiteral("Karies på 16 mesialt, åtgärdas. Öm vid perkussion."),
      QStringLiteral("Röntgen 😀 utan anmärkning\n"),
      QStringLiteral("  indentation and trailing blanks are part of the note  "),
  };
  for (const QString& note : notes) {
    EXPECT_EQ(NoteSigningRepo::sha256Hex(note), sha256sum(note.toUtf8())) << note.toStdString();
    EXPECT_EQ(NoteSigningRepo::sha256Hex(note).size(), 64);
  }
  // A written-out digest for one input pins the algorithm even if both sides above were to change
  // together.
  EXPECT_EQ(NoteSigningRepo::sha256Hex(QStringLiteral("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  // "å" is one UTF-16 unit and two UTF-8 bytes; "😀" two units and four bytes.
  const QString note = QStringLiteral("Röntgen 😀");
  // The length is handed in by the caller, here 7 letters, a blank and 2 units for the emoji,
  // which makes 10. The same text is 13 bytes in UTF-8, so a length taken from the hashed bytes
  // would show.
  const DocMap signedNote = NoteSigningRepo::signedNotePayload(kAnna, note.size(), NoteSigningRepo::sha256Hex(note),
                                                               localTime(15, 0, 0, 0, 7));
  // The lists are compared in order, so a field moved within the payload fails here just as a
  // missing one does.
  EXPECT_EQ(keys(signedNote), QStringList({"kind", "alg", "sha256", "noteLength", "signedAtClient", "signedAtServer",
                                           "actorUid", "actorName"}));
  EXPECT_EQ(signedNote.value("noteLength"), DocValue(10));
  EXPECT_EQ(signedNote.value("kind"), DocValue("localJob"));
  EXPECT_EQ(signedNote.value("alg"), DocValue("sha256"));
  // With micros other than zero the fraction has six digits. The amendment further down has none
  // and gets three, as in .005.
  EXPECT_EQ(signedNote.value("signedAtClient"), DocValue("2024-05-01T15:00:00.000007"));
  // The payload holds only a marker here. The real time is filled in by the server at the write,
  // so it doesn't depend on the clock of the device.
  EXPECT_TRUE(signedNote.value("signedAtServer").isServerTimestamp());
  EXPECT_EQ(signedNote.value("actorName"), DocValue("Anna Berg"));

  const NoteAmendment amendment{QStringLiteral("a1"), QStringLiteral("Tillägg 😀"), localTime(8, 0, 0, 5),
                                QStringLiteral("uidBo"), QStringLiteral("Bo"), NoteSigningRepo::sha256Hex(QStringLiteral("Tillägg 😀"))};
  const DocMap event = NoteSigningRepo::amendmentPayload(amendment);
  EXPECT_EQ(keys(event), QStringList({"type", "alg", "sha256", "length", "createdAtClient", "createdAtServer",
                                      "actorUid", "actorName"}));
  EXPECT_EQ(event.value("type"), DocValue("amendment"));
  // Unlike the signed note, an amendment carries its text, and the length comes from there: 7 + 1
  // + 2 = 10 units.
  EXPECT_EQ(event.value("length"), DocValue(10));
  EXPECT_EQ(event.value("sha256"), DocValue(amendment.sha256));
  EXPECT_EQ(event.value("createdAtClient"), DocValue("2024-05-01T08:00:00.005"));
  EXPECT_EQ(event.value("actorUid"), DocValue("uidBo"));

  // The deletion payload takes no time argument but reads the app clock, so the clock has to be
  // fixed before the call.
  AppClock::setPreciseNowForTesting([] { return localTime(9, 30, 0, 250, 125); });
  const DocMap deletion = NoteSigningRepo::deletionEventPayload(kAnna, QStringLiteral("localJob"), QStringLiteral("job-1"));
  // Put back right after the call, because the clock setting is not tied to this test and would
  // otherwise reach later ones.
  AppClock::setPreciseNowForTesting({});
  EXPECT_EQ(keys(deletion), QStringList({"kind", "refId", "atClient", "atServer", "actorUid", "actorName"}));
  EXPECT_EQ(deletion.value("atClient"), DocValue("2024-05-01T09:30:00.250125"));
  EXPECT_EQ(deletion.value("refId"), DocValue("job-1"));
}

TEST(NoteAmendment, JsonFormAndReading) {
  // The digest is deliberately not that of the text: the JSON form carries the stored value as it
  // is, and reading doesn't recompute it.
  const NoteAmendment amendment{QStringLiteral("a1"), QStringLiteral("Tillägg"), localTime(8, 0, 0, 5, 120),
                                QStringLiteral("uidBo"), QStringLiteral("Bo"), QStringLiteral("ef56")};
  // The whole text is compared, so the order of the fields counts too. 5 ms and 120 micros become
  // .005120.
  EXPECT_EQ(amendment.toJson().dump(), R"({"id":"a1","text":"Tillägg","createdAt":"2024-05-01T08:00:00.005120",)"
                                       R"("actorUid":"uidBo","actorName":"Bo","sha256":"ef56"})");
  EXPECT_EQ(NoteAmendment::fromJson(amendment.toJson()), amendment);

  const auto undated = NoteAmendment::fromJson(Json::parse(R"({"id":"a1","text":"Tillägg","createdAt":"igår","sha256":"ef56"})"));
  // Stops the test here if nothing was read, since the lines below dereference the result.
  ASSERT_TRUE(undated);
  EXPECT_EQ(undated->createdAt, PreciseDateTime::fromMicrosSinceEpoch(0)) << "an unreadable date gives the epoch";
  EXPECT_EQ(undated->text, "Tillägg");
  EXPECT_EQ(undated->sha256, "ef56");
  EXPECT_EQ(undated->actorUid, "") << "missing actor fields read as empty";
  EXPECT_EQ(undated->actorName, "");
  // A number in place of the date is treated like unreadable text and gives the epoch. The other
  // fields are stricter, as the wrong-type cases below show.
  EXPECT_EQ(NoteAmendment::fromJson(Json::parse(R"({"id":"a1","text":"t","createdAt":12})"))->createdAt,
            PreciseDateTime::fromMicrosSinceEpoch(0));
  EXPECT_EQ(NoteAmendment::fromJson(Json::parse(R"({"id":"a1","text":"t","actorName":null,"sha256":null})"))->sha256, "");

  // Without an id or a text there is no amendment, and null counts as missing. This is an ordinary
  // empty result, not an error.
  for (const char* none : {R"({"text":"t"})", R"({"id":"a1"})", R"({"id":null,"text":"t"})", R"({"id":"a1","text":null})"})
    EXPECT_EQ(NoteAmendment::fromJson(Json::parse(none)), std::nullopt) << none;
  // A value of the wrong type throws instead. The last case lacks id and text as well and still
  // throws, so the types of the other fields are checked before a missing id or text can end the
  // reading with an empty result.
  for (const char* wrong : {R"({"id":5,"text":"t"})", R"({"id":"a1","text":["t"]})", R"({"id":"a1","text":"t","sha256":1})",
                            R"({"actorUid":true})"})
    EXPECT_THROW(NoteAmendment::fromJson(Json::parse(wrong)), TypeError) << wrong;
}

namespace {

// Gives each test an emulator with open rules, a database for the repository and a second client
// for looking at the outcome. A test that needs refusals changes the rules after SetUp.
class NoteSigningEmulatorTest : public ::testing::Test {
 protected:
  static constexpr const char* kAllowAll =
      "rules_version = '2';\n"
      "service cloud.firestore { match /databases/{db}/documents { match /{d=**} { allow read, write: if true; } } }";
  static constexpr const char* kDenyAll =
      "rules_version = '2';\n"
      "service cloud.firestore { match /databases/{db}/documents { match /{d=**} { allow read, write: if false; } } }";

  void SetUp() override {
    // FAIL leaves SetUp at once and the test body is then skipped, but TearDown still runs, with
    // the pointers below unset.
    if (auto why = FirestoreEmulator::missingReason()) FAIL() << why->toStdString();
    emulator = std::make_unique<FirestoreEmulator>();
    runTask(emulator->setRules(QString::fromLatin1(kAllowAll)));
    // The repository signs as nobody, so that the project's rules decide; the checks read as owner.
    client = emulator->makeClient(std::nullopt);
    owner = emulator->makeClient();
    db = std::make_unique<FsDatabase>(FsDatabase::Options{client.get(), 30s, timers.factory()});
  }
  void TearDown() override {
    // The emulator is null when SetUp gave up early. The reset matters because the tests share the
    // clinic uidAnna and count its deletion events, so leftovers would spoil the counts.
    if (emulator) runTask(emulator->reset());
  }

  // Made anew for each call. The temporary lives until the end of the full expression, so in
  // runTask(repo().x()) it outlasts the running task.
  NoteSigningRepo repo() const { return NoteSigningRepo(NoteSigningRepo::Options{db.get()}); }
  // Reads as owner, which also works while the rules deny everything. An empty result means that
  // there is no such document.
  std::optional<DocMap> storedDoc(const QString& path) { return runTask(owner->getDocument(path)); }
  std::vector<FsDocumentSnapshot> deletionEvents(const QString& clinicId) {
    // The query runs on the database it is given, so reading as owner takes a database of its own
    // over the owner client. runTask finishes the query before that database goes out of scope.
    FsDatabase ownerDb(FsDatabase::Options{owner.get(), 30s, timers.factory()});
    return runTask(FsPaths::deletionEvents(clinicId, ownerDb).get()).docs;
  }
  // A server time stamp written during this test.
  static void expectServerTime(const DocValue& value, const QDateTime& before) {
    // An ASSERT needs a function that returns void, and it leaves only this helper: the calling
    // test goes on.
    ASSERT_TRUE(value.isTimestamp()) << value.toDebugString().toStdString();
    // A minute of slack on both sides allows for clocks that differ. It is still narrow enough to
    // tell a fresh server time from the client times of 2024 used in these tests.
    EXPECT_GE(value.toDateTime(), before.addSecs(-60));
    EXPECT_LE(value.toDateTime(), QDateTime::currentDateTimeUtc().addSecs(60));
  }

  // The order of the members matters: they are destroyed from the last to the first, so the
  // database goes before the client it points to and before the timers that gave it their factory.
  FakeTimers timers;
  std::unique_ptr<FirestoreEmulator> emulator;
  std::unique_ptr<FirestoreRestClient> client;
  std::unique_ptr<FirestoreRestClient> owner;
  std::unique_ptr<FsDatabase> db;
};

}  // namespace

TEST_F(NoteSigningEmulatorTest, MirrorsLandUnderTheActorsClinicWithServerTimes) {
  // Taken before the first write, as the lower bound for the server times checked below.
  const QDateTime before = QDateTime::currentDateTimeUtc();
  const QString note = QStringLiteral("Karies på 16 mesialt 😀");
  const QString jobId = QStringLiteral("7d1c2f0e-3b1a-4c55-9a8e-0f5d2b6c9e11");
  const QString path = QStringLiteral("clinics/uidAnna/signedNotes/") + jobId;

  // The signed note is written whole: an earlier copy's other fields go.
  runTask(owner->setDocument(path, DocMap{{"stale", true}}));
  runTask(repo().mirrorSignedNote(kAnna, note.size(), jobId, NoteSigningRepo::sha256Hex(note), localTime(15, 0, 0, 0, 7)));
  // A missing document becomes an empty map, so the checks below fail one by one instead of
  // dereferencing nothing.
  const DocMap signedNote = storedDoc(path).value_or(DocMap());
  EXPECT_FALSE(signedNote.contains("stale"));
  EXPECT_EQ(signedNote.value("kind"), DocValue("localJob"));
  EXPECT_EQ(signedNote.value("sha256"), DocValue(NoteSigningRepo::sha256Hex(note)));
  EXPECT_EQ(signedNote.value("noteLength"), DocValue(note.size()));
  EXPECT_EQ(signedNote.value("signedAtClient"), DocValue("2024-05-01T15:00:00.000007"));
  EXPECT_EQ(signedNote.value("actorUid"), DocValue("uidAnna"));
  EXPECT_EQ(signedNote.value("actorName"), DocValue("Anna Berg"));
  expectServerTime(signedNote.value("signedAtServer"), before);

  // Two amendments made in the same second: two event documents.
  const NoteAmendment first{QStringLiteral("0b8e-a1"),
                            QStringLiteral("Tillägg ett"), localTime(15, 1, 0, 1), kAnna.actorUid, kAnna.actorName,
                            NoteSigningRepo::sha256Hex(QStringLiteral("Tillägg ett"))};
  // The copy keeps the creation time, so the two amendments differ in id, text and digest but not
  // in time.
  NoteAmendment second = first;
  // The id becomes the last part of the event's path. If the path were built from the time, the
  // second write would replace the first.
  second.id = QStringLiteral("0b8e-a2");
  second.text = QStringLiteral("Tillägg två");
  second.sha256 = NoteSigningRepo::sha256Hex(second.text);
  runTask(repo().mirrorAmendment(first, kAnna.actorUid, jobId));
  runTask(repo().mirrorAmendment(second, kAnna.actorUid, jobId));
  for (const NoteAmendment& a : {first, second}) {
    const DocMap event = storedDoc(path + QStringLiteral("/events/") + a.id).value_or(DocMap());
    EXPECT_EQ(event.value("type"), DocValue("amendment"));
    EXPECT_EQ(event.value("sha256"), DocValue(a.sha256));
    EXPECT_EQ(event.value("length"), DocValue(a.text.size()));
    EXPECT_EQ(event.value("createdAtClient"), DocValue("2024-05-01T15:01:00.001"));
    expectServerTime(event.value("createdAtServer"), before);
  }

  // Every deletion leaves its own event.
  runTask(repo().logDeletion(kAnna, QStringLiteral("localJob"), jobId));
  // Another kind with an id that belongs to no document here: logging a deletion doesn't require
  // the deleted thing to exist.
  runTask(repo().logDeletion(kAnna, QStringLiteral("voiceProfile"), QStringLiteral("unknown")));
  const auto events = deletionEvents(kAnna.actorUid);
  ASSERT_EQ(events.size(), 2u);
  QStringList kinds;
  for (const auto& e : events) {
    kinds << e.get("kind").toString();
    EXPECT_EQ(e.get("actorName"), DocValue("Anna Berg"));
    // Only the type is checked, because the clock isn't fixed in this test. The client time is
    // stored as text and the server time as a real timestamp.
    EXPECT_TRUE(e.get("atClient").isString());
    expectServerTime(e.get("atServer"), before);
  }
  // Sorted because the test makes no claim about the order in which the query returns the events.
  kinds.sort();
  EXPECT_EQ(kinds, QStringList({"localJob", "voiceProfile"}));
}

TEST_F(NoteSigningEmulatorTest, BestEffortMirrorsHandTheirFailureToTheCallbackAndCompleteNormally) {
  // Replaces the open rules from SetUp, so the writes below reach the emulator and are refused
  // there.
  runTask(emulator->setRules(QString::fromLatin1(kDenyAll)));
  const NoteAmendment amendment{QStringLiteral("a1"), QStringLiteral("t"), localTime(8, 0, 0, 0), kAnna.actorUid,
                                kAnna.actorName, NoteSigningRepo::sha256Hex(QStringLiteral("t"))};
  int failures = 0;
  QStringList messages;
  // Captures the counters by reference, which holds because runTask finishes each task before the
  // test goes on. The collected messages are used only to explain a wrong count.
  const NoteSigningRepo::ErrorCallback onError = [&](std::exception_ptr error) {
    ++failures;
    messages << describeError(error);
  };

  // Refused by the rules, and an id that is no path segment: each a failure for the callback only.
  EXPECT_NO_THROW(runTask(repo().mirrorSignedNoteBestEffort(kAnna, 1, onError, QStringLiteral("job-1"), QStringLiteral("d"),
                                                            localTime(15, 0, 0, 0))));
  EXPECT_NO_THROW(runTask(repo().mirrorAmendmentBestEffort(amendment, kAnna.actorUid, onError, QStringLiteral("job-1"))));
  EXPECT_NO_THROW(runTask(repo().logDeletionBestEffort(kAnna, QStringLiteral("localJob"), onError, QStringLiteral("job-1"))));
  // The slash would split the id into two path segments. That failure has to take the same way to
  // the callback as a refusal by the server.
  EXPECT_NO_THROW(runTask(repo().mirrorSignedNoteBestEffort(kAnna, 1, onError, QStringLiteral("a/b"), QStringLiteral("d"),
                                                            localTime(15, 0, 0, 0))));
  // Three refusals and one bad id make 4, so each call reports its failure exactly once.
  EXPECT_EQ(failures, 4) << messages.join(QStringLiteral(" | ")).toStdString();

  // The plain operations pass the failure on; nothing was written.
  EXPECT_THROW(runTask(repo().logDeletion(kAnna, QStringLiteral("localJob"), QStringLiteral("job-1"))), AppException);
  // Read as owner, so the empty result means that nothing is stored and not that the read was
  // refused.
  EXPECT_EQ(storedDoc(QStringLiteral("clinics/uidAnna/signedNotes/job-1")), std::nullopt);
  EXPECT_TRUE(deletionEvents(kAnna.actorUid).empty());

  // A callback that throws is contained as well.
  EXPECT_NO_THROW(runTask(repo().logDeletionBestEffort(
      kAnna, QStringLiteral("localJob"), [](std::exception_ptr) { throw std::runtime_error("callback"); },
      QStringLiteral("job-1"))));
}

}  // namespace note_signing_repo_test
