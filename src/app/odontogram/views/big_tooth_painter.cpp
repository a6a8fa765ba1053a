/*
 * Turns the findings of one tooth into colours and flags, then draws the tooth from these alone.
 * resolve() decides which finding owns which zone; paint() lays the result down in layers, from
 * the selection ring over the clipped fill, the outline and the draft ring to the fine lines and
 * letters, so later layers cover earlier ones. A missing tooth gets no fill, and a missing or
 * wholly coloured one gets no zones, lines or letters. The dash helpers at the end stroke with
 * whatever pen the caller has set.
 */
#include "odontogram/views/big_tooth_painter.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>

#include "odontogram/finding_type_meta.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_text.h"
#include "odontogram/views/chart_view_colors.h"

namespace {

// Flat ends keep dashes at their nominal length. Qt's default square ends add half the pen width
// at each end: with the 1.6 px selection pen a dash of 3 would grow to 4.6 and its gap of 2 shrink
// to 0.4.
QPen strokePen(const QColor& color, double width) {
  QPen pen(color, width);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

}  // namespace

BigToothColors BigToothColors::of(const AppColorScheme& scheme) {
  return {scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest : scheme.surface,
          scheme.outlineVariant, scheme.primary, scheme.onSurface};
}

BigToothPainter BigToothPainter::resolve(int fdi, const QList<Finding>& stored, const QList<Finding>& drafts,
                                         bool selected, const BigToothColors& colors) {
  BigToothPainter p;
  p._fdi = fdi;
  p._toothClass = toothClass(fdi);
  p._isUpperTooth = isUpperTooth(fdi);
  p._mesialIsRight = mesialIsRight(fdi);
  p._centralSurface = isAnteriorTooth(fdi) ? Surface::I : Surface::O;
  p._selected = selected;
  p._colors = colors;

  SurfaceColors surfaces;
  // Keeps the first colour that arrives for a zone or for the whole tooth and ignores later ones,
  // so the order of the calls below is the order of precedence.
  const auto take = [&](const Finding& finding, const QColor& color) {
    if (finding.type.isWholeTooth()) {
      if (!p._wholeToothColor) p._wholeToothColor = color;
      return;
    }
    for (const Surface s : finding.surfaces) {
      // Zones are keyed by the form the surface takes on this tooth, because _paintSurfaces()
      // looks up just M, D, B, L and the central surface. Surfaces that map to the same key share
      // one zone.
      const Surface canonical = s.canonicalFor(fdi);
      if (!surfaces.contains(canonical)) surfaces.insert(canonical, color);
    }
  };
  // Stored findings go first, so a draft cannot take a surface that a stored finding already
  // colours. Only a stored finding sets _missing; a draft of that type leaves the outline solid.
  for (const Finding& f : stored) {
    take(f, FindingTypeMeta::color(f.type));
    if (f.type == FindingType::missing) p._missing = true;
  }
  for (const Finding& f : drafts) take(f, withAlpha(FindingTypeMeta::color(f.type), kDraftOpacity));
  if (!drafts.isEmpty()) p._draftColor = FindingTypeMeta::color(drafts.first().type);
  // The map is constant from here on, so copies of a painter can share it, and shouldRepaint()
  // compares just the pointers.
  p._surfaceColors = std::make_shared<const SurfaceColors>(std::move(surfaces));
  return p;
}

bool BigToothPainter::shouldRepaint(const BigToothPainter& previous) const {
  return _fdi != previous._fdi || _toothClass != previous._toothClass || _isUpperTooth != previous._isUpperTooth ||
         _mesialIsRight != previous._mesialIsRight || _centralSurface != previous._centralSurface ||
         _surfaceColors != previous._surfaceColors || _wholeToothColor != previous._wholeToothColor ||
         _missing != previous._missing || _draftColor != previous._draftColor || _selected != previous._selected ||
         !(_colors == previous._colors);
}

void BigToothPainter::paint(QPainter& painter, QSizeF size) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // A canvas of 58 by 96 gives a body from (2, 2) to (56, 94). The inset leaves room for the outer
  // half of the outline's stroke.
  const QRectF body(kInset, kInset, size.width() - 2 * kInset, size.height() - 2 * kInset);
  const double radius = tooth_paint::outlineRadius(_toothClass);
  QPainterPath outline;
  outline.addRoundedRect(body, radius, radius);

  if (_selected) {
    // The ring's line runs 2.5 px outside the body, which is 0.5 px outside the canvas; half of
    // the 1.6 px pen adds 0.8, so it reaches 1.3 px beyond the canvas and needs a margin there.
    painter.setPen(strokePen(_colors.primary, 1.6));
    painter.setBrush(Qt::NoBrush);
    tooth_paint::drawDashedRRect(painter, body.adjusted(-2.5, -2.5, 2.5, 2.5), 8, 3, 2);
  }

