/*
 * Shows one quadrant as a row of teeth and fills them from the read model. refresh() carries data
 * to the screen: it sets the ruler, sorts the findings of each tooth into stored ones and drafts,
 * hands them over as props and ends in _layoutTeeth(). The constructor and setProps() both finish
 * with refresh(), while a resize of the row runs _layoutTeeth() alone, as the findings have not
 * changed then.
 */
#include "odontogram/views/big_arch_view.h"

#include <QVBoxLayout>
#include <algorithm>

#include "odontogram/findings_repository.h"
#include "odontogram/views/big_tooth.h"
#include "odontogram/views/direction_compass.h"

// The row of teeth places its children itself: equal gaps, the first and the last tooth at the
// row's ends, vertically centred.
class BigArchView::Row : public QWidget {
 public:
  Row(BigArchView* view, QWidget* parent) : QWidget(parent), _view(view) {}

 protected:
  void resizeEvent(QResizeEvent*) override { _view->_layoutTeeth(); }

 private:
  BigArchView* _view;
};

BigArchView::BigArchView(FindingsRepository& repository, Props props, QWidget* parent)
    : BigArchView(static_cast<const FindingsRepositoryReadModel&>(repository), std::move(props), parent) {
  // The delegated constructor has built the ruler, row and teeth by now, so a change signal finds
  // a complete view.
  connect(&repository, &FindingsRepository::changed, this, &BigArchView::refresh);
}

BigArchView::BigArchView(const FindingsRepositoryReadModel& findings, Props props, QWidget* parent)
    : QWidget(parent), _findings(findings), _props(std::move(props)) {
  // A picture of the mouth: never mirrored.
  setLayoutDirection(Qt::LeftToRight);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kRulerGap);
  _ruler = new DirectionCompass({}, this);
  _row = new Row(this, this);
  _row->setFixedHeight(_props.height);
  column->addWidget(_ruler);
  column->addWidget(_row);
  // The teeth must exist before refresh(), which uses each pointer without a check.
  for (size_t i = 0; i < _teeth.size(); ++i) _teeth[i] = new BigTooth({}, _row);
  refresh();
}

void BigArchView::setProps(Props props) {
  _props = std::move(props);
  _row->setFixedHeight(_props.height);
  refresh();
}

const std::array<int, 8>& BigArchView::teethOf(Quadrant quadrant) {
  static const std::array<std::array<int, 8>, 4> teeth{{
      {18, 17, 16, 15, 14, 13, 12, 11},
      {21, 22, 23, 24, 25, 26, 27, 28},
      {31, 32, 33, 34, 35, 36, 37, 38},
      {48, 47, 46, 45, 44, 43, 42, 41},
  }};
  return teeth[static_cast<size_t>(Quadrant::Value(quadrant))];
}

// The 16 px are held back for the gaps. A row of 400 gives (400 - 16) / 8 = 48; a row of 300 gives
// 35, raised to 44; a row of 600 gives 73, lowered to 58.
int BigArchView::toothWidthFor(int rowWidth) {
  return std::clamp((rowWidth - 16) / 8, kMinToothWidth, kMaxToothWidth);
}

void BigArchView::refresh() {
  _ruler->setProps({.mesialIsRight = _props.quadrant == Quadrant::upperRight || _props.quadrant == Quadrant::lowerRight,
                    .quadrant = _props.quadrant});
  const int width = toothWidthFor(_row->width());
  const auto& fdis = teethOf(_props.quadrant);
  for (size_t i = 0; i < fdis.size(); ++i) {
    const int fdi = fdis[i];
    BigTooth::Props tooth{.fdi = fdi, .width = width, .height = kToothHeight};
    for (const Finding& f : _findings.forFdi(fdi)) (_findings.isDraft(f.id) ? tooth.drafts : tooth.stored).append(f);
    tooth.selected = _props.selectedTooth == fdi;
    tooth.onTap = [this, fdi] {
      if (_props.onToothTap) _props.onToothTap(fdi);
    };
    _teeth[i]->setProps(std::move(tooth));
  }
  _layoutTeeth();
}

void BigArchView::_layoutTeeth() {
  const int rowWidth = _row->width();
  const int width = toothWidthFor(rowWidth);
  // What the teeth leave over is split into seven gaps: a row of 400 with teeth of 48 leaves 16,
  // so about 2.29 each. At 300 the teeth need 8 * 44 = 352, the gap stays 0 and the last teeth run
  // past the row's end.
  const double gap = std::max(0.0, (rowWidth - 8.0 * width) / 7.0);
  for (size_t i = 0; i < _teeth.size(); ++i) {
    BigTooth* tooth = _teeth[i];
    // After refresh() the width already matches; only a resize that changes it costs a new
    // painter.
    if (tooth->props().width != width) {
      BigTooth::Props props = tooth->props();
      props.width = width;
      tooth->setProps(std::move(props));
    }
    const QSize size = tooth->sizeHint();
    // The box, not the widget, starts at the tooth's place: the ring margin reaches beyond it.
    const int x = static_cast<int>(std::lround(static_cast<double>(i) * (width + gap))) - BigTooth::kRingMargin;
    const int y = (_row->height() - size.height()) / 2;
    tooth->setGeometry(x, y, size.width(), size.height());
  }
}
