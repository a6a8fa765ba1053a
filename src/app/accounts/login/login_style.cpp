/*
 * Builds the buttons, labels and icons of the login card and the style sheet text that colours
 * them. Theme colours pass through css() into sheet rules. filledButton() only marks its button
 * with a property and takes its background from the sheet of loginCardButtonStyle(), which an
 * ancestor or the button itself has to supply, while textButton() carries a sheet of its own. The
 * factories read the theme once, when a control is made.
 */
#include "accounts/login/login_style.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "ui/theme/app_style.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/material_symbols.h"
#include "ui/theme/color_alpha.h"

namespace login_style {

QString css(const QColor& color) {
  // Opaque colours take the short hex form. The rest give alpha on Qt's 0 to 255 scale, not as a
  // fraction: black at alpha 128 becomes rgba(0, 0, 0, 128).
  if (color.alpha() == 255) return color.name(QColor::HexRgb);
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(color.alpha());
}

QColor withOpacity(QColor color, double opacity) { return withScaledAlpha(color, opacity); }

QString loginCardButtonStyle(const AppColorScheme& cs) {
  // One arg() call fills all five places in a single pass; darker(108) divides the brightness by
  // 1.08 for the hover colour.
  return QStringLiteral(
             "QPushButton[loginFilled=\"true\"] { background: %1; color: %2; border: none; border-radius: 14px;"
             " padding: 12px 18px; font-weight: 600; }\n"
             "QPushButton[loginFilled=\"true\"]:hover { background: %3; }\n"
             "QPushButton[loginFilled=\"true\"]:disabled { background: %4; color: %5; }\n")
      .arg(css(cs.primary), css(cs.onPrimary), css(cs.primary.darker(108)), css(withOpacity(cs.primary, 0.42)),
           css(withOpacity(cs.onPrimary, 0.72)));
}

TextStyle eyebrowStyle(const TextStyle& base, const QColor& color, const QLocale& locale) {
  // Spacing would pull joined letters apart. The capitals are left to the caller, as only the
  // style is set here, not the text.
  const bool joined = locale.script() == QLocale::ArabicScript;
  return base.merge(TextStyle{{}, 12, 700, joined ? 0.0 : 1.6, color});
}

namespace {

// A filled button that keeps its icon and text together in the middle, the icon on the side where
// reading starts. (The toolkit's own label puts a right-to-left icon and its text at opposite
// ends.) The style sheet still draws the background, and gives the font and the text colours.
class FilledButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  // The style draws just the bevel; icon, gap and text are then centred as one block. In an area
  // 200 wide, a 20 px icon, the 8 px gap and 72 px of text start at 50: left to right the icon is
  // at 50 and the text at 78, right to left the text is at 50 and the icon at 130.
  void paintEvent(QPaintEvent*) override {
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    p.drawControl(QStyle::CE_PushButtonBevel, option);
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const bool hasIcon = !option.icon.isNull();
    const int iconWidth = hasIcon ? option.iconSize.width() : 0;
    const int gap = hasIcon && !option.text.isEmpty() ? 8 : 0;
    // Shortened before it is measured, so that the block is centred by what is shown; qMax keeps
    // the width from going negative on a very narrow button.
    const QString text = fontMetrics().elidedText(option.text, Qt::ElideRight, qMax(0, area.width() - iconWidth - gap));
    const int textWidth = fontMetrics().horizontalAdvance(text);
    const int start = area.left() + (area.width() - iconWidth - gap - textWidth) / 2;
    const bool rtl = option.direction == Qt::RightToLeft;
    const int iconX = rtl ? start + textWidth + gap : start;
    const int textX = rtl ? start : start + iconWidth + gap;
    if (hasIcon) {
      const QPixmap pixmap = option.icon.pixmap(option.iconSize, devicePixelRatioF(),
                                                isEnabled() ? QIcon::Normal : QIcon::Disabled);
      // An icon may return a pixmap smaller than asked for, so its logical size is centred in the
      // slot.
      const QSize logical = pixmap.deviceIndependentSize().toSize();
      p.drawPixmap(iconX + (iconWidth - logical.width()) / 2, area.top() + (area.height() - logical.height()) / 2, pixmap);
    }
    style()->drawItemText(&p, QRect(textX, area.top(), textWidth + 1, area.height()), Qt::AlignCenter, palette(),
                          isEnabled(), text, QPalette::ButtonText);
    if (option.state & QStyle::State_HasFocus) {
      QStyleOptionFocusRect focus;
      // Assigning only the base part copies state and palette but leaves the focus option its own
      // type and version.
      focus.QStyleOption::operator=(option);
      focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
      p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
  }
};

}  // namespace

QAbstractButton* filledButton(QWidget* parent, const QString& objectName, const QString& iconName) {
  auto* button = new FilledButton(parent);
  button->setObjectName(objectName);
  // The sheet's selector matches on this property when Qt polishes the widget, so it has to be set
  // before then.
  button->setProperty("loginFilled", true);
  // In a dialog an auto-default button would react to Enter, which the fields use to move on or to
  // submit.
  button->setAutoDefault(false);
  button->setCursor(Qt::PointingHandCursor);
  button->setMinimumHeight(46);
  button->setProperty(AppStyle::kCornerRadiusProperty, 14);  // the style sheet's radius: the focus ring follows it
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  const AppTheme& theme = AppTheme::of(parent);
  theme.textTheme.labelLarge.withWeight(600).applyTo(button);
  if (!iconName.isEmpty()) {
    setButtonIcon(button, iconName, theme.colorScheme.onPrimary, withOpacity(theme.colorScheme.onPrimary, 0.72));
  }
  return button;
}

QAbstractButton* textButton(QWidget* parent, const QString& objectName) {
  auto* button = new QPushButton(parent);
  button->setObjectName(objectName);
  button->setFlat(true);
  button->setAutoDefault(false);
  button->setCursor(Qt::PointingHandCursor);
  const AppTheme& theme = AppTheme::of(parent);
  const AppColorScheme& cs = theme.colorScheme;
  theme.textTheme.labelLarge.applyTo(button);
  button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: %1;"
                                       " padding: 8px 12px; border-radius: 18px; }\n"
                                       "QPushButton:hover { background: %2; }\n"
                                       "QPushButton:disabled { color: %3; }")
                            .arg(css(cs.primary), css(withOpacity(cs.primary, 0.08)),
                                 css(withOpacity(cs.onSurface, 0.38))));
  return button;
}

