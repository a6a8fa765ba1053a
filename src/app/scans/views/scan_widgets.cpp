/*
 * Draws and wires the small widgets that scan pages are built from, with colours taken from the
 * theme at each paint of the button and the card. Taps run functions handed in by the owner. The
 * app bar's back button instead climbs to the page that holds the bar and asks scan_route to pop
 * it.
 */
#include "scans/views/scan_widgets.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "scans/views/scan_route.h"
#include "ui/kv/kv_color.h"
#include "ui/theme/app_theme.h"

ScanIconBtn::ScanIconBtn(SymbolIcon icon, std::function<void()> onTap, bool dark, int size, QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _dark(dark), _size(size) {
  setFixedSize(size, size);
  setCursor(Qt::PointingHandCursor);
  if (onTap) connect(this, &QAbstractButton::clicked, this, [fn = std::move(onTap)] { fn(); });
}

void ScanIconBtn::paintEvent(QPaintEvent*) {
  const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A 1 px pen is centred on its path, so the inset of half a pixel keeps the border inside: at
  // size 40 the path runs from 0.5 to 39.5 and the stroke from 0 to 40.
  const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QColor fill = _dark ? QColor(0, 0, 0, qRound(255 * 0.55)) : scheme.surface;
  const QColor border = _dark ? QColor(255, 255, 255, qRound(255 * 0.15)) : scheme.outlineVariant;
  p.setPen(QPen(border, 1));
  p.setBrush(isDown() ? fill.darker(115) : fill);
  p.drawEllipse(circle);
  const double glyph = _size * 0.5;
  const QRectF iconRect(QPointF((_size - glyph) / 2, (_size - glyph) / 2), QSizeF(glyph, glyph));
  material_symbols::paint(p, iconRect, _icon, _dark ? QColor(Qt::white) : scheme.onSurface, layoutDirection());
}

ScanAppBar::ScanAppBar(const QString& eyebrow, const QString& title, bool dark, QWidget* parent) : QWidget(parent) {
  // The page is looked up at the tap and not here, because the bar may get its parents only after
  // it is built.
  _back = new ScanIconBtn(
      scan_icons::back, [this] { scan_route::maybePop(routePage()); }, dark, 40, this);
  _back->setObjectName(QStringLiteral("scanBack"));
  KvLabel::Props eyebrowProps;
  eyebrowProps.text = eyebrow;
  eyebrowProps.fontSize = 11;
  eyebrowProps.fontWeight = 600;
  eyebrowProps.letterSpacing = 0.6;
  eyebrowProps.color = dark ? KvColor(QColor(255, 255, 255, qRound(255 * 0.7))) : KvColor(&KvTokens::mutedText);
  // The label keeps the text as given and only its display is upper-cased, so text() still returns
  // the original spelling.
  _eyebrow = new ScanUpperLabel(eyebrowProps, this);
  _eyebrow->setObjectName(QStringLiteral("scanEyebrow"));
  KvLabel::Props titleProps;
  titleProps.text = title;
  titleProps.fontSize = 18;
  titleProps.fontWeight = 700;
  titleProps.color = dark ? KvColor(Qt::white) : KvColor(&KvTokens::text);
  _title = new KvLabel(titleProps, this);
  _title->setObjectName(QStringLiteral("scanTitle"));

  auto* texts = new QVBoxLayout();
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(2);
  texts->addWidget(_eyebrow);
  texts->addWidget(_title);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(12);
  row->addWidget(_back, 0, Qt::AlignVCenter);
  row->addLayout(texts, 1);
}

void ScanAppBar::setTexts(const QString& eyebrow, const QString& title) {
  _eyebrow->setText(eyebrow);
  _title->setText(title);
}

// With no overlay above, the climb ends at the top-level widget, for which maybePop() does
// nothing. The overlay is recognised by its class name as a string, so the two must be renamed
// together.
QWidget* ScanAppBar::routePage() const {
  // The page is the widget directly on the route: the highest ancestor below the route's overlay.
  QWidget* page = const_cast<ScanAppBar*>(this);
  while (page->parentWidget() && !page->parentWidget()->inherits("ModalOverlay")) page = page->parentWidget();
  return page;
}

QString ScanAppBar::shownEyebrow() const { return _eyebrow->text().toUpper(); }

ScanCard::ScanCard(QWidget* child, QMargins padding, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _child(child), _onTap(std::move(onTap)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(padding);
  layout->addWidget(child);
  if (_onTap) setCursor(Qt::PointingHandCursor);
}

void ScanCard::paintEvent(QPaintEvent*) {
  const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(scheme.outlineVariant, 1));
  p.setBrush(scheme.surface);
  p.drawRoundedRect(outline, kRadius, kRadius);
  // The tint lies over the surface but under the child, since a parent paints before its children.
  if (_pressed) {
    p.setPen(Qt::NoPen);
    p.setBrush(kvWithOpacity(scheme.onSurface, 0.08));
    p.drawRoundedRect(outline, kRadius, kRadius);
  }
}

void ScanCard::mousePressEvent(QMouseEvent* event) {
  if (!_onTap || event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  // Set only for a left press on a card with a tap action, so the release handler can call the
  // action without testing it again.
  _pressed = true;
  update();
}

void ScanCard::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressed) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  _pressed = false;
  update();
  // A release outside the card cancels the tap. The pressed state is cleared before the call and
  // no member is used after it, because the card may be gone by then.
  if (rect().contains(event->position().toPoint())) {
    const std::function<void()> tap = _onTap;  // the tap may replace this card
    tap();
  }
}
