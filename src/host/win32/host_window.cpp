/*
 * Ties the engine to the native window: creation starts the engine, registers the plugins and
 * embeds the view, and the next-frame callback shows the window. Messages then go to the engine
 * first, and to Win32Window only if the engine leaves them unhandled. The controller is released
 * before the native window is gone.
 */
#ifdef _WIN32

#include "host_window.h"

#include "register_plugins.h"

HostWindow::HostWindow(const HostProject& project) : _project(project) {}

// Once the base destructor runs, its virtual OnWindowDestroy no longer reaches this class, so the
// view is released here, before the base destroys the window.
HostWindow::~HostWindow() { _viewController.reset(); }

bool HostWindow::OnCreate() { return OnViewCreated(); }

bool HostWindow::OnViewCreated() {
  if (!Win32Window::OnCreate()) return false;

  const RECT frame = GetClientArea();
  // Creating the controller creates the engine, which runs the module's entry point.
  _viewController = engine::ViewController::Create(frame.right - frame.left, frame.bottom - frame.top,
                                                    ToEngineProject(_project));
  if (!_viewController || !_viewController->engine() || !_viewController->view()) return false;

  RegisterAllPlugins(_viewController->engine());
  AttachChildContent(reinterpret_cast<HWND>(_viewController->view()->GetNativeWindow()));

  // The window stays hidden until the engine has something to show.
  _viewController->engine()->SetNextFrameCallback([this] { ShowHostWindow(); });
  // The engine has been running since Create, so a first frame may precede the callback; this asks
  // for another, without which the window could stay hidden.
  _viewController->ForceRedraw();
  return true;
}

void HostWindow::OnWindowDestroy() {
  if (_viewController) _viewController = nullptr;
}

LRESULT HostWindow::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  // Null while CreateWindowExW runs and again after the release, times at which messages still
  // arrive.
  if (_viewController) {
    if (const auto handled = _viewController->HandleTopLevelWindowProc(window, message, wparam, lparam)) {
      return *handled;
    }
  }
  if (message == WM_FONTCHANGE && _viewController) _viewController->engine()->ReloadSystemFonts();
  return Win32Window::HandleWindowMessage(window, message, wparam, lparam);
}

#endif  // _WIN32
