/*
 * Blurs images, paints soft shadows and bordered boxes, and measures and shortens single lines of
 * text. A shadow is a filled rounded rectangle drawn into a padded transparent image, passed
 * through the two-step blur and kept in a cache that outlives the call, so repainting the same box
 * costs one scaled drawImage. The text helpers share one QTextOption: it fixes the paragraph
 * direction, the width is measured with it, and eliding searches for the longest cut by measuring
 * candidates the same way. Callers should draw with that option too, or measured and drawn widths
 * can differ.
 */
#include "ui/kv/kv_paint.h"

#include <QCache>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QWidget>
#include <QtMath>
#include <vector>

#include "base/text/bidi_text.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/text_style.h"

namespace kv_paint {

// Takes the context's own font as the base for the style; without a context the base is the
// application's default font.
QFont font(const QWidget* context, double size, int weight, double letterSpacing) {
  const TextStyle style{app_fonts::kInter, size, weight, letterSpacing, std::nullopt};
  return style.font(context ? context->font() : QFont());
}

double shadowSigma(double blurRadius) { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0; }

namespace {

// One pass of the separable blur: along rows (`horizontal`) or columns.
void blurPass(const QImage& in, QImage& out, const std::vector<int>& kernel, bool horizontal) {
  // The kernel has 2r + 1 entries, so the middle one weighs the pixel itself.
  const int r = int(kernel.size() / 2);
  const int w = in.width();
  const int h = in.height();
  const int n = horizontal ? w : h;
  const int lines = horizontal ? h : w;
  // Each row or column is copied first, so both directions share the same inner loop over
  // consecutive pixels.
  std::vector<QRgb> line(n);
  for (int l = 0; l < lines; ++l) {
    for (int i = 0; i < n; ++i)
      line[i] = horizontal ? reinterpret_cast<const QRgb*>(in.constScanLine(l))[i]
                           : reinterpret_cast<const QRgb*>(in.constScanLine(i))[l];
    for (int i = 0; i < n; ++i) {
      qint64 a = 0, rr = 0, g = 0, b = 0;
      for (int j = -r; j <= r; ++j) {
        // Indexes beyond the ends are clamped, which repeats the edge pixel: with n = 10, position
        // 12 reads pixel 9.
        const QRgb p = line[qBound(0, i + j, n - 1)];
        const int k = kernel[j + r];
        a += k * qAlpha(p);
        rr += k * qRed(p);
        g += k * qGreen(p);
        b += k * qBlue(p);
      }
      // The weights are in 1/65536 units; adding 32768, half a unit, before the shift rounds to
      // nearest. Since they sum to 65536, no channel can pass 255. The pixels must be
      // premultiplied, otherwise the colour of transparent pixels would bleed into the result.
      const QRgb v = qRgba(int((rr + 32768) >> 16), int((g + 32768) >> 16), int((b + 32768) >> 16),
                           int((a + 32768) >> 16));
      if (horizontal) {
        reinterpret_cast<QRgb*>(out.scanLine(l))[i] = v;
      } else {
        reinterpret_cast<QRgb*>(out.scanLine(i))[l] = v;
      }
    }
  }
}

}  // namespace

QImage gaussianBlur(const QImage& image, double sigma) {
  if (image.isNull() || sigma <= 0) return image;
  const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Beyond three deviations the weights are negligible. A sigma of 0.5 gives r = 2, hence five
  // weights.
  const int r = qMax(1, qCeil(3 * sigma));
  std::vector<double> weights(2 * r + 1);
  double sum = 0;
  for (int i = -r; i <= r; ++i) sum += weights[i + r] = std::exp(-(i * i) / (2 * sigma * sigma));
  // Fixed-point weights that add up to exactly 1.0 (65536), the rest given to the centre.
  std::vector<int> kernel(weights.size());
  int total = 0;
  // Truncation can only lose weight, so the total is at most 65536 and the remainder added to the
  // centre is never negative. Without it a flat area would come out slightly darker.
  for (size_t i = 0; i < weights.size(); ++i) total += kernel[i] = int(weights[i] / sum * 65536);
  kernel[r] += 65536 - total;

  QImage pass(src.size(), QImage::Format_ARGB32_Premultiplied);
  QImage out(src.size(), QImage::Format_ARGB32_Premultiplied);
  // A Gaussian is separable: rows, then columns, equal the full square kernel at a cost that grows
  // with r instead of r squared.
  blurPass(src, pass, kernel, true);
  blurPass(pass, out, kernel, false);
  // The passes count raw pixels, so the ratio has to be put back for the result to keep its
  // logical size.
  out.setDevicePixelRatio(image.devicePixelRatio());
  return out;
}

void paintShadow(QPainter& painter, const QRectF& box, double radius, const QColor& color, QPointF offset,
                 double blurRadius) {
  if (box.isEmpty() || color.alpha() == 0) return;
  const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const double sigma = shadowSigma(blurRadius);
  // Without blur the shadow is just the shifted shape, drawn directly and kept out of the cache.
  if (sigma <= 0) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(box.translated(offset), radius, radius);
    painter.restore();
    return;
  }
  // Wide blurs are made on a smaller picture and scaled up: the result is smooth either way.
  const double deviceSigma = sigma * dpr;
  // Holds the blur at 3 pixels at most. A blur radius of 3 gives sigma 2.23; at ratio 2 that is
  // 4.46 device pixels, so the scale is 0.67 and the picture is blurred with sigma 3.
  const double scale = deviceSigma > 3 ? 3 / deviceSigma : 1.0;
  // Room for the blur to fade out on each side, in logical pixels: sigma 2.23 needs 7.
  const double pad = std::ceil(3 * sigma);
  // Everything that changes the pixels belongs in the key. The offset is left out because it only
  // moves the finished picture.
  const QString key = QStringLiteral("%1x%2 r%3 c%4 s%5 d%6")
                          .arg(box.width())
                          .arg(box.height())
                          .arg(radius)
                          .arg(color.rgba())
                          .arg(sigma)
                          .arg(dpr);
  static QCache<QString, QImage> cache(16 * 1024);  // kilobytes
  QImage* shadow = cache.object(key);
  if (!shadow) {
    const double s = dpr * scale;
    const QSize size(qCeil((box.width() + 2 * pad) * s), qCeil((box.height() + 2 * pad) * s));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(s, s);
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawRoundedRect(QRectF(pad, pad, box.width(), box.height()), radius, radius);
    }
    const QImage blurred = gaussianBlur(image, sigma * s);
    // The cache may refuse (and delete) a picture too large for it: draw from the local one.
    cache.insert(key, new QImage(blurred), qMax<qsizetype>(1, blurred.sizeInBytes() / 1024));
    shadow = cache.object(key);
    if (!shadow) {
      painter.save();
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(QRectF(box.topLeft() + offset - QPointF(pad, pad),
                               QSizeF(box.width() + 2 * pad, box.height() + 2 * pad)),
                        blurred);
      painter.restore();
      return;
    }
  }
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The padding is taken off again, so the blurred shape lands on the box moved by the offset.
  const QRectF target(box.topLeft() + offset - QPointF(pad, pad), QSizeF(box.width() + 2 * pad, box.height() + 2 * pad));
  painter.drawImage(target, *shadow);
  painter.restore();
}

