// The host window, through the window-manager plugin: initialisation, title, minimum size,
// minimise, maximise and restore, close, and system move and resize.
#pragma once

#include <QSize>
#include <QString>

#include "base/async/task.h"

class WindowManager {
 public:
  enum class ResizeEdge { Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight };

  static WindowManager& instance();

  explicit WindowManager(QString channel);

  Task<void> ensureInitialized();
  Task<void> setMinimumSize(QSize size);
  Task<QSize> getMinimumSize();
  Task<void> setTitle(QString title);
  Task<QString> getTitle();
  Task<void> minimize();
  Task<void> maximize();
  Task<void> unmaximize();
  Task<bool> isMaximized();
  Task<void> close();
  // Hand a drag of the pointer to the window system; false when the platform does not offer it.
  Task<bool> startDragging();
  Task<bool> startResizing(ResizeEdge edge);

 private:
  Task<QVariant> call(QString method, QVariantMap arguments = {});

  QString _channel;
};
