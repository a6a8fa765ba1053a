/*
 * Builds and paints what is shown in place of an empty document list: an illustration, a title, a
 * body text and a pill button, stacked and centred in one column. The pill measures and paints
 * itself from the same font and constants, so its size hint and its drawing have to change
 * together. The illustration is pure painting, mirrored for right-to-left layouts through a single
 * sign.
 */
#include "scans/views/scanned_documents_empty_state.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtMath>

#include "scans/views/scan_widgets.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_paint.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/text_style.h"
#include "ui/theme/app_theme.h"

namespace {

// Shared by sizeHint() and paintEvent(): the padding at each end of the pill, the icon's side and
// the gap between icon and label.
constexpr int kPadH = 20;
constexpr int kIconSize = 20;
constexpr int kGap = 8;
constexpr double kLabelSize = 14;

}  // namespace

// ---- pill buttons ----

ScanPillButton::ScanPillButton(Props props, QWidget* parent) : QAbstractButton(parent), _props(std::move(props)) {
  // Painting reads the label from the props; the base class gets it too, for whatever asks a
  // button for its text, such as accessibility tools.
  setText(_props.label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, [this] {
    const std::function<void()> tap = _props.onTap;  // the tap may remove this button
    if (tap) tap();
  });
}

QFont ScanPillButton::labelFont() const { return kv_paint::font(this, kLabelSize, 700); }

QSize ScanPillButton::sizeHint() const {
  const QFontMetricsF metrics(labelFont());
  // Rounded up so that a fractional width is not cut: a label of 100.3 px counts as 101, which
  // makes 20 + 8 + 101 = 129 px of content and 169 px with the padding, before the shadow's room.
  const int content = kIconSize + kGap + qCeil(metrics.horizontalAdvance(_props.label));
  return {content + 2 * kPadH + 2 * shadowRoom(), _props.height + 2 * shadowRoom()};
}

void ScanPillButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int room = shadowRoom();
  // Takes off the room that sizeHint() added, so the shadow has space inside the widget and the
  // pill keeps its own height.
  const QRectF pill = QRectF(rect()).adjusted(room, room, -room, -room);
  const double radius = pill.height() / 2;
  if (_props.shadow) kv_paint::paintShadow(p, pill, radius, QColor(0, 0, 0, 70), QPointF(0, 3), 10);
  p.setPen(Qt::NoPen);
  p.setBrush(_props.color);
  p.drawRoundedRect(pill, radius, radius);
  if (isDown() || hasFocus()) {
    p.setBrush(QColor(0, 0, 0, isDown() ? 40 : 20));
    p.drawRoundedRect(pill, radius, radius);
  }

  const QFont font = labelFont();
  const QFontMetricsF metrics(font);
  const double labelWidth = metrics.horizontalAdvance(_props.label);
  const double contentWidth = kIconSize + kGap + labelWidth;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Icon, gap and label are centred as one group. With a label of 100 px and a start of 20, the
  // icon sits at 20 and the label at 48; right to left, the label sits at 20 and the icon at 128.
  const double start = pill.center().x() - contentWidth / 2;
  const double iconX = rtl ? start + contentWidth - kIconSize : start;
  const double labelX = rtl ? start : start + kIconSize + kGap;
  const QRectF icon(iconX, pill.center().y() - kIconSize / 2.0, kIconSize, kIconSize);
  material_symbols::paint(p, icon, _props.icon, Qt::white, layoutDirection());
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(labelX, pill.top(), labelWidth + 1, pill.height()), Qt::AlignVCenter | Qt::AlignLeft,
             _props.label);
}

// The same pill with a shadow and a height of 52. The designated initialisers must keep the order
// in which Props declares its fields.
ScanDocumentsFab::ScanDocumentsFab(const QString& label, std::function<void()> onTap, QColor color, QWidget* parent)
    : ScanPillButton({.icon = kScannerIcon, .label = label, .color = std::move(color), .onTap = std::move(onTap),
                      .shadow = true, .height = 52},
                     parent) {}

// ---- illustration ----

