// The store's own reader against the general JSON library's as its oracle, over stores damaged at
// random (bytes changed, added and removed, the end cut or zeroed, NUL bytes after the document,
// numbers out of range), for a bounded number of inputs from a fixed seed:
// - where the library reads the document, the store reads the same jobs and the same number that
//   do not read;
// - where it does not, each job the store reads is what the library reads from that job's text,
//   each text the store set aside is one the library cannot read as a job, and after a single
//   change every job whose text (with the separators beside it) the change did not touch is read.
// DR_FUZZ_INPUTS sets the number of inputs (a longer run by hand); DR_FUZZ_SEED the seed.
#include <gtest/gtest.h>

#include <QByteArray>
#include <algorithm>
#include <iterator>
#include <cctype>
#include <cstdlib>
#include <random>

#include "base/errors/app_exception.h"
#include "base/errors/format_error.h"
#include "jobs/local_pipeline_preferences_repo.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace job_store_reader_fuzz_test {

namespace {

using Json = nlohmann::ordered_json;
using Repo = LocalPipelinePreferencesRepo;

PreciseDateTime at(int day, int micros = 0) {
  return PreciseDateTime(QDateTime(QDate(2024, 5, day), QTime(14, 3, 22, 512), Qt::LocalTime), micros);
}

LocalRecordingJob plainJob(int i) {
  LocalRecordingJob job;
  job.id = QStringLiteral("j%1").arg(i);
  job.createdAt = at(1 + i % 20, i);
  job.rawTranscript = QStringLiteral("Karies på 16 mesialt, fyllning 36.");
  job.patientName = QStringLiteral("Åsa Öberg");
  job.durationSec = 60 + i;
  job.ownerUid = QStringLiteral("uidAnna");
  if (i % 3 == 0) job.recordingId = QStringLiteral("anon_%1").arg(i);
  return job;
}

LocalRecordingJob richJob(int i) {
  LocalRecordingJob job = plainJob(i);
  job.rawTranscript = QStringLiteral("Tand \"16\" \\ ny rad\n\ttab 😀 ä ") + QString(40, QLatin1Char('x'));
  job.summary = QStringLiteral("Karies 16.\nFyllning 36.");
  job.status = LocalJobStatus::done;
  job.completedAt = at(2, 250);
  job.auditResult = VisitAuditResult{QStringLiteral("p1"), QStringLiteral("Bas"), at(2, 250), QStringLiteral("summary"),
                                     {{QStringLiteral("r1"), QStringLiteral("Tillstånd"), VisitAuditRuleStatus::warn,
                                       QStringLiteral("Diagnos saknas.")}}};
  job.signedAt = at(3, 7);
  job.signedByUid = QStringLiteral("uidAnna");
  job.signedNoteText = job.summary;
  job.amendments = {NoteAmendment{QStringLiteral("a1"), QStringLiteral("Tillägg."), at(4, 5), QStringLiteral("uidAnna"),
                                  QStringLiteral("Anna Berg"), QStringLiteral("cd34")},
                    NoteAmendment{QStringLiteral("a2"), QStringLiteral("Mer."), at(4, 6), QStringLiteral("uidAnna"),
                                  QStringLiteral("Anna Berg"), QStringLiteral("ef56")}};
  TranscriptMark mark;
  mark.fdi = 16;
  mark.type = FindingType::caries;
  mark.surfaces = {Surface::M, Surface::O};
  mark.sentence = QStringLiteral("Karies på 16.");
  mark.start = 0;
  mark.end = 13;
  job.odontogramMarks = {mark};
  job.savedMarkKeys = {mark.key()};
  job.turns = QList<TranscriptTurn>{{0, QStringLiteral("Hej då, välkommen hit idag"), 0.0, 2.5},
                                    {1, QStringLiteral("Tack."), 2.5, 3.25}};
  job.asrSegments = QList<TranscriptTurn>{{-1, QStringLiteral("Hej då"), 0.0, 1.5}};
  return job;
}

// A store as a writer made it, with where each job's text stands.
struct Seed {
  QByteArray bytes;
  qsizetype listed = 0;  // where the list's content starts, after its '['
  std::vector<std::pair<qsizetype, qsizetype>> jobs;  // [start, end) of each job's text
};

Seed seed(const std::vector<std::string>& texts, const std::string& head = R"({"version":1,"jobs":[)",
          const std::string& separator = ",", const std::string& tail = "]}") {
  Seed s;
  std::string bytes = head;
  s.listed = qsizetype(head.find('[') + 1);
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) bytes += separator;
    s.jobs.emplace_back(qsizetype(bytes.size()), qsizetype(bytes.size() + texts[i].size()));
    bytes += texts[i];
  }
  bytes += tail;
  s.bytes = QByteArray::fromStdString(bytes);
  return s;
}

