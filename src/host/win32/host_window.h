// The host's top-level window: owns the engine's view, shows it as its content and forwards
// window messages to the engine.
#pragma once

#ifdef _WIN32

#include <memory>

#include "engine/engine.h"
#include "host_project.h"
#include "win32_window.h"

class HostWindow : public Win32Window {
 public:
  explicit HostWindow(const HostProject& project);
  ~HostWindow() override;

 protected:
  LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
  bool OnCreate() override;
  void OnWindowDestroy() override;

 private:
  // Starts the engine with a view of the client area's size, registers the plugins, makes the
  // view this window's content and shows the window once the first frame is rendered.
  bool OnViewCreated();

  HostProject _project;
  std::unique_ptr<engine::ViewController> _viewController;
};

#endif  // _WIN32
