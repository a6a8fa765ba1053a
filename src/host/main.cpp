// The host executable on platforms other than Windows: the engine owns the top-level window.
// (The Windows entry point lives in win32/.)
#include <string>
#include <vector>

#include "engine/engine.h"
#include "host_project.h"
#include "register_plugins.h"

namespace {
constexpr const char* kWindowTitle = "DizoduRorari";
constexpr int kOriginX = 10;
constexpr int kOriginY = 10;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
}  // namespace

#if !defined(_WIN32)
int main(int argc, char** argv) {
  HostProject project = MakeProjectPaths(u"data");
  for (int i = 1; i < argc; ++i) project.entrypointArgs.emplace_back(argv[i]);

  auto controller = engine::ViewController::Create(kWidth, kHeight, ToEngineProject(project));
  if (!controller || !controller->engine() || !controller->view()) return 1;

  RegisterAllPlugins(controller->engine());

  engine::View* view = controller->view();
  view->SetTitle(kWindowTitle);
  // Qt works in logical pixels: the platform applies the monitor's scale.
  view->SetGeometry(kOriginX, kOriginY, kWidth, kHeight);
  // The window appears only once the engine has rendered its first frame.
  controller->engine()->SetNextFrameCallback([view] { view->Show(); });
  controller->ForceRedraw();

  const int code = controller->RunEventLoop();
  controller.reset();
  return code == 0 ? 0 : 1;
}
#endif
