// The dictation's status in the chart page's app bar: a rounded pill with a coloured dot (with a
// halo that pulses while listening), the state in capitals and the elapsed dictation time.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>

#include "odontogram/dictation_controller.h"

class QVariantAnimation;

class DictationStatusPill : public QWidget {
  Q_OBJECT
 public:
  // Sage: the dot of a paused dictation and of one in review.
  static constexpr QRgb kSage = 0xFF7A8C6A;

  struct Labels {
    QString idle, listening, paused, review;
  };
  struct Props {
    DictationState state = DictationState::idle;
    std::chrono::milliseconds elapsed{0};
    Labels labels;
    // Whether the platform asks for reduced motion; none: it does not.
    std::function<bool()> reducedMotion;
  };

  explicit DictationStatusPill(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  // What the pill shows.
  QString labelText() const;
  QString elapsedText() const;
  QColor dotColor() const;
  QColor labelColor() const;
  QColor backgroundColor() const;
  QColor borderColor() const;
  bool showsHalo() const { return _props.state == DictationState::listening; }
  // The halo's diameter: 10 px at rest, up to 22 px at the pulse's height.
  double haloDiameter() const;
  double pulseValue() const;
  bool isPulseRunning() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void _applyMotion();
  QFont _labelFont() const;
  QFont _timeFont() const;

  Props _props;
  QVariantAnimation* _pulse;
  // The box colours animate from the last ones shown over 220 ms.
  QVariantAnimation* _fade;
  QColor _fromBackground, _fromBorder;
};
