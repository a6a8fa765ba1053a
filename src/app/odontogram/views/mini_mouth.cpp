/*
 * Draws a small map of the mouth: two rows of two quadrant cells with a labelled midline between
 * them. Each cell paints its tag, its number of findings and eight tooth dots, reading the
 * findings anew at every paint, so a change in the data needs no more than a repaint. A click is
 * passed on as a quadrant through the props; the highlighted cell follows the props too and does
 * not move until the owner sets new ones. Left and right are laid out by hand, so the map does not
 * flip in a right-to-left interface, while the tag and count inside a cell do.
 */
#include "odontogram/views/mini_mouth.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "odontogram/finding_type_meta.h"
#include "odontogram/findings_repository.h"
#include "odontogram/views/big_arch_view.h"
#include "odontogram/views/direction_compass.h"
#include "ui/theme/app_theme.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "odontogram/views/chart_view_colors.h"

namespace {

constexpr double kCellSide = 10;
constexpr double kCellTopBottom = 8;
constexpr double kStripGap = 6;
constexpr double kDotSpace = 1;
constexpr int kDividerHeight = 36;
constexpr int kRowGap = 8;
constexpr int kBoxPadding = 12;

QColor highest(const AppColorScheme& s) {
  // A theme may leave this colour unset, which shows as an invalid QColor; the plain surface
  // colour then stands in.
  return s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest : s.surface;
}

QFont textFont(const QWidget* w, double size, int weight, double spacing = 0) {
  return TextStyle{.fontSize = size, .fontWeight = weight, .letterSpacing = spacing}.font(w->font());
}

// A row of two cells with a short vertical line between them, left and right on the screen
// whatever the layout direction.
class CellRow : public QWidget {
 public:
  // Takes both cells over as children, so the row owns them and their coordinates are relative to
  // it.
  CellRow(QuadrantCell* left, QuadrantCell* right, QWidget* parent) : QWidget(parent), _left(left), _right(right) {
    left->setParent(this);
    right->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  bool hasHeightForWidth() const override { return true; }
  // One pixel goes to the divider and the rest is halved: 301 wide gives 150 for each cell. Asking
  // the left cell is enough, since a cell's height depends on its width and fonts and not on its
  // findings.
  int heightForWidth(int w) const override { return _left->heightForWidth(std::max(0, (w - 1) / 2)); }
  QSize sizeHint() const override { return {2 * _left->sizeHint().width() + 1, _left->sizeHint().height()}; }
  QSize minimumSizeHint() const override { return {2 * _left->minimumSizeHint().width() + 1, 0}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int half = (width() - 1) / 2;
    _left->setGeometry(0, 0, half, height());
    // The right cell is placed from the right edge, so an odd pixel falls into the gap. At 301
    // wide the cells start at 0 and 151 with the line at 150; at 300 each is 149 wide and the
    // right one starts at 151.
    _right->setGeometry(width() - half, 0, half, height());
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int x = (width() - 1) / 2;
    p.fillRect(QRect(x, (height() - kDividerHeight) / 2, 1, kDividerHeight),
               AppTheme::of(this).colorScheme.outlineVariant);
  }

 private:
  QuadrantCell* _left;
  QuadrantCell* _right;
};

// A line, "midline", a line.
class MidlineRow : public QWidget {
 public:
  using QWidget::QWidget;
  QSize sizeHint() const override {
    return {120, static_cast<int>(std::ceil(QFontMetricsF(_font()).height()))};
  }
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const AppColorScheme& s = AppTheme::of(this).colorScheme;
    const QFont font = _font();
    const QFontMetricsF m(font);
    const QString word = l10n::catalogueFor(this).odo_midline();
    const double wordWidth = m.horizontalAdvance(word);
    // The 16 is a gap of 8 on either side of the word. In a row 200 wide with a word of 40, each
    // line is 72 long, the word runs from 80 to 120 and the second line starts at 128. If the word
    // leaves no room, the lines shrink to nothing.
    const double line = std::max(0.0, (width() - wordWidth - 16) / 2);
    const double y = std::floor(height() / 2.0);
    p.fillRect(QRectF(0, y, line, 1), s.outlineVariant);
    p.fillRect(QRectF(width() - line, y, line, 1), s.outlineVariant);
    p.setFont(font);
    p.setPen(mutedText(s));
    // drawText with a point expects the baseline, so the ascent is added to the top of the centred
    // text.
    p.drawText(QPointF(line + 8, (height() - m.height()) / 2 + m.ascent()), word);
  }