  // The fills are plain rectangles, so the clip gives them the rounded corners. It is dropped
  // again before the outline is drawn, as it would cut off the outer half of that stroke.
  painter.save();
  painter.setClipPath(outline);
  if (!_missing) {
    if (_wholeToothColor) {
      painter.fillRect(body, withAlpha(*_wholeToothColor, kWholeToothOpacity));
    } else {
      painter.fillRect(body, _colors.baseFill);
      _paintSurfaces(painter, body);
    }
  }
  painter.restore();

  painter.setBrush(Qt::NoBrush);
  if (_missing) {
    painter.setPen(strokePen(_colors.outlineVariant, 1.0));
    tooth_paint::drawDashedPath(painter, outline, 3, 3);
  } else {
    painter.setPen(strokePen(withAlpha(_colors.onSurface, 0.55), 1.2));
    painter.drawPath(outline);
  }

  // Drawn for a missing tooth too, so a new draft on it can be seen. The line lies 2.5 px inside
  // the body, clear of the outline.
  if (_draftColor) {
    painter.setPen(strokePen(withAlpha(*_draftColor, 0.9), 1.4));
    tooth_paint::drawDashedRRect(painter, body.adjusted(2.5, 2.5, -2.5, -2.5), 6, 4, 3);
  }

  if (!_missing && !_wholeToothColor) {
    _paintClassHints(painter, body);
    _paintEdgeLabels(painter, body);
  }
  painter.restore();
}

// The side strips take the full height and the faces only the width between them, so the five
// zones do not overlap. In a body from (2, 2) to (56, 94) the strips cover x 2 to 11 and 47 to 56,
// the faces y 2 to 20 and 76 to 94, and the centre is 36 by 56.
void BigToothPainter::_paintSurfaces(QPainter& painter, const QRectF& body) const {
  const double l = body.left(), t = body.top(), r = body.right(), b = body.bottom();
  const QRectF rightStrip(QPointF(r - kSideStrip, t), QPointF(r, b));
  const QRectF leftStrip(QPointF(l, t), QPointF(l + kSideStrip, b));
  const QRectF topFace(QPointF(l + kSideStrip, t), QPointF(r - kSideStrip, t + kFaceStrip));
  const QRectF bottomFace(QPointF(l + kSideStrip, b - kFaceStrip), QPointF(r - kSideStrip, b));
  const QRectF centre(QPointF(l + kSideStrip, t + kFaceStrip), QPointF(r - kSideStrip, b - kFaceStrip));

  const struct {
    Surface surface;
    QRectF rect;
  } zones[] = {
      {Surface::M, _mesialIsRight ? rightStrip : leftStrip},
      {Surface::D, _mesialIsRight ? leftStrip : rightStrip},
      {Surface::B, _isUpperTooth ? topFace : bottomFace},
      {Surface::L, _isUpperTooth ? bottomFace : topFace},
      {_centralSurface, centre},
  };
  for (const auto& zone : zones) {
    // A zone without a finding keeps the base fill that paint() has laid down.
    const auto it = _surfaceColors->constFind(zone.surface);
    if (it != _surfaceColors->constEnd()) painter.fillRect(zone.rect, *it);
  }

  // Drawn after the fills, or the coloured zones would hide the lines.
  painter.setPen(strokePen(withAlpha(_colors.onSurface, 0.1), 0.6));
  const double x1 = std::clamp(l + kSideStrip, l, r);
  const double x2 = std::clamp(r - kSideStrip, l, r);
  painter.drawLine(QLineF(x1, t, x1, b));
  painter.drawLine(QLineF(x2, t, x2, b));
  painter.drawLine(QLineF(l + kSideStrip, t + kFaceStrip, r - kSideStrip, t + kFaceStrip));
  painter.drawLine(QLineF(l + kSideStrip, b - kFaceStrip, r - kSideStrip, b - kFaceStrip));
}

