/*
 * Creates a native window for a C++ object and routes its messages back to that object.
 * CreateHostWindow passes the object's pointer through CreateWindowExW; HostWindowProc stores it
 * in the window's user data at WM_NCCREATE and from then on calls the virtual HandleWindowMessage.
 * Destruction can start from the object or from the system, and both paths meet in
 * DestroyHostWindow. The window class is shared by the whole process, so a count of live objects
 * decides when it is unregistered.
 */
#ifdef _WIN32

#include "win32_window.h"

#include <dwmapi.h>

#include "engine/engine.h"
#include "resource.h"
#include "window_scaling.h"

namespace {

constexpr const wchar_t* kWindowClassName = L"NOTARA_HOST_WINDOW";

constexpr const wchar_t* kPersonalizeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t* kLightThemeValue = L"AppsUseLightTheme";
// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers lack the name.
constexpr DWORD kUseImmersiveDarkMode = 20;

// Process-wide: the number of live window objects, and whether the window class is registered.
int gLiveWindows = 0;
bool gClassRegistered = false;

void RegisterWindowClass(WNDPROC procedure) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = procedure;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = instance;
  windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP_ICON));
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // Without a background brush the system does not erase the client area, which the child content
  // is sized to cover.
  windowClass.hbrBackground = nullptr;
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = kWindowClassName;
  ::RegisterClassW(&windowClass);
}

void UnregisterWindowClass() {
  ::UnregisterClassW(kWindowClassName, nullptr);
  // Lets a later CreateHostWindow register the class again.
  gClassRegistered = false;
}

// Lets the system scale the title bar and borders with the monitor's DPI, where it can.
void EnableNonClientScaling(HWND window) {
  const HMODULE user32 = ::LoadLibraryW(L"User32.dll");
  if (!user32) return;
  using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND);
  // Looked up at run time because not every Windows has this function; where it is absent the call
  // is skipped instead of keeping the program from loading.
  const auto enable = reinterpret_cast<EnableNonClientDpiScalingFn>(
      reinterpret_cast<void (*)()>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (enable) enable(window);
  ::FreeLibrary(user32);
}

}  // namespace

void ApplySystemTheme(HWND window) {
  DWORD appsUseLightTheme = 0;
  DWORD size = sizeof(appsUseLightTheme);
  const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, RRF_RT_REG_DWORD,
                                        nullptr, &appsUseLightTheme, &size);
  // A missing value, or one that is not a DWORD, ends here and leaves the frame as it is.
  if (status != ERROR_SUCCESS) return;
  const BOOL dark = appsUseLightTheme == 0 ? TRUE : FALSE;
  ::DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof(dark));
}

Win32Window::Win32Window() { ++gLiveWindows; }

Win32Window::~Win32Window() {
  // Counted down first, so that the last object finds the count at 0 in DestroyHostWindow and
  // unregisters the class.
  --gLiveWindows;
  DestroyHostWindow();
}

bool Win32Window::CreateHostWindow(const std::wstring& title, const Point& origin, const Size& size) {
  // This object is itself counted as live, so the call cannot unregister the class here.
  DestroyHostWindow();

  if (!gClassRegistered) {
    RegisterWindowClass(HostWindowProc);
    gClassRegistered = true;
  }

  const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
  const HMONITOR monitor = ::MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
  const int dpi = engine::GetDpiForMonitor(monitor);
  // At 144 DPI the scale is 1.5: origin 10,10 and size 1280 x 720 become 15,15 and 1920 x 1080.
  const WindowBounds bounds = ScaleWindowBounds(static_cast<int>(origin.x), static_cast<int>(origin.y),
                                                static_cast<int>(size.width), static_cast<int>(size.height), dpi);

  // The style lacks WS_VISIBLE, so the window starts hidden. The last argument reaches
  // WM_NCCREATE, which sets _window before this call returns.
  const HWND window = ::CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, bounds.x, bounds.y,
                                        bounds.width, bounds.height, nullptr, nullptr, ::GetModuleHandleW(nullptr),
                                        this);
  if (!window) return false;

  ApplySystemTheme(window);
  return OnCreate();
}

// ShowWindow reports whether the window was visible before, so the first showing gives false even
// when it works.
bool Win32Window::ShowHostWindow() { return ::ShowWindow(_window, SW_SHOWNORMAL) != 0; }

// The content goes first, while its parent window still exists. DestroyWindow then sends
// WM_DESTROY before it returns, and that handler clears _window and calls this method again.
// OnWindowDestroy can therefore run twice for one window, and also when no window was ever
// created, so overrides must accept repeated calls.
void Win32Window::DestroyHostWindow() {
  OnWindowDestroy();
  if (_window) {
    ::DestroyWindow(_window);
    _window = nullptr;
  }
  if (gLiveWindows == 0) UnregisterWindowClass();
}

void Win32Window::AttachChildContent(HWND content) {
  _childContent = content;
  ::SetParent(content, _window);
  const RECT frame = GetClientArea();
  ::MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
  ::SetFocus(content);
}

RECT Win32Window::GetClientArea() const {
  RECT frame{};
  ::GetClientRect(_window, &frame);
  // Left and top are 0 in client coordinates, so right and bottom are the width and height; a
  // failed call leaves all four at 0.
  return frame;
}

LRESULT CALLBACK Win32Window::HostWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    EnableNonClientScaling(window);
    if (auto* that = static_cast<Win32Window*>(creation->lpCreateParams)) that->_window = window;
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  // Messages sent before WM_NCCREATE find no stored pointer and get the default handling.
  if (Win32Window* that = FromWindow(window)) return that->HandleWindowMessage(window, message, wparam, lparam);
  return ::DefWindowProcW(window, message, wparam, lparam);
}

Win32Window* Win32Window::FromWindow(HWND window) noexcept {
  return reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT Win32Window::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  switch (message) {
    case WM_DESTROY:
      // The system is destroying the window: forget it before releasing the content, so that
      // DestroyHostWindow does not destroy it a second time.
      _window = nullptr;
      DestroyHostWindow();
      // Makes GetMessageW return 0, which ends the loop in wWinMain.
      if (_quitOnClose) ::PostQuitMessage(0);
      return 0;

    case WM_DPICHANGED: {
      // The system suggests a rectangle for the new DPI; taking it resizes the window, and the
      // WM_SIZE that follows resizes the content.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }

    case WM_SIZE:
      // WM_SIZE can arrive before any content has been attached.
      if (_childContent) {
        const RECT frame = GetClientArea();
        ::MoveWindow(_childContent, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
      }
      return 0;

    case WM_ACTIVATE:
      // Keeps keyboard input going to the content instead of the frame around it.
      if (_childContent) ::SetFocus(_childContent);
      return 0;

    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplySystemTheme(window);
      return 0;

    default:
      // The message's own handle: the held one is already gone while the window is torn down.
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

bool Win32Window::OnCreate() { return true; }

void Win32Window::OnWindowDestroy() {}

#endif  // _WIN32
