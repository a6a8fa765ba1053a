// The preferences store at a clinic's real sizes: histories built with the app's own writers (a
// cached chart of each patient, a template choice and text of each recording, the form templates
// and the builder's draft, the device settings) in a real database file where the app keeps it, then,
// at each size, each figure beside its floor in the same run, the two sides taken by turns (pairs),
// like with like:
//   first frame   the app started over that history, to its first frame, warm and with the
//                 database's pages dropped from the cache; its floor: the app started over a folder
//                 with no history (where it started once before), by turns with it
//   open          the store opened as at a start and one value read; floor: the library opening
//                 the same file and reading the same row
//   draft, chart, template choice, template key   one use of each kind through its repository;
//                 floor: as many upserts (each its own transaction) of values of the same size into
//                 the same database as the use made changes
//   builder key   a key typed into the form builder's name field, what the page does with it and
//                 the draft written, on the window's thread (no floor)
//   import        the first start over the same values in the earlier version's INI file (once in a
//                 clinic's life, on a worker behind a window that says so): its time, the peak
//                 memory of a process that does only it (beside one that does nothing), and the
//                 database's size beside the file's
//   log           the log's size after the import, and the database's and log's after 3,000 chart
//                 writes
// Times are medians in milliseconds (the slowest in brackets); a ratio is the median of the pairs'
// ratios. Figures, not a test: nothing fails on a time.
//
//   bench_preferences_store [--sizes=<patients>:<recordings>,…] [--runs=<starts per figure>]
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextStream>
#include <QCoroTask>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/prefs/ini_import.h"
#include "clinic_records.h"
#include "base/prefs/sqlite_preferences.h"
#include "forms/health_form_builder_store.h"
#include "forms/health_form_templates_repo.h"
#include "forms/views/health_form_builder_page.h"
#include "forms/views/health_form_builder_tabs.h"
#include "odontogram/findings_cache.h"
#include "recordings/recording_template_overrides_repo.h"
#include "ui/l10n/app_localizations.h"
#include "ui/widgets/modal_overlay.h"

namespace {

const QString kUser = QStringLiteral("uidAnna");

struct Figure {
  double median = 0;
  double slowest = 0;
};

double elapsedMs(const std::function<void()>& once) {
  QElapsedTimer timer;
  timer.start();
  once();
  return double(timer.nsecsElapsed()) / 1e6;
}

Figure figureOf(std::vector<double> ms) {
  if (ms.empty()) return {};
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.back()};
}

Figure measure(int times, const std::function<void()>& once) {
  std::vector<double> ms;
  for (int i = 0; i < times; ++i) ms.push_back(elapsedMs(once));
  return figureOf(ms);
}

// A figure and its floor, taken by turns; the ratio is the median of the pairs' ratios.
struct Pair {
  Figure store;
  Figure floor;
  double ratio = 0;
};

Pair pairs(int times, const std::function<void()>& store, const std::function<void()>& floor) {
  std::vector<double> a, b, r;
  for (int i = 0; i < times; ++i) {
    // Which side goes first changes every turn, so that neither always meets a warmer cache.
    double x = 0, y = 0;
    if (i % 2) {
      y = elapsedMs(floor);
      x = elapsedMs(store);
    } else {
      x = elapsedMs(store);
      y = elapsedMs(floor);
    }
    a.push_back(x);
    b.push_back(y);
    if (y > 0) r.push_back(x / y);
  }
  std::sort(r.begin(), r.end());
  return {figureOf(a), figureOf(b), r.empty() ? 0 : r[r.size() / 2]};
}

using clinic_records::await;
using clinic_records::form;

QList<Finding> chartOf(int patient, int revision) { return clinic_records::chartOf(kUser, patient, revision); }

QString recordingName(int recording) { return QStringLiteral("2026/%1/visit-%2.aac").arg(recording % 12 + 1).arg(recording); }

QString templateText(int recording) {
  return QStringLiteral("Anamnes: inga förändringar. Status: %1. Åtgärd: fyllning. Plan: återbesök om sex månader.")
      .arg(recording)
      .repeated(3);
}

