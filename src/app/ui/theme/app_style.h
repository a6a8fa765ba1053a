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

  // Set to true on a line edit that places its text itself (beside an icon it draws): polishing
  // then leaves its text margins alone. The style polishes again whenever a style sheet above the
  // widget changes, long after the widget set its margins.
  static constexpr const char* kOwnTextMarginsProperty = "ownTextMargins";
  // Set to true on a widget whose line edits draw their text cursor themselves (in a colour of
  // their own): the style gives them a cursor width of zero. A line edit reads the width while it
  // is constructed, so the property goes on the parent before the line edit is made.
  static constexpr const char* kOwnCaretProperty = "ownTextCaret";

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
