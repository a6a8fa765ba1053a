// The drawing of one large tooth of the quadrant view: a rounded box split into five zones, one
// per surface. A finding on a surface colours its zone, a whole-tooth finding (crown, endo,
// missing) the whole box. Stored findings are drawn solid; unsaved drafts faded and with a dashed
// inner ring. The first finding that reaches a zone wins, so with the lists newest first the
// newest stored finding wins and a draft never covers a stored finding.
//
// Screen geometry is fixed whatever the layout direction: the mesial side of a tooth of the right
// quadrants (1, 4) is drawn on the right, the buccal face toward the outer edge of the chart.
#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QSizeF>
#include <memory>
#include <optional>

#include "odontogram/finding.h"
#include "odontogram/tooth.h"

class QPainter;
class QPainterPath;
struct AppColorScheme;

// The theme colours the tooth is drawn with.
struct BigToothColors {
  QColor baseFill;        // the highest surface container, else the surface
  QColor outlineVariant;
  QColor primary;
  QColor onSurface;

  static BigToothColors of(const AppColorScheme& scheme);
  bool operator==(const BigToothColors&) const = default;
};

class BigToothPainter {
 public:
  using SurfaceColors = QHash<Surface, QColor>;

  static constexpr double kInset = 2;        // the body R lies this far inside the canvas
  static constexpr double kSideStrip = 9;    // mesial and distal strips
  static constexpr double kFaceStrip = 18;   // buccal and lingual strips
  static constexpr double kWholeToothOpacity = 0.55;
  static constexpr double kDraftOpacity = 0.45;

  // The painter of the tooth with its stored and draft findings, each list newest first.
  static BigToothPainter resolve(int fdi, const QList<Finding>& stored, const QList<Finding>& drafts, bool selected,
                                 const BigToothColors& colors);

  // Paints on a canvas of `size` whose origin is the painter's origin. The selection ring reaches
  // 3.3 px beyond the canvas on every side.
  void paint(QPainter& painter, QSizeF size) const;
  // Whether this painter draws differently from `previous`; the surface colours count by identity,
  // so a newly resolved tooth always repaints.
  bool shouldRepaint(const BigToothPainter& previous) const;

  int fdi() const { return _fdi; }
  bool isMissing() const { return _missing; }
  const std::optional<QColor>& wholeToothColor() const { return _wholeToothColor; }
  const std::optional<QColor>& draftColor() const { return _draftColor; }
  const SurfaceColors& surfaceColors() const { return *_surfaceColors; }
  const BigToothColors& colors() const { return _colors; }

 private:
  BigToothPainter() = default;

  void _paintSurfaces(QPainter& painter, const QRectF& body) const;
  void _paintClassHints(QPainter& painter, const QRectF& body) const;
  void _paintEdgeLabels(QPainter& painter, const QRectF& body) const;

  int _fdi = 0;
  ToothClass _toothClass = ToothClass::molar;
  bool _isUpperTooth = true;
  bool _mesialIsRight = true;
  Surface _centralSurface = Surface::O;
  std::shared_ptr<const SurfaceColors> _surfaceColors;
  std::optional<QColor> _wholeToothColor;
  bool _missing = false;
  std::optional<QColor> _draftColor;
  bool _selected = false;
  BigToothColors _colors;
};

namespace tooth_paint {

// The outline of the tooth body: `body` with corners rounded by tooth class (incisor and canine 5,
// premolar 7, molar 8).
double outlineRadius(ToothClass toothClass);
// Strokes `path` in dashes of `dash` with gaps of `gap`, each contour starting with a dash.
void drawDashedPath(QPainter& painter, const QPainterPath& path, double dash, double gap);
void drawDashedRRect(QPainter& painter, const QRectF& rect, double radius, double dash, double gap);

}  // namespace tooth_paint
