// The whole mouth in miniature above the quadrant view: four cells, each with its quadrant tag,
// the number of findings shown in it (drafts included) and a strip of eight dots coloured by each
// tooth's newest finding. A tapped cell is reported through `onSelect`.
//
// The cells and the strips are a picture of the mouth seen facing the patient (quadrant 1 at the
// top left), so they keep that arrangement whatever the layout direction; the tag and the count
// of a cell follow the direction like any row of text.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <array>
#include <functional>

#include "odontogram/finding.h"
#include "odontogram/findings_read_model.h"
#include "odontogram/tooth.h"

class FindingsRepository;

// How one tooth's dot is drawn.
struct ToothDotStyle {
  QColor fill;    // transparent: no fill
  QColor border;  // transparent: no border

  // Missing (stored or draft) wins and leaves the dot hollow; else the newest finding's colour;
  // else the empty colour, brighter in the active quadrant.
  static ToothDotStyle of(const QList<Finding>& findings, const QColor& borderColor, const QColor& emptyColor,
                          bool active);
};

// One quadrant's cell: tag, count badge and the strip of dots.
class QuadrantCell : public QAbstractButton {
  Q_OBJECT
 public:
  QuadrantCell(Quadrant quadrant, const FindingsRepositoryReadModel& findings, QWidget* parent = nullptr);

  Quadrant quadrant() const { return _quadrant; }
  void setActive(bool active);
  bool isActive() const { return _active; }

  // What the badge shows: the count, or "—" for none.
  QString countText() const;
  // The centre of the dot of the i-th tooth from the left.
  QPointF dotCentre(int index) const;

  // The dots are square, so the cell's height follows its width.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QRectF _stripRect() const;

  Quadrant _quadrant;
  const FindingsRepositoryReadModel& _findings;
  bool _active = false;
  bool _hovered = false;
};

class MiniMouth : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    Quadrant activeQuadrant = Quadrant::upperRight;
    std::function<void(Quadrant)> onSelect;
  };

  // Follows the repository: redraws whenever it changes.
  MiniMouth(FindingsRepository& repository, Props props, QWidget* parent = nullptr);
  // Over a read model that tells no changes: the owner calls `refresh` after each.
  MiniMouth(const FindingsRepositoryReadModel& findings, Props props, QWidget* parent = nullptr);

  void setProps(Props props);
  const Props& props() const { return _props; }
  void refresh();

  QuadrantCell* cell(Quadrant quadrant) const { return _cells[static_cast<size_t>(Quadrant::Value(quadrant))]; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Props _props;
  std::array<QuadrantCell*, 4> _cells{};
};
