// The widget style of the application: Qt's Fusion style (which draws with the palette on every
// platform) with the theme's text fields and dividers, the kit's thin scroll bars (a rounded thumb
// on no track, no arrows), and no toolkit focus box: the kit's focus ring (keyboard_focus) marks the
// focus of every control.
// Colours come from the theme that applies to each widget, so a subtree with another theme draws
// in its own colours.
#pragma once

#include <QProxyStyle>

#include "ui/theme/keyboard_focus.h"

class AppStyle : public QProxyStyle {
  Q_OBJECT
 public:
  AppStyle();

  // Makes this the application's style (once), with the kit's keyboard behaviour.
  static void ensureInstalled();

  // Set to true on a line edit that places its text itself (beside an icon it draws): polishing
  // then leaves its text margins alone. The style polishes again whenever a style sheet above the
  // widget changes, long after the widget set its margins.
  static constexpr const char* kOwnTextMarginsProperty = "ownTextMargins";
  // Set to true on a widget whose line edits draw their text cursor themselves (in a colour of
  // their own): the style gives them a cursor width of zero. A line edit reads the width while it
  // is constructed, so the property goes on the parent before the line edit is made.
  static constexpr const char* kOwnCaretProperty = "ownTextCaret";
  // The shape of a control's focus ring, and a control that marks its focus itself (keyboard_focus).
  static constexpr const char* kCornerRadiusProperty = keyboard_focus::kCornerRadiusProperty;
  static constexpr const char* kOwnFocusRingProperty = keyboard_focus::kOwnFocusRingProperty;

  // The kit's scroll bar: its breadth, the thumb's breadth and its shortest length.
  static constexpr int kScrollBarExtent = 10;
  static constexpr int kScrollThumbBreadth = 8;
  static constexpr int kScrollThumbMinLength = 32;
  // The focus ring: its width.
  static constexpr double kFocusRingWidth = keyboard_focus::kRingWidth;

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
