/*
 * Draws a name's initials over a tinted circle. The constructor and setProps() fix the widget's
 * size and accessible name from the props, while painting reads the props and the theme anew each
 * time.
 */
#include "ui/kv/kv_avatar.h"

#include <QPainter>

#include "base/text/text_fmt.h"
#include "ui/kv/kv_color.h"
#include "ui/kv/kv_paint.h"
#include "ui/theme/app_theme.h"

KvAvatar::KvAvatar(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setFixedSize(_props.size, _props.size);
  setAccessibleName(_props.name);
}

void KvAvatar::setProps(Props props) {
  _props = std::move(props);
  setFixedSize(_props.size, _props.size);
  setAccessibleName(_props.name);
  update();
}

QString KvAvatar::shownText() const { return text_fmt::initials(_props.name); }

void KvAvatar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const AppTheme& theme = AppTheme::of(this);
  const QColor primary = theme.colorScheme.primary;
  painter.setPen(Qt::NoPen);
  // The tint is a little stronger on a dark theme.
  painter.setBrush(kvWithOpacity(primary, theme.isDark() ? 0.18 : 0.12));
  painter.drawEllipse(QRectF(0, 0, _props.size, _props.size));
  painter.setPen(primary);
  // The text grows with the badge: the default size of 36 gives 0.36 * 36 = 12.96.
  painter.setFont(kv_paint::font(this, 0.36 * _props.size, 700, 0.3));
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shownText());
}
