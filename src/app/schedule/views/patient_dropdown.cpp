/*
 * Draws a patient picker: a closed field with a refresh button beside it, and an open panel with a
 * search box, the matching patients and a walk-in choice. Opening puts a transparent layer over
 * the host widget and builds the panel inside it, so panel and layer are children of the host and
 * have to be torn down explicitly. Typing or new props rebuild the rows from the filtered items
 * and then place the panel under the field again. A chosen row closes the panel first and then
 * reports its key, or no key for a walk-in. The field's opening animation also drives the glow
 * that the layer paints around field and panel.
 */
#include "schedule/views/patient_dropdown.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtMath>
#include <algorithm>

#include "base/text/text_fmt.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_paint.h"
#include "ui/kv/kv_spinner.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/keyboard_focus.h"
#include "ui/theme/reduced_motion.h"
#include "ui/theme/material_symbols.h"
#include "ui/widgets/glyph_view.h"
#include "ui/widgets/focus_order.h"
#include "ui/widgets/modal_overlay.h"
#include "ui/theme/symbol_icons.h"

namespace {

constexpr SymbolIcon kSearchIcon{0xE8B6};     // search
constexpr SymbolIcon kPersonAddIcon{0xE7FE};  // person_add
constexpr SymbolIcon kCheckIcon{0xE5CA};      // check
// The pen is centred on its path, so painters inset their rectangle by half of this (0.75) to keep
// the stroke inside the widget. Layout margins are whole pixels and round it up to 2.
constexpr double kBorder = 1.5;
constexpr int kArrowMs = 180;
constexpr int kBoxMs = 150;

// Paint handlers call this on each paint instead of keeping colours, so a repaint picks up the
// scheme then in force.
const AppColorScheme& scheme(const QWidget* w) { return AppTheme::of(w).colorScheme; }

// Replaces the colour's own alpha; it does not multiply the two.
QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(float(alpha));
  return color;
}

// Starts from the widget's font, so family and style carry over. A `letterSpacing` of 0 leaves the
// spacing that font already has.
QFont sizedFont(const QWidget* w, double pixelSize, int weight, double letterSpacing = 0) {
  QFont f = w->font();
  f.setPixelSize(qRound(pixelSize));
  f.setWeight(QFont::Weight(weight));
  if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

// A 1 px line in the outline-variant colour.
class Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), scheme(this).outlineVariant); }
};

