// The widget style of the application: Qt's Fusion style (which draws with the palette on every
// platform) with the theme's text fields and dividers, the kit's thin scroll bars (a rounded thumb
// on no track, no arrows) and the kit's focus ring on buttons in place of the toolkit's focus box.
// Colours come from the theme that applies to each widget, so a subtree with another theme draws
// in its own colours.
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
  // Set (a number of pixels) on a button whose corners are rounded less than a pill's: the focus
  // ring follows that radius. Without it the ring is a pill (half the button's height).
  static constexpr const char* kCornerRadiusProperty = "cornerRadius";
  // Set to true on a button that marks its focus itself (a border of its style sheet): the style
  // then draws no ring.
  static constexpr const char* kOwnFocusRingProperty = "ownFocusRing";

  // The kit's scroll bar: its breadth, the thumb's breadth and its shortest length.
  static constexpr int kScrollBarExtent = 10;
  static constexpr int kScrollThumbBreadth = 8;
  static constexpr int kScrollThumbMinLength = 32;
  // The focus ring: its width.
  static constexpr double kFocusRingWidth = 2;

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                       const QWidget* widget = nullptr) const override;
  SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& point,
                                   const QWidget* widget = nullptr) const override;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  void polish(QWidget* widget) override;
  using QProxyStyle::polish;
};
