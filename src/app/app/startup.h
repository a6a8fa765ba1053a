// The module's start-up: everything that runs once per process before the first screen.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/task.h"

class WindowManager;

// The collaborators of the start-up, in the order it reaches them. `forProcess` wires the
// process-wide services; tests replace single steps.
struct StartupSteps {
  WindowManager* windowManager = nullptr;                // window set-up (awaited)
  std::function<Task<void>()> initializeCloud;           // cloud start (awaited, never fails)
  std::function<void()> startUploadSync;                 // started
  std::function<void()> startPlanMode;                   // started
  std::function<Task<void>()> claimBackAction;           // awaited
  std::function<void()> startRecordingRecovery;          // runs the bootstrap
  std::function<Task<void>()> loadThemeMode;             // awaited
  std::function<Task<void>()> loadLocale;                // awaited
  std::function<void(QWidget* root)> showRoot;           // hands the root view to the engine
  std::function<void()> watchMotionSetting;              // started after the root view, when set
  std::function<void()> checkPreferences;                // started after the first frame, when set

  static StartupSteps forProcess();
};

inline constexpr int kMinimumWindowWidth = 1100;
inline constexpr int kMinimumWindowHeight = 720;

// Registers what the run-once bootstrap starts: the event bridges, then the integration-mode
// service. Part of the start-up; tests that need the bootstrap without it call it themselves.
void installAppBootstrap();

// Runs the start-up; awaited steps finish before the next begins, started ones return at once.
Task<void> runStartup(StartupSteps steps);

class Preferences;

// The start of a process over the user's documents folder, in this order: the folder's lock is
// claimed before anything of the application runs (the preferences, the crash take-up of
// recordings). Where this process holds the folder, or where the folder cannot be locked at all,
// `start` runs the application. Where another process holds it, the preferences are only read as
// they are (a language and a theme for the dialog) and AlreadyRunningView says so; `start` runs
// only once the user opened the folder here anyway, and closing the dialog calls `quit`.
// Before `start`, the first start after an update brings the earlier version's settings into the
// preferences database on a worker, while PreferencesImportView says so (in the system's language
// and light or dark: the settings are not read yet); a failure is logged and the application starts
// anyway. That window goes once the application's window shows.
struct FolderStart {
  std::function<Task<QString>()> documents;                            // the documents folder
  std::function<std::unique_ptr<Preferences>()> preferencesAsTheyAre;  // made and repaired by the other start
  // Whether the earlier version's settings wait for their import (cheap), and the import (blocking:
  // run on a worker), which gives why it failed, or none. Without them nothing is imported here.
  std::function<bool()> importWaits;
  std::function<std::optional<QString>()> importEarlier;
  std::function<void()> start;                                          // runs the application
  std::function<void()> quit;                                           // ends the start

  static FolderStart forProcess();
};

Task<void> claimThenStart(FolderStart steps);

// The argument with which the Windows host says that the system's animations are off.
inline constexpr const char* kReducedMotionArgument = "--reduced-motion";

// Takes what the host's arguments say of the platform: with kReducedMotionArgument, animations
// are off (the Windows host passes it from the system setting). Other arguments are not read.
void applyHostArguments(const QStringList& args);

// Starts the application on the engine's event loop, after applyHostArguments.
void startApplication(const QStringList& args);