// A rectangle's outline with its top corners rounded by `top` and its bottom ones by `bottom`.
QPainterPath cornerPath(const QRectF& r, double top, double bottom) {
  // Neither radius may pass half the shorter side, or opposite arcs would overlap: a 100 by 20
  // rectangle asked for 14 gets 10.
  top = std::clamp(top, 0.0, std::min(r.width(), r.height()) / 2);
  bottom = std::clamp(bottom, 0.0, std::min(r.width(), r.height()) / 2);
  QPainterPath path;
  path.moveTo(r.left(), r.top() + top);
  // Qt measures arc angles counter-clockwise from three o'clock, so the negative sweeps run the
  // outline clockwise: left edge, top, right, bottom. A zero radius skips its arc and leaves a
  // plain corner.
  if (top > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
  path.lineTo(r.right() - top, r.top());
  if (top > 0) path.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
  path.lineTo(r.right(), r.bottom() - bottom);
  if (bottom > 0) path.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
  path.lineTo(r.left() + bottom, r.bottom());
  if (bottom > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
  path.closeSubpath();
  return path;
}

// The transparent layer over the whole overlay behind the open panel: a tap on it closes the panel.
// It also draws what lies around the open field and panel: the panel's soft shadow and the primary
// glow that surrounds both (views clip their own painting, so a glow outside a view's box is drawn
// by the layer beneath the panel instead).
class Barrier : public QWidget {
 public:
  static constexpr double kGlowSpread = 3;
  static constexpr double kGlowOpacity = 0.15;
  static constexpr double kShadowBlur = 40;
  static constexpr double kShadowSpread = -12;
  static constexpr double kShadowDrop = 18;

  Barrier(QWidget* host, std::function<void()> onTap) : QWidget(host), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("patientDropdownBarrier"));
  }
  // Tab and Shift+Tab go round the open panel; Escape closes it, as a tap beside it does.
  bool focusNextPrevChild(bool next) override {
    // A focused child passes Tab up through its parents to this override. Returning true ends the
    // search here, so the focus cannot wander to the widgets beneath the layer.
    focus_order::moveInside(this, next);
    return true;
  }

  // Where the field and the panel lie, in this layer's coordinates.
  void setShapes(const QRectF& field, const QRectF& panel) {
    // Placing runs on every rebuild and host resize, often with the same result; the comparison
    // saves a repaint of the whole layer.
    if (field == _field && panel == _panel) return;
    _field = field;
    _panel = panel;
    update();
  }

  // How far the field's change to its open look has come (0 closed, 1 open): the glow follows it.
  void setGlowStrength(double strength) {
    if (strength == _strength) return;
    _strength = strength;
    update();
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // Accepted so that the press does not go on to the host below. The callback is copied before
    // the call, so the running function does not depend on the member.
    event->accept();
    if (auto tap = _onTap) tap();
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Key presses that the focused child ignores travel up to this layer, which is how Escape
    // typed in the panel arrives here. Other keys keep the default handling.
    if (event->key() != Qt::Key_Escape) {
      QWidget::keyPressEvent(event);
      return;
    }
    event->accept();
    if (auto tap = _onTap) tap();
  }

  void paintEvent(QPaintEvent*) override {
    // The field's rectangle is empty until the first `setShapes`, and then there is nothing to
    // draw around.
    if (_field.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = PatientDropdown::kRadius;
    if (!_panel.isEmpty()) {
      // The spread is negative, so negating it shrinks the box: each side moves in by 12 and a 400
      // px wide panel casts a shadow from a 376 px wide box. The corner radius shrinks by the same
      // 12, never below 0, and the shadow is drawn 18 px lower.
      const QRectF box = _panel.adjusted(-kShadowSpread, -kShadowSpread, kShadowSpread, kShadowSpread);
      kv_paint::paintShadow(p, box, std::max(0.0, radius + kShadowSpread), QColor(0, 0, 0, 64), QPointF(0, kShadowDrop),
                            kShadowBlur);
    }
    if (_strength <= 0) return;
    const double g = kGlowSpread;
    // The glow is a 3 px ring: the shapes grown by 3 minus the shapes themselves. Field and panel
    // are united on both sides before subtracting, so no glow line appears along the edge where
    // they meet.
    QPainterPath outer = cornerPath(_field.adjusted(-g, -g, g, g), radius + g, g);
    QPainterPath inner = cornerPath(_field, radius, 0);
    if (!_panel.isEmpty()) {
      outer = outer.united(cornerPath(_panel.adjusted(-g, -g, g, g), g, radius + g));
      inner = inner.united(cornerPath(_panel, 0, radius));
    }
    // The opacity grows with the field's animation: at strength 0.5 the primary colour is drawn at
    // 0.075.
    p.fillPath(outer.subtracted(inner), withAlpha(scheme(this).primary, kGlowOpacity * _strength));
  }

 private:
  std::function<void()> _onTap;
  QRectF _field;
  QRectF _panel;
  double _strength = 0;
};

// The open panel: surface colour, primary border on the left, right and bottom, rounded bottom corners.
class Panel : public QWidget {
 public:
  explicit Panel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("patientDropdownPanel"));
  }

  // Square at the top, where the panel meets the field, and rounded at the bottom. The walk-in row
  // uses it too, for its background. The radius is not clamped here, so the rectangle has to be at
  // least `kRadius` high and twice that wide.
  static QPainterPath outline(const QRectF& r) {
    const double radius = PatientDropdown::kRadius;
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.topRight());
    path.lineTo(r.right(), r.bottom() - radius);
    path.arcTo(QRectF(r.right() - 2 * radius, r.bottom() - 2 * radius, 2 * radius, 2 * radius), 0, -90);
    path.lineTo(r.left() + radius, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * radius, 2 * radius, 2 * radius), -90, -90);
    path.closeSubpath();
    return path;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the stroke on the three sides that get a border. The top stays at the widget's
    // edge, since no line is drawn there.
    const QRectF r = QRectF(rect()).adjusted(kBorder / 2, 0, -kBorder / 2, -kBorder / 2);
    p.fillPath(outline(r), scheme(this).surface);
    // The border is a separate open path, down the left side, along the bottom and up the right.
    // Stroking the closed outline would also draw a line across the top, between field and panel.
    QPainterPath sides;
    const double radius = PatientDropdown::kRadius;
    sides.moveTo(r.topLeft());
    sides.lineTo(r.left(), r.bottom() - radius);
    sides.arcTo(QRectF(r.left(), r.bottom() - 2 * radius, 2 * radius, 2 * radius), 180, 90);
    sides.lineTo(r.right() - radius, r.bottom());
    sides.arcTo(QRectF(r.right() - 2 * radius, r.bottom() - 2 * radius, 2 * radius, 2 * radius), 270, 90);
    sides.lineTo(r.topRight());
    p.setPen(QPen(scheme(this).primary, kBorder));
    p.drawPath(sides);
  }
};

