// The decorative waveform beside the dictation's microphone button: a row of rounded bars drawn
// from a fixed pattern and a 1 s animation clock, never from the microphone's signal. While active
// a wave travels along the bars once per second; at rest every bar stands still at its base level.
#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>
#include <functional>

class QVariantAnimation;

class Waveform : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBars = 32;
  static constexpr double kGap = 2;

  struct Props {
    bool active = false;
    int bars = kBars;
    int height = 40;
    // Whether the platform asks for reduced motion; none: it does not.
    std::function<bool()> reducedMotion;
  };

  explicit Waveform(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  // The clock's value, 0 to 1.
  double phase() const;
  bool isClockRunning() const;

  // The geometry of the pattern: bars and their gaps fill `width` exactly.
  static double barWidth(double width, int bars = kBars);
  // Between 0.3 and 1.
  static double baseLevel(int index);
  // Between 0.4 and 1 while active; the base level at rest.
  static double swing(int index, double phase, bool active);
  static QRectF barRect(int index, double width, double height, double phase, bool active, int bars = kBars);
  // The opacity of an active bar's colour, 0.1 to 0.9.
  static double activeOpacity(int index);

  QSize sizeHint() const override { return {320, _props.height}; }
  QSize minimumSizeHint() const override { return {2 * _props.bars, _props.height}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _applyMotion();

  Props _props;
  QVariantAnimation* _clock;
};