ScannedDocumentsEmptyIllustration::ScannedDocumentsEmptyIllustration(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Clicks pass through the drawing to the widget beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

namespace {

// One paper card centred on the painter's origin: outline, light shadow, accent stripe and five
// ghost lines.
void paintIllustrationCard(QPainter& p, const AppColorScheme& scheme, QSizeF size, QPointF offset, double tilt,
                           bool rtl) {
  p.save();
  // Moved first and turned second, so the card tilts about its own centre; `tilt` is in radians,
  // while rotate() takes degrees.
  p.translate(offset);
  p.rotate(qRadiansToDegrees(tilt));
  const QRectF box(-size.width() / 2, -size.height() / 2, size.width(), size.height());
  constexpr double radius = 8;
  kv_paint::paintShadow(p, box, radius, QColor(0, 0, 0, 30), QPointF(0, 2), 8);
  QPainterPath shape;
  shape.addRoundedRect(box, radius, radius);
  p.fillPath(shape, scheme.surface);
  // The clip gives the stripe the card's rounded top corners. It is undone before the outline is
  // drawn, which would otherwise lose the outer half of its stroke.
  p.save();
  p.setClipPath(shape);
  p.fillRect(QRectF(box.left(), box.top(), box.width(), 6), QColor::fromRgba(kScanAccent));
  p.restore();
  p.setPen(QPen(scheme.outlineVariant, 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);
  p.setPen(Qt::NoPen);
  p.setBrush(kvWithOpacity(scheme.outline, 0.35));
  // Leaves 12 px at each side: a card 84 wide has 60 px for its lines, so a fraction of 0.5 draws
  // 30 px. Right to left, the lines start from the right margin instead.
  const double inner = box.width() - 24;
  double y = box.top() + 20;
  for (double fraction : ScannedDocumentsEmptyIllustration::kLineFractions) {
    const double w = inner * fraction;
    const double x = rtl ? box.right() - 12 - w : box.left() + 12;
    p.drawRoundedRect(QRectF(x, y, w, 4), 2, 2);
    y += 12;
  }
  p.restore();
}

}  // namespace

void ScannedDocumentsEmptyIllustration::paintEvent(QPaintEvent*) {
  const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QSizeF card(84, 104);
  const QPointF centre(width() / 2.0, height() / 2.0);
  // Mirrors the horizontal offsets and the tilts, so the badge stays at the end side of the
  // reading direction. Later drawing covers earlier: back card, front card, badge.
  const double side = rtl ? -1 : 1;
  paintIllustrationCard(p, scheme, card, centre + QPointF(-12 * side, 2), kBackTilt * side, rtl);
  paintIllustrationCard(p, scheme, card, centre + QPointF(10 * side, -2), kFrontTilt * side, rtl);
  // The badge at the lower end corner.
  constexpr double badge = 34;
  // The disc reaches 46 + 17 = 63 px from the centre, so the widget needs at least 126 px each
  // way, and some more for the shadow.
  const QPointF badgeCentre = centre + QPointF(46 * side, 46);
  const QRectF disc(badgeCentre.x() - badge / 2, badgeCentre.y() - badge / 2, badge, badge);
  kv_paint::paintShadow(p, disc, badge / 2, QColor(0, 0, 0, 50), QPointF(0, 2), 6);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(kScanAccent));
  p.drawEllipse(disc);
  p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(badgeCentre + QPointF(-7, 0), badgeCentre + QPointF(7, 0));
  p.drawLine(badgeCentre + QPointF(0, -7), badgeCentre + QPointF(0, 7));
}

// ---- empty state ----

ScannedDocumentsEmptyState::ScannedDocumentsEmptyState(const QString& title, const QString& body,
                                                       const QString& buttonLabel, std::function<void()> onButton,
                                                       QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("scannedDocumentsEmpty"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(0);
  // This stretch and the equal one at the end keep the group in the middle of the height that is
  // left over.
  column->addStretch(1);
  column->addWidget(new ScannedDocumentsEmptyIllustration(this), 0, Qt::AlignHCenter);
  column->addSpacing(18);
  _title = new KvLabel({.text = title, .fontSize = 18, .fontWeight = 700}, this);
  _title->setObjectName(QStringLiteral("scannedDocumentsEmptyTitle"));
  column->addWidget(_title, 0, Qt::AlignHCenter);
  column->addSpacing(8);
  _body = new QLabel(this);
  _body->setTextFormat(Qt::RichText);
  _body->setWordWrap(true);
  _body->setAlignment(Qt::AlignCenter);
  // Rich text is used to set the line height; the body is escaped first, so that characters such
  // as < and & appear as typed.
  _body->setText(QStringLiteral("<div style=\"line-height:145%;\">%1</div>").arg(body.toHtmlEscaped()));
  // Keeps the body as given, because text() on the label returns the wrapped markup.
  _body->setProperty("plainText", body);
  TextStyle{.fontSize = 13.5, .color = KvTokens::of(this).mutedText}.applyTo(_body);
  _body->setObjectName(QStringLiteral("scannedDocumentsEmptyBody"));
  _body->setFixedWidth(kBodyMaxWidth);
  // Has to follow the text, the style and the width, since the wrapped height depends on all
  // three; it reserves room for every line.
  _body->setMinimumHeight(_body->heightForWidth(kBodyMaxWidth));
  column->addWidget(_body, 0, Qt::AlignHCenter);
  column->addSpacing(20);
  _button = new ScanPillButton({.icon = ScanPillButton::kScannerIcon,
                                .label = buttonLabel,
                                .color = QColor::fromRgba(kScanAccent),
                                .onTap = std::move(onButton)},
                               this);
  _button->setObjectName(QStringLiteral("scannedDocumentsEmptyButton"));
  column->addWidget(_button, 0, Qt::AlignHCenter);
  column->addStretch(1);
}
