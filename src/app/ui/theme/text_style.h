// A text style: typeface, size, weight, letter spacing and colour, each of them optional. A
// property left unset is taken from the surroundings (the widget's font and palette), so a style
// can be laid over another one or over a widget.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

struct TextStyle {
  std::optional<QString> fontFamily;
  std::optional<double> fontSize;       // logical pixels
  std::optional<int> fontWeight;        // 100 … 900 (400 regular, 700 bold)
  std::optional<double> letterSpacing;  // logical pixels added between letters
  std::optional<QColor> color;

  // This style with every property that `other` sets taken from `other`.
  TextStyle merge(const TextStyle& other) const;

  TextStyle withColor(const QColor& c) const;
  TextStyle withWeight(int weight) const;
  TextStyle withSize(double size) const;

  // `base` with the properties this style sets. The family is followed by the bundled fallbacks
  // (Noto Sans, Noto Naskh Arabic) so that every script of the interface has glyphs.
  QFont font(const QFont& base = QFont()) const;

  // Sets the font of `w` and, when this style has a colour, its text colours.
  void applyTo(QWidget* w) const;

  bool operator==(const TextStyle&) const = default;
};

// Point size that renders at `pixels` logical pixels on the primary screen.
double pointSizeForPixels(double pixels);