 private:
  // Shared by the size hint and the painting, so the reserved height fits the word that is drawn.
  QFont _font() const { return textFont(this, 8.5, 700, 1.2); }
};

}  // namespace

ToothDotStyle ToothDotStyle::of(const QList<Finding>& findings, const QColor& borderColor, const QColor& emptyColor,
                                bool active) {
  // A missing tooth wins wherever it stands in the list: it is drawn as an empty outline even when
  // other findings come first. Otherwise the first finding gives the colour, and a tooth without
  // findings gets a faint fill, stronger in the active quadrant.
  for (const Finding& f : findings)
    if (f.type == FindingType::missing) return {Qt::transparent, borderColor};
  if (!findings.isEmpty()) return {FindingTypeMeta::color(findings.first().type), Qt::transparent};
  return {withAlpha(emptyColor, active ? 0.9 : 0.55), Qt::transparent};
}

// ---- QuadrantCell ----

QuadrantCell::QuadrantCell(Quadrant quadrant, const FindingsRepositoryReadModel& findings, QWidget* parent)
    : QAbstractButton(parent), _quadrant(quadrant), _findings(findings) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover, true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // The cell paints its tag itself and never sets a button text, so assistive tools need the name
  // given here.
  setAccessibleName(DirectionCompass::quadrantTag(l10n::catalogueFor(this), quadrant));
}

void QuadrantCell::setActive(bool active) {
  if (_active == active) return;
  _active = active;
  update();
}

QString QuadrantCell::countText() const {
  const int count = _findings.countInQuadrant(_quadrant);
  return count > 0 ? QString::number(count) : QStringLiteral("—");
}

static double headerHeight(const QWidget* w) {
  // The taller of tag and badge counts, whether or not a badge is shown, so a cell keeps its
  // height when its count goes to or from zero. The 2 must match the padding added to the pill in
  // paintEvent.
  const double tag = QFontMetricsF(textFont(w, 10, 800, 0.5)).height();
  const double badge = QFontMetricsF(textFont(w, 10.5, 800)).height() + 2;
  return std::max(tag, badge);
}

QSize QuadrantCell::sizeHint() const {
  const int w = 180;
  return {w, heightForWidth(w)};
}

QSize QuadrantCell::minimumSizeHint() const { return {80, heightForWidth(80)}; }

QRectF QuadrantCell::_stripRect() const {
  const double top = kCellTopBottom + headerHeight(this) + kStripGap;
  const double w = std::max(0.0, width() - 2 * kCellSide);
  // The width is split into eight shares with 1 of space on both sides of each dot, and the dot is
  // as high as it is wide. A cell 180 wide has a strip of 160, shares of 20 and dots of 18.
  // heightForWidth repeats this sum, so the two must change together.
  const double dot = std::max(0.0, w / 8 - 2 * kDotSpace);
  return {kCellSide, top, w, dot};
}

QPointF QuadrantCell::dotCentre(int index) const {
  const QRectF strip = _stripRect();
  const double share = strip.width() / 8;
  // In a cell 180 wide, index 0 is centred at x 20 and index 7 at x 160. The index counts from the
  // left of the screen.
  return {strip.left() + share * (index + 0.5), strip.center().y()};
}

