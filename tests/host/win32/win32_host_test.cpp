// The host's Windows code on Windows: text conversion, argument collection, the window's life
// around a fake engine, and console attachment. A plain program, since no test framework is built
// for the cross-compiler: it reports every failed check and exits non-zero when there was one.
#ifdef _WIN32

#include <windows.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "entry_arguments.h"
#include "fake_engine.h"
#include "host_console.h"
#include "host_project.h"
#include "host_window.h"
#include "motion_setting.h"
#include "utf16_cases.h"
#include "window_scaling.h"

namespace {

int gFailures = 0;
std::string gContext;

#define CHECK(condition) Check((condition), #condition, __LINE__)

void Check(bool ok, const char* what, int line) {
  if (ok) return;
  ++gFailures;
  std::fprintf(stderr, "FAILED line %d [%s]: %s\n", line, gContext.c_str(), what);
}

const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

RECT WindowRect(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  return rect;
}

// A child window's rectangle in its parent's client coordinates.
RECT ChildRect(HWND child) {
  RECT rect = WindowRect(child);
  ::MapWindowPoints(HWND_DESKTOP, ::GetAncestor(child, GA_PARENT), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

RECT ClientRect(HWND window) {
  RECT rect{};
  ::GetClientRect(window, &rect);
  return rect;
}

bool SameRect(const RECT& a, const RECT& b) { return ::EqualRect(&a, &b) != FALSE; }

std::wstring ClassNameOf(HWND window) {
  wchar_t name[256] = {};
  ::GetClassNameW(window, name, 256);
  return name;
}

bool ClassRegistered(const std::wstring& name) {
  WNDCLASSEXW info{};
  info.cbSize = sizeof(info);
  return ::GetClassInfoExW(::GetModuleHandleW(nullptr), name.c_str(), &info) != FALSE;
}

bool RunningUnderWine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

bool QuitPosted(WPARAM* code) {
  MSG message;
  if (!::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return false;
  *code = message.wParam;
  return true;
}

void WideToUtf8FollowsTheCaseTable() {
  gContext = "WideToUtf8 null";
  CHECK(WideToUtf8(nullptr).empty());
  for (const Utf16Case& c : Utf16Cases()) {
    gContext = std::string("WideToUtf8 ") + c.name;
    CHECK(WideToUtf8(Wide(c.utf16)) == c.utf8);
  }
}

void ArgumentsSkipTheProgramAndArriveUnquotedInOrder() {
  struct Case {
    const char* name;
    std::u16string commandLine;
    std::vector<std::string> expected;
  };
  const char16_t loneSurrogate = 0xD800;
  const Case cases[] = {
      {"program only", u"C:\\Apps\\notara.exe", {}},
      {"quoted program only", u"\"C:\\Program Files\\notara\\notara.exe\"", {}},
      {"quoted arguments",
       u"\"C:\\Program Files\\notara\\notara.exe\" \"two words\" plain \"\" \"a\"b",
       {"two words", "plain", "", "ab"}},
      {"non-ASCII arguments", u"notara.exe första ліки", {"f\xC3\xB6rsta", "\xD0\xBB\xD1\x96\xD0\xBA\xD0\xB8"}},
      {"unconvertible argument", u"notara.exe a " + std::u16string{loneSurrogate} + u" b", {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    gContext = std::string("arguments ") + c.name;
    CHECK(CollectEntryArgumentsFrom(Wide(c.commandLine)) == c.expected);
  }
}

void TheAnimationSettingBecomesOneArgument() {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    bool animationsOff;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"animations on", {"a"}, false, {"a"}},
      {"animations off", {"a"}, true, {"a", "--reduced-motion"}},
      {"already given", {"--reduced-motion", "b"}, true, {"--reduced-motion", "b"}},
  };
  for (const Case& c : cases) {
    gContext = std::string("motion argument ") + c.name;
    std::vector<std::string> arguments = c.before;
    AddMotionArgument(arguments, c.animationsOff);
    CHECK(arguments == c.expected);
  }
  // What the system says, read the same way; a system that does not say keeps animations on.
  gContext = "system animation setting";
  BOOL animations = TRUE;
  const bool answered = ::SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0) != FALSE;
  CHECK(SystemAnimationsOff() == (answered && animations == FALSE));
}

void WindowIsCreatedHiddenAtTheMonitorScale() {
  for (int dpi : {96, 120, 144}) {
    gContext = "scale at " + std::to_string(dpi) + " dpi";
    ResetFakeEngine();
    FakeEngine().dpi = dpi;
    std::wstring className;
    {
      Win32Window window;
      CHECK(window.CreateHostWindow(L"scaled", {10, 10}, {640, 360}));
      const HWND handle = window.GetHandle();
      const WindowBounds expected = ScaleWindowBounds(10, 10, 640, 360, dpi);
      const RECT actual = WindowRect(handle);
      CHECK(actual.left == expected.x && actual.top == expected.y);
      CHECK(actual.right - actual.left == expected.width && actual.bottom - actual.top == expected.height);
      CHECK(!::IsWindowVisible(handle));
      className = ClassNameOf(handle);
      CHECK(ClassRegistered(className));
    }
    // Without quit-on-close, destroying the window does not end a message loop; the last window
    // object takes the class with it.
    WPARAM code = 0;
    CHECK(!QuitPosted(&code));
    CHECK(!ClassRegistered(className));
  }
}

HostProject ProjectWithArguments() {
  HostProject project = MakeProjectPaths(u"data");
  project.entrypointArgs = {"--one", "f\xC3\xB6rsta"};
  return project;
}

void HostWindowShowsTheEngineViewAfterTheFirstFrame() {
  gContext = "host window";
  ResetFakeEngine();
  std::wstring className;
  {
    HostWindow window(ProjectWithArguments());
    CHECK(window.CreateHostWindow(L"DizoduRorari", {10, 10}, {640, 360}));
    const HWND handle = window.GetHandle();
    FakeEngineState& fake = FakeEngine();
    className = ClassNameOf(handle);

    // The engine starts with the client area's size, the project's paths and the arguments.
    const RECT client = ClientRect(handle);
    CHECK(fake.createdWidth == client.right && fake.createdHeight == client.bottom);
    CHECK(fake.project.modulePath == "data\\app.so");
    CHECK(fake.project.entrypointArgs == ProjectWithArguments().entrypointArgs);
    CHECK(fake.registrarNames == std::vector<std::string>{"FakePlugins"});

    // Its view fills the client area, and nothing is shown before the first frame.
    CHECK(::GetAncestor(fake.view, GA_PARENT) == handle);
    CHECK(SameRect(ChildRect(fake.view), client));
    CHECK(!::IsWindowVisible(handle));
    CHECK(fake.redraws == 1);
    CHECK(static_cast<bool>(fake.nextFrame));
    if (fake.nextFrame) fake.nextFrame();
    CHECK(::IsWindowVisible(handle));

    // Messages reach the engine's hook first; an answer from it is final.
    fake.claimedMessage = WM_APP + 7;
    fake.claimedResult = 42;
    CHECK(::SendMessageW(handle, WM_APP + 7, 0, 0) == 42);
    ::SendMessageW(handle, WM_FONTCHANGE, 0, 0);
    CHECK(fake.fontReloads == 1);

    // A DPI change moves the window to exactly the suggested rectangle; the view follows.
    RECT suggested{40, 50, 40 + 700, 50 + 420};
    CHECK(::SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested)) == 0);
    CHECK(SameRect(WindowRect(handle), suggested));
    CHECK(SameRect(ChildRect(fake.view), ClientRect(handle)));

    // Closing the window releases the engine and ends the message loop with code 0.
    window.SetQuitOnClose(true);
    ::DestroyWindow(handle);
    CHECK(fake.liveControllers == 0);
    CHECK(window.GetHandle() == nullptr);
    WPARAM code = 1;
    CHECK(QuitPosted(&code) && code == 0);
    CHECK(ClassRegistered(className));  // the window object still lives
  }
  CHECK(!ClassRegistered(className));
}

void FailedEngineStartFailsTheCreation() {
  gContext = "engine start fails";
  ResetFakeEngine();
  FakeEngine().failCreation = true;
  HWND handle = nullptr;
  {
    HostWindow window(ProjectWithArguments());
    CHECK(!window.CreateHostWindow(L"DizoduRorari", {10, 10}, {640, 360}));
    handle = window.GetHandle();
    CHECK(handle != nullptr && !::IsWindowVisible(handle));
  }
  // Destroying the object destroys the window that was never shown.
  CHECK(!::IsWindow(handle));
}

// Child side of the console test: started with the parent's console, standard output redirected
// to a file and no standard error.
int RunConsoleChild() {
  ::FreeConsole();
  if (!StreamHasValidHandle(stdout)) return 10;
  if (StreamHasValidHandle(stderr)) return 11;
  if (!AttachParentConsole()) return 12;
  // Wine's C runtime refuses to reopen a standard stream that never had a descriptor, so there
  // the console side cannot be observed; Windows' runtimes reopen it.
  DWORD mode = 0;
  if (!RunningUnderWine() && !::GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr))), &mode)) {
    return 13;
  }
  if (::GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)))) != FILE_TYPE_DISK) return 14;
  std::fputs("redirected output\n", stdout);
  std::fflush(stdout);
  return 0;
}

