/*
 * Draws and lays out the controls and messages placed over a camera picture: hint and progress
 * pills, a shutter, small icon actions, a dark scrim, two centred messages and four corner
 * brackets. The bottom bar ties the controls together. Its setProps stores one set of properties,
 * passes enabled and busy states on to the shutter and the small actions, and then rebuilds the
 * status slot, which shows a hint, a progress pill or nothing. A click on the shutter goes back
 * out through the callback in the properties held at that moment. Shapes are painted by hand in
 * paintEvent, while the texts of the pills and messages are child labels.
 */
#include "scans/views/scan_capture_widgets.h"

#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "scans/views/scan_widgets.h"
#include "ui/kv/kv_color.h"
#include "ui/kv/kv_spinner.h"
#include "ui/theme/text_style.h"
#include "ui/widgets/glyph_view.h"

namespace {

constexpr SymbolIcon kMotionIcon{0xE71C};       // animation
constexpr SymbolIcon kLibraryIcon{0xE413};      // photo_library
constexpr SymbolIcon kFlipIcon{0xEA37};         // flip_camera_android
constexpr SymbolIcon kNoCameraIcon{0xF1A8};     // no_photography

// Takes an opacity from 0 to 1 and rounds it to an 8-bit alpha: 0.15 gives 38.25, so 38. A value
// beyond that range would make an invalid QColor.
QColor white(double opacity) { return QColor(255, 255, 255, qRound(255 * opacity)); }
QColor black(double opacity) { return QColor(0, 0, 0, qRound(255 * opacity)); }

QLabel* makeLabel(const QString& value, const TextStyle& style, QWidget* parent) {
  auto* label = new QLabel(value, parent);
  // Without this, QLabel guesses the format, and a text that looks like markup would be rendered
  // as rich text instead of shown as written.
  label->setTextFormat(Qt::PlainText);
  style.applyTo(label);
  return label;
}

}  // namespace

// ---- hint pill ----

ScanCaptureHintPill::ScanCaptureHintPill(const QString& value, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("scanCaptureHint"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(14, 8, 14, 8);
  _label = makeLabel(value, TextStyle{.fontSize = 13, .fontWeight = 500, .color = QColor(Qt::white)}, this);
  layout->addWidget(_label);
  // Maximum makes the size hint the widest the pill may get, so it hugs its text instead of
  // stretching across the row.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QString ScanCaptureHintPill::text() const { return _label->text(); }

void ScanCaptureHintPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(black(0.45));
  // A radius of half the height gives fully round ends at any height. The label is a child widget,
  // so it is painted after this and lies on top.
  p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}

// ---- progress ----

ScanCaptureProgressBar::ScanCaptureProgressBar(double fraction, QWidget* parent)
    : QWidget(parent), _fraction(qBound(0.0, fraction, 1.0)) {
  setFixedHeight(3);
}

// The constructor clamps the fraction to 0 to 1, so the fill never exceeds the track: a width of
// 200 at 0.25 gives 50, and a given fraction of 1.4 counts as 1.
double ScanCaptureProgressBar::fillWidth() const { return width() * _fraction; }

void ScanCaptureProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(white(0.15));
  p.drawRoundedRect(QRectF(rect()), 1.5, 1.5);
  const QColor accent = QColor::fromRgba(scan_capture::kAccent);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // In right-to-left layouts the fill grows from the right edge: with a width of 200 and a
  // fraction of 0.25 it starts at 150 and is 50 wide.
  const QRectF fill(rtl ? width() - fillWidth() : 0, 0, fillWidth(), height());
  // A soft glow under the fill.
  p.setBrush(kvWithOpacity(accent, 0.35));
  p.drawRoundedRect(fill.adjusted(-1, -1, 1, 1), 2.5, 2.5);
  p.setBrush(accent);
  p.drawRoundedRect(fill, 1.5, 1.5);
}

