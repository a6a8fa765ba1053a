// Damages a kept file as disks and crashes do, one way after the other, and hands each damaged
// version to the caller: a start and one write through the real store (`startAndWrite`), then the
// caller's invariant over what the disk holds afterwards (`check`).
//
// Single bytes: every byte of the seed in turn replaced by a letter, by `"`, by a NUL byte, and
// deleted. To keep the suite fast a seed is swept at every `stride`-th byte only (the stride chosen
// so that about `positions` bytes are hit, with a different offset for each kind of damage, so that
// together the kinds cover neighbouring bytes); DR_DAMAGE_SWEEP=all sweeps every byte.
// Several bytes at once: `severalBytes` inputs (DR_DAMAGE_SWEEP_INPUTS=<n> for more) with
// DR_DAMAGE_SWEEP_BYTES (default 3) bytes damaged each, near one another or anywhere (random, seed
// DR_DAMAGE_SWEEP_SEED); the longer fuzz runs set these (fuzz/README.md).
//
// A failing check stops the sweep after a few failures, naming the damage (never the bytes).
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace damage_sweep {

// A kept file's bytes as they stand; none for a file that is not there or cannot be read.
inline QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lays `bytes` as the whole of the file at `path`.
inline void lay(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// The files of a folder (hidden ones too) with their bytes.
inline QMap<QString, QByteArray> filesIn(const QString& folder) {
  QMap<QString, QByteArray> out;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
    out.insert(name, bytesOf(QDir(folder).filePath(name)));
  return out;
}

enum class Kind { letter, quote, nul, deleted };

// One damaged byte.
struct Edit {
  qsizetype at = 0;  // in the seed
  Kind kind = Kind::letter;
};

struct Damaged {
  QByteArray bytes;
  std::vector<Edit> edits;  // in the order of their places in the seed

  // Whether some edit falls in [begin, end) of the seed.
  bool touches(qsizetype begin, qsizetype end) const {
    return std::any_of(edits.begin(), edits.end(), [&](const Edit& e) { return e.at >= begin && e.at < end; });
  }
  std::string what() const {
    std::string out;
    for (const Edit& e : edits) {
      if (!out.empty()) out += ", ";
      static const char* const kinds[] = {"a letter at", "a quote at", "a NUL byte at", "deleted:"};
      out += std::string(kinds[int(e.kind)]) + " byte " + std::to_string(e.at);
    }
    return out;
  }
};

struct Bounds {
  int positions = 60;  // single-byte positions per kind, about, unless DR_DAMAGE_SWEEP=all
  int severalBytes = 0;  // inputs with several bytes damaged, unless DR_DAMAGE_SWEEP_INPUTS says
  int maxFailures = 5;
};

inline int envInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

// The seed with the edits made (their places in the seed; applied from the last).
inline QByteArray applied(const QByteArray& seed, std::vector<Edit> edits) {
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
  QByteArray out = seed;
  for (const Edit& e : edits) {
    switch (e.kind) {
      case Kind::letter:
        // A letter the byte is not, so that the damage is one.
        out[e.at] = out[e.at] == 'x' ? 'y' : 'x';
        break;
      case Kind::quote:
        out[e.at] = out[e.at] == '"' ? '\'' : '"';
        break;
      case Kind::nul:
        out[e.at] = out[e.at] == '\0' ? '\x01' : '\0';
        break;
      case Kind::deleted:
        out.remove(e.at, 1);
        break;
    }
  }
  return out;
}

// Every damaged version of `seed` the bounds allow, single bytes first.
inline std::vector<Damaged> damagedVersions(const QByteArray& seed, const Bounds& bounds = {}) {
  std::vector<Damaged> out;
  const bool all = qEnvironmentVariable("DR_DAMAGE_SWEEP") == QLatin1String("all");
  const qsizetype stride = all ? 1 : std::max<qsizetype>(1, (seed.size() + bounds.positions - 1) / bounds.positions);
  const Kind kinds[] = {Kind::letter, Kind::quote, Kind::nul, Kind::deleted};
  for (int k = 0; k < 4; ++k) {
    for (qsizetype at = (stride * k) / 4; at < seed.size(); at += stride) {
      Damaged d;
      d.edits = {Edit{at, kinds[k]}};
      d.bytes = applied(seed, d.edits);
      out.push_back(std::move(d));
    }
  }
  const int inputs = envInt("DR_DAMAGE_SWEEP_INPUTS", bounds.severalBytes);
  const int perInput = std::max(1, envInt("DR_DAMAGE_SWEEP_BYTES", 3));
  std::mt19937 random(unsigned(envInt("DR_DAMAGE_SWEEP_SEED", 1)));
  for (int i = 0; i < inputs && !seed.isEmpty(); ++i) {
    Damaged d;
    // Near one another, as damage within one record is, half of the time; anywhere else.
    const qsizetype centre = qsizetype(random() % std::uint32_t(seed.size()));
    const bool near = random() % 2 == 0;
    std::vector<qsizetype> used;
    for (int n = 0; n < perInput; ++n) {
      qsizetype at = near ? centre + qsizetype(random() % 64) - 32 : qsizetype(random() % std::uint32_t(seed.size()));
      at = std::clamp<qsizetype>(at, 0, seed.size() - 1);
      if (std::find(used.begin(), used.end(), at) != used.end()) continue;
      used.push_back(at);
      d.edits.push_back(Edit{at, kinds[random() % 4]});
    }
    std::sort(d.edits.begin(), d.edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
    d.bytes = applied(seed, d.edits);
    out.push_back(std::move(d));
  }
  return out;
}

inline int failuresSoFar() {
  const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
  int failures = 0;
  for (int i = 0; i < result->total_part_count(); ++i)
    if (result->GetTestPartResult(i).failed()) ++failures;
  return failures;
}

// Runs `startAndWrite` and then `check` over every damaged version of `seed`; each named in the
// failures it causes. Gives the number of versions run.
template <typename Outcome>
int sweep(const QByteArray& seed, const std::function<Outcome(const Damaged&)>& startAndWrite,
          const std::function<void(const Damaged&, const Outcome&)>& check, const Bounds& bounds = {}) {
  int run = 0;
  int failed = 0;
  for (const Damaged& damaged : damagedVersions(seed, bounds)) {
    SCOPED_TRACE(damaged.what());
    const int before = failuresSoFar();
    const Outcome outcome = startAndWrite(damaged);
    check(damaged, outcome);
    ++run;
    if (failuresSoFar() > before && ++failed >= bounds.maxFailures) {
      ADD_FAILURE() << "the sweep stops after " << failed << " damaged versions that failed";
      break;
    }
  }
  return run;
}

}  // namespace damage_sweep