std::vector<Seed> makeSeeds() {
  std::vector<std::string> written;
  for (int i = 0; i < 6; ++i) written.push_back((i % 2 ? richJob(i) : plainJob(i)).toJsonText());
  // The same jobs as a tree's dump with white space, as another writer might leave them.
  std::vector<std::string> spaced;
  for (int i = 0; i < 4; ++i) spaced.push_back((i % 2 ? richJob(i) : plainJob(i)).toJson().dump(1));
  return {seed(written), seed(spaced, "{\n \"version\": 1,\n \"jobs\": [\n  ", ",\n  ", "\n ]\n}\n")};
}

// The jobs the library's reader gives and how many elements do not read as jobs; throws where the
// store's reader must fail whole (a top value that is not an object, "jobs" not a list). An object
// without "jobs" whose last member is a list has its list of jobs under a damaged name: that one.
struct Reference {
  QList<LocalRecordingJob> jobs;
  int unreadable = 0;
};
Reference referenceRead(const Json& top) {
  if (!top.is_object()) throw FormatError(QStringLiteral("not an object"));
  Reference out;
  auto list = top.find("jobs");
  if (list == top.end() && !top.empty() && std::prev(top.end())->is_array()) list = std::prev(top.end());
  if (list == top.end() || list->is_null()) return out;
  if (!list->is_array()) throw TypeError(QStringLiteral("not a list"));
  for (const Json& element : *list) {
    if (!element.is_object()) continue;
    try {
      out.jobs << LocalRecordingJob::fromJson(element);
    } catch (const AppException&) {
      ++out.unreadable;
    }
  }
  return out;
}

// The job the library reads from a job's text alone, or none.
std::optional<LocalRecordingJob> libraryJob(std::string_view text) {
  try {
    const Json element = Json::parse(text.begin(), text.end());
    if (!element.is_object()) return std::nullopt;
    return LocalRecordingJob::fromJson(element);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// One change of the bytes, and the bytes of the seed it touched ([from, to], inclusive).
struct Change {
  QByteArray bytes;
  qsizetype from = 0;
  qsizetype to = 0;
  std::string what;
};

Change change(const QByteArray& bytes, std::mt19937& random) {
  static const char kBytes[] = {'"', '{', '}', '[', ']', ',', ':', '\\', '\0', 'x', '0', '\xff', ' ', '\x01', 'e', '-'};
  static const char* kNumbers[] = {"0.1e400", "-1e309", "1e-400", "123456789012345678901234567890", "-0", "1.5E+2"};
  const auto pick = [&](qsizetype n) { return qsizetype(std::uniform_int_distribution<qsizetype>(0, n - 1)(random)); };
  const char byte = pick(3) == 0 ? char(pick(256)) : kBytes[pick(qsizetype(sizeof kBytes))];
  Change c;
  c.bytes = bytes;
  switch (pick(7)) {
    case 0: {
      const qsizetype at = pick(bytes.size());
      c.bytes[at] = byte;
      c.from = c.to = at;
      c.what = "a byte changed at " + std::to_string(at);
      break;
    }
    case 1: {
      const qsizetype at = pick(bytes.size() + 1);
      c.bytes.insert(at, byte);
      c.from = c.to = at;
      c.what = "a byte added at " + std::to_string(at);
      break;
    }
    case 2: {
      const qsizetype at = pick(bytes.size());
      c.bytes.remove(at, 1);
      c.from = c.to = at;
      c.what = "a byte removed at " + std::to_string(at);
      break;
    }
    case 3: {
      const qsizetype cut = 1 + pick(60);
      c.bytes.chop(cut);
      c.from = bytes.size() - cut;
      c.to = bytes.size();
      c.what = "cut short by " + std::to_string(cut);
      break;
    }
    case 4: {
      const qsizetype zeroed = 1 + pick(60);
      c.bytes.replace(bytes.size() - zeroed, zeroed, QByteArray(zeroed, '\0'));
      c.from = bytes.size() - zeroed;
      c.to = bytes.size();
      c.what = "the end zeroed, " + std::to_string(zeroed);
      break;
    }
    case 5:
      c.bytes += QByteArray(1 + pick(64), '\0');
      c.from = c.to = bytes.size();
      c.what = "NUL bytes after the document";
      break;
    default: {
      // A number of the document replaced by one out of range or in another form.
      qsizetype at = pick(bytes.size());
      while (at < bytes.size() && !(bytes[at] >= '0' && bytes[at] <= '9')) ++at;
      if (at == bytes.size()) return change(bytes, random);
      qsizetype end = at;
      while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == '.')) ++end;
      const char* number = kNumbers[pick(qsizetype(std::size(kNumbers)))];
      c.bytes.replace(at, end - at, number);
      c.from = at;
      c.to = end;
      c.what = std::string("a number replaced by ") + number + " at " + std::to_string(at);
      break;
    }
  }
  return c;
}

