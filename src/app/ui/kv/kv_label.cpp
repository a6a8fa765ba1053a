#include "ui/kv/kv_label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

#include "ui/kv/kv_paint.h"

KvLabel::KvLabel(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  // As tall as its lines, never stretched by a taller row.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAccessibleName(_props.text);
}

void KvLabel::setProps(Props props) {
  _props = std::move(props);
  setAccessibleName(_props.text);
  updateGeometry();
  update();
}

void KvLabel::setText(const QString& text) {
  if (text == _props.text) return;
  _props.text = text;
  setAccessibleName(text);
  updateGeometry();
  update();
}

QFont KvLabel::textFont(double size) const {
  QFont font = kv_paint::font(this, size, _props.fontWeight, _props.letterSpacing);
  font.setItalic(_props.italic);
  return font;
}

QFont KvLabel::fontForWidth(int width) const {
  const QFont full = textFont();
  if (!_props.minFontSize || width <= 0) return full;
  const QString text = shownText();
  const QTextOption option = textOption();
  if (kv_paint::lineWidth(text, full, option) <= width) return full;
  // Half a pixel smaller at a time, down to the minimum.
  for (double size = _props.fontSize - 0.5; size >= *_props.minFontSize; size -= 0.5) {
    const QFont smaller = textFont(size);
    if (kv_paint::lineWidth(text, smaller, option) <= width) return smaller;
  }
  return textFont(*_props.minFontSize);
}

double KvLabel::lineSpacing() const {
  if (_props.lineHeight) return *_props.lineHeight * _props.fontSize;
  return QFontMetricsF(textFont()).height();
}

QStringList KvLabel::linesForWidth(int width) const {
  // Line feeds break lines as the layout's own separator does.
  QString text = shownText();
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  const int maxLines = qMax(1, _props.maxLines);
  if (text.isEmpty() || width <= 0) return {};
  const QFont font = fontForWidth(width);
  QTextLayout layout(text, font);
  QTextOption option = textOption();
  option.setWrapMode(maxLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    const int start = line.textStart();
    const int length = line.textLength();
    if (lines.size() == maxLines - 1) {
      // The last line that may be shown takes the rest of the text, cut with an ellipsis.
      QString rest = text.mid(start);
      const bool cut = start + length < text.size() || line.naturalTextWidth() > width;
      if (cut) {
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        lines << kv_paint::elidedLine(rest, font, width, option);
      } else {
        QString piece = text.mid(start, length);
        while (piece.endsWith(QChar::LineSeparator)) piece.chop(1);
        lines << piece;
      }
      break;
    }
    QString piece = text.mid(start, length);
    while (piece.endsWith(QChar::LineSeparator)) piece.chop(1);
    lines << piece;
  }
  layout.endLayout();
  return lines;
}

QTextOption KvLabel::textOption() const { return kv_paint::lineOption(shownText(), layoutDirection()); }

KvLabel::DrawnLines KvLabel::drawnLines(int width) const {
  DrawnLines drawn;
  drawn.lines = linesForWidth(width);
  drawn.font = fontForWidth(width);
  drawn.spacing = lineSpacing();
  const QFontMetricsF metrics(drawn.font);
  // The extra room of a taller line is shared above and below the glyphs.
  const double lead = (drawn.spacing - (metrics.ascent() + metrics.descent())) / 2;
  const qsizetype count = qMax<qsizetype>(1, drawn.lines.size());
  double above = 0;
  double below = 0;
  if (!drawn.lines.isEmpty()) {
    // The ink of the first line against the top, and of the last against the foot of its line.
    const double firstInk = lead + metrics.ascent() + metrics.tightBoundingRect(drawn.lines.first()).top();
    const double lastInk = lead + metrics.ascent() + metrics.tightBoundingRect(drawn.lines.last()).bottom();
    above = qMax(0.0, -firstInk);
    below = qMax(0.0, lastInk - drawn.spacing);
  }
  drawn.firstTop = above + lead;
  drawn.height = above + count * drawn.spacing + below;
  return drawn;
}

int KvLabel::heightForWidth(int width) const { return qCeil(drawnLines(width).height); }

QSize KvLabel::sizeHint() const {
  // Each line measured as it is laid out and cut, in the text's direction.
  const QFont font = textFont();
  const QTextOption option = textOption();
  double widest = 0;
  for (const QString& part : shownText().split(QLatin1Char('\n'))) widest = qMax(widest, kv_paint::lineWidth(part, font, option));
  const int w = qCeil(widest) + 1;
  // Narrower than its one line, the label asks for the lines it wraps onto at the width it has:
  // a row whose height is its children's preferred one then holds them all.
  return {w, heightForWidth(_laidOutWidth > 0 ? qMin(w, _laidOutWidth) : w)};
}

QSize KvLabel::minimumSizeHint() const {
  const QFontMetricsF metrics(textFont());
  return {qCeil(metrics.horizontalAdvance(QStringLiteral("…"))), qCeil(lineSpacing())};
}

void KvLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const DrawnLines drawn = drawnLines(width());
  painter.setFont(drawn.font);
  painter.setPen(_props.color.resolve(this));
  const QFontMetricsF metrics(drawn.font);
  // Every line in the direction of the whole text, not of its own first word.
  const QTextOption option = textOption();
  double y = drawn.firstTop;
  for (const QString& line : drawn.lines) {
    painter.drawText(QRectF(0, y, width(), metrics.ascent() + metrics.descent()), line, option);
    y += drawn.spacing;
  }
}

void KvLabel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int before = sizeHint().height();
  _laidOutWidth = width();
  // A new number of lines is a new preferred height for the layout around it.
  if (sizeHint().height() != before) updateGeometry();
}

void KvLabel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) updateGeometry();
}

KvLabel* kvWrapping(KvLabel* label) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  policy.setHeightForWidth(true);
  label->setSizePolicy(policy);
  label->setMinimumWidth(1);
  return label;
}
