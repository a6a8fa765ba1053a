/*
 * Draws text fields, divider lines and scroll bars from the theme found for each widget, and
 * passes whatever it does not handle to the Fusion base style. Text fields get their look in three
 * places that have to agree: polish sets the text margins, sizeFromContents adds the room, and
 * drawPrimitive or drawControl paints the outline. Scroll bars rest on one geometry function, so
 * painting and hit testing see the same thumb. ensureInstalled puts the style in place once an
 * application object exists.
 */
#include "ui/theme/app_style.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>

#include "ui/theme/app_theme.h"
#include "ui/theme/kv_tokens.h"

namespace {

// Text areas keep their viewport clear of the rounded corners.
constexpr int kTextAreaFrameWidth = 6;
// The horizontal padding is used twice, as extra width in sizeFromContents and as text margins in
// polish; change it here so both stay in step.
constexpr int kLineEditPaddingH = 12;
constexpr int kLineEditPaddingV = 8;

// A null widget gives false, because qobject_cast returns null for null.
bool isTextArea(const QWidget* w) { return qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w); }

// A line edit of its own; one inside a combo box or a spin box keeps that control's look.
bool isStandaloneLineEdit(const QWidget* w) {
  // Also turns away a null widget, so a line edit panel painted without one is left to Fusion.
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
  // Disabled wins over focus: the border becomes the on-surface colour at 12 % opacity whatever
  // was chosen above.
  if (!enabled) {
    border = theme.colorScheme.onSurface;
    border.setAlphaF(0.12);
  }
  // A pen is centred on its path, so half of it would fall outside the bounds and be clipped. With
  // a border of 1.5 the box shrinks by 0.75 on each side and the whole stroke stays inside.
  const double half = in.borderWidth / 2;
  const QRectF box = bounds.adjusted(half, half, -half, -half);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(QPen(border, in.borderWidth));
  painter->setBrush(in.filled ? in.fillColor : QColor(Qt::transparent));
  painter->drawRoundedRect(box, in.borderRadius, in.borderRadius);
  painter->restore();
}

// The thumb of a scroll bar of `length` pixels along its groove.
QRect scrollThumb(const QStyleOptionSlider& bar) {
  const bool vertical = bar.orientation == Qt::Vertical;
  const QRect groove = bar.rect;
  const int length = vertical ? groove.height() : groove.width();
  // Widened before subtracting: a bar running from a large negative minimum to a large positive
  // maximum would overflow int.
  const qint64 range = qint64(bar.maximum) - bar.minimum;
  int thumb = length;
  if (range > 0) {
    // The thumb takes the share of the groove that one page takes of the whole content. A groove
    // of 200 with a range of 300 and a page of 100 gives 100 * 200 / 400 = 50. With a range of
    // 1900 it would be 10, which the next line raises to 32.
    thumb = int(qint64(bar.pageStep) * length / (range + bar.pageStep));
    // The lower limit is capped at the groove's length, since qBound needs its minimum no larger
    // than its maximum. In a groove of 20 the thumb fills all 20.
    thumb = qBound(qMin(AppStyle::kScrollThumbMinLength, length), thumb, length);
  }
  // The position is spread over the space the thumb leaves free, so the thumb ends flush with the
  // groove at the maximum. With a groove of 200, a thumb of 50 and a range of 0 to 300, position
  // 150 gives an offset of 75.
  const int start = range > 0 ? QStyle::sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition,
                                                                length - thumb, bar.upsideDown)
                              : 0;
  return vertical ? QRect(groove.left(), groove.top() + start, groove.width(), thumb)
                  : QRect(groove.left() + start, groove.top(), thumb, groove.height());
}

}  // namespace

