// A top-level window of the host: class registration, per-monitor DPI scaling, the system's light
// or dark frame and message dispatch. Subclasses add content by overriding the virtual operations.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <string>

class Win32Window {
 public:
  struct Point {
    unsigned int x;
    unsigned int y;
  };
  struct Size {
    unsigned int width;
    unsigned int height;
  };

  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window, hidden, at `origin` with `size` given in logical pixels and scaled to the
  // DPI of the monitor nearest to the origin. Replaces a window held before. Gives false when the
  // window or its content cannot be created.
  bool CreateHostWindow(const std::wstring& title, const Point& origin, const Size& size);

  // Shows the window in its normal state.
  bool ShowHostWindow();

  // Releases the content and destroys the window. The window class is unregistered once no
  // window object is left.
  void DestroyHostWindow();

  // Makes `content` a child of this window that fills its client area and has the focus.
  void AttachChildContent(HWND content);

  HWND GetHandle() const { return _window; }
  RECT GetClientArea() const;

  // When set, destroying the window ends the message loop.
  void SetQuitOnClose(bool quitOnClose) { _quitOnClose = quitOnClose; }

 protected:
  virtual LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  // Called once the window exists; false fails the creation.
  virtual bool OnCreate();
  // Called when the window is being destroyed, before its handle is let go.
  virtual void OnWindowDestroy();

 private:
  static LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  static Win32Window* FromWindow(HWND window) noexcept;

  bool _quitOnClose = false;
  HWND _window = nullptr;
  HWND _childContent = nullptr;
};

// Gives the window a dark frame when the user's apps use the dark theme, a light one otherwise.
// Nothing changes when the setting cannot be read.
void ApplySystemTheme(HWND window);

#endif  // _WIN32
