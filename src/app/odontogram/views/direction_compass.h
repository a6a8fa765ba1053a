// The ruler above the quadrant view: the quadrant's tag, then the distal and mesial words at the
// two ends with "midline" between them, the mesial word toward the midline. It describes screen
// positions, so it keeps this order whatever the layout direction.
#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

#include "odontogram/tooth.h"

class AppLocalizations;

class DirectionCompass : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    bool mesialIsRight = true;  // quadrants 1 and 4
    Quadrant quadrant = Quadrant::upperRight;
    // Unset: the theme's on-surface-variant (on-surface when it has none) and outline-variant,
    // read when painting.
    std::optional<QColor> textColor;
    std::optional<QColor> lineColor;
  };

  explicit DirectionCompass(Props props, QWidget* parent = nullptr);
  void setProps(Props props);
  const Props& props() const { return _props; }

  // "Q1 · UR" … "Q4 · LR".
  static QString quadrantTag(const AppLocalizations& l10n, Quadrant quadrant);
  QString leftWord() const;
  QString rightWord() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont _font(double letterSpacing) const;

  Props _props;
};
