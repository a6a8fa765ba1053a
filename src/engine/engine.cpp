#include "engine/engine.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLibrary>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <iostream>
#include <utility>
#include <vector>

#include "engine/channels.h"
#include "engine/peak_memory.h"

namespace engine {
namespace {

using EntryPoint = int (*)(int argc, const char* const* argv);
constexpr const char* kDefaultEntryPoint = "app_main";

// The one engine of the process; the module reaches it through the free functions of channels.h.
class EngineImpl;
EngineImpl* gEngine = nullptr;

// QApplication keeps references to argc/argv for its whole life.
int gArgc = 1;
char gArgv0[] = "notara";
char* gArgv[] = {gArgv0, nullptr};

class EngineImpl final : public Engine {
 public:
  EngineImpl(int width, int height) {
    _view = new QWidget();
    _view->setObjectName(QStringLiteral("EngineView"));
    // The module draws the window's title bar, buttons and resize band itself.
    _view->setWindowFlag(Qt::FramelessWindowHint);
    _view->resize(width, height);
    auto* layout = new QVBoxLayout(_view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  ~EngineImpl() override {
    delete _view.data();
    qDeleteAll(_registrars);
  }

  PluginRegistrar* GetRegistrarForPlugin(const std::string& name) override {
    auto* registrar = new PluginRegistrar(name);
    _registrars.push_back(registrar);
    return registrar;
  }
  void SetNextFrameCallback(std::function<void()> callback) override { _nextFrame = std::move(callback); }
  void ReloadSystemFonts() override {
    // Qt reads the system fonts on demand; a font change only needs a relayout and repaint.
    if (_view) {
      _view->setFont(QApplication::font());
      _view->update();
    }
  }
  std::vector<std::string> RegistrarNames() const override {
    std::vector<std::string> names;
    for (auto* r : _registrars) names.push_back(r->name());
    return names;
  }

  QWidget* view() const { return _view; }

  void afterFirstFrame(std::function<void()> fn) {
    if (_firstFrameDone) {
      fn();
      return;
    }
    _afterFirstFrame.push_back(std::move(fn));
  }
  QWidget* root() const { return _root; }

  void setRoot(QWidget* root) {
    if (_root == root) return;
    if (_root) _root->deleteLater();
    _root = root;
    if (root) _view->layout()->addWidget(root);
    scheduleFrame();
  }

  // A frame exists once the module has a root view; it is rendered offscreen so that the host can
  // keep its window hidden until there is something to show.
  void scheduleFrame() {
    if (_frameScheduled) return;
    _frameScheduled = true;
    QTimer::singleShot(0, _view, [this] {
      _frameScheduled = false;
      if (!_root) return;  // no content yet: the first frame comes with the root view
      _view->ensurePolished();
      QImage frame(_view->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
      _view->render(&frame);
      if (!_firstFrameDone) {
        _firstFrameDone = true;
        // Lets the start-up benchmarks see the first frame, and the memory it took, from outside the
        // process.
        if (qEnvironmentVariableIsSet("DIZODU_TRACE_FIRST_FRAME")) {
          std::printf("first-frame peak-rss-kib=%ld\n", peakResidentKiB());
          std::fflush(stdout);
        }
      }
      if (_nextFrame) {
        auto callback = std::move(_nextFrame);
        _nextFrame = nullptr;
        callback();
      }
      if (!_afterFirstFrame.empty()) {
        QTimer::singleShot(0, _view, [waiting = std::exchange(_afterFirstFrame, {})] {
          for (const auto& fn : waiting) fn();
        });
      }
      if (_view->isVisible()) _view->update();
    });
  }

 private:
  QPointer<QWidget> _view;
  QPointer<QWidget> _root;
  std::vector<PluginRegistrar*> _registrars;
  std::function<void()> _nextFrame;
  std::vector<std::function<void()>> _afterFirstFrame;
  bool _frameScheduled = false;
  bool _firstFrameDone = false;
};

class ViewImpl final : public View {
 public:
  explicit ViewImpl(EngineImpl* engine) : _engine(engine) {}
  uintptr_t GetNativeWindow() override { return static_cast<uintptr_t>(_engine->view()->winId()); }
  bool IsVisible() const override { return _engine->view()->isVisible(); }
  void SetTitle(const std::string& title) override {
    _engine->view()->setWindowTitle(QString::fromUtf8(title.data(), qsizetype(title.size())));
  }
  void SetGeometry(int x, int y, int width, int height) override {
    _engine->view()->setGeometry(x, y, width, height);
  }
  bool Show() override {
    _engine->view()->show();
    return _engine->view()->isVisible();
  }

 private:
  EngineImpl* _engine;
};

class ViewControllerImpl final : public ViewController {
 public:
  ViewControllerImpl(int width, int height, EntryPoint entry, std::vector<std::string> args)
      : _engine(std::make_unique<EngineImpl>(width, height)), _viewImpl(_engine.get()), _args(std::move(args)) {
    gEngine = _engine.get();
    // The module starts on the first turn of the event loop, once the host has registered its plugins.
    QTimer::singleShot(0, _engine->view(), [entry, args = _args] {
      std::vector<const char*> argv;
      argv.reserve(args.size() + 1);
      for (const auto& a : args) argv.push_back(a.c_str());
      argv.push_back(nullptr);
      entry(int(args.size()), argv.data());
    });
  }
  ~ViewControllerImpl() override {
    if (gEngine == _engine.get()) gEngine = nullptr;
  }

  Engine* engine() override { return _engine.get(); }
  View* view() override { return &_viewImpl; }
  void ForceRedraw() override { _engine->scheduleFrame(); }
  // The Qt view handles its own native events. The host's window gets those of the session: when
  // the session ends (WM_ENDSESSION with its "ending" flag), the system may end the process as soon
  // as the host's window procedure returns, so the application's endings run now (aboutToQuit, as
  // the toolkit emits it for windows of its own) and the application quits.
  std::optional<intptr_t> HandleTopLevelWindowProc(void*, unsigned message, uintptr_t wparam, intptr_t) override {
    constexpr unsigned kEndSession = 0x0016;
    if (message != kEndSession || wparam == 0) return std::nullopt;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && !_sessionEnded) {
      _sessionEnded = true;
      QMetaObject::invokeMethod(app, "aboutToQuit", Qt::DirectConnection);
      QCoreApplication::quit();
    }
    return 0;
  }
  int RunEventLoop() override { return QApplication::exec(); }

 private:
  std::unique_ptr<EngineImpl> _engine;
  ViewImpl _viewImpl;
  std::vector<std::string> _args;
  bool _sessionEnded = false;
};

QString resolveAgainstExecutable(const std::string& path) {
  QString p = QString::fromUtf8(path.data(), qsizetype(path.size()));
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (QFileInfo(p).isAbsolute()) return QDir::cleanPath(p);
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + p);
}

}  // namespace

std::unique_ptr<ViewController> ViewController::Create(int width, int height, const ProjectDesc& project) {
  if (!QCoreApplication::instance()) new QApplication(gArgc, gArgv);
  if (gEngine) {
    std::fprintf(stderr, "engine: an engine is already running in this process\n");
    return nullptr;
  }
  const QString modulePath = resolveAgainstExecutable(project.modulePath);
  // QLibrary would also try name variants; insist on the exact file.
  if (!QFileInfo(modulePath).isFile()) {
    std::fprintf(stderr, "engine: application module not found: %s\n", qPrintable(modulePath));
    return nullptr;
  }
  // The module stays loaded for the life of the process (its objects outlive the controller):
  // destroying the handle does not unload it.
  QLibrary library(modulePath);
  if (!library.load()) {
    std::fprintf(stderr, "engine: cannot load the application module: %s\n", qPrintable(library.errorString()));
    return nullptr;
  }
  const std::string entryName = project.entrypoint.empty() ? kDefaultEntryPoint : project.entrypoint;
  auto entry = reinterpret_cast<EntryPoint>(library.resolve(entryName.c_str()));
  if (!entry) {
    std::fprintf(stderr, "engine: the application module has no entry point '%s'\n", entryName.c_str());
    library.unload();
    return nullptr;
  }
  return std::make_unique<ViewControllerImpl>(width, height, entry, project.entrypointArgs);
}

int GetDpiForMonitor(void* /*monitor*/) {
  if (auto* screen = QGuiApplication::primaryScreen()) return qRound(screen->logicalDotsPerInch());
  return 96;
}

void ResyncOutputStreams() {
  std::ios::sync_with_stdio(true);
  std::fflush(stdout);
  std::fflush(stderr);
}

void setRootWidget(QWidget* root) {
  if (gEngine) gEngine->setRoot(root);
}
QWidget* rootWidget() { return gEngine ? gEngine->root() : nullptr; }
QWidget* viewWidget() { return gEngine ? gEngine->view() : nullptr; }

void afterFirstFrame(std::function<void()> fn) {
  if (gEngine && gEngine->view())
    gEngine->afterFirstFrame(std::move(fn));
  else
    fn();
}

QWidget* PluginRegistrar::hostWindow() const { return gEngine ? gEngine->view()->window() : nullptr; }

}  // namespace engine
