// A dashed rounded outline round a child: dashes of 5 logical pixels with gaps of 4 along the
// rounded rectangle of the box inset by half the stroke width. The contour starts where the top
// edge leaves the top-left corner and runs clockwise; the last dash is cut at the contour's end.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

class QPainter;

class DashedBorderPainter {
 public:
  static constexpr double kDash = 5;
  static constexpr double kGap = 4;

  DashedBorderPainter(QColor color, double radius, double strokeWidth)
      : _color(std::move(color)), _radius(radius), _strokeWidth(strokeWidth) {}

  // The outline's contour in a box of `size`.
  QPainterPath contour(const QSizeF& size) const;
  void paint(QPainter& painter, const QSizeF& size) const;
  // Only a change of colour calls for a new paint.
  bool shouldRepaint(const DashedBorderPainter& old) const { return old._color != _color; }

  const QColor& color() const { return _color; }

 private:
  QColor _color;
  double _radius;
  double _strokeWidth;
};

class DottedBorderBox : public QWidget {
  Q_OBJECT
 public:
  // Takes ownership of `child` (may be null).
  DottedBorderBox(QWidget* child, double radius, QColor color, double strokeWidth, QWidget* parent = nullptr);

  const DashedBorderPainter& painter() const { return _painter; }
  void setColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DashedBorderPainter _painter;
  double _radius;
  double _strokeWidth;
};