QLabel* textLabel(QWidget* parent, const QString& objectName, const TextStyle& style, Qt::Alignment alignment) {
  auto* label = new QLabel(parent);
  label->setObjectName(objectName);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  if (alignment) label->setAlignment(alignment);
  style.applyTo(label);
  return label;
}

void setButtonIcon(QAbstractButton* button, const QString& iconName, const QColor& color, const QColor& disabledColor,
                   int size) {
  button->setIcon(material_symbols::icon(iconName, color, disabledColor, size));
  button->setIconSize(QSize(size, size));
}

namespace {

QPixmap applePixmap(const QColor& color, int size, qreal dpr) {
  // With the ratio set, the painter works in logical units: size 20 at ratio 2 gives 40 by 40
  // pixels, still drawn on a 20 by 20 grid.
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 20.0, size / 20.0);
  QPainterPath left;
  left.addEllipse(QRectF(2.5, 5.5, 9.5, 13));
  QPainterPath right;
  right.addEllipse(QRectF(8, 5.5, 9.5, 13));
  // Merged before filling, since the ellipses overlap between x 8 and 12: a translucent colour
  // would come out denser there if each were filled alone.
  const QPainterPath body = left.united(right);
  p.fillPath(body, color);
  QPainterPath leaf;
  leaf.moveTo(10, 5.5);
  leaf.cubicTo(10, 3, 12, 1.2, 14.8, 1.2);
  leaf.cubicTo(14.6, 3.6, 12.8, 5.2, 10, 5.5);
  p.fillPath(leaf, color);
  return pm;
}

}  // namespace

QIcon appleIcon(const QColor& color, const QColor& disabledColor, int size) {
  QIcon icon;
  // A pixmap for each scale and state lets QIcon pick a sharp one on normal and high-density
  // screens.
  for (qreal dpr : {1.0, 2.0}) {
    icon.addPixmap(applePixmap(color, size, dpr), QIcon::Normal);
    icon.addPixmap(applePixmap(disabledColor, size, dpr), QIcon::Disabled);
  }
  return icon;
}

}  // namespace login_style
