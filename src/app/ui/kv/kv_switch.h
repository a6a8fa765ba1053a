// An on/off switch. A tap reports itself without a value: the owner flips `value` and hands it
// back. A locked switch that is on is drawn in the muted colour; without an action the switch
// ignores taps and keeps the arrow cursor (read-only switches). It is a button: the pointer, Space,
// Return and Enter press it.
#pragma once

#include <QVariantAnimation>
#include <QRectF>
#include <QAbstractButton>
#include <functional>

class KvSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kWidth = 44;
  static constexpr int kHeight = 26;
  static constexpr int kPadding = 3;
  static constexpr int kKnob = 20;
  static constexpr int kAnimationMs = 150;

  struct Props {
    bool value = false;
    std::function<void()> onTap;  // none: taps do nothing
    bool locked = false;
  };

  explicit KvSwitch(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  // The track colour of the switch at rest in its current state.
  QColor trackColor() const;
  // 0 with the knob at the leading end ("off"), 1 at the trailing end ("on"); moves while animating.
  double knobPosition() const;
  // Where the knob is drawn: "on" at the right, right to left at the left.
  QRectF knobRect() const;

  QSize sizeHint() const override { return {kWidth, kHeight}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyProps();
  void tap();

  Props _props;
  QVariantAnimation _animation;
  QColor _fromTrack;
};
