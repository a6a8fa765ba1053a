/*
 * Plays the engine for the host's Windows code without rendering anything: it records calls made
 * on it in one global state and answers from values a test put there. Creating a controller notes
 * the size and project, then fails or makes a real child window for the host to adopt. A test
 * resets the state and sets its answers before it creates the window, and runs the stored frame
 * callback itself.
 */
#ifdef _WIN32

#include "fake_engine.h"

#include <memory>

namespace {

FakeEngineState gState;

// The view is created as a child of a hidden parking window, as an engine's view would be before
// the host adopts it.
HWND CreateParkedView(int width, int height) {
  static HWND parking = ::CreateWindowExW(0, L"STATIC", L"parking", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                          ::GetModuleHandleW(nullptr), nullptr);
  return ::CreateWindowExW(0, L"STATIC", L"view", WS_CHILD | WS_VISIBLE, 0, 0, width, height, parking, nullptr,
                           ::GetModuleHandleW(nullptr), nullptr);
}

class FakeView final : public engine::View {
 public:
  explicit FakeView(HWND window) : _window(window) {}
  uintptr_t GetNativeWindow() override { return reinterpret_cast<uintptr_t>(_window); }
  bool IsVisible() const override { return ::IsWindowVisible(_window) != FALSE; }
  void SetTitle(const std::string&) override {}
  void SetGeometry(int, int, int, int) override {}
  bool Show() override { return false; }

 private:
  HWND _window;
};

class FakeEngineImpl final : public engine::Engine {
 public:
  engine::PluginRegistrar* GetRegistrarForPlugin(const std::string& name) override {
    gState.registrarNames.push_back(name);
    // Only the address is used, as a non-null token; there is no registrar behind it to call.
    static char opaque;
    return reinterpret_cast<engine::PluginRegistrar*>(&opaque);
  }
  void SetNextFrameCallback(std::function<void()> callback) override { gState.nextFrame = std::move(callback); }
  void ReloadSystemFonts() override { ++gState.fontReloads; }
  std::vector<std::string> RegistrarNames() const override { return gState.registrarNames; }
};

class FakeController final : public engine::ViewController {
 public:
  FakeController(int width, int height) : _view(CreateParkedView(width, height)) {
    ++gState.liveControllers;
    gState.view = _view;
  }
  ~FakeController() override {
    --gState.liveControllers;
    // Once adopted, the view dies with its parent window, so the handle may already be gone here.
    if (::IsWindow(_view)) ::DestroyWindow(_view);
  }
  engine::Engine* engine() override { return &_engine; }
  engine::View* view() override { return &_viewObject; }
  void ForceRedraw() override { ++gState.redraws; }
  // Zero claims nothing; otherwise only the matching message is answered, and nullopt leaves the
  // rest to the host.
  std::optional<intptr_t> HandleTopLevelWindowProc(void*, unsigned message, uintptr_t, intptr_t) override {
    if (gState.claimedMessage != 0 && message == gState.claimedMessage) return gState.claimedResult;
    return std::nullopt;
  }
  int RunEventLoop() override { return 0; }

 private:
  HWND _view;
  // Declared after _view, whose value initialises it.
  FakeView _viewObject{_view};
  FakeEngineImpl _engine;
};

}  // namespace

FakeEngineState& FakeEngine() { return gState; }

// Assigns in place, so references from FakeEngine() stay valid; a controller still alive would
// later take liveControllers to -1.
void ResetFakeEngine() { gState = FakeEngineState{}; }

namespace engine {

std::unique_ptr<ViewController> ViewController::Create(int width, int height, const ProjectDesc& project) {
  gState.createdWidth = width;
  gState.createdHeight = height;
  gState.project = project;
  if (gState.failCreation) return nullptr;
  return std::make_unique<FakeController>(width, height);
}

int GetDpiForMonitor(void*) { return gState.dpi; }

void ResyncOutputStreams() { ++gState.streamResyncs; }

}  // namespace engine

#endif  // _WIN32
