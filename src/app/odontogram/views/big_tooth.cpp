/*
 * Wraps the tooth drawing in a button with its number and a spoken name. New props go through
 * _rebuild(), which resolves findings, selection and theme colours into a painter and renews the
 * accessible name; paintEvent() then draws the number and leaves the box to that painter. Because
 * the colours are fixed inside the painter, it has to be rebuilt when the theme changes.
 * toothRect(), sizeHint() and the label position share the same margins and label height and must
 * be changed together.
 */
#include "odontogram/views/big_tooth.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include "ui/theme/app_theme.h"
#include "ui/theme/kv_text.h"
#include "odontogram/views/finding_type_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"

namespace {

QString quadrantWords(const AppLocalizations& l10n, Quadrant quadrant) {
  switch (Quadrant::Value(quadrant)) {
    case Quadrant::upperRight: return l10n.odo_toothUpperRight();
    case Quadrant::upperLeft: return l10n.odo_toothUpperLeft();
    case Quadrant::lowerLeft: return l10n.odo_toothLowerLeft();
    case Quadrant::lowerRight: return l10n.odo_toothLowerRight();
  }
  return {};
}

// The last digit of the number is the place counted from the midline, so 16, 26, 36 and 46 all
// give 6, the first molar. A last digit of 0 or 9 gives an empty text.
QString classWords(const AppLocalizations& l10n, int fdi) {
  switch (fdi % 10) {
    case 1: return l10n.odo_toothCentralIncisor();
    case 2: return l10n.odo_toothLateralIncisor();
    case 3: return l10n.odo_toothCanine();
    case 4: return l10n.odo_toothFirstPremolar();
    case 5: return l10n.odo_toothSecondPremolar();
    case 6: return l10n.odo_toothFirstMolar();
    case 7: return l10n.odo_toothSecondMolar();
    case 8: return l10n.odo_toothThirdMolar();
  }
  return {};
}

QString typeWords(const AppLocalizations& l10n, const Finding& finding) {
  return findingTypeLabel(l10n, finding.type).toLower();
}

QColor labelMuted(const AppColorScheme& scheme) {
  return scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
}

}  // namespace

BigTooth::BigTooth(Props props, QWidget* parent) : QAbstractButton(parent), _props(std::move(props)) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_props.onTap) _props.onTap();
  });
  _rebuild();
}

void BigTooth::setProps(Props props) {
  // Compared before the move, since _props holds the new size afterwards. Only these two props
  // enter sizeHint(), so other changes need no new layout.
  const bool resized = props.width != _props.width || props.height != _props.height;
  _props = std::move(props);
  if (resized) updateGeometry();
  _rebuild();
}

// Stored findings are named with their surfaces, drafts by type alone. The draft wording wraps the
// finished label, so a tooth that has drafts and nothing stored still says that it has no findings
// before it lists the drafts.
QString BigTooth::accessibilityLabel(const AppLocalizations& l10n, int fdi, const QList<Finding>& stored,
                                     const QList<Finding>& drafts) {
  const QString separator = l10n.odo_toothListSeparator();
  QStringList findings;
  for (const Finding& f : stored)
    findings << (f.surfaces.isEmpty() ? typeWords(l10n, f) : typeWords(l10n, f) + u' ' + f.surfacesShorthand());
  const QString position = l10n.odo_toothPosition(quadrantWords(l10n, quadrantOf(fdi)), classWords(l10n, fdi));
  QString label = l10n.odo_toothLabel(fdi, position,
                                      findings.isEmpty() ? l10n.odo_toothNoFindings() : findings.join(separator));
  if (!drafts.isEmpty()) {
    QStringList names;
    for (const Finding& d : drafts) names << typeWords(l10n, d);
    label = l10n.odo_toothLabelWithDrafts(label, names.join(separator));
  }
  return label;
}

void BigTooth::_rebuild(bool repaintIfChanged) {
  const BigToothColors colors = BigToothColors::of(AppTheme::of(this).colorScheme);
  BigToothPainter next =
      BigToothPainter::resolve(_props.fdi, _props.stored, _props.drafts, _props.selected, colors);
  // Must be decided before the old painter is replaced on the next line.
  const bool repaint = !_painter || next.shouldRepaint(*_painter);
  _painter = std::move(next);
  setAccessibleName(accessibilityLabel(l10n::catalogueFor(this), _props.fdi, _props.stored, _props.drafts));
  // paintEvent() passes false, because asking for an update while painting would schedule another
  // paint for a picture that is just being drawn.
  if (repaint && repaintIfChanged) update();
}

QFont BigTooth::_labelFont() const {
  // The style sets every property of the font, so one font serves every tooth.
  static const QFont font = KVText::mono(10, std::nullopt, 700, 0.4).font();
  return font;
}

int BigTooth::_labelHeight() const {
  static const int height = QFontMetrics(_labelFont()).height();
  return height;
}

// An upper tooth leaves room for its number above the box, a lower one below. With a label height
// of 14 the box of an upper tooth starts at 4 + 14 + 4 = 22, that of a lower one at 4.
QRect BigTooth::toothRect() const {
  const int top = isUpperTooth(_props.fdi) ? kRingMargin + _labelHeight() + kLabelGap : kRingMargin;
  return {kRingMargin, top, _props.width, _props.height};
}

// The same for upper and lower teeth: with a label height of 14 and a tooth of 58 by 96 it is 66
// by 122, which leaves 4 px free beyond both the number and the box.
QSize BigTooth::sizeHint() const {
  return {_props.width + 2 * kRingMargin, _props.height + _labelHeight() + kLabelGap + 2 * kRingMargin};
}

bool BigTooth::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void BigTooth::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  // A theme installed above changes the palette; the tooth takes its colours anew.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) _rebuild();
}

void BigTooth::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  const QRect box = toothRect();
  const AppColorScheme& scheme = AppTheme::of(this).colorScheme;

  // The number on the outer edge of the chart.
  const int labelHeight = _labelHeight();
  // QRect::bottom() is the last pixel row inside the box, hence the + 1 for a lower tooth. The
  // label spans the whole widget, so its centre is also the centre of the box.
  const QRect label = isUpperTooth(_props.fdi)
                          ? QRect(0, box.top() - kLabelGap - labelHeight, width(), labelHeight)
                          : QRect(0, box.bottom() + 1 + kLabelGap, width(), labelHeight);
  p.setFont(_labelFont());
  p.setPen(_props.selected ? scheme.primary : labelMuted(scheme));
  p.drawText(label, Qt::AlignCenter, QString::number(_props.fdi));

  // A theme installed above since the last build (a view built before it was placed) is taken up here.
  if (!_painter || !(BigToothColors::of(scheme) == _painter->colors())) _rebuild(false);
  // The painter draws from its own origin, so the origin moves to the corner of the box; the
  // selection ring then falls into the margin around it.
  p.translate(box.topLeft());
  _painter->paint(p, QSizeF(box.size()));
}
