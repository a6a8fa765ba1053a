// A filled circle of a fixed colour filling a square of `size` pixels; it takes no pointer input.
#pragma once

#include <QColor>
#include <QPainter>
#include <QWidget>

class DotView : public QWidget {
 public:
  DotView(QColor color, int size, QWidget* parent = nullptr) : QWidget(parent), _color(std::move(color)) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawEllipse(QRectF(rect()));
  }

 private:
  QColor _color;
};
