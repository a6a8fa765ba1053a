// A busy indicator: a half circle that turns once every 900 ms while it is shown. The arc is drawn
// once per colour and size; each frame only turns it.
#pragma once

#include <QImage>
#include <QVariantAnimation>
#include <QWidget>

#include "ui/kv/kv_color.h"

class KvSpinner : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTurnMs = 900;

  struct Props {
    KvColor color = &KvTokens::accent;
    int size = 30;
    double strokeWidth = 3;
  };

  explicit KvSpinner(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  bool isSpinning() const { return _turn.state() == QAbstractAnimation::Running; }
  // How many times the arc has been drawn anew (for the test of its cache).
  int arcRenderCount() const { return _arcRenders; }

  QSize sizeHint() const override { return {_props.size, _props.size}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  const QImage& arc(const QColor& color, qreal dpr);

  Props _props;
  QVariantAnimation _turn;
  QImage _arc;
  QColor _arcColor;
  int _arcRenders = 0;
};
