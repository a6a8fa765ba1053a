/*
 * Turns two theme colours and a dark flag into SVG text and paints that text into a square widget.
 * Each paint builds the text again for the theme in force, but the renderer parses it only when it
 * differs from the text loaded last, so a new theme shows at the next paint.
 */
#include "ui/kv/kv_logo_mark.h"

#include <QPainter>
#include <QSvgRenderer>

#include "base/text/hex_fmt.h"
#include "ui/theme/app_theme.h"

namespace kv_logo {

namespace {

// "#" and the red, green and blue bytes in lower-case hexadecimal; the alpha byte is left out.
QString hex(const QColor& color) {
  const QRgb rgb = color.rgb();
  return QStringLiteral("#") + hex_fmt::lowerHexBytes({qRed(rgb), qGreen(rgb), qBlue(rgb)});
}

}  // namespace

QString svg(const QColor& primary, const QColor& surface, bool dark) {
  // The three values are put in together in one pass; `%1` fills two places, the disc and the
  // tooth's outline.
  return QStringLiteral(
             "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 48 48\">"
             "<circle cx=\"24\" cy=\"24\" r=\"22\" fill=\"%1\" fill-opacity=\"%2\"/>"
             "<path d=\"M24 10 C 16.5 10, 12 16, 12.6 23.5 C 13.2 31, 15 38, 16.5 42 C 17.4 44.6, 20.4 46, 22.4 43 "
             "C 23.4 41.4, 23.6 39, 24 39 C 24.4 39, 24.6 41.4, 25.6 43 C 27.6 46, 30.6 44.6, 31.5 42 "
             "C 33 38, 34.8 31, 35.4 23.5 C 36 16, 31.5 10, 24 10 Z\" fill=\"%3\" stroke=\"%1\" stroke-width=\"2.2\"/>"
             "</svg>")
      .arg(hex(primary), dark ? QStringLiteral("0.18") : QStringLiteral("0.12"), hex(surface));
}

}  // namespace kv_logo

KvLogoMark::KvLogoMark(Props props, QWidget* parent)
    : QWidget(parent), _props(props), _renderer(new QSvgRenderer(this)) {
  setFixedSize(_props.size, _props.size);
}

void KvLogoMark::setProps(Props props) {
  _props = props;
  setFixedSize(_props.size, _props.size);
  update();
}

QString KvLogoMark::currentSvg() const {
  const AppTheme& theme = AppTheme::of(this);
  return kv_logo::svg(theme.colorScheme.primary, theme.colorScheme.surface, theme.isDark());
}

void KvLogoMark::paintEvent(QPaintEvent*) {
  const QString image = currentSvg();
  // `_renderedSvg` starts empty, so the first paint loads. A new size alone needs no reload, as
  // the drawing is scaled below.
  if (image != _renderedSvg) {
    _renderedSvg = image;
    _renderer->load(image.toUtf8());
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  _renderer->render(&painter, QRectF(0, 0, _props.size, _props.size));
}