void paintBox(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& border,
              double borderWidth) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const bool hasBorder = borderWidth > 0 && border.alpha() > 0;
  // A pen is centred on its path, so the path moves in by half the border and the radius shrinks
  // with it. With radius 12 and border 1 the path has radius 11.5 and the stroke's outer edge
  // follows `rect` with radius 12.
  const double half = hasBorder ? borderWidth / 2 : 0;
  const QRectF r = rect.adjusted(half, half, -half, -half);
  const double rr = qMax(0.0, radius - half);
  // A pen of width 0 would still draw a hairline, so no border needs NoPen.
  painter.setPen(hasBorder ? QPen(border, borderWidth) : QPen(Qt::NoPen));
  painter.setBrush(fill);
  painter.drawRoundedRect(r, rr, rr);
  painter.restore();
}

QTextOption lineOption(const QString& text, Qt::LayoutDirection uiDirection, Qt::Alignment alignment) {
  // The alignment is mirrored by the interface's direction, while the text direction below follows
  // the text; the two may differ.
  QTextOption option(QStyle::visualAlignment(uiDirection, alignment));
  option.setTextDirection(bidi_text::paragraphDirection(text, uiDirection));
  option.setWrapMode(QTextOption::NoWrap);
  return option;
}

double lineWidth(const QString& text, const QFont& font, const QTextOption& option) {
  if (text.isEmpty()) return 0;
  QTextOption oneLine = option;
  oneLine.setWrapMode(QTextOption::NoWrap);
  QTextLayout layout(text, font);
  layout.setTextOption(oneLine);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  double width = 0;
  if (line.isValid()) {
    // Wide enough not to constrain the line; naturalTextWidth then reports only what the text
    // takes up.
    line.setLineWidth(1e6);
    width = line.naturalTextWidth();
  }
  layout.endLayout();
  return width;
}