// The search row: raised background with a line below, a search icon and the borderless input.
class SearchRow : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), scheme(this).surfaceContainerHighest);
    // The line takes the bottom pixel row of the widget; the row's layout leaves one more pixel
    // below the input for it.
    p.fillRect(QRect(0, height() - 1, width(), 1), scheme(this).outlineVariant);
  }
};

void paintGlyph(QPainter& p, const QWidget* w, const QRectF& rect, SymbolIcon icon, const QColor& color) {
  material_symbols::paint(p, rect, icon, color, w->layoutDirection());
}

}  // namespace

// ---- Projection ----

bool PatientDropdownItem::matchesQuery(const QString& loweredQuery) const {
  // Expects a query that is already lower case, as `filter` passes it. Only the label is searched,
  // not the subtitle or the badge.
  return label.toLower().contains(loweredQuery);
}

// The query is trimmed and lowered once for all items: " Ann " looks for "ann" anywhere in the
// label. An empty or blank query keeps the whole list, and the order of the items never changes.
QList<PatientDropdownItem> PatientDropdownProjection::filter(const QList<PatientDropdownItem>& items,
                                                            const QString& query) {
  const QString lowered = query.trimmed().toLower();
  if (lowered.isEmpty()) return items;
  QList<PatientDropdownItem> kept;
  for (const PatientDropdownItem& item : items)
    if (item.matchesQuery(lowered)) kept << item;
  return kept;
}

// The first item with a key wins and the order is kept: keys A, B, A give A, B. Rows are marked as
// chosen by key, so two items sharing one would both show the check.
QList<PatientDropdownItem> PatientDropdownProjection::dedupeByKey(const QList<PatientDropdownItem>& items) {
  QList<PatientDropdownItem> kept;
  QSet<QString> seen;
  for (const PatientDropdownItem& item : items) {
    if (seen.contains(item.key)) continue;
    seen.insert(item.key);
    kept << item;
  }
  return kept;
}

// Gives nothing both when no key is set and when the key is not among the items, so a caller
// cannot tell the two apart from the result.
std::optional<PatientDropdownItem> PatientDropdownProjection::selectedByKey(const QList<PatientDropdownItem>& items,
                                                                           const std::optional<QString>& key) {
  if (!key) return std::nullopt;
  for (const PatientDropdownItem& item : items)
    if (item.key == *key) return item;
  return std::nullopt;
}

// ---- Rows ----

PatientDropdownRow::PatientDropdownRow(PatientDropdownItem item, bool chosen, std::function<void()> onTap,
                                       QWidget* parent)
    : QAbstractButton(parent), _item(std::move(item)), _chosen(chosen), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("patientDropdownRow"));
  // Reached by Tab but not by a click, so pressing a row with the pointer does not take the focus
  // out of the search input.
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(_item.label);
  setProperty(keyboard_focus::kCornerRadiusProperty, 0);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (auto tap = _onTap) tap();
  });
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The taller of the 32 px avatar and the two text lines with 1 px between them, plus 12 px above
// and below. Lines of 17 and 15 px make 33, so the row is 57 high; the width is only a hint, as
// the row expands.
QSize PatientDropdownRow::sizeHint() const {
  const double label = QFontMetricsF(sizedFont(this, 14, 500)).height();
  const double subtitle = QFontMetricsF(sizedFont(this, 12, 400)).height();
  return {240, qMax(32, qCeil(label + 1 + subtitle)) + 24};
}

