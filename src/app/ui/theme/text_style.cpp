/*
 * Combines optional text properties and applies them to fonts and widgets. merge and the with
 * functions return changed copies, so the style they are called on stays as it was. applyTo builds
 * on the widget's present font through font(), where sizes in logical pixels become points.
 */
#include "ui/theme/text_style.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include "ui/theme/app_fonts.h"

TextStyle TextStyle::merge(const TextStyle& other) const {
  TextStyle out = *this;
  if (other.fontFamily) out.fontFamily = other.fontFamily;
  if (other.fontSize) out.fontSize = other.fontSize;
  if (other.fontWeight) out.fontWeight = other.fontWeight;
  if (other.letterSpacing) out.letterSpacing = other.letterSpacing;
  if (other.color) out.color = other.color;
  return out;
}

TextStyle TextStyle::withColor(const QColor& c) const {
  TextStyle out = *this;
  out.color = c;
  return out;
}

TextStyle TextStyle::withWeight(int weight) const {
  TextStyle out = *this;
  out.fontWeight = weight;
  return out;
}

TextStyle TextStyle::withSize(double size) const {
  TextStyle out = *this;
  out.fontSize = size;
  return out;
}

double pointSizeForPixels(double pixels) {
  double dpi = 96.0;
  if (qGuiApp) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInchY();
  }
  // A point is 1/72 inch: 16 pixels give 12 points at 96 dpi, the value used when there is no
  // screen.
  return pixels * 72.0 / dpi;
}

QFont TextStyle::font(const QFont& base) const {
  app_fonts::ensureLoaded();
  QFont f = base;
  if (fontFamily) {
    // The style's own family comes first, and a fallback equal to it is not repeated.
    QStringList families{*fontFamily};
    for (const QString& fallback : app_fonts::fallbackFamilies())
      if (!families.contains(fallback)) families << fallback;
    f.setFamilies(families);
  }
  if (fontSize) f.setPointSizeF(pointSizeForPixels(*fontSize));
  // Qt accepts weights from 1 to 1000, so 0 becomes 1 and 1200 becomes 1000.
  if (fontWeight) f.setWeight(static_cast<QFont::Weight>(qBound(1, *fontWeight, 1000)));
  if (letterSpacing) f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
  return f;
}

void TextStyle::applyTo(QWidget* w) const {
  if (!w) return;
  w->setFont(font(w->font()));
  if (color) {
    QPalette p = w->palette();
    // Disabled is left out, so disabled text keeps the palette's colour for it.
    for (auto group : {QPalette::Active, QPalette::Inactive})
      for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(group, role, *color);
    w->setPalette(p);
  }
}
