// Glyphs of the icon font by code point: outlined and filled, and mirrored in right-to-left layouts
// when marked so or when they point back or forward.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "ui/theme/material_symbols.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace symbol_icon_test {

namespace {

QImage draw(SymbolIcon icon, Qt::LayoutDirection direction, bool filled) {
  QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  material_symbols::paint(painter, QRectF(0, 0, 48, 48), icon, Qt::black, direction, filled);
  return image;
}

int inkedPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 128;
  return n;
}

// How much two pictures differ, in pixels of full coverage.
double difference(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) sum += qAbs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) / 255.0;
  return sum;
}

constexpr SymbolIcon kArrowBack{0xE5C4, true};
constexpr SymbolIcon kLock{0xE897};

TEST(SymbolIcon, GlyphsAreDrawnAndTheFilledOnesCoverMore) {
  EXPECT_TRUE(material_symbols::hasGlyph(kLock));
  EXPECT_FALSE(material_symbols::hasGlyph(SymbolIcon{}));
  const int outlined = inkedPixels(draw(kLock, Qt::LeftToRight, false));
  const int filled = inkedPixels(draw(kLock, Qt::LeftToRight, true));
  EXPECT_GT(outlined, 50);
  EXPECT_GT(filled, outlined + 100) << "the filled lock's body is solid";
  EXPECT_EQ(inkedPixels(draw(SymbolIcon{}, Qt::LeftToRight, false)), 0);
}

TEST(SymbolIcon, NamedGlyphsOfTheCutFontAndNamesItLacks) {
  // Named in the sources: kept by the cut. Spelled out here only as parts: not in the font.
  EXPECT_TRUE(material_symbols::hasGlyph(QStringLiteral("menu")));
  EXPECT_TRUE(material_symbols::hasGlyph(QStringLiteral("picture_as_pdf")));
  const QString partial = QStringLiteral("airplane") + QStringLiteral("_ticket");
  EXPECT_FALSE(material_symbols::hasGlyph(partial));
  EXPECT_FALSE(material_symbols::hasGlyph(QString()));
  EXPECT_FALSE(material_symbols::hasGlyph(QStringLiteral("no such icon")));
}

QImage drawNamed(const QString& name, Qt::LayoutDirection direction) {
  QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setLayoutDirection(direction);
  material_symbols::paint(painter, QRectF(0, 0, 48, 48), name, Qt::black);
  return image;
}

// Whether the right-to-left picture is the left-to-right one's mirror image (up to the edge pixels
// of the rasteriser) rather than the same picture.
bool drawnMirrored(const QImage& ltr, const QImage& rtl) {
  const double ink = inkedPixels(ltr);
  EXPECT_GT(ink, 50);
  EXPECT_GT(difference(ltr, ltr.mirrored(true, false)), ink / 2) << "the glyph is not symmetric";
  if (difference(rtl, ltr.mirrored(true, false)) < ink / 10) return true;
  EXPECT_EQ(rtl, ltr) << "neither the glyph nor its mirror image";
  return false;
}

TEST(SymbolIcon, MarkedGlyphsAndBackAndForwardArrowsAreMirroredRightToLeft) {
  struct Case {
    const char* name;
    SymbolIcon icon;
    bool mirrored;
  } cases[] = {
      {"arrow_back, marked", kArrowBack, true},
      {"arrow_back, unmarked", {0xE5C4, false}, true},
      {"chevron_left, unmarked", {0xE5CB, false}, true},
      {"chevron_right, unmarked", {0xE5CC, false}, true},
      {"play_arrow, marked", {0xE037, true}, true},
      {"play_arrow, unmarked", {0xE037, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(drawnMirrored(draw(c.icon, Qt::LeftToRight, false), draw(c.icon, Qt::RightToLeft, false)), c.mirrored);
  }
}

TEST(SymbolIcon, NamedArrowsFollowThePaintersDirection) {
  struct Case {
    const char* name;
    bool mirrored;
  } cases[] = {{"chevron_right", true}, {"arrow_back", true}, {"keyboard_double_arrow_left", true}, {"translate", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QString::fromLatin1(c.name);
    EXPECT_EQ(drawnMirrored(drawNamed(name, Qt::LeftToRight), drawNamed(name, Qt::RightToLeft)), c.mirrored);
  }
}

}  // namespace

}  // namespace symbol_icon_test