// Builds the whole pill once from its arguments. The bottom bar makes a new pill when the state
// changes rather than updating this one. The fraction goes straight to the bar, which clamps it.
ScanCaptureProgressPill::ScanCaptureProgressPill(const QString& eyebrow, const QString& label, double fraction,
                                                 QWidget* parent)
    : QWidget(parent), _eyebrow(eyebrow), _label(label) {
  setObjectName(QStringLiteral("scanCaptureProgress"));
  setMaximumWidth(340);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 14, 12);
  row->setSpacing(12);
  auto* tile = new QWidget(this);
  tile->setFixedSize(34, 34);
  tile->setStyleSheet(QStringLiteral("background: rgba(200, 83, 58, 56); border-radius: 10px;"));
  auto* tileLayout = new QVBoxLayout(tile);
  // The margins leave exactly the glyph's size: 34 - 2 * 7 = 20. Change the three numbers
  // together.
  tileLayout->setContentsMargins(7, 7, 7, 7);
  tileLayout->addWidget(new GlyphView(kMotionIcon, QColor::fromRgba(scan_capture::kAccent), 20, tile));
  row->addWidget(tile, 0, Qt::AlignVCenter);
  auto* column = new QVBoxLayout();
  column->setSpacing(4);
  // Only the label is upper-cased; _eyebrow keeps the text as it was given.
  column->addWidget(makeLabel(eyebrow.toUpper(),
                         TextStyle{.fontSize = 10.5, .fontWeight = 600, .letterSpacing = 0.8, .color = white(0.6)}, this));
  column->addWidget(makeLabel(label, TextStyle{.fontSize = 13.5, .fontWeight = 600, .color = QColor(Qt::white)}, this));
  _bar = new ScanCaptureProgressBar(fraction, this);
  column->addSpacing(4);
  column->addWidget(_bar);
  // The stretch gives the column the width left beside the tile, and with it the bar, whose fill
  // is a share of its own width.
  row->addLayout(column, 1);
}

void ScanCaptureProgressPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(black(0.7));
  p.drawRoundedRect(QRectF(rect()), 16, 16);
}

// ---- shutter ----

ScanCaptureShutterButton::ScanCaptureShutterButton(bool enabled, bool busy, std::function<void()> onTap,
                                                   QWidget* parent)
    : QAbstractButton(parent), _busy(busy), _busyProgress(busy ? 1 : 0), _animation(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("scanShutter"));
  setFixedSize(kSize + 16, kSize + 16);  // room for the shadow
  setCursor(Qt::PointingHandCursor);
  _spinner = new KvSpinner({.color = QColor(Qt::white), .size = 24, .strokeWidth = 2.5}, this);
  _spinner->setGeometry((width() - 24) / 2, (height() - 24) / 2, 24, 24);
  // The spinner covers the middle of the button; without this it would take the clicks meant for
  // the shutter.
  _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
  // A button created busy starts with the spinner shown and _busyProgress at 1, so it appears in
  // its final look without an animation.
  _spinner->setVisible(busy);
  _animation->setDuration(kChangeMs);
  _animation->setEasingCurve(QEasingCurve::OutCubic);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _busyProgress = v.toDouble();
    update();
  });
  // An empty std::function throws when called, so it is not connected. The bottom bar passes none
  // and connects to clicked itself.
  if (onTap) connect(this, &QAbstractButton::clicked, this, [fn = std::move(onTap)] { fn(); });
  setEnabled(enabled);
}

// Only a change of busy starts the animation, so repeated calls with the same state do not restart
// it. Enabled and busy are independent: a disabled button can still be busy.
void ScanCaptureShutterButton::setStatus(bool enabled, bool busy) {
  setEnabled(enabled);
  if (busy != _busy) {
    _busy = busy;
    _spinner->setVisible(busy);
    _animation->stop();
    // Starts from the value drawn now, not from 0 or 1, so a change in mid-animation does not
    // jump: turned back at 0.6, it runs from 0.6 to 0.
    _animation->setStartValue(_busyProgress);
    _animation->setEndValue(busy ? 1.0 : 0.0);
    _animation->start();
  }
  update();
}

// Dims the button only when it is disabled and idle. While busy it stays at full strength even if
// disabled, so that the spinner and the accent disc remain clear.
double ScanCaptureShutterButton::drawOpacity() const { return isEnabled() || _busy ? 1.0 : 0.4; }

void ScanCaptureShutterButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(drawOpacity());
  const QPointF centre = QRectF(rect()).center();
  const double r = kSize / 2.0;
  // The drop shadow: a few soft rings below the button.
  for (int i = 3; i >= 1; --i) {
    p.setPen(Qt::NoPen);
    p.setBrush(black(0.08));
    // The rings overlap, so the shadow is darkest near the button and fades outwards. The largest
    // reaches r + 4.5 + 3 = r + 7.5 below the centre, just inside the 8 pixels the widget leaves
    // around the button; a larger offset or radius would be cut off.
    p.drawEllipse(centre + QPointF(0, 3), r + i * 1.5, r + i * 1.5);
  }
  p.setBrush(QColor::fromRgba(scan_capture::kWarmWhite));
  p.drawEllipse(centre, r, r);
  p.setBrush(QColor::fromRgba(scan_capture::kRing));
  // The circles are painted from large to small, each over the last: this leaves a 4-pixel rim of
  // the first colour, and the disc below leaves at least 4 pixels of the ring colour.
  p.drawEllipse(centre, r - 4, r - 4);
  // Shrinks the inner disc by up to 28 percent as the button becomes busy: with r = 38 it goes
  // from 30 down to 21.6.
  const double disc = (r - 8) * (1.0 - 0.28 * _busyProgress);
  const QColor warm = QColor::fromRgba(scan_capture::kWarmWhite);
  const QColor accent = QColor::fromRgba(scan_capture::kAccent);
  const double t = _busyProgress;
  // Blends each channel in a straight line, from warm white at t = 0 to the accent at t = 1. The
  // OutCubic curve stays within 0 to 1; a curve that overshoots could push a channel out of the
  // range fromRgbF accepts.
  p.setBrush(QColor::fromRgbF(float(warm.redF() + (accent.redF() - warm.redF()) * t),
                              float(warm.greenF() + (accent.greenF() - warm.greenF()) * t),
                              float(warm.blueF() + (accent.blueF() - warm.blueF()) * t)));
  p.drawEllipse(centre, disc, disc);
}

// ---- small action ----

ScanCaptureSmallAction::ScanCaptureSmallAction(SymbolIcon icon, const QString& label, bool enabled,
                                               std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _label(label) {
  // The label is painted from _label; the base class gets the same text so that what reads the
  // button's text, such as accessibility, finds it too.
  setText(label);
  // Tests only whether a function was given, not what it does: the bottom bar's empty lambdas
  // count as one, so those actions get the hand cursor as well.
  if (onTap) {
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [fn = std::move(onTap)] { fn(); });
  }
  setEnabled(enabled);
}

void ScanCaptureSmallAction::setLabel(const QString& label) {
  if (label == _label) return;
  _label = label;
  setText(label);
  // The size hint depends on the label's width, so the layout must ask for it again; update()
  // alone would repaint at the old size.
  updateGeometry();
  update();
}

// The label's width plus 12, but at least 64: a label 40 wide gives 64, one 80 wide gives 92. The
// font size must match the one in paintEvent, and the height of 52 holds the icon (4 to 28) and
// the label (32 to 50).
QSize ScanCaptureSmallAction::sizeHint() const {
  QFont f = font();
  f.setPixelSize(11);
  return {qMax(64, QFontMetrics(f).horizontalAdvance(_label) + 12), 52};
}

void ScanCaptureSmallAction::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // One colour for icon and label, so both fade together.
  const QColor ink = white(drawOpacity());
  material_symbols::paint(p, QRectF((width() - 24) / 2.0, 4, 24, 24), _icon, ink, layoutDirection());
  QFont f = font();
  f.setPixelSize(11);
  f.setWeight(QFont::Medium);
  p.setFont(f);
  p.setPen(ink);
  p.drawText(QRectF(0, 32, width(), 18), Qt::AlignHCenter | Qt::AlignVCenter, _label);
}

// ---- bottom bar ----

ScanCaptureBottomBar::ScanCaptureBottomBar(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setObjectName(QStringLiteral("scanCaptureBottomBar"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 16, 20);
  column->setSpacing(16);
  // A fixed place in the column whose content rebuildStatus swaps, so the shutter and the actions
  // are never rebuilt.
  _statusSlot = new QWidget(this);
  auto* statusLayout = new QHBoxLayout(_statusSlot);
  statusLayout->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_statusSlot);
  _shutter = new ScanCaptureShutterButton(false, false, {}, this);
  column->addWidget(_shutter, 0, Qt::AlignHCenter);
  auto* actions = new QHBoxLayout();
  actions->setSpacing(48);
  actions->addStretch(1);
  // "From library" and "Flip" carry no operation here: they are shown and do nothing.
  _fromLibrary = new ScanCaptureSmallAction(kLibraryIcon, _props.fromLibraryLabel, false, [] {}, this);
  _fromLibrary->setObjectName(QStringLiteral("scanFromLibrary"));
  _flip = new ScanCaptureSmallAction(kFlipIcon, _props.flipLabel, false, [] {}, this);
  _flip->setObjectName(QStringLiteral("scanFlip"));
  actions->addWidget(_fromLibrary);
  actions->addWidget(_flip);
  actions->addStretch(1);
  column->addLayout(actions);
  // The shutter's action is the bar's present one.
  connect(_shutter, &QAbstractButton::clicked, this, [this] {
    // Looks the callback up at each click, so setProps can replace it without a new connection.
    if (_props.onCapture) _props.onCapture();
  });
  // Runs last because it uses the widgets made above. The parameter is taken by value, so setProps
  // moves from a copy and not from _props itself.
  setProps(_props);
}