void AttachingToTheParentConsoleKeepsRedirectedOutput() {
  gContext = "parent console";
  // A fresh console of our own for the child to attach to.
  ::FreeConsole();
  ::AllocConsole();
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  wchar_t folder[MAX_PATH] = {};
  wchar_t outputPath[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, folder);
  ::GetTempFileNameW(folder, L"ntr", 0, outputPath);

  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  const HANDLE output = ::CreateFileW(outputPath, GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  CHECK(output != INVALID_HANDLE_VALUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output;
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --console-child";
  PROCESS_INFORMATION process{};
  const BOOL started = ::CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
  CHECK(started);
  ::CloseHandle(output);
  if (!started) return;
  ::WaitForSingleObject(process.hProcess, 30000);
  DWORD exitCode = 1;
  ::GetExitCodeProcess(process.hProcess, &exitCode);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  if (exitCode != 0) std::fprintf(stderr, "console child exited with %lu\n", exitCode);
  CHECK(exitCode == 0);

  std::ifstream written(outputPath);
  std::stringstream content;
  content << written.rdbuf();
  written.close();
  CHECK(content.str() == "redirected output\n");
  ::DeleteFileW(outputPath);
}

std::wstring VersionText(const std::vector<char>& info, const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
  if (!::VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0) return {};
  return std::wstring(static_cast<const wchar_t*>(value));
}

// The manifest, the icon group and the version resource of the built executable.
void ExecutableCarriesItsResources(const std::wstring& executable) {
  gContext = "resources";
  const HMODULE module =
      ::LoadLibraryExW(executable.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  CHECK(module != nullptr);
  if (!module) return;

  const auto resourceText = [module](LPCWSTR name, LPCWSTR type) {
    const HRSRC found = ::FindResourceW(module, name, type);
    if (!found) return std::string();
    const auto* data = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
    return std::string(data, ::SizeofResource(module, found));
  };
  const std::string manifest = resourceText(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  CHECK(manifest.find("level=\"asInvoker\"") != std::string::npos);
  CHECK(manifest.find("uiAccess=\"false\"") != std::string::npos);
  CHECK(manifest.find(">PerMonitorV2<") != std::string::npos);
  CHECK(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos);

  // The icon group: a 6-byte header, then 14-byte entries (width, height, colours, reserved,
  // planes, bit count, size, id); a width of 0 stands for 256.
  const std::string group = resourceText(MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14));
  std::vector<std::pair<int, int>> images;
  if (group.size() >= 6) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(group.data());
    const int count = bytes[4] | (bytes[5] << 8);
    for (int i = 0; i < count && 6 + 14 * (i + 1) <= static_cast<int>(group.size()); ++i) {
      const unsigned char* entry = bytes + 6 + 14 * i;
      images.emplace_back(entry[0] == 0 ? 256 : entry[0], entry[6] | (entry[7] << 8));
    }
  }
  std::sort(images.begin(), images.end());
  const std::vector<std::pair<int, int>> expectedImages = {{16, 4}, {16, 8}, {16, 32}, {32, 4}, {32, 8},
                                                           {32, 32}, {48, 4}, {48, 8}, {48, 32}, {256, 32}};
  CHECK(images == expectedImages);
  ::FreeLibrary(module);

  DWORD ignored = 0;
  std::vector<char> info(::GetFileVersionInfoSizeW(executable.c_str(), &ignored));
  CHECK(!info.empty() && ::GetFileVersionInfoW(executable.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
  if (info.empty()) return;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  CHECK(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed);
  if (fixed) {
    CHECK(fixed->dwFileVersionMS == MAKELONG(0, 1) && fixed->dwFileVersionLS == MAKELONG(23, 1));
    CHECK(fixed->dwProductVersionMS == MAKELONG(0, 1) && fixed->dwProductVersionLS == MAKELONG(23, 1));
  }
  CHECK(VersionText(info, L"FileVersion") == L"1.0.1+23");
  CHECK(VersionText(info, L"ProductVersion") == L"1.0.1+23");
  CHECK(VersionText(info, L"FileDescription") == L"notara");
  CHECK(VersionText(info, L"InternalName") == L"notara");
  CHECK(VersionText(info, L"ProductName") == L"notara");
  CHECK(VersionText(info, L"OriginalFilename") == L"notara.exe");
}

}  // namespace

// Arguments: the path of the built host executable, whose resources are then checked too.
int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--console-child") return RunConsoleChild();

  WideToUtf8FollowsTheCaseTable();
  ArgumentsSkipTheProgramAndArriveUnquotedInOrder();
  TheAnimationSettingBecomesOneArgument();
  WindowIsCreatedHiddenAtTheMonitorScale();
  HostWindowShowsTheEngineViewAfterTheFirstFrame();
  FailedEngineStartFailsTheCreation();
  AttachingToTheParentConsoleKeepsRedirectedOutput();
  if (argc > 1) {
    wchar_t path[MAX_PATH] = {};
    ::MultiByteToWideChar(CP_ACP, 0, argv[1], -1, path, MAX_PATH);
    ExecutableCarriesItsResources(path);
  }

  std::printf("%s: %d failed check(s)\n", gFailures == 0 ? "passed" : "FAILED", gFailures);
  return gFailures == 0 ? 0 : 1;
}

#endif  // _WIN32
