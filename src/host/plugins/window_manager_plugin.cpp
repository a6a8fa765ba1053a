// The window-manager plugin: the module sets the window's minimum size and title, and the shell
// minimises, maximises, restores, closes and drags the frameless window through it.
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "engine/channels.h"
#include "engine/plugin_channels.h"
#include "plugins.h"
#include "window_scaling.h"

namespace {

// Answers the window-manager channel by turning each method name into calls on the host's widget
// or its native window handle. The handler fetches the window first, reads named values from the
// argument map, acts, and replies once on whichever branch it takes. Only the minimum-size branch
// computes anything, fitting both the minimum and the window into the screen's room. Edge names
// are translated for resizing alone; they are case-sensitive, and an unknown one yields no edges,
// which the handler answers with false.
Qt::Edges edgesFromName(const QString& edge) {
  if (edge == QLatin1String("top")) return Qt::TopEdge;
  if (edge == QLatin1String("bottom")) return Qt::BottomEdge;
  if (edge == QLatin1String("left")) return Qt::LeftEdge;
  if (edge == QLatin1String("right")) return Qt::RightEdge;
  if (edge == QLatin1String("topLeft")) return Qt::TopEdge | Qt::LeftEdge;
  if (edge == QLatin1String("topRight")) return Qt::TopEdge | Qt::RightEdge;
  if (edge == QLatin1String("bottomLeft")) return Qt::BottomEdge | Qt::LeftEdge;
  if (edge == QLatin1String("bottomRight")) return Qt::BottomEdge | Qt::RightEdge;
  return {};
}

}  // namespace

void WindowManagerPluginRegister(engine::PluginRegistrar* registrar) {
  registrar->channels().setMethodHandler(
      QString::fromLatin1(plugin_channels::kWindowManager),
      [registrar](const QString& method, const QVariant& args, engine::MethodReply reply) {
        // Asked for at each call instead of being captured at registration, so the handler itself
        // holds no widget pointer that could outlive the window.
        QWidget* window = registrar->hostWindow();
        if (!window) {
          reply(engine::MethodResult::error(QStringLiteral("no-window"), QStringLiteral("The host has no window.")));
          return;
        }
        // Arguments that are not a map become an empty one, so absent numbers read as 0 and absent
        // texts as empty.
        const QVariantMap map = args.toMap();
        if (method == QLatin1String("ensureInitialized")) {
          reply(engine::MethodResult::success(true));
        } else if (method == QLatin1String("setMinimumSize")) {
          // Never more than the screen's room for windows: on a small screen at a large scale the
          // window fits it, and the module's layouts compact or scroll.
          QSize minimum(map.value(QStringLiteral("width")).toInt(), map.value(QStringLiteral("height")).toInt());
          if (const QScreen* screen = window->screen()) {
            const QRect available = screen->availableGeometry();
            const WindowBounds room = RoomWithinDevicePixels(
                {available.x(), available.y(), available.width(), available.height()}, window->devicePixelRatioF());
            // Width and height are limited separately: a request for 1000 x 700 in a room of 800 x
            // 760 becomes 800 x 700.
            minimum = minimum.boundedTo(QSize(room.width, room.height));
            window->setMinimumSize(minimum);
            // Read after the minimum is set, since raising it can enlarge the window at once; the
            // fit must start from that size. The position from x() and y() counts any frame while
            // setGeometry does not, so the two agree for a frameless window.
            const WindowBounds fitted = FitWindowBounds({window->x(), window->y(), window->width(), window->height()}, room);
            window->setGeometry(fitted.x, fitted.y, fitted.width, fitted.height);
          } else {
            window->setMinimumSize(minimum);
          }
          reply(engine::MethodResult::success());
        } else if (method == QLatin1String("setTitle")) {
          window->setWindowTitle(map.value(QStringLiteral("title")).toString());
          reply(engine::MethodResult::success());
        } else if (method == QLatin1String("getTitle")) {
          reply(engine::MethodResult::success(window->windowTitle()));
        } else if (method == QLatin1String("minimize")) {
          window->showMinimized();
          reply(engine::MethodResult::success());
        } else if (method == QLatin1String("maximize")) {
          window->showMaximized();
          reply(engine::MethodResult::success());
        } else if (method == QLatin1String("unmaximize")) {
          window->showNormal();
          reply(engine::MethodResult::success());
        } else if (method == QLatin1String("isMaximized")) {
          reply(engine::MethodResult::success(window->isMaximized()));
        } else if (method == QLatin1String("close")) {
          window->close();
          reply(engine::MethodResult::success());
        } else if (method == QLatin1String("startDragging")) {
          QWindow* handle = window->windowHandle();
          // The handle is null until the native window exists; that, or a platform that cannot
          // start the move, answers false.
          reply(engine::MethodResult::success(handle && handle->startSystemMove()));
        } else if (method == QLatin1String("startResizing")) {
          QWindow* handle = window->windowHandle();
          const Qt::Edges edges = edgesFromName(map.value(QStringLiteral("resizeEdge")).toString());
          reply(engine::MethodResult::success(handle && edges && handle->startSystemResize(edges)));
        } else if (method == QLatin1String("getMinimumSize")) {
          // Reports the minimum in force, which may be smaller than the one requested: after the
          // 1000 x 700 request above, the width reads 800.
          reply(engine::MethodResult::success(QVariantMap{{QStringLiteral("width"), window->minimumWidth()},
                                                          {QStringLiteral("height"), window->minimumHeight()}}));
        } else {
          reply(engine::MethodResult::notImplemented());
        }
      });
}
