// The small animated bar wave that says "a recording runs": a row of thin bars, each rising and
// falling on its own cycle. The bars start one after another so the wave never moves in step; a
// paused wave holds every bar low and still.
#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>
#include <memory>
#include <vector>

#include "base/async/periodic_timer.h"

class KvLiveWave : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kBarWidth = 3;
  static constexpr double kBarGap = 2.5;
  static constexpr double kBarRadius = 2;
  static constexpr int kStaggerMs = 120;
  static constexpr double kPausedScale = 0.3;

  struct Props {
    QColor color;
    int bars = 7;
    double height = 16;
    bool paused = false;
  };

  // `timers` runs the staggered starts (one-shot: each is dropped on its first tick); by default the
  // event loop's timers.
  explicit KvLiveWave(Props props, QWidget* parent = nullptr, PeriodicTimerFactory timers = {});
  ~KvLiveWave() override;

  const Props& props() const { return _props; }
  void setProps(Props props);

  // The cycle of bar `i` in milliseconds.
  static int cycleMs(int i) { return 900 + 220 * (i % 3); }
  // The vertical scale of a bar at `value` (0 … 1) of its cycle: 0.25 up to 1 and back.
  static double scaleAt(double value);

  bool isBarRunning(int i) const;
  // The scale bar `i` is drawn at now.
  double barScale(int i) const;
  int pendingStarts() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void createControllers();
  void startStaggered();
  void cancelDelays();
  void startBar(int i);

  Props _props;
  PeriodicTimerFactory _timers;
  std::vector<std::unique_ptr<QVariantAnimation>> _controllers;
  std::vector<std::unique_ptr<PeriodicTimer>> _delays;
};