void QuadrantCell::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void QuadrantCell::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void QuadrantCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  const AppColorScheme& s = AppTheme::of(this).colorScheme;
  const bool rtl = layoutDirection() == Qt::RightToLeft;

  if (isDown() || _hovered) {
    QPainterPath ink;
    ink.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(ink, withAlpha(s.onSurface, isDown() ? 0.1 : 0.04));
  }

  // Header: the tag at the start, the count at the end.
  const double header = headerHeight(this);
  const QRectF headerRect(kCellSide, kCellTopBottom, width() - 2 * kCellSide, header);
  const QFont tagFont = textFont(this, 10, 800, 0.5);
  p.setFont(tagFont);
  p.setPen(_active ? s.primary : mutedText(s));
  // Absolute: the painter would otherwise mirror the already mirrored side back in right-to-left.
  p.drawText(headerRect, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
             DirectionCompass::quadrantTag(l10n::catalogueFor(this), _quadrant));

  const int count = _findings.countInQuadrant(_quadrant);
  if (count > 0) {
    const QFont font = textFont(this, 10.5, 800);
    const QFontMetricsF m(font);
    const QString text = QString::number(count);
    // Leaves 7 beside the digits on each side and 1 above and below.
    const QSizeF pill(m.horizontalAdvance(text) + 14, m.height() + 2);
    // Rectangles are not mirrored by the painter, so the end side has to be picked here.
    const double x = rtl ? headerRect.left() : headerRect.right() - pill.width();
    const QRectF box(QPointF(x, headerRect.center().y() - pill.height() / 2), pill);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    p.fillPath(path, _active ? s.primary : highest(s));
    p.setFont(font);
    p.setPen(_active ? s.onPrimary : s.onSurface);
    p.drawText(box, Qt::AlignCenter, text);
  } else {
    p.setFont(textFont(this, 11, 700));
    p.setPen(withAlpha(mutedText(s), 0.5));
    p.drawText(headerRect, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight),
               QStringLiteral("—"));
  }

  // The strip: always from the left, as the mouth is seen.
  const QRectF strip = _stripRect();
  const double share = strip.width() / 8;
  const auto& teeth = BigArchView::teethOf(_quadrant);
  for (int i = 0; i < 8; ++i) {
    // The style is worked out for each tooth at paint time, so no colours are kept that could go
    // stale.
    const ToothDotStyle style =
        ToothDotStyle::of(_findings.forFdi(teeth[static_cast<size_t>(i)]), s.outlineVariant, highest(s), _active);
    const QRectF dot(strip.left() + share * i + kDotSpace, strip.top(), share - 2 * kDotSpace, strip.height());
    QPainterPath path;
    // Pulled in by half a pixel so that the outline, 1 wide and centred on the path, stays within
    // the dot's rectangle.
    path.addRoundedRect(dot.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.fillPath(path, style.fill);
    if (style.border.alpha() > 0) p.strokePath(path, QPen(style.border, 1));
  }
}

int QuadrantCell::heightForWidth(int width) const {
  const double strip = std::max(0.0, (width - 2 * kCellSide) / 8 - 2 * kDotSpace);
  // Rounded up, so the strip is not cut off at the bottom when the font heights are fractional.
  return static_cast<int>(std::ceil(2 * kCellTopBottom + headerHeight(this) + kStripGap + strip));
}

// ---- MiniMouth ----

MiniMouth::MiniMouth(FindingsRepository& repository, Props props, QWidget* parent)
    : MiniMouth(static_cast<const FindingsRepositoryReadModel&>(repository), std::move(props), parent) {
  // This overload alone follows changes by itself. An owner that passes just the read model must
  // call refresh() when the findings change.
  connect(&repository, &FindingsRepository::changed, this, &MiniMouth::refresh);
}

MiniMouth::MiniMouth(const FindingsRepositoryReadModel& findings, Props props, QWidget* parent)
    : QWidget(parent), _props(std::move(props)) {
  for (Quadrant q : {Quadrant::upperRight, Quadrant::upperLeft, Quadrant::lowerLeft, Quadrant::lowerRight}) {
    auto* cell = new QuadrantCell(q, findings, this);
    connect(cell, &QAbstractButton::clicked, this, [this, q] {
      if (_props.onSelect) _props.onSelect(q);
    });
    // Stored under the quadrant's enum value, which is how refresh() and the rows below reach the
    // cells; the rows can be built only after this loop.
    _cells[static_cast<size_t>(Quadrant::Value(q))] = cell;
  }
  auto* column = new QVBoxLayout(this);
  // The extra 1 keeps the content clear of the border drawn in paintEvent.
  column->setContentsMargins(kBoxPadding + 1, kBoxPadding + 1, kBoxPadding + 1, kBoxPadding + 1);
  column->setSpacing(kRowGap);
  // The mouth is seen from the front, so the patient's right side is on the left of the screen in
  // both rows.
  column->addWidget(new CellRow(cell(Quadrant::upperRight), cell(Quadrant::upperLeft), this));
  column->addWidget(new MidlineRow(this));
  column->addWidget(new CellRow(cell(Quadrant::lowerRight), cell(Quadrant::lowerLeft), this));
  refresh();
}

void MiniMouth::setProps(Props props) {
  _props = std::move(props);
  refresh();
}

void MiniMouth::refresh() {
  for (QuadrantCell* c : _cells) {
    c->setActive(c->quadrant() == _props.activeQuadrant);
    // setActive repaints only when the highlight changes, so this call is what brings changed
    // findings onto the screen.
    c->update();
  }
}

void MiniMouth::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const AppColorScheme& s = AppTheme::of(this).colorScheme;
  QPainterPath box;
  box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  p.fillPath(box, s.surface);
  p.strokePath(box, QPen(s.outlineVariant, 1));
}
