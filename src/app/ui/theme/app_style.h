// The widget style of the application: Qt's Fusion style (which draws with the palette on every
// platform) with the theme's text fields and dividers. Colours come from the theme that applies to
// each widget, so a subtree with another theme draws in its own colours.
#pragma once

#include <QProxyStyle>

class AppStyle : public QProxyStyle {
  Q_OBJECT
 public:
  AppStyle();

  // Makes this the application's style (once).
  static void ensureInstalled();

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  void polish(QWidget* widget) override;
  using QProxyStyle::polish;
};
