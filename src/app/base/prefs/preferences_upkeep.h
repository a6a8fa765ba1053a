// The work on the preferences database that reads more than a few rows, on a thread of its own
// through a connection of that thread, so that the window's thread never waits for it:
// - checkpoints: the log copied into the database (passive: it waits for nobody) once it has grown
//   past a thousand pages; the library then starts the log afresh and cuts its file back (where
//   writes kept coming meanwhile, a later checkpoint holds them a moment so that it can). None
//   runs before the first full check ended: until then the database file stays as the start
//   found it, so that damage the check finds is kept aside as it stood;
// - the full check (the library's integrity_check, which reads every page and compares every index
//   with its table), asked for once the first frame is drawn and again whenever a read or a write
//   meets damage: an index that disagrees with its table is built again from the table (REINDEX);
//   damage that does not mend so is reported, and the store has a replacement built here
//   (preferences_salvage), which it puts in place itself;
// - the earlier file's bytes that a database of the first version kept beside each imported value,
//   emptied a few hundred rows a transaction once the check found the file sound;
// - the import of the earlier file, where the store opened before it was made.
// Reports are given to the listener on the upkeep's thread. Destroying the upkeep interrupts a
// check under way and waits for the thread.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "base/prefs/sqlite_db.h"

struct sqlite3;

class PreferencesUpkeep {
 public:
  enum class Event {
    sound,              // the full check found the database whole
    mended,             // it found damage in an index, built again from its table
    damaged,            // it found damage that does not mend so: a replacement is needed
    replacementReady,   // the replacement is written whole beside the database
    replacementFailed,  // it could not be (detail: why)
    imported,           // the earlier file is imported
    importFailed,       // it could not be (detail: why)
  };
  struct Report {
    Event event;
    QString detail;  // what the library said, where it said something
  };
  using Listener = std::function<void(const Report&)>;

  PreferencesUpkeep(QString path, Listener listener);
  ~PreferencesUpkeep();
  PreferencesUpkeep(const PreferencesUpkeep&) = delete;
  PreferencesUpkeep& operator=(const PreferencesUpkeep&) = delete;

  // Each asks for its work; work already asked for and not begun is done once.
  void checkpoint();
  void check();
  void buildReplacement();
  void import();

  // For a connection's commit hook: asks for a checkpoint once the log holds `pages` past the limit.
  static int onCommit(void* upkeep, sqlite3*, const char*, int pages);

 private:
  enum Job : unsigned { kImport = 1, kReplacement = 2, kCheck = 4, kCheckpoint = 8 };
  void ask(unsigned job);
  void run();
  bool stopping();
  sqlite_db::Connection& connection();
  void doCheck();
  void doReplacement();
  void clearSources();
  void checkpointNow();
  void releaseCheckpoints();

  QString _path;
  Listener _listener;
  std::mutex _mutex;
  std::condition_variable _wake;
  unsigned _jobs = 0;
  bool _stopping = false;
  std::atomic<bool> _checked{false};  // the first check ended
  bool _checkpointHeld = false;  // a checkpoint asked for before it
  sqlite_db::Connection _connection;  // used by the upkeep's thread only
  sqlite3* _busy = nullptr;           // the connection while a statement may run long (to interrupt it)
  std::thread _thread;
};
