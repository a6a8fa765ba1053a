// The maker's wordmark under the login card: a vector image 150 logical pixels wide, 92 % opaque.
#pragma once

#include <QWidget>

class QSvgRenderer;

class OrvaneWordmark : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 150;
  static constexpr double kOpacity = 0.92;
  static inline const char* kAsset = ":/assets/Orvane_Logo_OnlyText.svg";

  explicit OrvaneWordmark(QWidget* parent = nullptr);

  bool isLoaded() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSvgRenderer* _renderer;
};