void PatientDropdownRow::paintEvent(QPaintEvent*) {
  const AppColorScheme& cs = scheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The chosen tint goes before the hover tint, so a chosen row looks the same under the pointer.
  if (_chosen) p.fillRect(rect(), withAlpha(cs.primary, 0.15));
  else if (_hovered) p.fillRect(rect(), withAlpha(cs.onSurface, 0.04));

  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // All positions below are worked out left to right and flipped here for right-to-left layouts.
  // In a row 300 wide the avatar spans 14 to 46 and is moved to 254 to 286.
  const auto mirrored = [&](QRectF r) {
    if (rtl) r.moveLeft(width() - r.right());
    return r;
  };
  // Avatar.
  const QRectF avatar = mirrored(QRectF(14, (height() - 32) / 2.0, 32, 32));
  p.setPen(Qt::NoPen);
  p.setBrush(cs.surfaceContainerHighest);
  p.drawEllipse(avatar);
  p.setPen(cs.onSurface);
  p.setFont(sizedFont(this, 12, 600, 0.3));
  p.drawText(avatar, Qt::AlignCenter, text_fmt::initials(_item.label));

  // End: a check on the chosen row, else the badge.
  double endWidth = 0;
  if (_chosen) {
    endWidth = 20;
    paintGlyph(p, this, mirrored(QRectF(width() - 14 - 20, (height() - 20) / 2.0, 20, 20)), kCheckIcon, cs.primary);
  } else if (_item.badge) {
    const QFont badgeFont = sizedFont(this, 10, 700, 0.6);
    const QFontMetricsF fm(badgeFont);
    // The badge is sized from its text, with 7 px at each side and 3 px above and below. Its width
    // goes into `endWidth`, so the name is cut before it reaches the badge.
    const QSizeF size(fm.horizontalAdvance(*_item.badge) + 14, fm.height() + 6);
    endWidth = size.width();
    const QRectF badge = mirrored(QRectF(QPointF(width() - 14 - size.width(), (height() - size.height()) / 2.0), size));
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(cs.primary, 0.15));
    p.drawRoundedRect(badge, 6, 6);
    p.setPen(cs.primary);
    p.setFont(badgeFont);
    p.drawText(badge, Qt::AlignCenter, *_item.badge);
  }

  // Name over the booking time.
  const double left = 14 + 32 + 12;
  // The text ends 8 px before the check or badge, or at the 14 px margin when there is neither. In
  // a chosen row 300 wide, `left` is 58 and `right` is 300 - 14 - 28 = 258, which leaves 200 px
  // for the text.
  const double right = width() - 14 - (endWidth > 0 ? endWidth + 8 : 0);
  const QFont labelFont = sizedFont(this, 14, _chosen ? 600 : 500);
  const QFont subtitleFont = sizedFont(this, 12, 400);
  const QFontMetricsF lfm(labelFont);
  const QFontMetricsF sfm(subtitleFont);
  // A very narrow row could put `right` left of `left`; the width then stops at 0.
  const double textWidth = qMax(0.0, right - left);
  // Centres both lines as one block: in a row 57 high with lines of 17 and 15 px, the name starts
  // at 12 and the subtitle at 30.
  const double top = (height() - lfm.height() - 1 - sfm.height()) / 2.0;
  const Qt::Alignment align = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
  p.setFont(labelFont);
  p.setPen(cs.onSurface);
  p.drawText(mirrored(QRectF(left, top, textWidth, lfm.height())), align,
             lfm.elidedText(_item.label, Qt::ElideRight, textWidth));
  p.setFont(subtitleFont);
  p.setPen(cs.onSurfaceVariant);
  p.drawText(mirrored(QRectF(left, top + lfm.height() + 1, textWidth, sfm.height())), align,
             sfm.elidedText(_item.subtitle, Qt::ElideRight, textWidth));
}

void PatientDropdownRow::enterEvent(QEnterEvent*) {
  _hovered = true;
  update();
}

void PatientDropdownRow::leaveEvent(QEvent*) {
  _hovered = false;
  update();
}

PatientDropdownWalkInRow::PatientDropdownWalkInRow(QString label, bool chosen, std::function<void()> onTap,
                                                   QWidget* parent)
    : QAbstractButton(parent), _label(std::move(label)), _chosen(chosen), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("patientDropdownWalkIn"));
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(_label);
  setProperty(keyboard_focus::kCornerRadiusProperty, 0);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (auto tap = _onTap) tap();
  });
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PatientDropdownWalkInRow::sizeHint() const {
  // The icon or the text line, whichever is taller, plus 12 px above and below and 1 px for the
  // line on top. With a text line of up to 20 px the row is 45 high.
  return {240, qMax(20, qCeil(QFontMetricsF(sizedFont(this, 13, 600)).height())) + 24 + 1};
}

void PatientDropdownWalkInRow::paintEvent(QPaintEvent*) {
  const AppColorScheme& cs = scheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The panel's bottom corners are rounded: so is this last row's background.
  const QRectF r = QRectF(rect()).adjusted(0, 1, 0, 0);
  p.fillPath(Panel::outline(r), _chosen ? withAlpha(cs.primary, 0.15) : cs.surfaceContainerHighest);
  p.fillRect(QRect(0, 0, width(), 1), cs.outlineVariant);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const auto mirrored = [&](QRectF rr) {
    if (rtl) rr.moveLeft(width() - rr.right());
    return rr;
  };
  // The middle of the area below the 1 px line, not of the whole widget: 23 in a row 45 high.
  const double mid = 1 + (height() - 1) / 2.0;
  paintGlyph(p, this, mirrored(QRectF(14, mid - 9, 18, 18)), kPersonAddIcon, cs.onSurfaceVariant);
  const double left = 14 + 18 + 10;
  // The 28 is the 20 px check and an 8 px gap, reserved only when the check is drawn.
  const double right = width() - 14 - (_chosen ? 28 : 0);
  const QFont f = sizedFont(this, 13, _chosen ? 600 : 500);
  const QFontMetricsF fm(f);
  p.setFont(f);
  p.setPen(cs.onSurface);
  p.drawText(mirrored(QRectF(left, mid - fm.height() / 2, qMax(0.0, right - left), fm.height())),
             Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
             fm.elidedText(_label, Qt::ElideRight, qMax(0.0, right - left)));
  if (_chosen) paintGlyph(p, this, mirrored(QRectF(width() - 14 - 20, mid - 10, 20, 20)), kCheckIcon, cs.primary);
}