// Builds a history with the app's writers.
void build(const QString& path, int patients, int recordings) {
  SqlitePreferences prefs(path);
  prefs.setString(QStringLiteral("appLocale"), QStringLiteral("sv"));
  prefs.setString(QStringLiteral("themeMode"), QStringLiteral("light"));
  prefs.setBool(QStringLiteral("desktopSidebarCollapsed"), false);
  HealthFormTemplatesRepo forms([] { return std::optional<QString>(kUser); }, &prefs);
  forms.saveTemplatesForCurrentUser({form(20)});
  forms.saveDraftForCurrentUser({form(20), QStringLiteral("sv")});
  for (int p = 0; p < patients; ++p)
    FindingsRepositoryCache::write(prefs, FindingsRepositoryCache::_cacheKey(kUser, QStringLiteral("p%1").arg(p)),
                                   chartOf(p, 1));
  RecordingTemplateOverridesRepo overrides(&prefs);
  for (int r = 0; r < recordings; ++r)
    await(overrides.saveOverride(recordingName(r), QStringLiteral("t%1").arg(r % 5), templateText(r)));
}

template <typename Done>
void spin(Done done) {
  while (!done()) QCoreApplication::processEvents();
}

// Keystrokes in the form builder's name field over the store at `path`.
Figure builderKeystrokes(SqlitePreferences& prefs) {
  auto repo = std::make_shared<HealthFormTemplatesRepo>([] { return std::optional<QString>(kUser); }, &prefs);
  QWidget window;
  window.setProperty(ModalOverlay::kApplicationRootProperty, true);
  AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("sv")));
  window.resize(1280, 900);
  auto* page = new HealthFormBuilderPage(form(20), {std::make_shared<HealthFormRepoBuilderStore>(repo), {}}, &window);
  page->resize(1280, 900);
  window.show();
  spin([&] { return page->state().templateId().has_value(); });
  page->state().setTabIndex(0);
  QCoreApplication::processEvents();
  return measure(30, [&] {
    QPlainTextEdit* name = page->setupTab()->nameInput()->editor();
    name->setFocus();
    name->moveCursor(QTextCursor::End);
    name->textCursor().insertText(QStringLiteral("x"));
    QCoreApplication::sendPostedEvents();
    QFuture<void> written = page->state().writesSettled();
    spin([&] { return written.isFinished(); });
  });
}

QString cell(const Figure& f) { return QStringLiteral("%1 (%2)").arg(f.median, 0, 'f', 2).arg(f.slowest, 0, 'f', 1); }

QString megabytes(qint64 bytes) { return QStringLiteral("%1 MB").arg(double(bytes) / 1e6, 0, 'f', 1); }

qint64 sizeOf(const QString& path) { return QFileInfo::exists(path) ? QFileInfo(path).size() : 0; }

