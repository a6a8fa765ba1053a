/*
 * Draws a vector image scaled to a fixed width. The constructor loads the image first, because the
 * widget's fixed height is computed from its proportions.
 */
#include "accounts/login/orvane_wordmark.h"

#include <QPainter>
#include <QSvgRenderer>

OrvaneWordmark::OrvaneWordmark(QWidget* parent)
    : QWidget(parent), _renderer(new QSvgRenderer(QString::fromLatin1(kAsset), this)) {
  setObjectName(QStringLiteral("OrvaneWordmark"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
}

bool OrvaneWordmark::isLoaded() const { return _renderer->isValid(); }

QSize OrvaneWordmark::sizeHint() const {
  // An image that failed to load counts as 300 by 60, giving a height of 150 * 60 / 300 = 30.
  const QSize natural = _renderer->isValid() ? _renderer->defaultSize() : QSize(300, 60);
  return {kWidth, qMax(1, qRound(kWidth * double(natural.height()) / natural.width()))};
}

void OrvaneWordmark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(kOpacity);
  _renderer->render(&p, QRectF(rect()));
}