// ---- The closed field and the refresh button ----

// The closed field is a button (Tab reaches it; the pointer, Space, Return and Enter open and close
// the panel).
class PatientDropdown::Field : public QAbstractButton {
 public:
  explicit Field(PatientDropdown* owner) : QAbstractButton(owner), _owner(owner) {
    setObjectName(QStringLiteral("patientDropdownField"));
    setFocusPolicy(Qt::TabFocus);
    setProperty(keyboard_focus::kCornerRadiusProperty, kRadius);
    // While the panel is open its layer covers the field, so a pointer tap there lands on the
    // layer, which closes the panel itself.
    QObject::connect(this, &QAbstractButton::clicked, this, [this] { _owner->_toggle(); });
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _turn.setDuration(kArrowMs);
    _turn.setEasingCurve(QEasingCurve::InOutCubic);
    QObject::connect(&_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      _turnValue = v.toDouble();
      update();
    });
    _box.setDuration(kBoxMs);
    _box.setEasingCurve(QEasingCurve::Linear);
    QObject::connect(&_box, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setBoxValue(v.toDouble()); });
  }

  // Both animations start from the value they have reached, so closing halfway through opening
  // turns back from there without a jump. A call with the state the field already has returns
  // early and leaves them running.
  void setOpen(bool open) {
    if (open == _open) return;
    _open = open;
    _turn.stop();
    _turn.setStartValue(_turnValue);
    _turn.setEndValue(open ? 1.0 : 0.0);
    _turn.start();
    // The box (border colour, lower corners, glow) changes over 150 ms, at once when motion is reduced.
    _box.stop();
    if (reduced_motion::enabled()) {
      setBoxValue(open ? 1.0 : 0.0);
    } else {
      _box.setStartValue(_boxValue);
      _box.setEndValue(open ? 1.0 : 0.0);
      _box.start();
    }
    update();
  }

  // How far the box has changed to its open look: 0 closed, 1 open.
  double boxValue() const { return _boxValue; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppColorScheme& cs = scheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2);
    // Open, only the top corners are rounded: the panel joins below.
    const QPainterPath path = cornerPath(r, kRadius, kRadius * (1 - _boxValue));
    p.fillPath(path, cs.surface);
    p.setPen(QPen(mixed(cs.outlineVariant, cs.primary, _boxValue), kBorder));
    p.drawPath(path);
    // The expand arrow turns half a turn while open.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRectF arrow(width() - 12 - 20, (height() - 20) / 2.0, 20, 20);
    if (rtl) arrow.moveLeft(width() - arrow.right());
    p.save();
    // Rotating about the arrow's own centre needs the origin there, so the glyph is painted at -10
    // to 10 and the painter's state is restored afterwards.
    p.translate(arrow.center());
    p.rotate(180 * _turnValue);
    paintGlyph(p, this, QRectF(-10, -10, 20, 20), kExpandIcon, cs.onSurfaceVariant);
    p.restore();
  }


 private:
  static QColor mixed(const QColor& from, const QColor& to, double t) {
    const auto lerp = [t](float a, float b) { return a + float(t) * (b - a); };
    QColor out;
    out.setRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()), lerp(from.blueF(), to.blueF()),
                lerp(from.alphaF(), to.alphaF()));
    return out;
  }

  // Every change of the box value goes through here, so the field and the glow, painted by two
  // different widgets, stay in step.
  void setBoxValue(double value) {
    _boxValue = value;
    _owner->showGlow(value);
    update();
  }

  PatientDropdown* _owner;
  bool _open = false;
  double _turnValue = 0;
  double _boxValue = 0;
  QVariantAnimation _turn;
  QVariantAnimation _box;
};

