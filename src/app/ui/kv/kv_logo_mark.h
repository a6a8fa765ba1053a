// The product's mark: a tooth outline on a tinted disc, drawn from a vector image made for the
// current theme.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QWidget>

class QSvgRenderer;

namespace kv_logo {

// The vector image (SVG text) of the mark in the given colours: the disc in `primary` at 12 %
// (18 % on a dark theme), the tooth filled with `surface` and outlined in `primary`.
QString svg(const QColor& primary, const QColor& surface, bool dark);

}  // namespace kv_logo

class KvLogoMark : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    int size = 20;
  };

  explicit KvLogoMark(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);
  // The image drawn for the theme that applies now.
  QString currentSvg() const;

  QSize sizeHint() const override { return {_props.size, _props.size}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Props _props;
  QString _renderedSvg;
  QSvgRenderer* _renderer;
};
