// The preferences store at a clinic's real sizes: histories built with the app's own writers (a
// cached chart of each patient, a template choice and text of each recording, the form templates
// and the builder's draft, the device settings) in a real database file in the user's configuration
// folder, then, at each size:
//   open      the store opened as at a start, and its first read
//   draft, chart, template choice, template key   one write of each kind through its repository
//   builder key   a key typed into the form builder's name field, what the page does with it and
//             the draft written, on the window's thread
//   import    the first start over the same values in the INI file of earlier versions (once in a
//             clinic's life)
// beside a floor measured in the same run: a raw SQLite table holding the same keys and values in a
// file of its own (WAL, synchronous=FULL), its upsert of a chart-sized value and its open with every
// row read. Times are medians in milliseconds (the slowest of the writes in brackets). Figures, not
// a test: nothing fails on a time.
//
//   bench_preferences_store [--sizes=<patients>:<recordings>,…]
#include <sqlite3.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextStream>
#include <QCoroTask>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <QSettings>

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

using clinic_records::await;
using clinic_records::form;

const QString kUser = QStringLiteral("uidAnna");

struct Figure {
  double median = 0;
  double slowest = 0;
};

Figure measure(int times, const std::function<void()>& once) {
  std::vector<double> ms;
  for (int i = 0; i < times; ++i) {
    QElapsedTimer timer;
    timer.start();
    once();
    ms.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.back()};
}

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
                                   clinic_records::chartOf(kUser, p, 1));
  RecordingTemplateOverridesRepo overrides(&prefs);
  for (int r = 0; r < recordings; ++r)
    await(overrides.saveOverride(recordingName(r), QStringLiteral("t%1").arg(r % 5), templateText(r)));
}

// The raw floor: the same keys and values in a table of its own, each kind's write as one upsert of
// the same key and value, and the whole table opened and read.
struct Floor {
  QMap<QString, Figure> upsert;  // by kind
  Figure openAndReadAll;
  qint64 bytes = 0;
};

bool ok(int code) { return code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW; }

