// The engine layer as the host sees it. This header is free of Qt on purpose: the host's
// platform code (including the Win32 files) compiles against it alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#define ENGINE_EXPORT __declspec(dllimport)
#ifdef ENGINE_BUILDING
#undef ENGINE_EXPORT
#define ENGINE_EXPORT __declspec(dllexport)
#endif
#else
#define ENGINE_EXPORT __attribute__((visibility("default")))
#endif

namespace engine {

// What an engine is started with. Relative paths are resolved against the folder of the running
// executable, never against the working directory.
struct ProjectDesc {
  std::string assetsPath;
  std::string icuDataPath;
  std::string modulePath;
  std::string entrypoint;  // empty: the module's default entry point
  std::vector<std::string> entrypointArgs;
  int32_t options[3] = {0, 0, 0};
};

// Opaque handle through which a plugin registers its channels.
class PluginRegistrar;

class ENGINE_EXPORT Engine {
 public:
  virtual ~Engine() = default;
  // The registrar of one plugin, by its registrar name. Never null.
  virtual PluginRegistrar* GetRegistrarForPlugin(const std::string& registrarName) = 0;
  // Called once, on the UI thread, after the next frame has been rendered.
  virtual void SetNextFrameCallback(std::function<void()> callback) = 0;
  virtual void ReloadSystemFonts() = 0;
  // Names of the registrars handed out so far, in order.
  virtual std::vector<std::string> RegistrarNames() const = 0;
};

class ENGINE_EXPORT View {
 public:
  virtual ~View() = default;
  // The native window of the view (an X11 window id, an HWND on Windows).
  virtual uintptr_t GetNativeWindow() = 0;
  virtual bool IsVisible() const = 0;
  // Portable top-level window handling for hosts that let the engine own the window.
  virtual void SetTitle(const std::string& utf8Title) = 0;
  virtual void SetGeometry(int x, int y, int width, int height) = 0;
  virtual bool Show() = 0;
};

class ENGINE_EXPORT ViewController {
 public:
  virtual ~ViewController() = default;
  // Creates the engine and its view of the given size for the project: loads the module and
  // resolves its entry point. The entry point runs with the project's arguments on the first turn
  // of the event loop, after the host has registered its plugins. Gives null on failure (the reason
  // goes to the error stream).
  static std::unique_ptr<ViewController> Create(int width, int height, const ProjectDesc& project);

  virtual Engine* engine() = 0;
  virtual View* view() = 0;
  virtual void ForceRedraw() = 0;
  // Offers a top-level window message to the engine; a value means the engine handled it.
  virtual std::optional<intptr_t> HandleTopLevelWindowProc(void* window, unsigned message, uintptr_t wparam,
                                                           intptr_t lparam) = 0;
  // Runs the event loop until the last window closes; gives the loop's exit code.
  virtual int RunEventLoop() = 0;
};

// DPI of a monitor (a native monitor handle; null: the primary screen).
ENGINE_EXPORT int GetDpiForMonitor(void* monitor);
// Re-syncs the engine's output streams after the host has reopened stdout/stderr.
ENGINE_EXPORT void ResyncOutputStreams();

}  // namespace engine
