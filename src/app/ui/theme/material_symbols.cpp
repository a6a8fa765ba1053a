#include "ui/theme/material_symbols.h"
#include "ui/ui_log.h"

#include <QDebug>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>

namespace material_symbols {

QString family() {
  static QString registered;
  static bool tried = false;
  if (tried || !qGuiApp) return registered;
  tried = true;
  const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/theme/icons/material-symbols-rounded.woff2"));
  const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) {
    qCWarning(lcUi).noquote() << "Icon font registration failed: material-symbols-rounded.woff2";
    return registered;
  }
  registered = families.first();
  return registered;
}

QFont font(double pixelSize) {
  QFont f(family());
  f.setPixelSize(qMax(1, qRound(pixelSize)));
  f.setStyleStrategy(QFont::NoFontMerging);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color) {
  painter.save();
  painter.setFont(font(qMin(rect.width(), rect.height())));
  painter.setPen(color);
  // The names are ligatures: never mirrored, whatever the layout direction.
  painter.setLayoutDirection(Qt::LeftToRight);
  painter.drawText(rect, Qt::AlignCenter, name);
  painter.restore();
}

QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio) {
  QPixmap pm(QSize(size, size) * devicePixelRatio);
  pm.setDevicePixelRatio(devicePixelRatio);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::TextAntialiasing);
  paint(p, QRectF(0, 0, size, size), name, color);
  return pm;
}

QIcon icon(const QString& name, const QColor& color, const QColor& disabledColor, int size) {
  QIcon icon;
  for (qreal dpr : {1.0, 2.0}) {
    icon.addPixmap(pixmap(name, color, size, dpr), QIcon::Normal);
    icon.addPixmap(pixmap(name, disabledColor, size, dpr), QIcon::Disabled);
  }
  return icon;
}

}  // namespace material_symbols