int fromEnvironment(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value ? std::atoi(value) : fallback;
}

}  // namespace

TEST(JobStoreReaderFuzz, TheStoresReaderAgreesWithTheLibrarysAndOneDamagedJobHidesOnlyItself) {
  const int inputs = fromEnvironment("DR_FUZZ_INPUTS", 1500);
  std::mt19937 random(std::uint32_t(fromEnvironment("DR_FUZZ_SEED", 163)));
  const std::vector<Seed> seeds = makeSeeds();
  std::vector<QList<LocalRecordingJob>> originals;
  for (const Seed& s : seeds) originals.push_back(Repo::jobsFromBytes(s.bytes));
  int libraryRead = 0;
  int recovered = 0;
  for (int input = 0; input < inputs; ++input) {
    const size_t which = size_t(input) % seeds.size();
    const Seed& s = seeds[which];
    // Mostly one change, where the job each touches is known; now and then two or three.
    const int changes = input % 5 == 4 ? 2 + input % 2 : 1;
    Change c = change(s.bytes, random);
    qsizetype earliest = c.from;  // of all changes, give or take the bytes the others moved
    for (int more = 1; more < changes; ++more) {
      Change next = change(c.bytes, random);
      next.what = c.what + "; " + next.what;
      earliest = std::min(earliest, next.from);
      c = std::move(next);
    }
    SCOPED_TRACE(c.what + " of seed " + std::to_string(which) + ", input " + std::to_string(input));

    std::optional<Repo::StoreRead> ours;
    try {
      ours = Repo::storeFromBytes(c.bytes);
    } catch (const AppException&) {
    }

    std::optional<Json> top;
    try {
      top = Json::parse(c.bytes.cbegin(), c.bytes.cend());
    } catch (const std::exception&) {
    }
    if (top) {
      ++libraryRead;
      std::optional<Reference> reference;
      try {
        reference = referenceRead(*top);
      } catch (const AppException&) {
      }
      ASSERT_EQ(ours.has_value(), reference.has_value());
      if (!ours) continue;
      ASSERT_EQ(ours->jobs, reference->jobs);
      ASSERT_EQ(int(ours->unreadable.size()), reference->unreadable);
      continue;
    }

    if (!ours) {
      // Only a change before the first job can fail the whole read.
      ASSERT_LT(earliest, s.jobs.front().first + changes) << "the whole read failed";
      continue;
    }
    ++recovered;
    ASSERT_EQ(size_t(ours->jobs.size()), ours->texts.size());
    for (qsizetype i = 0; i < ours->jobs.size(); ++i) {
      const std::optional<LocalRecordingJob> library = libraryJob(ours->texts[size_t(i)].bytes);
      ASSERT_TRUE(library) << "a job read from a text the library does not read: " << ours->texts[size_t(i)].bytes;
      ASSERT_EQ(*library, ours->jobs[i]);
    }
    for (const QByteArray& text : ours->unreadable)
      ASSERT_FALSE(libraryJob(std::string_view(text.constData(), size_t(text.size())))) << "set aside: " << text.toStdString();
    // Nothing is dropped in silence: each job is read, or its text is among those set aside (or
    // the change hit its id, by which it is looked for).
    for (size_t j = 0; j < s.jobs.size(); ++j) {
      const LocalRecordingJob& original = originals[which][qsizetype(j)];
      const QByteArray id = "\"" + original.id.toUtf8() + "\"";
      const bool read = std::any_of(ours->jobs.begin(), ours->jobs.end(), [&](const auto& job) { return job.id == original.id; });
      const bool setAside = std::any_of(ours->unreadable.begin(), ours->unreadable.end(), [&](const QByteArray& text) { return text.contains(id); });
      const bool idHit = changes == 1 && c.to >= s.jobs[j].first && c.from <= s.jobs[j].first + 16;
      ASSERT_TRUE(read || setAside || idHit || changes > 1) << "job " << j << " dropped in silence";
    }
    if (changes == 1 && c.from >= s.listed) {
      for (size_t j = 0; j < s.jobs.size(); ++j) {
        // A job is touched by a change of its text, of the separator after it, or of what stands
        // between it and the job before (where stray bytes join it).
        const auto [start, end] = s.jobs[j];
        const qsizetype before = j == 0 ? s.listed : s.jobs[j - 1].second;
        const bool touched = c.to >= before && c.from <= end;
        if (touched) continue;
        ASSERT_TRUE(ours->jobs.contains(originals[which][qsizetype(j)])) << "job " << j << " was not touched";
      }
    }
  }
  // The inputs reach both sides of the oracle.
  EXPECT_GT(libraryRead, inputs / 20);
  EXPECT_GT(recovered, inputs / 2);
}

}  // namespace job_store_reader_fuzz_test
