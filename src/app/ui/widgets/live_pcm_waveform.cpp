/*
 * Turns a stream of 16-bit little-endian samples into a row of bars that moves from right to left.
 * Each chunk goes through onChunk(), which keeps the highest level until a bar's worth of samples
 * is counted; pushBar() stores it, drops the oldest bars beyond the limit and asks for a repaint,
 * and paintEvent() draws what barRects() works out.
 */
#include "ui/widgets/live_pcm_waveform.h"

#include <QPainter>
#include <QtEndian>
#include <algorithm>
#include <cmath>

#include "ui/theme/app_theme.h"
#include "ui/ui_log.h"

LivePcmWaveform::LivePcmWaveform(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  attach();
}

void LivePcmWaveform::setStream(std::optional<Stream<QByteArray>> stream) {
  _props.stream = std::move(stream);
  attach();
}

void LivePcmWaveform::setBandHeight(double height) {
  _props.height = height;
  updateGeometry();
  update();
}

// The old subscription is dropped first, also when there is no new stream; otherwise the old one
// would go on adding bars.
void LivePcmWaveform::attach() {
  _subscription = Subscription();
  if (!_props.stream) return;
  // A failed chunk changes nothing: the band keeps its bars and goes on with the next one.
  _subscription = _props.stream->listen([this](const QByteArray& chunk) { onChunk(chunk); },
                                        [](std::exception_ptr error) {
                                          qCDebug(lcUi).noquote()
                                              << QStringLiteral("Live waveform skipped a stream error: ") +
                                                     describeError(error);
                                        });
}

void LivePcmWaveform::onChunk(const QByteArray& chunk) {
  const qsizetype samples = chunk.size() / 2;
  const auto* bytes = reinterpret_cast<const uchar*>(chunk.constData());
  for (qsizetype i = 0; i < samples; ++i) {
    const qint16 sample = qFromLittleEndian<qint16>(bytes + 2 * i);
    const double level = std::abs(double(sample)) / 32768.0;
    _peak = std::max(_peak, level);
    // The count and the peak carry over between chunks, so a bar's length does not depend on how
    // the stream is cut up.
    if (++_count == kSamplesPerBar) {
      pushBar(_peak);
      _count = 0;
      _peak = 0;
    }
  }
}

void LivePcmWaveform::pushBar(double level) {
  _levels.append(level);
  const int keep = qMax(0, _props.maxBars);
  if (_levels.size() > keep) _levels.remove(0, _levels.size() - keep);
  update();
}

QList<QRectF> LivePcmWaveform::barRects(const QList<double>& levels, double width, double height, int slots) {
  QList<QRectF> rects;
  if (levels.isEmpty() || slots <= 0) return rects;
  const double s = width / slots;
  const double w = std::max(3.0, 0.55 * s);
  const qsizetype n = levels.size();
  for (qsizetype i = 0; i < n; ++i) {
    const double v = std::clamp(levels[i], 0.0, 1.0);
    // The exponent below 1 lifts quiet sounds: level 0.25 at height 40 gives about 0.47 * 40 *
    // 0.95 = 17.7 instead of 9.5. Silence still shows 2 pixels.
    const double h = std::max(2.0, std::pow(v, 0.55) * height * 0.95);
    // Bars fill from the right. With width 40, 4 slots and 2 levels, s is 10 and w is 5.5, so they
    // start at 22.25 and 32.25, the newest last.
    const double left = double(i - n + slots) * s + (s - w) / 2;
    rects.append(QRectF(left, (height - h) / 2, w, h));
  }
  return rects;
}

QSize LivePcmWaveform::sizeHint() const { return {320, int(std::ceil(_props.height))}; }
QSize LivePcmWaveform::minimumSizeHint() const { return {0, int(std::ceil(_props.height))}; }

void LivePcmWaveform::paintEvent(QPaintEvent*) {
  if (_levels.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(AppTheme::of(this).colorScheme.primary);
  const double top = (height() - _props.height) / 2;
  for (const QRectF& r : barRects(_levels, width(), _props.height, _props.maxBars))
    p.drawRoundedRect(r.translated(0, top), 3, 3);
}