// The library's own upsert and read of one row of the store's table, through a connection of its
// own: the floor of a write and of an open.
class Floor {
 public:
  explicit Floor(const QString& path) {
    sqlite3_open(QFile::encodeName(path).constData(), &_db);
    sqlite3_busy_timeout(_db, 2000);
    sqlite3_exec(_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(_db,
                       "INSERT INTO preferences(key, type, value) VALUES(?1, 'text', ?2) "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                       -1, &_upsert, nullptr);
  }
  ~Floor() {
    sqlite3_finalize(_upsert);
    sqlite3_close(_db);
  }
  void upsert(const QString& key, const QByteArray& value) {
    const QByteArray k = key.toUtf8();
    sqlite3_exec(_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_text(_upsert, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(_upsert, 2, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(_upsert) != SQLITE_DONE) std::fprintf(stderr, "floor upsert failed: %s\n", sqlite3_errmsg(_db));
    sqlite3_reset(_upsert);
    sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr);
  }
  QByteArray read(const QString& key) {
    return readIn(_db, key);
  }
  static QByteArray readIn(sqlite3* db, const QString& key) {
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM preferences WHERE key = ?1", -1, &read, nullptr);
    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(read, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
    QByteArray out;
    if (sqlite3_step(read) == SQLITE_ROW)
      out = QByteArray(static_cast<const char*>(sqlite3_column_blob(read, 0)), sqlite3_column_bytes(read, 0));
    sqlite3_finalize(read);
    return out;
  }
  // Opened as a start opens it, one row read, closed.
  static void openAndRead(const QString& path, const QString& key) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    if (readIn(db, key).isEmpty()) std::fprintf(stderr, "the floor read nothing\n");
    sqlite3_close(db);
  }

 private:
  sqlite3* _db = nullptr;
  sqlite3_stmt* _upsert = nullptr;
};

// Drops a file's pages from the system's cache (as a restart of the computer would).
void dropFromCache(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// The app started with its configuration in `config` and its documents in `home`, to its first
// frame: milliseconds, none without one.
std::optional<double> firstFrame(const QString& config, const QString& home) {
  QProcess p;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("DIZODU_TRACE_FIRST_FRAME"), QStringLiteral("1"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), home + QStringLiteral("/Documents"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
  p.setProcessEnvironment(env);
  QElapsedTimer timer;
  timer.start();
  p.start(QStringLiteral(DR_BIN_DIR "/notara"), {});
  bool seen = false;
  while (!seen && p.waitForReadyRead(60000))
    while (p.canReadLine())
      if (p.readLine().startsWith("first-frame")) seen = true;
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  p.kill();
  p.waitForFinished();
  if (!seen) return std::nullopt;
  return ms;
}

// The peak resident memory of this program run with `arguments`, in MiB (it reports it itself).
double peakMiBOf(const QStringList& arguments) {
  QProcess p;
  p.start(QCoreApplication::applicationFilePath(), arguments);
  p.waitForFinished(-1);
  for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
    if (line.startsWith("peak-kib=")) return line.mid(9).toDouble() / 1024;
  return 0;
}

// The peak of this process's own memory since it started this program (the kernel's high-water
// mark of its address space, which an exec starts afresh; the resource usage's maximum would keep
// what the process had when the bench forked it).
long peakKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return 0;
}

// The store as the repositories use it, counting the changes each use makes, so that the floor of a
// use makes as many.
class Counting : public Preferences {
 public:
  explicit Counting(Preferences& inner) : _inner(inner) {}
  std::optional<QVariant> value(const QString& key) const override { return _inner.value(key); }
  bool setValue(const QString& key, const QVariant& value) override { return ++changes, _inner.setValue(key, value); }
  bool remove(const QString& key) override { return ++changes, _inner.remove(key); }
  QStringList keys() const override { return _inner.keys(); }
  std::optional<QByteArray> storedBytes(const QString& key) const override { return _inner.storedBytes(key); }
  std::optional<QString> keepAside(const QString& key, const std::optional<QString>& owner) override {
    return ++changes, _inner.keepAside(key, owner);
  }
  bool replaceKeeping(const QString& key, const std::optional<QVariant>& value,
                      const std::optional<QString>& owner) override {
    return ++changes, _inner.replaceKeeping(key, value, owner);
  }
  QList<KeptValue> keptValues() const override { return _inner.keptValues(); }
  QString location() const override { return _inner.location(); }
  int changes = 0;

 private:
  Preferences& _inner;
};

QString ratioText(double ratio) { return ratio > 0 ? QStringLiteral("%1x").arg(ratio, 0, 'f', 2) : QStringLiteral("-"); }

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // A child that imports an earlier file, or does nothing, and says its peak memory.
  if (argc == 3 && (QByteArray(argv[1]) == "--import" || QByteArray(argv[1]) == "--nothing")) {
    QCoreApplication app(argc, argv);
    if (QByteArray(argv[1]) == "--import") SqlitePreferences::importEarlier(QString::fromLocal8Bit(argv[2]));
    std::printf("peak-kib=%ld\n", peakKiB());
    return 0;
  }
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOption({QStringLiteral("sizes"), QStringLiteral("patients:recordings,…"), QStringLiteral("sizes"),
                    QStringLiteral("0:0,300:1000,1500:4000,5000:12000")});
  parser.addOption({QStringLiteral("runs"), QStringLiteral("starts of the app per figure"), QStringLiteral("runs"),
                    QStringLiteral("7")});
  parser.process(app);
  const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
  QList<std::pair<int, int>> sizes;
  for (const QString& size : parser.value(QStringLiteral("sizes")).split(QLatin1Char(',')))
    sizes.append({size.section(QLatin1Char(':'), 0, 0).toInt(), size.section(QLatin1Char(':'), 1, 1).toInt()});

  // Each history in a folder of its own, laid out as the app's: its configuration folder holds the
  // database where the app keeps it.
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  QDir().mkpath(base);
  QTemporaryDir dir(base + QStringLiteral("/preferences-bench-XXXXXX"));
  QTextStream out(stdout);
  out << "Medians in ms (the slowest in brackets); each figure beside its floor, taken by turns in this run; the "
         "ratio is the median of the pairs' ratios.\n";
  const QString emptyConfig = dir.filePath(QStringLiteral("empty/config"));
  const QString emptyHome = dir.filePath(QStringLiteral("empty/home"));
  // The floor of a start: the app over a folder it started in once before, with no history.
  QDir().mkpath(emptyConfig);
  QDir().mkpath(emptyHome + QStringLiteral("/Documents"));
  firstFrame(emptyConfig, emptyHome);
  const QString emptyDatabase = emptyConfig + QStringLiteral("/notara/preferences.db");
  const auto emptyFirstFrame = [&] { return firstFrame(emptyConfig, emptyHome); };
  int run = 0;
  for (const auto& [patients, recordings] : sizes) {
    const QString folder = dir.filePath(QString::number(++run));
    const QString config = folder + QStringLiteral("/config");
    const QString home = folder + QStringLiteral("/home");
    QDir().mkpath(config + QStringLiteral("/notara"));
    QDir().mkpath(home + QStringLiteral("/Documents"));
    const QString path = config + QStringLiteral("/notara/preferences.db");
    QElapsedTimer building;
    building.start();
    build(path, patients, recordings);
    const double buildSeconds = double(building.elapsed()) / 1000;
    out << QStringLiteral("\n%1 patients with a chart, %2 recordings with a template: %3, built in %4 s\n")
               .arg(patients)
               .arg(recordings)
               .arg(megabytes(sizeOf(path)))
               .arg(buildSeconds, 0, 'f', 1);
    const auto row = [&out](const QString& what, const Pair& p, const QString& floorWhat) {
      out << QStringLiteral("  %1 %2   %3 %4   %5\n")
                 .arg(what, -20)
                 .arg(cell(p.store), -16)
                 .arg(floorWhat, -22)
                 .arg(cell(p.floor), -16)
                 .arg(ratioText(p.ratio));
      out.flush();
    };

    // The first frame over this history, warm and cold, by turns with an empty folder.
    for (const bool cold : {false, true}) {
      std::vector<double> app, empty, ratios;
      for (int i = 0; i < runs; ++i) {
        if (cold)
          for (const QString& name : QStringList{path, path + QStringLiteral("-wal"), emptyDatabase, emptyDatabase + QStringLiteral("-wal")})
            dropFromCache(name);
        const std::optional<double> a = firstFrame(config, home);
        const std::optional<double> b = emptyFirstFrame();
        if (!a || !b) {
          std::fprintf(stderr, "no first frame\n");
          continue;
        }
        app.push_back(*a);
        empty.push_back(*b);
        ratios.push_back(*a / *b);
      }
      std::sort(ratios.begin(), ratios.end());
      row(cold ? QStringLiteral("first frame, cold") : QStringLiteral("first frame, warm"),
          Pair{figureOf(app), figureOf(empty), ratios.empty() ? 0 : ratios[ratios.size() / 2]},
          QStringLiteral("empty folder"));
    }

    row(QStringLiteral("open"),
        pairs(15,
              [&] {
                SqlitePreferences prefs(path);
                if (!prefs.getString(QStringLiteral("appLocale"))) std::fprintf(stderr, "no language read\n");
              },
              [&] { Floor::openAndRead(path, QStringLiteral("appLocale")); }),
        QStringLiteral("library open+read"));

    SqlitePreferences prefs(path);
    prefs.checkInBackground();
    spin([&] { return prefs.lastCheck().has_value(); });
    Counting counting(prefs);
    Floor floor(path);
    // One use of a repository beside as many upserts of values of the same size, each of its own
    // key beside the store's.
    const auto write = [&](const QString& what, const QString& key, const std::function<void()>& use) {
      const int before = counting.changes;
      use();
      const int changes = std::max(1, counting.changes - before);
      QByteArray bytes = floor.read(key);
      int n = 0;
      row(what, pairs(50, use, [&] {
            for (int i = 0; i < changes; ++i) floor.upsert(QStringLiteral("%1-floor-%2").arg(key).arg(i), bytes + QByteArray::number(++n));
          }),
          QStringLiteral("library upsert x%1").arg(changes));
    };
    HealthFormTemplatesRepo forms([] { return std::optional<QString>(kUser); }, &counting);
    HealthFormTemplate draft = form(20);
    write(QStringLiteral("draft"), QStringLiteral("healthFormDraft:") + kUser, [&] {
      draft.name += QLatin1Char('x');
      forms.saveDraftForCurrentUser({draft, QStringLiteral("sv")});
    });
    const int patient = std::max(1, patients) - 1;
    const QString chartKey = FindingsRepositoryCache::_cacheKey(kUser, QStringLiteral("p%1").arg(patient));
    int revision = 1;
    write(QStringLiteral("chart"), chartKey,
          [&] { FindingsRepositoryCache::write(counting, chartKey, chartOf(patient, ++revision)); });
    RecordingTemplateOverridesRepo overrides(&counting);
    int choice = 0;
    const QString recording = recordingName(std::max(1, recordings) - 1);
    write(QStringLiteral("template choice"), QStringLiteral("recTemplateId:") + recording, [&] {
      await(overrides.saveSelectedTemplateId(recording, QStringLiteral("t%1").arg(++choice % 5)));
    });
    QString text = templateText(0);
    write(QStringLiteral("template key"), QStringLiteral("recTemplateText:") + recordingName(0), [&] {
      text += QLatin1Char('x');
      await(overrides.saveOverride(recordingName(0), QStringLiteral("t0"), text));
    });
    out << QStringLiteral("  %1 %2\n").arg(QStringLiteral("builder key"), -20).arg(cell(builderKeystrokes(prefs)));

    // The same values as an earlier version's INI file, imported by a first start.
    const QString earlierFolder = folder + QStringLiteral("/earlier");
    QDir().mkpath(earlierFolder);
    const QString ini = earlierFolder + QStringLiteral("/preferences.ini");
    {
      QSettings earlier(ini, QSettings::IniFormat);
      for (const QString& key : prefs.keys()) earlier.setValue(ini_import::escapeKey(key), *prefs.value(key));
    }
    const QString imported = earlierFolder + QStringLiteral("/preferences.db");
    const double importMs = elapsedMs([&] { SqlitePreferences::importEarlier(imported); });
    const qint64 logAfterImport = sizeOf(imported + QStringLiteral("-wal"));
    for (const QString& name : QDir(earlierFolder).entryList({QStringLiteral("preferences.db*")}, QDir::Files))
      QFile::remove(QDir(earlierFolder).filePath(name));
    const double importPeak = peakMiBOf({QStringLiteral("--import"), imported});
    const double nothingPeak = peakMiBOf({QStringLiteral("--nothing"), imported + QStringLiteral("-none")});
    out << QStringLiteral("  %1 %2 ms; peak memory %3 MiB (a process that does nothing: %4 MiB); database %5 beside "
                          "the earlier file's %6 (%7x); log after it %8\n")
               .arg(QStringLiteral("import (once)"), -20)
               .arg(importMs, 0, 'f', 0)
               .arg(importPeak, 0, 'f', 0)
               .arg(nothingPeak, 0, 'f', 0)
               .arg(megabytes(sizeOf(imported)), megabytes(sizeOf(ini)))
               .arg(sizeOf(ini) ? double(sizeOf(imported)) / double(sizeOf(ini)) : 0, 0, 'f', 2)
               .arg(megabytes(logAfterImport));
    // Chart writes of a clinic's weeks over the imported store, with the full check the app asks
    // for after its first frame.
    {
      SqlitePreferences importedPrefs(imported);
      importedPrefs.checkInBackground();
      spin([&] { return importedPrefs.lastCheck().has_value(); });
      for (int i = 0; i < 3000; ++i)
        FindingsRepositoryCache::write(importedPrefs, FindingsRepositoryCache::_cacheKey(kUser, QStringLiteral("p%1").arg(i % std::max(1, patients))),
                                       chartOf(i, i));
      QCoreApplication::processEvents();
      out << QStringLiteral("  %1 database %2, log %3\n")
                 .arg(QStringLiteral("3,000 chart writes"), -20)
                 .arg(megabytes(sizeOf(imported)), megabytes(sizeOf(imported + QStringLiteral("-wal"))));
    }
    out.flush();
  }
  return 0;
}
