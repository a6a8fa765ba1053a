// A card: a rounded, bordered surface with a soft shadow, holding one view inside its padding.
// With an action the card is a button (the pointer, Space, Return and Enter press it, Tab reaches
// it) whose border turns to the accent colour while the pointer is over it; without one it takes
// neither clicks nor the focus. The outline lies inside the card's geometry by `shadowMargins`, the room its
// shadow needs.
#pragma once

#include <QMargins>
#include <QPointer>
#include <QVariantAnimation>
#include <QAbstractButton>
#include <functional>

class KvCard : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr double kRadius = 16;
  static constexpr int kHoverMs = 130;
  static constexpr QRgb kShadow = 0x0A1F1916;

  struct Props {
    QMargins padding = QMargins(24, 24, 24, 24);
    std::function<void()> onTap;  // none: no tap target, no hover
    bool clip = false;            // clips the content to the rounded outline
  };

  // Takes ownership of `child`.
  KvCard(QWidget* child, Props props, QWidget* parent = nullptr);

  static QMargins shadowMargins() { return {2, 1, 2, 3}; }

  QWidget* child() const { return _child; }
  const Props& props() const { return _props; }
  void setProps(Props props);

  bool isHovered() const { return _hovered; }
  // The outline inside the card's geometry.
  QRectF outline() const;
  // The border colour drawn now (it moves between the line and accent colours while hovered).
  QColor borderColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  // Keys are the card's only while it has the focus itself: those its content leaves (an arrow a
  // list did not use, a Space) go on to the views around it, as they did before it was a button.
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class BorderOverlay;

  void applyProps();
  void setHovered(bool hovered);
  void updateClip();

  QPointer<QWidget> _child;
  Props _props;
  bool _hovered = false;
  double _hoverProgress = 0;
  QVariantAnimation _hoverAnimation;
  BorderOverlay* _overlay;
};
