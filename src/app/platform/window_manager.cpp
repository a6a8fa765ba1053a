#include "platform/window_manager.h"

#include <QVariantMap>

#include "engine/plugin_channels.h"
#include "platform/method_channel.h"

namespace {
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
  return {};
}
}  // namespace

WindowManager& WindowManager::instance() {
  static auto* manager = new WindowManager(QString::fromLatin1(plugin_channels::kWindowManager));  // never destroyed
  return *manager;
}

WindowManager::WindowManager(QString channel) : _channel(std::move(channel)) {}

Task<QVariant> WindowManager::call(QString method, QVariantMap arguments) {
  co_return co_await platform::invokeMethod(_channel, method, arguments);
}

Task<void> WindowManager::ensureInitialized() { co_await call(QStringLiteral("ensureInitialized")); }

Task<void> WindowManager::setMinimumSize(QSize size) {
  QVariantMap args{{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}};
  co_await call(QStringLiteral("setMinimumSize"), args);
}

Task<QSize> WindowManager::getMinimumSize() {
  const QVariantMap answer = (co_await call(QStringLiteral("getMinimumSize"))).toMap();
  co_return QSize(answer.value(QStringLiteral("width")).toInt(), answer.value(QStringLiteral("height")).toInt());
}

Task<void> WindowManager::setTitle(QString title) {
  QVariantMap args{{QStringLiteral("title"), title}};
  co_await call(QStringLiteral("setTitle"), args);
}

Task<QString> WindowManager::getTitle() { co_return (co_await call(QStringLiteral("getTitle"))).toString(); }

Task<void> WindowManager::minimize() { co_await call(QStringLiteral("minimize")); }
Task<void> WindowManager::maximize() { co_await call(QStringLiteral("maximize")); }
Task<void> WindowManager::unmaximize() { co_await call(QStringLiteral("unmaximize")); }
Task<bool> WindowManager::isMaximized() { co_return (co_await call(QStringLiteral("isMaximized"))).toBool(); }
Task<void> WindowManager::close() { co_await call(QStringLiteral("close")); }
Task<bool> WindowManager::startDragging() { co_return (co_await call(QStringLiteral("startDragging"))).toBool(); }

Task<bool> WindowManager::startResizing(ResizeEdge edge) {
  QVariantMap args{{QStringLiteral("resizeEdge"), edgeName(edge)}};
  co_return (co_await call(QStringLiteral("startResizing"), args)).toBool();
}