Floor floorBeside(const QString& storePath, const QString& floorPath, const QMap<QString, QString>& keysByKind) {
  Floor floor;
  sqlite3* db = nullptr;
  sqlite3_open(QFile::encodeName(floorPath).constData(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                   "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, value);", nullptr, nullptr, nullptr);
  const QByteArray attach = "ATTACH DATABASE '" + QFile::encodeName(storePath) + "' AS store";
  sqlite3_exec(db, attach.constData(), nullptr, nullptr, nullptr);
  sqlite3_exec(db, "INSERT INTO kv SELECT key, value FROM store.preferences; DETACH DATABASE store", nullptr, nullptr, nullptr);
  sqlite3_stmt* read = nullptr;
  sqlite3_prepare_v2(db, "SELECT value FROM kv WHERE key = ?1", -1, &read, nullptr);
  sqlite3_stmt* upsert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                     -1, &upsert, nullptr);
  for (auto it = keysByKind.cbegin(); it != keysByKind.cend(); ++it) {
    const QByteArray key = it.value().toUtf8();
    sqlite3_bind_text(read, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
    QByteArray value = sqlite3_step(read) == SQLITE_ROW
                           ? QByteArray(static_cast<const char*>(sqlite3_column_blob(read, 0)), sqlite3_column_bytes(read, 0))
                           : QByteArray("t1");
    sqlite3_reset(read);
    floor.upsert.insert(it.key(), measure(50, [&] {
      value.append('x');
      sqlite3_bind_text(upsert, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(upsert, 2, value.constData(), int(value.size()), SQLITE_TRANSIENT);
      if (!ok(sqlite3_step(upsert))) std::fprintf(stderr, "floor upsert failed: %s\n", sqlite3_errmsg(db));
      sqlite3_reset(upsert);
    }));
  }
  sqlite3_finalize(read);
  sqlite3_finalize(upsert);
  sqlite3_close(db);
  floor.bytes = QFileInfo(floorPath).size();
  floor.openAndReadAll = measure(5, [&] {
    sqlite3* reader = nullptr;
    sqlite3_open(QFile::encodeName(floorPath).constData(), &reader);
    sqlite3_stmt* all = nullptr;
    sqlite3_prepare_v2(reader, "SELECT key, value FROM kv", -1, &all, nullptr);
    qint64 bytes = 0;
    while (sqlite3_step(all) == SQLITE_ROW) bytes += sqlite3_column_bytes(all, 1);
    sqlite3_finalize(all);
    sqlite3_close(reader);
    if (bytes == 0) std::fprintf(stderr, "the floor read nothing\n");
  });
  return floor;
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

QString ratio(const Figure& store, const Figure& floor) {
  return floor.median > 0 ? QStringLiteral("%1x").arg(store.median / floor.median, 0, 'f', 1) : QStringLiteral("-");
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOption({QStringLiteral("sizes"), QStringLiteral("patients:recordings,…"), QStringLiteral("sizes"),
                    QStringLiteral("0:0,300:1000,1500:4000,5000:12000")});
  parser.process(app);
  QList<std::pair<int, int>> sizes;
  for (const QString& size : parser.value(QStringLiteral("sizes")).split(QLatin1Char(',')))
    sizes.append({size.section(QLatin1Char(':'), 0, 0).toInt(), size.section(QLatin1Char(':'), 1, 1).toInt()});

  // Where the app writes its preferences: the user's configuration folder.
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  QDir().mkpath(config);
  QTemporaryDir dir(config + QStringLiteral("/preferences-bench-XXXXXX"));
  QTextStream out(stdout);
  out << "Medians in ms (the slowest in brackets); the floor is a raw SQLite table of the same keys and values.\n";
  int run = 0;
  for (const auto& [patients, recordings] : sizes) {
    const QString folder = dir.filePath(QString::number(++run));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/preferences.db");
    QElapsedTimer building;
    building.start();
    build(path, patients, recordings);
    const double buildSeconds = double(building.elapsed()) / 1000;

    const Figure open = measure(5, [&] {
      SqlitePreferences prefs(path);
      if (!prefs.getString(QStringLiteral("appLocale"))) std::fprintf(stderr, "no language read\n");
    });
    SqlitePreferences prefs(path);
    HealthFormTemplatesRepo forms([] { return std::optional<QString>(kUser); }, &prefs);
    HealthFormTemplate draft = form(20);
    const Figure draftWrite = measure(50, [&] {
      draft.name += QLatin1Char('x');
      forms.saveDraftForCurrentUser({draft, QStringLiteral("sv")});
    });
    int revision = 1;
    const Figure chart = measure(50, [&] {
      const int patient = std::max(1, patients) - 1;
      FindingsRepositoryCache::write(prefs, FindingsRepositoryCache::_cacheKey(kUser, QStringLiteral("p%1").arg(patient)),
                                     clinic_records::chartOf(kUser, patient, ++revision));
    });
    RecordingTemplateOverridesRepo overrides(&prefs);
    int choice = 0;
    const Figure templateChoice = measure(50, [&] {
      await(overrides.saveSelectedTemplateId(recordingName(std::max(1, recordings) - 1), QStringLiteral("t%1").arg(++choice % 5)));
    });
    QString text = templateText(0);
    const Figure templateKey = measure(50, [&] {
      text += QLatin1Char('x');
      await(overrides.saveOverride(recordingName(0), QStringLiteral("t0"), text));
    });
    const Figure builder = builderKeystrokes(prefs);
    const QMap<QString, QString> keysByKind{
        {QStringLiteral("draft"), QStringLiteral("healthFormDraft:") + kUser},
        {QStringLiteral("chart"), FindingsRepositoryCache::_cacheKey(kUser, QStringLiteral("p%1").arg(std::max(1, patients) - 1))},
        {QStringLiteral("template choice"), QStringLiteral("recTemplateId:") + recordingName(std::max(1, recordings) - 1)},
        {QStringLiteral("template key"), QStringLiteral("recTemplateText:") + recordingName(0)}};
    const Floor floor = floorBeside(path, folder + QStringLiteral("/floor.db"), keysByKind);
    // The same values as an earlier version's INI file, imported by a first start.
    const QString earlierFolder = folder + QStringLiteral("/earlier");
    QDir().mkpath(earlierFolder);
    {
      QSettings earlier(earlierFolder + QStringLiteral("/preferences.ini"), QSettings::IniFormat);
      for (const QString& key : prefs.keys()) earlier.setValue(ini_import::escapeKey(key), *prefs.value(key));
    }
    const Figure import = measure(1, [&] { SqlitePreferences imported(earlierFolder + QStringLiteral("/preferences.db")); });
    const double megabytes = double(QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size()) / 1e6;
    out << QStringLiteral("\n%1 patients with a chart, %2 recordings with a template: %3 MB (floor %4 MB), built in %5 s\n")
               .arg(patients)
               .arg(recordings)
               .arg(megabytes, 0, 'f', 1)
               .arg(double(floor.bytes) / 1e6, 0, 'f', 1)
               .arg(buildSeconds, 0, 'f', 1);
    const auto row = [&out](const QString& what, const Figure& store, const Figure& floorFigure, const QString& floorWhat) {
      out << QStringLiteral("  %1 %2   %3 %4   %5\n")
                 .arg(what, -16)
                 .arg(cell(store), -16)
                 .arg(floorWhat, -22)
                 .arg(cell(floorFigure), -16)
                 .arg(ratio(store, floorFigure));
    };
    row(QStringLiteral("open"), open, floor.openAndReadAll, QStringLiteral("floor open+read all"));
    for (const auto& [kind, figure] : {std::pair{QStringLiteral("draft"), draftWrite}, std::pair{QStringLiteral("chart"), chart},
                                       std::pair{QStringLiteral("template choice"), templateChoice},
                                       std::pair{QStringLiteral("template key"), templateKey}})
      row(kind, figure, floor.upsert.value(kind), QStringLiteral("floor upsert"));
    out << QStringLiteral("  %1 %2\n").arg(QStringLiteral("builder key"), -16).arg(cell(builder));
    out << QStringLiteral("  %1 %2\n").arg(QStringLiteral("import (once)"), -16).arg(cell(import));
    out.flush();
  }
  // An empty store, as the first frame meets it: made at the first start, opened at every later one.
  const QString empty = dir.filePath(QStringLiteral("empty/preferences.db"));
  QDir().mkpath(QFileInfo(empty).absolutePath());
  const Figure made = measure(1, [&] { SqlitePreferences prefs(empty); });
  const Figure opened = measure(20, [&] {
    SqlitePreferences prefs(empty);
    prefs.getString(QStringLiteral("appLocale"));
  });
  out << QStringLiteral("\nempty store: made at the first start %1 ms, opened and read %2 ms\n")
             .arg(made.median, 0, 'f', 2)
             .arg(opened.median, 0, 'f', 2);
  return 0;
}
