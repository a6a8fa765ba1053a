/*
 * Lays out a card's number, title and optional trailing view in one row. The constructor and
 * setProps both finish in placeTrailing, which swaps the trailing view and decides whether the
 * title may shrink. That view is held by a guarded pointer, so one destroyed elsewhere reads as
 * null.
 */
#include "ui/settings_kit/section_header.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QtMath>

#include "ui/kv/kv_label.h"
#include "ui/kv/kv_paint.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/kv_tokens.h"

// The card's number: monospaced, in the accent colour of the theme where it is shown.
class SectionHeader::Number : public QWidget {
 public:
  explicit Number(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }

  void setText(const QString& text) {
    if (text == _text) return;
    _text = text;
    // The number is painted by hand, so screen readers get it through the accessible name.
    setAccessibleName(text);
    updateGeometry();
    update();
  }
  QString text() const { return _text; }

  QFont textFont() const { return KVText::mono(kNumberSize, std::nullopt, 600, 0.5).font(font()); }

  QSize sizeHint() const override {
    const QFontMetricsF metrics(textFont());
    // Rounded up plus a spare pixel: an advance of 20.4 gives a width of 22.
    return {qCeil(metrics.horizontalAdvance(_text)) + 1, qCeil(metrics.height())};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(textFont());
    painter.setPen(KvTokens::of(this).accent);
    painter.drawText(QRectF(rect()), _text, kv_paint::lineOption(_text, layoutDirection()));
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    // The size hint is measured in a font built from the widget's own, so a new font may need
    // another width.
    if (event->type() == QEvent::FontChange) updateGeometry();
  }

 private:
  QString _text;
};

SectionHeader::SectionHeader(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  _row = new QHBoxLayout(this);
  _row->setContentsMargins(0, 0, 0, 0);
  _row->setSpacing(kGap);
  _number = new Number(this);
  _number->setText(_props.number);
  _title = new KvLabel({.text = _props.title, .fontSize = kTitleSize, .fontWeight = 700, .letterSpacing = -0.2}, this);
  _row->addWidget(_number, 0, Qt::AlignVCenter);
  _row->addWidget(_title, 1, Qt::AlignVCenter);
  placeTrailing(nullptr);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QWidget* SectionHeader::numberView() const { return _number; }

void SectionHeader::setProps(Props props) {
  // Taken before _props is overwritten, which would lose the only reference to the old view.
  QWidget* previous = _props.trailing;
  _props = std::move(props);
  _number->setText(_props.number);
  _title->setText(_props.title);
  placeTrailing(previous);
}

void SectionHeader::placeTrailing(QWidget* previous) {
  // The same view given again is left in place and keeps its state.
  if (previous && previous != _props.trailing) {
    _row->removeWidget(previous);
    previous->hide();
    // Deletion waits for the event loop, because the view may itself be handling the event that
    // led here; hiding it removes it from sight at once.
    previous->deleteLater();
  }
  // A view already in the row is not added a second time.
  if (_props.trailing && _row->indexOf(_props.trailing) < 0) {
    _props.trailing->setParent(this);
    _row->addWidget(_props.trailing, 0, Qt::AlignVCenter);
    // setParent hides a widget, so it must be shown again.
    _props.trailing->show();
  }
  // Beside a trailing view the title keeps its whole width and the view gives way (a text wraps);
  // alone, the title ends in an ellipsis in a row narrower than it.
  QSizePolicy policy = _title->sizePolicy();
  policy.setHorizontalPolicy(_props.trailing ? QSizePolicy::Minimum : QSizePolicy::Preferred);
  _title->setSizePolicy(policy);
}
