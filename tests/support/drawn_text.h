// The texts a widget draws as they stand on screen: each line (the text items on one baseline),
// its characters from left to right. The widget paints onto a device that keeps the text items it
// is given (a run of one direction and script at its place), whatever view drew them (a kit label,
// a toolkit label, a button, a view's own painting). A right-to-left run's characters are turned
// into their screen order; direction controls, which take no room, are left out.
#pragma once

#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <QTextItem>
#include <QTransform>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <memory>

#include "base/text/bidi_text.h"

namespace test_support {

struct DrawnRun {
  double x = 0;
  double baseline = 0;
  QString shown;  // the run's characters in screen order, left to right
};

class TextRecordingEngine : public QPaintEngine {
 public:
  TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState& state) override {
    if (state.state() & QPaintEngine::DirtyTransform) _transform = state.transform();
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    QString text = bidi_text::withoutControls(item.text());
    if (item.renderFlags() & QTextItem::RightToLeft) std::reverse(text.begin(), text.end());
    if (text.trimmed().isEmpty()) return;
    const QPointF at = _transform.map(p);
    runs.push_back({at.x(), at.y(), text});
  }
  Type type() const override { return QPaintEngine::User; }

  QList<DrawnRun> runs;

 private:
  QTransform _transform;
};

class TextRecordingDevice : public QPaintDevice {
 public:
  explicit TextRecordingDevice(QSize size) : _size(size) {}
  ~TextRecordingDevice() override = default;
  QPaintEngine* paintEngine() const override { return &_engine; }
  const QList<DrawnRun>& runs() const { return _engine.runs; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return _size.width();
      case PdmHeight: return _size.height();
      case PdmWidthMM: return _size.width() * 254 / 960;
      case PdmHeightMM: return _size.height() * 254 / 960;
      case PdmNumColors: return INT_MAX;
      case PdmDepth: return 32;
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  QSize _size;
  mutable TextRecordingEngine _engine;
};

// The lines `widget` (with its children) draws, each as its characters from left to right, top to
// bottom; runs on one baseline (within a pixel) make one line, spaces between them kept as one.
inline QStringList drawnLines(QWidget* widget) {
  TextRecordingDevice device(widget->size());
  widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
  QList<DrawnRun> runs = device.runs();
  std::stable_sort(runs.begin(), runs.end(), [](const DrawnRun& a, const DrawnRun& b) {
    if (std::abs(a.baseline - b.baseline) > 1) return a.baseline < b.baseline;
    return a.x < b.x;
  });
  QStringList lines;
  double baseline = -1e9;
  for (const DrawnRun& run : runs) {
    if (lines.isEmpty() || std::abs(run.baseline - baseline) > 1) {
      lines << run.shown;
      baseline = run.baseline;
    } else {
      lines.back() += run.shown;
    }
  }
  return lines;
}

// `text` without spaces and direction controls: the characters a reader meets, for comparing the
// order of what is drawn with what was typed.
inline QString inkOf(const QString& text) {
  QString out;
  for (const QChar c : bidi_text::withoutControls(text))
    if (!c.isSpace()) out += c;
  return out;
}

}  // namespace test_support