// The refresh button: Tab reaches it; the pointer, Space, Return and Enter refresh, except while a
// refresh runs.
class PatientDropdown::RefreshBox : public QAbstractButton {
 public:
  explicit RefreshBox(PatientDropdown* owner) : QAbstractButton(owner), _owner(owner) {
    setObjectName(QStringLiteral("patientDropdownRefresh"));
    setFocusPolicy(Qt::TabFocus);
    setProperty(keyboard_focus::kCornerRadiusProperty, kRadius);
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
      // The button stays enabled during a refresh and only ignores the click.
      if (_refreshing) return;
      if (auto refresh = _owner->_props.onRefresh) refresh();
    });
    setFixedWidth(kRefreshWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _spinner = new KvSpinner({&KvTokens::accent, 18, 2}, this);
    layout->addWidget(_spinner, 0, Qt::AlignCenter);
  }

  KvSpinner* spinner() const { return _spinner; }
  // Switches between the two looks: the spinner child is visible during a refresh, and
  // `paintEvent` draws the refresh glyph only outside one.
  void setRefreshing(bool refreshing) {
    _refreshing = refreshing;
    _spinner->setVisible(refreshing);
    setCursor(refreshing ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppColorScheme& cs = scheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2);
    p.setPen(QPen(cs.outlineVariant, kBorder));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, kRadius, kRadius);
    if (!_refreshing) {
      paintGlyph(p, this, QRectF((width() - 22) / 2.0, (height() - 22) / 2.0, 22, 22), kRefreshIcon,
                 cs.onSurfaceVariant);
    }
  }


 private:
  PatientDropdown* _owner;
  KvSpinner* _spinner;
  bool _refreshing = false;
};

// ---- PatientDropdown ----

