// A decorative waveform: a band of rounded bars whose heights follow a fixed pattern; animated, the
// bars rise and fall each at its own pace.
#pragma once

#include <QList>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

#include "ui/kv/kv_color.h"

namespace kv_wave {

constexpr double kGap = 3;
constexpr double kMinHeight = 3;
constexpr double kCycleSeconds = 60;

// The bars of a band `width` × `height`: none when a bar would have no width. `t` is the time in
// the animation's cycle in seconds; a still wave has none.
QList<QRectF> bars(double width, double height, int count, int pattern, std::optional<double> t);

// The height of bar `i` of a still wave.
double baseHeight(int i, int pattern, double height);

}  // namespace kv_wave

class KvStaticWave : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    KvColor color = &KvTokens::accent;
    int bars = 56;
    double height = 44;
    int pattern = 0;
    bool animate = false;
  };

  explicit KvStaticWave(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  bool isAnimating() const { return _cycle.state() == QAbstractAnimation::Running; }
  // Seconds into the 60 s cycle.
  double phase() const;
  // The colour the bars are drawn in: 90 % of the colour when animated, 45 % when still.
  QColor barColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void syncCycle();

  Props _props;
  QVariantAnimation _cycle;
};
