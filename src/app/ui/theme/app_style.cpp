#include "ui/theme/app_style.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>

#include "ui/theme/app_theme.h"

namespace {

// Text areas keep their viewport clear of the rounded corners.
constexpr int kTextAreaFrameWidth = 6;
constexpr int kLineEditPaddingH = 12;
constexpr int kLineEditPaddingV = 8;

bool isTextArea(const QWidget* w) { return qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w); }

// A line edit of its own; one inside a combo box or a spin box keeps that control's look.
bool isStandaloneLineEdit(const QWidget* w) {
  if (!qobject_cast<const QLineEdit*>(w)) return false;
  const QWidget* parent = w->parentWidget();
  return !parent || !(parent->inherits("QComboBox") || parent->inherits("QAbstractSpinBox"));
}

// The filled, rounded outline of a text field.
void drawTextField(QPainter* painter, const QRectF& bounds, const QStyleOption* option, const QWidget* widget) {
  const AppTheme& theme = AppTheme::of(widget);
  const InputDecorationThemeData& in = theme.inputDecoration;
  const bool enabled = option->state & QStyle::State_Enabled;
  const bool focused = option->state & QStyle::State_HasFocus;
  QColor border = focused ? in.focusedBorderColor : in.enabledBorderColor;
  if (!enabled) {
    border = theme.colorScheme.onSurface;
    border.setAlphaF(0.12);
  }
  const double half = in.borderWidth / 2;
  const QRectF box = bounds.adjusted(half, half, -half, -half);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(QPen(border, in.borderWidth));
  painter->setBrush(in.filled ? in.fillColor : QColor(Qt::transparent));
  painter->drawRoundedRect(box, in.borderRadius, in.borderRadius);
  painter->restore();
}

}  // namespace

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void AppStyle::ensureInstalled() {
  if (!qApp || qobject_cast<AppStyle*>(QApplication::style())) return;
  QApplication::setStyle(new AppStyle());
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  switch (element) {
    case PE_PanelLineEdit:
      if (isStandaloneLineEdit(widget)) {
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option); frame && frame->lineWidth <= 0) {
          painter->fillRect(option->rect, AppTheme::of(widget).inputDecoration.fillColor);  // frameless: fill only
        } else {
          drawTextField(painter, option->rect, option, widget);
        }
        return;
      }
      break;
    case PE_FrameLineEdit:
      if (isStandaloneLineEdit(widget)) return;  // drawn with the panel
      break;
    default:
      break;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void AppStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
  if (element == CE_ShapedFrame) {
    if (const auto* frame = qobject_cast<const QFrame*>(widget)) {
      const QFrame::Shape shape = frame->frameShape();
      if (shape == QFrame::HLine || shape == QFrame::VLine) {
        const DividerThemeData& divider = AppTheme::of(widget).divider;
        const QRect r = option->rect;
        const int t = qMax(1, qRound(divider.thickness));
        const QRect line = shape == QFrame::HLine ? QRect(r.left(), r.center().y() - t / 2, r.width(), t)
                                                  : QRect(r.center().x() - t / 2, r.top(), t, r.height());
        painter->fillRect(line, divider.color);
        return;
      }
      if (isTextArea(widget) && shape != QFrame::NoFrame) {
        drawTextField(painter, option->rect, option, widget);
        return;
      }
    }
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  if (metric == PM_DefaultFrameWidth && isTextArea(widget)) return kTextAreaFrameWidth;
  if (metric == PM_TextCursorWidth && widget && qobject_cast<const QLineEdit*>(widget) && widget->parentWidget() &&
      widget->parentWidget()->property(kOwnCaretProperty).toBool())
    return 0;
  return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                 const QWidget* widget) const {
  QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
  if (type == CT_LineEdit && isStandaloneLineEdit(widget)) s += QSize(2 * kLineEditPaddingH, 2 * kLineEditPaddingV);
  return s;
}

void AppStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  if (isStandaloneLineEdit(widget) && !widget->property(kOwnTextMarginsProperty).toBool())
    static_cast<QLineEdit*>(widget)->setTextMargins(kLineEditPaddingH - 2, 0, kLineEditPaddingH - 2, 0);
}
