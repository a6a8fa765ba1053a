/*
 * Controls the application window by sending named methods to the host's window manager plugin.
 * Each public method packs its arguments into a map, goes through `call`, which adds the channel
 * name, and converts the QVariant answer to its own return type. No window state is cached here,
 * so every getter asks the host again. Errors from the channel are not caught and reach whoever
 * awaits the task.
 */
#include "platform/window_manager.h"

#include <QVariantMap>

#include "engine/plugin_channels.h"
#include "platform/method_channel.h"

namespace {
// These strings are part of the message to the host, so they must stay as the plugin expects them
// even if the enumerators are renamed.
QString edgeName(WindowManager::ResizeEdge edge) {
  switch (edge) {
    case WindowManager::ResizeEdge::Top: return QStringLiteral("top");
    case WindowManager::ResizeEdge::Bottom: return QStringLiteral("bottom");
    case WindowManager::ResizeEdge::Left: return QStringLiteral("left");
    case WindowManager::ResizeEdge::Right: return QStringLiteral("right");
    case WindowManager::ResizeEdge::TopLeft: return QStringLiteral("topLeft");
    case WindowManager::ResizeEdge::TopRight: return QStringLiteral("topRight");
    case WindowManager::ResizeEdge::BottomLeft: return QStringLiteral("bottomLeft");
    case WindowManager::ResizeEdge::BottomRight: return QStringLiteral("bottomRight");
  }
  // Reached only for a value outside the listed enumerators; the edge name is then an empty
  // string.
  return {};
}
}  // namespace

WindowManager& WindowManager::instance() {
  static auto* manager = new WindowManager(QString::fromLatin1(plugin_channels::kWindowManager));  // never destroyed
  return *manager;
}

WindowManager::WindowManager(QString channel) : _channel(std::move(channel)) {}

// Both parameters are taken by value, so they live in the coroutine's own frame and remain valid
// while it is suspended. Methods without arguments leave the map to its default.
Task<QVariant> WindowManager::call(QString method, QVariantMap arguments) {
  co_return co_await platform::invokeMethod(_channel, method, arguments);
}

Task<void> WindowManager::ensureInitialized() {
  const QString method = QStringLiteral("ensureInitialized");
  co_await call(method);
}

Task<void> WindowManager::setMinimumSize(QSize size) {
  QVariantMap args{{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}};
  const QString method = QStringLiteral("setMinimumSize");
  co_await call(method, args);
}

Task<QSize> WindowManager::getMinimumSize() {
  const QString method = QStringLiteral("getMinimumSize");
  // An answer that is not a map converts to an empty one, and a missing key reads as 0. A null
  // answer therefore gives QSize(0, 0), which Qt counts as a valid size, unlike a
  // default-constructed QSize.
  const QVariantMap answer = (co_await call(method)).toMap();
  co_return QSize(answer.value(QStringLiteral("width")).toInt(), answer.value(QStringLiteral("height")).toInt());
}

Task<void> WindowManager::setTitle(QString title) {
  QVariantMap args{{QStringLiteral("title"), title}};
  const QString method = QStringLiteral("setTitle");
  co_await call(method, args);
}

Task<QString> WindowManager::getTitle() {
  const QString method = QStringLiteral("getTitle");
  // A null answer becomes an empty string, so it cannot be told apart from an empty title.
  co_return (co_await call(method)).toString();
}

Task<void> WindowManager::minimize() {
  const QString method = QStringLiteral("minimize");
  co_await call(method);
}
Task<void> WindowManager::maximize() {
  const QString method = QStringLiteral("maximize");
  co_await call(method);
}
Task<void> WindowManager::unmaximize() {
  const QString method = QStringLiteral("unmaximize");
  co_await call(method);
}
Task<bool> WindowManager::isMaximized() {
  const QString method = QStringLiteral("isMaximized");
  // A null answer reads as false, the same as a window that is not maximized.
  co_return (co_await call(method)).toBool();
}
Task<void> WindowManager::close() {
  const QString method = QStringLiteral("close");
  co_await call(method);
}
Task<bool> WindowManager::startDragging() {
  const QString method = QStringLiteral("startDragging");
  co_return (co_await call(method)).toBool();
}

Task<bool> WindowManager::startResizing(ResizeEdge edge) {
  // The edge travels by name and not by its enumerator value, so reordering the enum does not
  // change the message.
  QVariantMap args{{QStringLiteral("resizeEdge"), edgeName(edge)}};
  const QString method = QStringLiteral("startResizing");
  co_return (co_await call(method, args)).toBool();
}