// Brings the whole bar in line with the new properties. The status widgets are replaced on each
// call, even when nothing changed, so pointers to an earlier hint or pill must not be kept.
void ScanCaptureBottomBar::setProps(Props props) {
  _props = std::move(props);
  const bool busy = _props.capturing || _props.uploading || _props.recognising;
  _shutter->setStatus(_props.ready, busy);
  _fromLibrary->setEnabled(_props.ready);
  _fromLibrary->setLabel(_props.fromLibraryLabel);
  _flip->setEnabled(_props.ready);
  _flip->setLabel(_props.flipLabel);
  rebuildStatus();
}

// Shows at most one status, in the order ready, uploading, recognising. When only capturing is
// set, the shutter is busy but the slot stays empty and hidden.
void ScanCaptureBottomBar::rebuildStatus() {
  auto* layout = static_cast<QHBoxLayout*>(_statusSlot->layout());
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // deleteLater acts only once control is back in the event loop, so the old widget is hidden
      // now; otherwise it could still be seen beside its successor.
      w->hide();
      w->deleteLater();
    }
    // takeAt hands the layout item to the caller, so it is deleted here. The widget is not part of
    // the item and is disposed of separately.
    delete item;
  }
  // Cleared before the choice below, so that neither member points to a widget awaiting deletion
  // and the visibility test at the end sees only new ones.
  _hint = nullptr;
  _progress = nullptr;
  if (_props.ready) {
    _hint = new ScanCaptureHintPill(_props.hint, _statusSlot);
    layout->addWidget(_hint, 0, Qt::AlignHCenter);
  } else if (_props.uploading) {
    _progress = new ScanCaptureProgressPill(_props.uploadEyebrow, _props.uploadLabel, scan_capture::kUploadFraction,
                                            _statusSlot);
    layout->addWidget(_progress, 1, Qt::AlignHCenter);
  } else if (_props.recognising) {
    _progress = new ScanCaptureProgressPill(_props.ocrEyebrow, _props.ocrLabel, scan_capture::kOcrFraction, _statusSlot);
    layout->addWidget(_progress, 1, Qt::AlignHCenter);
  }
  // A hidden slot takes no room in the column, so no gap is left above the shutter.
  _statusSlot->setVisible(_hint || _progress);
}

// ---- overlays ----

ScanCaptureScrim::ScanCaptureScrim(QWidget* parent) : QWidget(parent) {
  // Lets clicks pass through to whatever lies beneath the scrim.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ScanCaptureScrim::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, black(0.55));
  // The two clear stops keep a band free of tint: at a height of 1000 the dark top fades out by
  // 180, the picture is untouched down to 550, and then it darkens again towards the bottom.
  gradient.setColorAt(0.18, black(0));
  gradient.setColorAt(0.55, black(0));
  gradient.setColorAt(1, black(0.55));
  p.fillRect(rect(), gradient);
}