void BigToothPainter::_paintClassHints(QPainter& painter, const QRectF& body) const {
  const double l = body.left(), t = body.top(), r = body.right(), b = body.bottom();
  const QPointF c = body.center();
  // Distance from the buccal edge: the top of an upper tooth, the bottom of a lower one.
  const auto fromNear = [&](double d) { return _isUpperTooth ? t + d : b - d; };
  painter.setPen(strokePen(withAlpha(_colors.onSurface, 0.18), 0.7));
  painter.setBrush(Qt::NoBrush);
  switch (_toothClass) {
    case ToothClass::incisor:
      painter.drawLine(QLineF(l + 12, fromNear(14), r - 12, fromNear(14)));
      break;
    // The tip is nearer to the buccal edge than its shoulders, so the mark points outward in both
    // jaws: in a body from y 2 to 94 the tip is at 10 and the shoulders at 18 for an upper tooth,
    // 86 and 78 for a lower one.
    case ToothClass::canine: {
      QPainterPath cusp(QPointF(l + 12, fromNear(16)));
      cusp.lineTo(c.x(), fromNear(8));
      cusp.lineTo(r - 12, fromNear(16));
      painter.drawPath(cusp);
      break;
    }
    case ToothClass::premolar:
      painter.drawLine(QLineF(c.x(), t + 10, c.x(), b - 10));
      break;
    case ToothClass::molar:
      painter.drawLine(QLineF(c.x(), t + 10, c.x(), b - 10));
      painter.drawLine(QLineF(l + 14, c.y(), r - 14, c.y()));
      break;
  }
}

void BigToothPainter::_paintEdgeLabels(QPainter& painter, const QRectF& body) const {
  // Built once: every tooth of every chart letters its edges alike.
  static const QFont font = KVText::mono(7.5, std::nullopt, 700, 0.2).font();
  static const QFontMetricsF metrics(font);
  painter.setFont(font);
  painter.setPen(withAlpha(_colors.onSurface, 0.32));
  const double cy = body.center().y();
  // 4.5 is half of kSideStrip, so each letter stands in the middle of its strip.
  const double rightX = body.right() - 4.5, leftX = body.left() + 4.5;
  const auto letter = [&](const QString& text, double x) {
    // The box is measured from the baseline, with negative y above it. A letter reaching from -6
    // to 0 has its centre at -3, so its baseline goes 3 px below the body's centre.
    const QRectF box = metrics.tightBoundingRect(text);
    const double width = metrics.horizontalAdvance(text);
    // Centred by the measured box; the baseline lies below the glyph's top by its ascent.
    painter.drawText(QPointF(x - width / 2, cy - box.center().y()), text);
  };
  letter(QStringLiteral("M"), _mesialIsRight ? rightX : leftX);
  letter(QStringLiteral("D"), _mesialIsRight ? leftX : rightX);
}

namespace tooth_paint {

double outlineRadius(ToothClass toothClass) {
  switch (toothClass) {
    case ToothClass::incisor:
    case ToothClass::canine: return 5;
    case ToothClass::premolar: return 7;
    case ToothClass::molar: return 8;
  }
  return 5;
}

// Flattens the path and walks each contour by distance, carrying an unfinished dash or gap over
// from one segment to the next. With dash 4 and gap 3 on a first segment of 10, dashes run 0 to 4
// and 7 to 10, and the second goes on to 11 on the next segment. The brush must be off, since
// drawPath() would fill the pieces as well.
void drawDashedPath(QPainter& painter, const QPainterPath& path, double dash, double gap) {
  // With dash and gap both zero the walk below would not advance and would run forever.
  if (dash <= 0) return;
  for (const QPolygonF& contour : path.toSubpathPolygons()) {
    // Walk the flattened contour, emitting dash pieces from d to min(d + dash, length).
    double segStart = 0;  // distance at the start of the current segment
    double d = 0;
    QPainterPath pieces;
    int i = 1;
    bool drawing = true;
    double pieceEnd = dash;
    for (; i < contour.size(); ++i) {
      const QLineF seg(contour[i - 1], contour[i]);
      const double len = seg.length();
      // A segment without length would cause a division by zero in the pointAt() fractions.
      if (len <= 0) continue;
      while (d < segStart + len) {
        const double stop = std::min(pieceEnd, segStart + len);
        if (drawing) {
          const QPointF from = seg.pointAt((d - segStart) / len);
          const QPointF to = seg.pointAt((stop - segStart) / len);
          // A dash that turns a corner goes on from the current point, which keeps it one joined
          // line. An empty path reports (0, 0) as its position, so the element count is checked as
          // well.
          if (pieces.currentPosition() != from || pieces.elementCount() == 0) pieces.moveTo(from);
          pieces.lineTo(to);
        }
        d = stop;
        // The dash or gap is complete only here; if the segment ended first, its remainder waits
        // for the next one.
        if (d >= pieceEnd) {
          drawing = !drawing;
          pieceEnd = d + (drawing ? dash : gap);
        }
      }
      segStart += len;
    }
    painter.drawPath(pieces);
  }
}

void drawDashedRRect(QPainter& painter, const QRectF& rect, double radius, double dash, double gap) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  drawDashedPath(painter, path, dash, gap);
}

}  // namespace tooth_paint
