/*
 * Builds one entry of a list of scans: a small drawn thumbnail beside the title, preview text,
 * date and page count, all inside a tappable card. The thumbnail is painted from shapes and never
 * loads the real page. Whether the document has recognised text decides both halves: with text
 * there are ghost lines and the text itself, without it an icon and placeholder wording.
 * Everything is set up in the constructors from the document, and positions that depend on the
 * reading direction are fixed there too, so each view is made under its final parent.
 */
#include "scans/views/scan_document_row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "scans/scan_format_utils.h"
#include "scans/views/scan_widgets.h"
#include "ui/kv/kv_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/dot_view.h"

namespace scan_document_row {

// The widget takes the full width its layout offers; the fraction shortens only the painted bar.
// An invalid colour means the theme's softened outline, looked up at each paint.
GhostLine::GhostLine(double fraction, QColor color, QWidget* parent)
    : QWidget(parent), _color(std::move(color)), _fraction(fraction) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GhostLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // The outline colour, softened: a hint of text, not text.
  p.setBrush(_color.isValid() ? _color : kvWithOpacity(AppTheme::of(this).colorScheme.outline, 0.35));
  // The bar starts at the leading edge. With a width of 40 and a fraction of 0.5 it is 20 wide, at
  // x = 0 from left to right and at x = 20 from right to left. A radius of half the height rounds
  // its ends fully.
  const double w = width() * _fraction;
  const double x = layoutDirection() == Qt::RightToLeft ? width() - w : 0;
  p.drawRoundedRect(QRectF(x, 0, w, height()), height() / 2.0, height() / 2.0);
}

DocThumbCard::DocThumbCard(bool hasText, bool behind, QWidget* parent)
    : QWidget(parent), _hasText(hasText), _behind(behind) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Without text the card gets no layout or lines, and paintEvent draws an icon in their place.
  if (!_hasText) return;
  // Text lines below the stripe.
  auto* column = new QVBoxLayout(this);
  // The top margin of 11 leaves room for the accent stripe, which paintEvent draws down to 4.5 px.
  column->setContentsMargins(6, 11, 6, 6);
  column->setSpacing(4);
  // The empty colour is invalid on purpose: it makes GhostLine choose its theme colour.
  for (double fraction : kLineFractions) column->addWidget(new GhostLine(fraction, {}, this));
  column->addStretch(1);
}

// The card behind gets a stronger tone to stand apart from the front one, and falls back to the
// plain surface if the theme does not define that tone.
QColor DocThumbCard::fill() const {
  const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
  if (_behind && scheme.surfaceContainerHighest.isValid()) return scheme.surfaceContainerHighest;
  return scheme.surface;
}

void DocThumbCard::paintEvent(QPaintEvent*) {
  const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the centre of the 1 px border on pixel centres, so it is drawn
  // crisply and not cut at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, kRadius, kRadius);
  p.fillPath(shape, fill());
  p.save();
  // The clip keeps the square-ended stripe inside the rounded corners. It is lifted again before
  // the border, which would otherwise lose its outer half.
  p.setClipPath(shape);
  p.fillRect(QRectF(box.left(), box.top(), box.width(), 4), QColor::fromRgba(kScanAccent));
  p.restore();
  p.setPen(QPen(scheme.outlineVariant, 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);
  if (!_hasText) {
    // The icon takes 45 % of the shorter side: a 40 x 52 card gives 18 px. It sits 2 px below the
    // centre, half the stripe's height, so it looks centred in the area under the stripe.
    const double side = qMin(width(), height()) * 0.45;
    const QRectF icon(box.center().x() - side / 2, box.center().y() - side / 2 + 2, side, side);
    material_symbols::paint(p, icon, scan_icons::imageNotSupported, KvTokens::of(this).mutedText, layoutDirection());
  }
}

// The size includes the stack shift even for a single page, so thumbnails are equally large in
// every row and the texts beside them line up.
DocThumb::DocThumb(int pageCount, bool hasText, QWidget* parent) : QWidget(parent) {
  setFixedSize(kCardWidth + kStackShift, kCardHeight + kStackShift);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Read once, so the parent must already have its final direction when the thumbnail is made.
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  if (pageCount > 1) {
    // Shifted down and towards the end of the line.
    _back = new DocThumbCard(hasText, true, this);
    _back->setGeometry(rtl ? 0 : kStackShift, kStackShift, kCardWidth, kCardHeight);
  }
  _front = new DocThumbCard(hasText, false, this);
  // From right to left the back card takes x = 0, so the front one moves by the shift instead;
  // without a back card it stays at 0.
  _front->setGeometry(rtl && _back ? kStackShift : 0, 0, kCardWidth, kCardHeight);
  _front->raise();
}

}  // namespace scan_document_row

using scan_document_row::DocThumb;

// The document must not be null, as it is read straight away. The views copy what they need from
// it here, so a changed document needs a new row.
ScanDocumentRow::ScanDocumentRow(ScannedDocumentRef document, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _document(std::move(document)) {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const bool hasText = _document->hasText();

  // Made inside the row, so that its views take the row's direction and theme from the start.
  auto* content = new QWidget(this);
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);
  _thumb = new DocThumb(_document->pageCount(), hasText, content);
  row->addWidget(_thumb, 0, Qt::AlignTop);

  auto* column = new QVBoxLayout();
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  // The placeholder title is set in italics, to tell it from a first line that was really
  // recognised.
  _title = new KvLabel({.text = hasText ? _document->firstTextLine() : l10n.scans_noTextRecognized(),
                        .fontSize = 15,
                        .fontWeight = 700,
                        .maxLines = 1,
                        .italic = !hasText},
                       content);
  _title->setObjectName(QStringLiteral("scanDocumentTitle"));
  column->addWidget(_title);
  _preview = new KvLabel({.text = hasText ? _document->previewText() : l10n.scans_noTextPreview(),
                          .fontSize = 13,
                          .color = &KvTokens::mutedText,
                          .maxLines = kPreviewLines,
                          .lineHeight = 1.35},
                         content);
  _preview->setObjectName(QStringLiteral("scanDocumentPreview"));
  column->addWidget(_preview);

  auto* meta = new QHBoxLayout();
  meta->setContentsMargins(0, 2, 0, 0);
  meta->setSpacing(6);
  // The date and the dot after it come together; without a detection time the line begins with the
  // page count and has no stray separator.
  if (const std::optional<QDateTime> detected = _document->detectedAt()) {
    _date = new KvLabel({.text = scan_format_utils::formatScanDate(l10n, *detected),
                         .fontSize = 12,
                         .color = &KvTokens::mutedText},
                        content);
    _date->setObjectName(QStringLiteral("scanDocumentDate"));
    _date->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    meta->addWidget(_date);
    meta->addWidget(new DotView(KvTokens::of(this).mutedText, 3, content), 0, Qt::AlignVCenter);
  }
  _pages = new KvLabel({.text = scan_format_utils::scanPagesLabelFor(_document->pageCount(), l10n),
                        .fontSize = 12,
                        .color = &KvTokens::mutedText},
                       content);
  _pages->setObjectName(QStringLiteral("scanDocumentPages"));
  // The pages label keeps its room; the date gives way first.
  _pages->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  meta->addWidget(_pages);
  // Takes up the spare width, so the labels stay together at the start of the line.
  meta->addStretch(1);
  column->addLayout(meta);
  row->addLayout(column, 1);

  // The card receives the tap action and supplies the 14 px padding, which is why the layouts of
  // the content and of the row have no outer margins.
  _card = new ScanCard(content, QMargins(14, 14, 14, 14), std::move(onTap), this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_card);
}