ScanCaptureWarmingMessage::ScanCaptureWarmingMessage(const QString& value, QWidget* parent)
    : QWidget(parent), _text(value) {
  setObjectName(QStringLiteral("scanCaptureWarming"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(14);
  // This stretch and the one at the end share the spare height equally, which centres the spinner
  // and the text vertically.
  column->addStretch(1);
  column->addWidget(new KvSpinner({.color = QColor(Qt::white), .size = 30, .strokeWidth = 3}, this), 0,
                    Qt::AlignHCenter);
  _label = makeLabel(value, TextStyle{.fontSize = 14, .fontWeight = 500, .color = white(0.85)}, this);
  _label->setAlignment(Qt::AlignCenter);
  column->addWidget(_label);
  column->addStretch(1);
}

void ScanCaptureWarmingMessage::setText(const QString& text) {
  // The member and the label hold the same text and must change together.
  _text = text;
  _label->setText(text);
}

ScanCaptureUnavailableMessage::ScanCaptureUnavailableMessage(const QString& title, const QString& body, QWidget* parent)
    : QWidget(parent), _title(title), _body(body) {
  setObjectName(QStringLiteral("scanCaptureUnavailable"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(40, 0, 40, 0);
  column->setSpacing(10);
  column->addStretch(1);
  column->addWidget(new GlyphView(kNoCameraIcon, white(0.85), 56, this), 0, Qt::AlignHCenter);
  column->addSpacing(6);
  _titleLabel = makeLabel(title, TextStyle{.fontSize = 17, .fontWeight = 700, .color = QColor(Qt::white)}, this);
  _titleLabel->setAlignment(Qt::AlignCenter);
  column->addWidget(_titleLabel);
  _bodyLabel = makeLabel(body, TextStyle{.fontSize = 13, .color = white(0.65)}, this);
  _bodyLabel->setAlignment(Qt::AlignCenter);
  // Wrapping makes the label's height depend on its width, which is why it is added without an
  // alignment below.
  _bodyLabel->setWordWrap(true);
  // Full width of the column (a centred, narrower label would not get the height of its lines).
  column->addWidget(_bodyLabel);
  column->addStretch(1);
}

void ScanCaptureUnavailableMessage::setTexts(const QString& title, const QString& body) {
  _title = title;
  _body = body;
  _titleLabel->setText(title);
  _bodyLabel->setText(body);
}

// ---- corner frame ----

CornerBracketPainter CornerBracketPainter::forCorner(ScanCaptureCorner corner) {
  CornerBracketPainter painter;
  // Two flags describe the corner: tl sets both, tr only top, bl only left, and br neither.
  painter.top = corner == ScanCaptureCorner::tl || corner == ScanCaptureCorner::tr;
  painter.left = corner == ScanCaptureCorner::tl || corner == ScanCaptureCorner::bl;
  return painter;
}

void CornerBracketPainter::paint(QPainter& painter, const QSizeF& size) const {
  const double w = size.width();
  const double h = size.height();
  const double r = radius;
  // The bracket of the top-left corner, mirrored into the others.
  QPainterPath path;
  path.moveTo(0, h);
  path.lineTo(0, r);
  // Qt measures angles counter-clockwise from three o'clock, so 180 with a sweep of -90 runs
  // clockwise from the left edge at (0, r) to the top edge at (r, 0). The size should be at least
  // r each way, or the straight arms would double back.
  path.arcTo(QRectF(0, 0, 2 * r, 2 * r), 180, -90);
  path.lineTo(w, 0);
  QTransform mirror;
  // QTransform applies the later call to the points first, so they are flipped and then moved back
  // into view. For a right corner with w = 40, x becomes 40 - x: 0 goes to 40 and 40 to 0. With
  // the calls swapped, the bracket would land outside the area.
  mirror.translate(left ? 0 : w, top ? 0 : h);
  mirror.scale(left ? 1 : -1, top ? 1 : -1);
  QPen pen(color, strokeWidth);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  // Gives the caller back its own pen, brush and render hints after the bracket is drawn.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(mirror.map(path));
  painter.restore();
}

bool CornerBracketPainter::shouldRepaint(const CornerBracketPainter& old) const {
  return color != old.color || top != old.top || left != old.left;
}

ScanCaptureCornerBracket::ScanCaptureCornerBracket(ScanCaptureCorner corner, QWidget* parent)
    : QWidget(parent), _corner(corner) {
  setFixedSize(kSize, kSize);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ScanCaptureCornerBracket::paintEvent(QPaintEvent*) {
  QPainter p(this);
  CornerBracketPainter::forCorner(_corner).paint(p, QSizeF(size()));
}

ScanCaptureCornerFrame::ScanCaptureCornerFrame(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("scanCaptureFrame"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // resizeEvent places the brackets by index, so this order (top left, top right, bottom left,
  // bottom right) must match it.
  const ScanCaptureCorner corners[4] = {ScanCaptureCorner::tl, ScanCaptureCorner::tr, ScanCaptureCorner::bl,
                                        ScanCaptureCorner::br};
  for (int i = 0; i < 4; ++i) _brackets[i] = new ScanCaptureCornerBracket(corners[i], this);
}

// The frame's rectangle inside the widget, inset by the same amount left and right but separately
// at top and bottom. The brackets sit inside its corners.
QRect ScanCaptureCornerFrame::frameArea() const {
  return rect().adjusted(kSide, kTop, -kSide, -kBottom);
}

void ScanCaptureCornerFrame::resizeEvent(QResizeEvent*) {
  const QRect area = frameArea();
  const int s = ScanCaptureCornerBracket::kSize;
  _brackets[0]->move(area.left(), area.top());
  // QRect::right() is the last pixel inside, left + width - 1, hence the + 1. With left 20, width
  // 300 and s = 40, right() is 319 and the bracket starts at 280, so it ends exactly on pixel 319.
  // The same holds for bottom().
  _brackets[1]->move(area.right() + 1 - s, area.top());
  _brackets[2]->move(area.left(), area.bottom() + 1 - s);
  _brackets[3]->move(area.right() + 1 - s, area.bottom() + 1 - s);
}
