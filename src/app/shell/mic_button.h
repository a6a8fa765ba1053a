// The Home tab's large record controls: the microphone button, whose two rings pulse outwards while
// a recording runs, and the stop button beside it. They show what their owner passes in and hand
// their taps back. Both are buttons: Tab reaches them, the pointer, Space, Return and Enter press
// them.
#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QAbstractButton>
#include <functional>

class QPainter;
class QPainterPath;

class MicButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr QRgb kAmber = 0xFFD68B3E;
  static constexpr QRgb kRecordRed = 0xFFC8533A;
  static constexpr QRgb kDarkIdle = 0xFFE87A5E;

  struct Props {
    bool recording = false;
    bool paused = false;
    std::function<void()> onTap;
    double size = 92;
    QString name;  // what the button does now, for screen readers
  };

  explicit MicButton(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  bool isPulsing() const { return _props.recording && !_props.paused; }
  bool ringsRunning() const { return _ctl.state() == QAbstractAnimation::Running; }
  // The fill colour for the state in a light or dark theme.
  static QColor colorFor(bool recording, bool paused, bool dark);
  // The icon glyph's name: a pause symbol while recording unpaused, else a microphone.
  static QString iconFor(bool recording, bool paused);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void syncRings();

  Props _props;
  QVariantAnimation _ctl;
};

class StopButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr double kShadowRoom = 16;

  struct Props {
    std::function<void()> onTap;
    double size = 76;
    QString name;
  };

  explicit StopButton(Props props, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  Props _props;
};

namespace live_views {
// A soft shadow under `shape`: `color` offset by `dy`, spread over about `blur` pixels.
void paintShadow(QPainter& p, const QPainterPath& shape, const QColor& color, double dy, double blur);
}  // namespace live_views
