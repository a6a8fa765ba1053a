// A themed host for the kit's views in tests: a top-level widget with the light or dark theme
// installed, shown on the offscreen platform.
#pragma once

#include <QCursor>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <optional>

#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

namespace kv_test {

// Moves the pointer onto `widget` (its middle by default) through its window, as the window
// system does: the views under the old and the new place hear leave and enter.
inline void hover(QWidget* widget, std::optional<QPoint> at = std::nullopt) {
  QWidget* window = widget->window();
  const QPoint local = at.value_or(widget->rect().center());
  QTest::mouseMove(window->windowHandle(), widget->mapTo(window, local));
}

struct Host {
  std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
  QVBoxLayout* column;

  explicit Host(Brightness brightness = Brightness::Light, QSize size = QSize(640, 480)) {
    theme_install::applyTo(AppTheme::forBrightness(brightness), root.get());
    column = new QVBoxLayout(root.get());
    column->setContentsMargins(20, 20, 20, 20);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    root->resize(size);
  }

  template <typename W>
  W* add(W* widget) {
    column->addWidget(widget);
    return widget;
  }

  // Shows the window with the pointer on its bare margin, off every view (a window shown under
  // the resting pointer of an earlier test would otherwise start with a view hovered).
  void show() {
    root->show();
    (void)QTest::qWaitForWindowExposed(root.get());
    hover(root.get(), QPoint(2, 2));
  }

  void setTheme(Brightness brightness) { theme_install::applyTo(AppTheme::forBrightness(brightness), root.get()); }
};

// The colour of one pixel of `widget` as drawn now.
inline QColor pixel(QWidget* widget, QPoint at) {
  const QImage image = widget->grab().toImage();
  const qreal dpr = image.devicePixelRatio();
  return image.pixelColor(QPoint(qRound(at.x() * dpr), qRound(at.y() * dpr)));
}

// Whether two colours are the same within a step of rounding.
inline bool near(const QColor& a, const QColor& b, int tolerance = 3) {
  return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
         qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

}  // namespace kv_test
