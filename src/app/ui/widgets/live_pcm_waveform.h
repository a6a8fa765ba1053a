// The live level waveform of the microphone: one bar per 800 samples (50 ms at 16 kHz) showing the
// loudest sample in that stretch, newest at the right, the last `maxBars` of them.
//
// The chunks are little-endian signed 16-bit mono samples; a chunk boundary may fall inside a
// sample. An odd trailing byte is dropped (a split sample is not put back together) and errors on
// the stream are ignored: the band goes on with later chunks.
#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QWidget>
#include <optional>

#include "base/async/stream.h"
#include "base/async/subscription.h"

class LivePcmWaveform : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSamplesPerBar = 800;

  struct Props {
    std::optional<Stream<QByteArray>> stream;
    double height = 64;
    int maxBars = 64;
  };

  explicit LivePcmWaveform(Props props, QWidget* parent = nullptr);

  // A new stream replaces the listener; the bars, the sample count and the peak stay.
  void setStream(std::optional<Stream<QByteArray>> stream);
  void setBandHeight(double height);

  // The bar levels, 0 … 1, oldest first.
  const QList<double>& levels() const { return _levels; }
  int pendingSamples() const { return _count; }

  // The bars of a band `width` × `height` for `levels` (oldest first): the newest in the rightmost
  // of `slots` slots.
  static QList<QRectF> barRects(const QList<double>& levels, double width, double height, int slots);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void attach();
  void onChunk(const QByteArray& chunk);
  void pushBar(double level);

  Props _props;
  Subscription _subscription;
  QList<double> _levels;
  int _count = 0;
  double _peak = 0;
};
