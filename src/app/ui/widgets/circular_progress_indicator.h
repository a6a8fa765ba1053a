// An indeterminate circular progress indicator: a spinning arc in the theme's primary colour. It
// animates only while shown.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class CircularProgressIndicator : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 36;
  static constexpr double kStrokeWidth = 4;

  explicit CircularProgressIndicator(QWidget* parent = nullptr);

  QSize sizeHint() const override { return {kSize, kSize}; }
  bool isAnimating() const { return _frameTimer.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QTimer _frameTimer;
  QElapsedTimer _clock;
};