namespace {

// True for the Unicode characters that open a bidirectional isolate, embedding or override. U+202C
// lies in the range but closes a run, so it is excluded.
bool isOpeningControl(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x2066 && u <= 0x2068) || (u >= 0x202A && u <= 0x202E && u != 0x202C);
}

}  // namespace

QString elidedLine(const QString& text, const QFont& font, double width, const QTextOption& option) {
  if (lineWidth(text, font, option) <= width) return text;
  const QString ellipsis(QChar(0x2026));
  // The first `length` characters, without the spaces and the openings of runs they end on, then
  // the closers of the runs still open (the ellipsis stands outside them) and the ellipsis.
  const auto cutAt = [&](qsizetype length) -> QString {
    // Trailing openers go before the closers are computed, so no empty run is opened and closed
    // just ahead of the ellipsis.
    QString kept = text.left(length);
    while (!kept.isEmpty() && (kept.back().isSpace() || isOpeningControl(kept.back()))) kept.chop(1);
    return kept + bidi_text::closingControls(kept) + ellipsis;
  };
  // The places a cut may fall: between two characters as the reader sees them (graphemes).
  QList<qsizetype> cuts;
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  // The start and the end of the text are no cuts: "abcd" gives 1, 2 and 3, and a single grapheme
  // gives none, which leaves only the bare ellipsis.
  for (qsizetype at = graphemes.toNextBoundary(); at > 0 && at < text.size(); at = graphemes.toNextBoundary()) cuts << at;
  // The longest cut that fits (a longer piece is never narrower).
  qsizetype low = 0, high = cuts.size() - 1;
  QString best;
  // Binary search, so a long text needs few layouts. With cuts 1, 2, 3 where only the first fits,
  // it tries 2, fails, then tries 1 and keeps it. Candidates are measured with the option of the
  // whole text, so the paragraph direction doesn't change with the cut.
  while (low <= high) {
    const qsizetype middle = (low + high) / 2;
    QString candidate = cutAt(cuts.at(middle));
    if (lineWidth(candidate, font, option) <= width) {
      best = std::move(candidate);
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  if (!best.isEmpty()) return best;
  return lineWidth(ellipsis, font, option) <= width ? ellipsis : QString();
}

QString elidedLine(const QString& text, const QFont& font, double width, Qt::LayoutDirection uiDirection) {
  return elidedLine(text, font, width, lineOption(text, uiDirection));
}

}  // namespace kv_paint