// The proxy style takes ownership of the Fusion style passed to it.
AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void AppStyle::ensureInstalled() {
  keyboard_focus::ensureInstalled();
  // Returning without an application leaves a later call free to install the style; the cast keeps
  // a repeated call from replacing an AppStyle already in place. The keyboard behaviour above is
  // requested on every call, ahead of this check.
  if (!qApp || qobject_cast<AppStyle*>(QApplication::style())) return;
  // QApplication takes ownership of the style.
  QApplication::setStyle(new AppStyle());
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  switch (element) {
    case PE_PanelLineEdit:
      if (isStandaloneLineEdit(widget)) {
        // A line edit with its frame turned off reports a line width of 0.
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
    case PE_FrameFocusRect:
      // A button shows keyboard focus with the kit's ring around its shape (keyboard_focus draws it
      // over every control), never the toolkit's box inside it.
      if (qobject_cast<const QAbstractButton*>(widget)) return;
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
        // A thickness that rounds to 0 still gives a visible line of one pixel.
        const int t = qMax(1, qRound(divider.thickness));
        const QRect line = shape == QFrame::HLine ? QRect(r.left(), r.center().y() - t / 2, r.width(), t)
                                                  : QRect(r.center().x() - t / 2, r.top(), t, r.height());
        painter->fillRect(line, divider.color);
        return;
      }
      // A text area with its frame switched off falls through to the base style and gets no
      // outline.
      if (isTextArea(widget) && shape != QFrame::NoFrame) {
        drawTextField(painter, option->rect, option, widget);
        return;
      }
    }
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const {
  if (control == CC_ScrollBar) {
    // The kit's scroll bar: no track, no arrows, a rounded thumb in the muted text colour.
    if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
      // Nothing to scroll: the bar keeps its place but paints nothing.
      if (bar->maximum <= bar->minimum) return;
      // Asked through subControlRect, as the hit test does, so the painted thumb and the one that
      // can be grabbed share a rectangle.
      const QRect handle = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
      const bool vertical = bar->orientation == Qt::Vertical;
      // (10 - 8) / 2 leaves 1 pixel on each long side; the two ends are drawn 2 pixels short. The
      // inset is only painted, so the part that takes the mouse is slightly larger than the
      // visible thumb.
      const int gap = (kScrollBarExtent - kScrollThumbBreadth) / 2;
      QRectF thumb = vertical ? QRectF(handle).adjusted(gap, 2, -gap, -2) : QRectF(handle).adjusted(2, gap, -2, -gap);
      QColor color = KvTokens::of(widget).mutedText;
      // The thumb darkens only when the pointer is on the thumb itself, not elsewhere on the bar.
      const bool active = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & (State_Sunken | State_MouseOver));
      color.setAlphaF(active ? 0.75 : 0.55);
      const double radius = (vertical ? thumb.width() : thumb.height()) / 2;
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      painter->setPen(Qt::NoPen);
      painter->setBrush(color);
      painter->drawRoundedRect(thumb, radius, radius);
      painter->restore();
      return;
    }
  }
  QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect AppStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                               const QWidget* widget) const {
  if (control == CC_ScrollBar) {
    if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
      const bool vertical = bar->orientation == Qt::Vertical;
      const QRect groove = bar->rect;
      const QRect thumb = scrollThumb(*bar);
      switch (subControl) {
        case SC_ScrollBarGroove:
          return groove;
        case SC_ScrollBarSlider:
          return thumb;
        case SC_ScrollBarSubPage:
          return vertical ? QRect(groove.left(), groove.top(), groove.width(), thumb.top() - groove.top())
                          : QRect(groove.left(), groove.top(), thumb.left() - groove.left(), groove.height());
        case SC_ScrollBarAddPage:
          // QRect's bottom() and right() are the last pixel inside, hence the + 1 for the start.
          // With a groove of 0 to 199 and a thumb of 0 to 49, this part starts at 50 and is 199 -
          // 49 = 150 long, with no gap or overlap.
          return vertical ? QRect(groove.left(), thumb.bottom() + 1, groove.width(), groove.bottom() - thumb.bottom())
                          : QRect(thumb.right() + 1, groove.top(), groove.right() - thumb.right(), groove.height());
        default:
          return {};  // no arrows, no first or last buttons
      }
    }
  }
  return QProxyStyle::subControlRect(control, option, subControl, widget);
}

QStyle::SubControl AppStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                   const QPoint& point, const QWidget* widget) const {
  if (control == CC_ScrollBar) {
    if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
      // These three parts cover the groove between them, so a miss means the point lies outside
      // the bar. The groove itself is not reported, as it would hide which side of the thumb was
      // pressed.
      for (const SubControl part : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage})
        if (subControlRect(control, bar, part, widget).contains(point)) return part;
      return SC_None;
    }
  }
  return QProxyStyle::hitTestComplexControl(control, option, point, widget);
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
  // The toolkit's menu on a scroll bar ("Scroll here", "Top", …) is not the kit's, nor translated.
  if (hint == SH_ScrollBar_ContextMenu) return 0;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  if (metric == PM_ScrollBarExtent) return kScrollBarExtent;
  // The same minimum that scrollThumb applies, so code asking the style for it agrees with the
  // thumb drawn.
  if (metric == PM_ScrollBarSliderMin) return kScrollThumbMinLength;
  if (metric == PM_DefaultFrameWidth && isTextArea(widget)) return kTextAreaFrameWidth;
  // The property is looked up on the direct parent only; a line edit nested deeper keeps its
  // normal cursor.
  if (metric == PM_TextCursorWidth && widget && qobject_cast<const QLineEdit*>(widget) && widget->parentWidget() &&
      widget->parentWidget()->property(kOwnCaretProperty).toBool())
    return 0;
  return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                 const QWidget* widget) const {
  QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
  // Adds 24 to the width and 16 to the height of the base size.
  if (type == CT_LineEdit && isStandaloneLineEdit(widget)) s += QSize(2 * kLineEditPaddingH, 2 * kLineEditPaddingV);
  return s;
}

void AppStyle::polish(QWidget* widget) {
  // The base style goes first, so the settings below have the last word.
  QProxyStyle::polish(widget);
  // Tab leaves a text area for the next control, as it leaves every other one: a tab character
  // typed into a note would hold the keyboard there.
  if (auto* text = qobject_cast<QTextEdit*>(widget)) text->setTabChangesFocus(true);
  if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) text->setTabChangesFocus(true);
  // A scroll area that holds views is no stop of Tab: Tab goes to the controls inside it, and the
  // area scrolls each one into sight as it comes.
  if (qobject_cast<QScrollArea*>(widget)) widget->setFocusPolicy(Qt::NoFocus);
  // QLineEdit keeps 2 pixels beside its text on its own, so a margin of 10 makes up the padding of
  // 12. The vertical padding needs no margin: it comes from the extra height in sizeFromContents.
  // The cast below relies on isStandaloneLineEdit having checked the type.
  if (isStandaloneLineEdit(widget) && !widget->property(kOwnTextMarginsProperty).toBool())
    static_cast<QLineEdit*>(widget)->setTextMargins(kLineEditPaddingH - 2, 0, kLineEditPaddingH - 2, 0);
}