PatientDropdown::PatientDropdown(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setObjectName(QStringLiteral("patientDropdown"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  _field = new Field(this);
  auto* inner = new QHBoxLayout(_field);
  // The right margin keeps the texts clear of the arrow that the field paints itself: 12 px to the
  // edge, 20 for the arrow and 6 between.
  inner->setContentsMargins(14, 11, 12 + 20 + 6, 11);
  inner->setSpacing(12);
  inner->addWidget(new GlyphView(kPersonIcon, scheme(this).onSurfaceVariant, 22, _field), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(3);
  _caption = new KvLabel({.text = {}, .fontSize = 11, .fontWeight = 500, .letterSpacing = 0.4, .color = &KvTokens::mutedText},
                         _field);
  _caption->setObjectName(QStringLiteral("patientDropdownCaption"));
  _labelView = new KvLabel({.text = {}, .fontSize = 15, .fontWeight = 600}, _field);
  _labelView->setObjectName(QStringLiteral("patientDropdownLabel"));
  texts->addWidget(_caption);
  texts->addWidget(_labelView);
  inner->addLayout(texts, 1);
  row->addWidget(_field, 1);
  _refresh = new RefreshBox(this);
  _spinner = _refresh->spinner();
  row->addWidget(_refresh);
  // Comes last because it fills the labels and the refresh button made above, and sets whether the
  // spinner shows.
  applyProps();
}

PatientDropdown::~PatientDropdown() {
  // The layer is a child of the host, not of this widget, so it would stay on screen after the
  // dropdown is gone.
  if (QWidget* overlay = _overlay.data()) {
    if (overlay->parentWidget()) overlay->parentWidget()->removeEventFilter(this);
    delete overlay;
  }
}

QWidget* PatientDropdown::field() const { return _field; }

QWidget* PatientDropdown::refreshButton() const { return _refresh; }

// The room from the field's lower edge to the bottom of the overlay, less the margin and inset,
// held between the two limits. With too little room, even a negative amount, the result is still
// `kMinPanelHeight`.
int PatientDropdown::panelMaxHeight(int overlayHeight, int fieldTop, int fieldHeight, int bottomInset) {
  const int room = overlayHeight - fieldTop - fieldHeight - kPanelBottomMargin - bottomInset;
  return std::clamp(room, kMinPanelHeight, kMaxPanelHeight);
}

// An open panel keeps its typed query, so the new items are shown through the same filter.
void PatientDropdown::setProps(Props props) {
  _props = std::move(props);
  applyProps();
  if (isOpen()) rebuildOptions();
}

void PatientDropdown::applyProps() {
  _caption->setText(_props.caption);
  _labelView->setText(_props.label);
  _field->setAccessibleName(_props.caption);
  _field->setAccessibleDescription(_props.label);
  _refresh->setAccessibleName(_props.refreshName);
  _refresh->setRefreshing(_props.refreshing);
}

// Empty while the panel is closed. It tests `isHidden` and not visibility, so rows also count
// before the layer is first shown.
QList<PatientDropdownRow*> PatientDropdown::rows() const {
  if (!_list) return {};
  QList<PatientDropdownRow*> shown;
  for (PatientDropdownRow* row : _list->findChildren<PatientDropdownRow*>(Qt::FindDirectChildrenOnly))
    if (!row->isHidden()) shown << row;
  return shown;
}

void PatientDropdown::_toggle() {
  if (isOpen()) _close();
  else _open();
}

void PatientDropdown::_open() {
  if (isOpen()) return;
  QWidget* host = ModalOverlay::hostFor(this);
  if (!host) return;
  // Each opening starts with the full list.
  _query.clear();
  // The callbacks of the layer and the rows are held by the host's children, so they reach this
  // widget through a guarded pointer that turns null when it is destroyed.
  const QPointer<PatientDropdown> self(this);
  auto* overlay = new Barrier(host, [self] {
    if (self) self->_close();
  });
  _overlay = overlay;
  overlay->setGeometry(host->rect());
  // The host's size and layout changes have to move the panel; `_close` and the destructor take
  // the filter off again.
  host->installEventFilter(this);

  _panel = new Panel(overlay);
  _panelColumn = new QVBoxLayout(_panel);
  // Keeps the contents off the painted border at the left, right and bottom. There is none at the
  // top, where the panel joins the field.
  _panelColumn->setContentsMargins(qCeil(kBorder), 0, qCeil(kBorder), qCeil(kBorder));
  _panelColumn->setSpacing(0);

  _searchRow = new SearchRow(_panel);
  auto* search = new QHBoxLayout(_searchRow);
  search->setContentsMargins(14, 8, 14, 9);
  search->setSpacing(10);
  search->addWidget(new GlyphView(kSearchIcon, scheme(this).onSurfaceVariant, 18, _searchRow), 0, Qt::AlignVCenter);
  _search = new QLineEdit(_searchRow);
  _search->setObjectName(QStringLiteral("patientDropdownSearch"));
  _search->setFrame(false);
  _search->setPlaceholderText(_props.searchHint);
  _search->setFont(sizedFont(this, 14, 400));
  _search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
  connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
    _query = text;
    rebuildOptions();
  });
  search->addWidget(_search, 1);
  _panelColumn->addWidget(_searchRow);

  _scroll = new QScrollArea(_panel);
  _scroll->setObjectName(QStringLiteral("patientDropdownList"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  _panelColumn->addWidget(_scroll);

  _empty = new QLabel(_panel);
  _empty->setTextFormat(Qt::PlainText);
  _empty->setObjectName(QStringLiteral("patientDropdownEmpty"));
  _empty->setAlignment(Qt::AlignCenter);
  _empty->setWordWrap(true);
  _empty->setFont(sizedFont(this, 13, 400));
  QPalette palette = _empty->palette();
  palette.setColor(QPalette::WindowText, scheme(this).onSurfaceVariant);
  _empty->setPalette(palette);
  _empty->setContentsMargins(24, 24, 24, 24);
  _panelColumn->addWidget(_empty);

  // Runs before the layer is shown, so the panel already has its rows and place when it first
  // appears. It needs the search row, scroll area and empty label from above, and adds the walk-in
  // row below them.
  rebuildOptions();
  overlay->show();
  overlay->raise();
  // Needs `_overlay` to be set: with reduced motion the box value jumps to 1 inside this call and
  // is passed on to the layer's glow at once.
  _field->setOpen(true);
  _search->setFocus();
}

void PatientDropdown::_close() {
  if (!isOpen()) return;
  QWidget* overlay = _overlay.data();
  // Cleared before anything else changes, so that the glow updates of the closing animation and
  // the host's events no longer reach the layer being taken down.
  _overlay = nullptr;
  // The focus inside the panel goes back to the field.
  const bool focusInside = overlay->isAncestorOf(QApplication::focusWidget());
  if (_search) _search->clearFocus();
  if (focusInside && _field) _field->setFocus(Qt::OtherFocusReason);
  if (overlay->parentWidget()) overlay->parentWidget()->removeEventFilter(this);
  overlay->hide();
  // Closing often starts from a press on the layer or a click on one of its rows, whose handler is
  // still running; deleting the layer here would destroy that widget under it.
  overlay->deleteLater();
  // These widgets go with the layer. The null values also tell `rebuildOptions` and `rows` that no
  // panel is open.
  _panel = nullptr;
  _searchRow = nullptr;
  _search = nullptr;
  _scroll = nullptr;
  _list = nullptr;
  _empty = nullptr;
  _walkIn = nullptr;
  _panelColumn = nullptr;
  _field->setOpen(false);
}

void PatientDropdown::rebuildOptions() {
  if (!_panel) return;
  const QList<PatientDropdownItem> shown = PatientDropdownProjection::filter(_props.items, _query);
  const QPointer<PatientDropdown> self(this);

  // Builds a complete new list without a parent; the scroll area takes ownership of it in
  // `setWidget`.
  auto* list = new QWidget();
  list->setObjectName(QStringLiteral("patientDropdownRows"));
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (qsizetype i = 0; i < shown.size(); ++i) {
    if (i > 0) column->addWidget(new Divider(list));
    const PatientDropdownItem& item = shown[i];
    const bool chosen = _props.selectedKey && *_props.selectedKey == item.key;
    column->addWidget(new PatientDropdownRow(item, chosen,
                                             [self, key = item.key] {
                                               if (self) self->_selectItem(key);
                                             },
                                             list));
  }
  // Takes up spare height, so that few rows stay at the top instead of being spread out.
  column->addStretch(1);
  // The old rows may be the ones being tapped: they go on a later turn.
  if (QWidget* old = _scroll->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  _scroll->setWidget(list);
  _list = list;
  // Either the list or the empty text is shown, and `placePanel` counts only the one that is.
  _scroll->setVisible(!shown.isEmpty());
  _empty->setText(_props.emptyText);
  _empty->setVisible(shown.isEmpty());

  // Having no selected key is what marks the walk-in row as chosen. The row is made again each
  // time, since its label and check are fixed when it is built.
  auto* walkIn = new PatientDropdownWalkInRow(_props.walkInLabel, !_props.selectedKey,
                                              [self] {
                                                if (self) self->_selectItem(std::nullopt);
                                              },
                                              _panel);
  if (_walkIn) {
    // Swapping in place keeps the row last in the column. `replaceWidget` hands back the old
    // layout item, which the caller has to delete; the old widget itself goes on a later turn.
    delete _panelColumn->replaceWidget(_walkIn, walkIn);
    _walkIn->hide();
    _walkIn->deleteLater();
  } else {
    _panelColumn->addWidget(walkIn);
  }
  _walkIn = walkIn;
  _search->setPlaceholderText(_props.searchHint);
  placePanel();
}

void PatientDropdown::placePanel() {
  if (!_panel || !_overlay) return;
  QWidget* host = _overlay->parentWidget();
  _overlay->setGeometry(host->rect());
  // `mapTo` needs the host to be an ancestor of the field. The layer fills the host from its
  // origin, so these coordinates also hold inside the layer.
  const QPoint topLeft = _field->mapTo(host, QPoint(0, 0));
  const int limit = panelMaxHeight(host->height(), topLeft.y(), _field->height(), 0);
  const int border = qCeil(kBorder);
  // The parts that do not scroll. `isVisibleTo` asks whether a part would show once the panel
  // does, which matters on the first call, when the layer is still hidden.
  const int fixed = _searchRow->sizeHint().height() + _walkIn->sizeHint().height() + border +
                    (_empty->isVisibleTo(_panel) ? _empty->sizeHint().height() : 0);
  int listHeight = 0;
  if (_scroll->isVisibleTo(_panel)) {
    listHeight = _list->sizeHint().height();
    // The list gets what the fixed parts leave and scrolls beyond that. With a limit of 400 and
    // fixed parts of 100, rows of 500 get 300 and the panel is 400 high; rows of 120 get all 120
    // and the panel is 220.
    listHeight = std::min(listHeight, std::max(0, limit - fixed));
  }
  _scroll->setFixedHeight(listHeight);
  const int height = std::min(limit, fixed + listHeight);
  _panel->setGeometry(topLeft.x(), topLeft.y() + _field->height(), _field->width(), height);
  auto* barrier = static_cast<Barrier*>(_overlay.data());
  barrier->setShapes(QRectF(topLeft, _field->size()), QRectF(_panel->geometry()));
  // Takes over the value the field has at this moment, so reopening during the closing animation
  // starts with the matching glow.
  barrier->setGlowStrength(_field->boxValue());
}

void PatientDropdown::showGlow(double strength) {
  if (_overlay) static_cast<Barrier*>(_overlay.data())->setGlowStrength(strength);
}

// The callback is copied and the panel closed before the call, and nothing of this widget is used
// after it. The receiver may therefore set new props or open something else.
void PatientDropdown::_selectItem(std::optional<QString> key) {
  const auto onSelected = _props.onSelected;
  _close();
  if (onSelected) onSelected(std::move(key));
}

bool PatientDropdown::eventFilter(QObject* watched, QEvent* event) {
  // Only the host's own resize and layout requests count. The event is not consumed, so the host
  // still handles it.
  if (_overlay && watched == _overlay->parentWidget() &&
      (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
    placePanel();
  return QWidget::eventFilter(watched, event);
}

void PatientDropdown::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // The layer belongs to the host and would stay visible when only this widget is hidden, for
  // example by a change of page.
  _close();
}
