// What the window chrome reaches: the window-manager plugin, the theme and language choices, the
// guided tour, the shell's tab navigation and the recording on this device. An empty member takes
// the product's.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "shell/recorder_pill.h"

class LocaleService;
class ShellTourHooks;
class ThemeModeService;
class WindowManager;

class LocalPipelineService;

struct ChromeServices {
  WindowManager* window = nullptr;
  ThemeModeService* theme = nullptr;
  LocaleService* locale = nullptr;
  ShellTourHooks* tour = nullptr;
  std::function<void(const QString& tabId)> navigate;  // default: ShellNavigation
  std::optional<RecorderPill::Session> recording;       // default: LocalRecordingService
  // The job store whose writes a quit waits for (at most kQuitStoreWait); none: not waited for.
  LocalPipelineService* jobs = nullptr;
  // Without `jobs`: the store as it is when the window is closed, for a store made only once it is
  // first used (none by then: it has nothing to write, and nothing is waited for).
  std::function<LocalPipelineService*()> jobsAtQuit;

  // The same with every empty member but the recording filled with the product's.
  ChromeServices resolved() const;
  // The recording on this device (reached only when the window is closed).
  RecorderPill::Session recordingSession() const;
  // The job store a quit waits for: `jobs`, else what `jobsAtQuit` gives (reached only when the
  // window is closed).
  LocalPipelineService* jobStore() const;
};
