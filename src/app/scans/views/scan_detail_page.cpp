/*
 * Shows one scanned document as a page with an app bar, a text tab or an image tab, and a bar of
 * actions at the foot. The page hands callbacks down to its tab bodies and buttons, and taps come
 * back through them. A tab change or a language change ends in ScanDetailPage::rebuild, which
 * discards the tab row and the body and makes new ones from the same document. The image tab waits
 * for its address in a coroutine that may finish after the tab has gone. A missing image is
 * signalled by an empty gsUri, for which no open callback is passed down.
 */
#include "scans/views/scan_detail_page.h"

#include <QClipboard>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/async/later.h"
#include "scans/scan_format_utils.h"
#include "scans/scans_log.h"
#include "scans/views/scan_image_viewer_page.h"
#include "scans/views/scan_picture.h"
#include "scans/views/scan_route.h"
#include "scans/views/scan_widgets.h"
#include "ui/kv/kv_page.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/glyph_view.h"
#include "ui/widgets/modal_overlay.h"

namespace {

// fromRgba keeps the alpha byte of the constant, which the plain QColor(QRgb) constructor would
// drop.
const QColor kAccent = QColor::fromRgba(kScanAccent);
const QColor kSage = QColor::fromRgba(kScanSage);

// The parent owns the label. Callers here pass a pointer to a KvTokens member as the colour, so
// they need no theme lookup of their own.
KvLabel* label(const QString& text, double size, int weight, KvColor color, QWidget* parent, int maxLines = 1) {
  KvLabel::Props props;
  props.text = text;
  props.fontSize = size;
  props.fontWeight = weight;
  props.color = color;
  props.maxLines = maxLines;
  return new KvLabel(props, parent);
}

// A vertical scroll pane without a frame around `child`.
QScrollArea* scrolling(QWidget* child, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  // The child takes the viewport's width, which is what makes word-wrapped text break at the
  // pane's edge instead of running under the missing horizontal bar.
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidget(child);
  area->viewport()->setAutoFillBackground(false);
  // Has to follow setWidget, which switches the child's background fill on. With both fills off,
  // the background painted by the page shows through the pane.
  child->setAutoFillBackground(false);
  return area;
}

// The stylised page of the peek: a document icon under an accent band.
class PageGlyph : public QWidget {
 public:
  // The size is fixed because paintEvent places the band and the icon at constant coordinates: the
  // 28 px icon starts at x 14, which is (56 − 28) / 2.
  explicit PageGlyph(QWidget* parent) : QWidget(parent) { setFixedSize(56, 72); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath page;
    // The half-pixel inset puts the 1 px outline on pixel centres, so it comes out as one sharp
    // line rather than two blurred ones.
    page.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // Clipping to the page shape rounds the upper corners of the accent band, which is filled as a
    // plain rectangle.
    p.setClipPath(page);
    p.fillPath(page, scheme.surfaceContainerHigh);
    p.fillRect(QRectF(0, 0, width(), 8), kAccent);
    // Clipping ends before the outline is stroked; otherwise the outer half of the stroke, which
    // lies outside the path, would be cut away.
    p.setClipping(false);
    p.setPen(QPen(scheme.outlineVariant, 1));
    p.drawPath(page);
    material_symbols::paint(p, QRectF(14, 24, 28, 28), scan_icons::document, scheme.onSurfaceVariant,
                            layoutDirection());
  }
};

// The confidence badge: icon and upper-cased text in sage on sage at 18 %.
class Badge : public QWidget {
 public:
  Badge(const QString& text, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 10, 4);
    row->setSpacing(6);
    row->addWidget(new GlyphView(scan_icons::verified, kSage, 14, this));
    KvLabel::Props props;
    props.text = text;
    props.fontSize = 11;
    props.fontWeight = 600;
    props.letterSpacing = 0.6;
    props.color = kSage;
    _label = new ScanUpperLabel(props, this);
    _label->setObjectName(QStringLiteral("scanConfidence"));
    row->addWidget(_label);
    // Maximum stops the badge from growing past its size hint, so the spare width of the header
    // goes to the stretch beside it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  }
  KvLabel* labelView() const { return _label; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kvWithOpacity(kSage, 0.18));
    // A radius of half the height makes the ends full half circles at whatever height the text
    // gives the badge.
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  }

 private:
  KvLabel* _label;
};

}  // namespace

// ---- buttons ----

ScanDetailButton::ScanDetailButton(Kind kind, SymbolIcon icon, const QString& label, std::function<void()> onTap,
                                   QWidget* parent)
    : QAbstractButton(parent), _kind(kind), _icon(icon), _label(label) {
  // Painting uses _label; the base class's text is set too, so that code which sees only a
  // QAbstractButton can still read the label.
  setText(label);
  setFixedHeight(44);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The callback decides the state: an empty one leaves the button disabled, faded and without a
  // click connection. Callers therefore switch an action off by passing an empty function, as
  // ScanDetailPage::makeBottomBar does for a document without text.
  setEnabled(static_cast<bool>(onTap));
  if (onTap) {
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [fn = std::move(onTap)] { fn(); });
  }
  // Asks isEnabled() and not onTap, because onTap has been moved into the connection by now. The
  // shadow is settled here once, and the widget owns the effect after setGraphicsEffect.
  if (_kind == Kind::primary && isEnabled()) {
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(kvWithOpacity(kAccent, 0.35));
    shadow->setOffset(0, 6);
    shadow->setBlurRadius(16);
    setGraphicsEffect(shadow);
  }
}

double ScanDetailButton::drawOpacity() const {
  if (isEnabled()) return 1.0;
  return _kind == Kind::primary ? 0.55 : 0.5;
}

// Reads the installed effect instead of a flag, so the answer can't drift from what is drawn.
bool ScanDetailButton::hasShadow() const { return graphicsEffect() != nullptr; }

QSize ScanDetailButton::sizeHint() const {
  // The label's width plus the 18 px icon, the 8 px gap and 16 px of padding at each side.
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(_label) + 18 + 8 + 32, 44};
}

// Far smaller than the size hint on purpose of the layout: a row may squeeze the button to 44 px,
// and paintIconAndLabel then elides the label instead of the row overflowing.
QSize ScanDetailButton::minimumSizeHint() const { return {44, 44}; }

namespace {

// The icon and the label of a button, centred together across it (the icon first in reading order),
// the label elided to the room 12 px in from each side leaves.
void paintIconAndLabel(QPainter& p, const QWidget& w, SymbolIcon icon, const QString& label, const QFont& f,
                       const QColor& ink, int iconSize, int gap) {
  const QFontMetrics metrics(f);
  // The 24 is the 12 px kept free at each side. In a 200 px button with an 18 px icon and a gap of
  // 8, the label gets 200 − 24 − 18 − 8 = 150 px. The max() keeps the room from going negative in
  // a very narrow button.
  const QString shown = metrics.elidedText(label, Qt::ElideRight, std::max(0, w.width() - 24 - iconSize - gap));
  const int content = iconSize + gap + metrics.horizontalAdvance(shown);
  const bool rtl = w.layoutDirection() == Qt::RightToLeft;
  // Centres icon, gap and label as one block. With a label 80 px wide in that 200 px button the
  // content is 106 px and start is 47: left to right, the icon sits at 47 and the text at 73.
  // Right to left, the text sits at 47 and ends at 127, and the icon follows the gap at 200 − 47 −
  // 18 = 135.
  const double start = (w.width() - content) / 2.0;
  const double iconX = rtl ? w.width() - start - iconSize : start;
  const double textX = rtl ? start : start + iconSize + gap;
  material_symbols::paint(p, QRectF(iconX, (w.height() - iconSize) / 2.0, iconSize, iconSize), icon, ink,
                          w.layoutDirection());
  p.setFont(f);
  p.setPen(ink);
  // The extra pixel gives slack for the advance having been rounded to a whole number, so the last
  // glyph isn't clipped.
  p.drawText(QRectF(textX, 0, metrics.horizontalAdvance(shown) + 1, w.height()), Qt::AlignVCenter, shown);
}

}  // namespace

void ScanDetailButton::paintEvent(QPaintEvent*) {
  const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Applies to all that follows, so the fill, border, icon and label of a disabled button fade
  // together.
  p.setOpacity(drawOpacity());
  const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool primary = _kind == Kind::primary;
  QColor fill = primary ? kAccent : scheme.surface;
  // A factor of 110 divides the colour's brightness by 1.1, a slight darkening while the button is
  // held.
  if (isDown()) fill = fill.darker(110);
  p.setPen(primary ? QPen(Qt::NoPen) : QPen(scheme.outlineVariant, 1));
  p.setBrush(fill);
  p.drawRoundedRect(shape, 12, 12);

  const QColor ink = primary ? QColor(Qt::white) : scheme.onSurface;
  QFont f = font();
  f.setPixelSize(14);
  f.setWeight(primary ? QFont::Bold : QFont::DemiBold);
  const int iconSize = 18;
  paintIconAndLabel(p, *this, _icon, _label, f, ink, iconSize, 8);
}

// ---- tabs ----

ScanPillTab::ScanPillTab(SymbolIcon icon, const QString& label, bool selected, std::function<void()> onTap,
                         QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _label(label), _selected(selected) {
  // Unlike ScanDetailButton, a tab without a callback stays enabled; a tap on it just has no
  // effect. The selected look comes from the constructor argument, and the page makes a fresh row
  // whenever the tab changes.
  setText(label);
  setFixedHeight(40);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  if (onTap) connect(this, &QAbstractButton::clicked, this, [fn = std::move(onTap)] { fn(); });
}

void ScanPillTab::paintEvent(QPaintEvent*) {
  const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(_selected ? QPen(Qt::NoPen) : QPen(scheme.outlineVariant, 1));
  p.setBrush(_selected ? kAccent : scheme.surface);
  p.drawRoundedRect(shape, height() / 2.0, height() / 2.0);
  const QColor ink = _selected ? QColor(Qt::white) : scheme.onSurfaceVariant;
  QFont f = font();
  f.setPixelSize(13);
  f.setWeight(QFont::DemiBold);
  const int iconSize = 16;
  paintIconAndLabel(p, *this, _icon, _label, f, ink, iconSize, 6);
}

ScanDetailTabRow::ScanDetailTabRow(bool textSelected, std::function<void()> onText, std::function<void()> onImage,
                                   const QString& textLabel, const QString& imageLabel, QWidget* parent)
    : QWidget(parent) {
  // One flag drives both tabs, the image tab taking its negation, so exactly one of them is built
  // as selected.
  _text = new ScanPillTab(scan_icons::textSnippet, textLabel, textSelected, std::move(onText), this);
  _text->setObjectName(QStringLiteral("scanTextTab"));
  _image = new ScanPillTab(scan_icons::image, imageLabel, !textSelected, std::move(onImage), this);
  _image->setObjectName(QStringLiteral("scanImageTab"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(_text, 1);
  row->addWidget(_image, 1);
}

// ---- text tab ----

ScanThumbnailPeek::ScanThumbnailPeek(const QString& gsUri, const QString& fileName, const QString& caption,
                                     const QString& hint, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent) {
  // The contents are built in an inner widget first, since ScanCard takes its child in the
  // constructor; the peek itself is only a margin-free shell around that card.
  auto* inner = new QWidget(this);
  auto* row = new QHBoxLayout(inner);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);
  row->addWidget(new PageGlyph(inner));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(3);
  KvLabel::Props captionProps;
  captionProps.text = caption;
  captionProps.fontSize = 11;
  captionProps.fontWeight = 600;
  captionProps.letterSpacing = 0.6;
  captionProps.color = &KvTokens::mutedText;
  texts->addWidget(new ScanUpperLabel(captionProps, inner));
  // A dash stands in for a missing name so the row keeps its height. shownFileName() reads the
  // label and so returns the dash as well.
  _fileName = label(fileName.isEmpty() ? QStringLiteral("—") : fileName, 14, 600, &KvTokens::text, inner);
  _fileName->setObjectName(QStringLiteral("scanPeekFileName"));
  texts->addWidget(_fileName);
  texts->addWidget(label(hint, 12, 400, &KvTokens::mutedText, inner));
  row->addLayout(texts, 1);
  auto* zoom = new GlyphView(scan_icons::zoomIn, AppTheme::of(this).colorScheme.onSurfaceVariant, 36, inner);
  row->addWidget(zoom, 0, Qt::AlignVCenter);
  // Without an image address the card gets an empty callback even if the caller supplied one,
  // because there would be nothing to open. isTappable() passes on the card's own view of this.
  _card = new ScanCard(inner, QMargins(14, 14, 14, 14), gsUri.isEmpty() ? std::function<void()>() : std::move(onTap),
                       this);
  _card->setObjectName(QStringLiteral("scanPeek"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_card);
}

bool ScanThumbnailPeek::isTappable() const { return _card->isTappable(); }

QString ScanThumbnailPeek::shownFileName() const { return _fileName->text(); }

ScanDetailTextBody::ScanDetailTextBody(const QString& text, const QString& gsUri, const QString& fileName,
                                       int confidencePct, int wordCount, const QString& language,
                                       std::function<void()> onOpenImage, const AppLocalizations& l10n,
                                       QWidget* parent)
    : QWidget(parent) {
  auto* column = new QWidget(this);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(16, 12, 16, 24);
  layout->setSpacing(14);

  auto* header = new QHBoxLayout();
  auto* badge = new Badge(l10n.scans_ocrConfidence(confidencePct), column);
  // Keeps the inner label rather than the badge, because Badge is local to this file and
  // badgeText() needs only the text.
  _badge = badge->labelView();
  header->addWidget(badge);
  header->addStretch(1);
  _stats = label(l10n.scans_wordsAndLanguage(wordCount, language), 12, 500, &KvTokens::mutedText, column);
  _stats->setObjectName(QStringLiteral("scanStats"));
  header->addWidget(_stats);
  layout->addLayout(header);

  _peek = new ScanThumbnailPeek(gsUri, fileName, l10n.scans_peekCaption(), l10n.scans_tapToZoom(),
                                std::move(onOpenImage), column);
  layout->addWidget(_peek);

  _textView = new QLabel(column);
  _textView->setObjectName(QStringLiteral("scanText"));
  // Plain text is the starting format and stays in force for the "no text" message; only the
  // branch with recognised text switches to rich text.
  _textView->setTextFormat(Qt::PlainText);
  _textView->setWordWrap(true);
  // AlignLeading follows the layout direction, so the block starts at the right edge in a
  // right-to-left interface.
  _textView->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  // A working copy: each branch sets its own text colour in it, and the single setPalette call
  // after the branches applies the result.
  QPalette palette = _textView->palette();
  const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
  if (text.isEmpty()) {
    QFont f = _textView->font();
    f.setItalic(true);
    f.setPixelSize(13);
    _textView->setFont(f);
    _textView->setText(l10n.scans_noTextRecognized());
    palette.setColor(QPalette::WindowText, scheme.onSurfaceVariant);
  } else {
    QFont mono;
    // Scripts the monospaced face lacks (Arabic, …) come from the bundled fallbacks.
    mono.setFamilies(QStringList{app_fonts::kJetBrainsMono} + app_fonts::fallbackFamilies());
    // Gives 12.5 px at 96 dpi as 12.5 × 72 / 96 = 9.375 points. The detour is needed because QFont
    // takes pixel sizes only as whole numbers, while point sizes may be fractional.
    mono.setPointSizeF(12.5 * 72 / 96);
    _textView->setFont(mono);
    // Rich text only for the line height (1.65); the text itself is escaped and keeps its breaks.
    _textView->setTextFormat(Qt::RichText);
    // Escaping is essential, since recognised text such as "a < b" would otherwise be read as
    // markup. pre-wrap keeps line breaks and runs of spaces while still wrapping long lines. The
    // text goes in through a single arg() call, so a "%1" inside the document isn't replaced in
    // turn.
    _textView->setText(QStringLiteral("<div style=\"line-height:165%; white-space:pre-wrap;\">%1</div>")
                           .arg(text.toHtmlEscaped()));
    // Set only for recognised text; the message shown for an empty document isn't selectable.
    _textView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    palette.setColor(QPalette::WindowText, scheme.onSurface);
  }
  _textView->setPalette(palette);
  layout->addWidget(_textView);
  // Takes up the height left under a short text, so the rows above stay at the top instead of
  // spreading out.
  layout->addStretch(1);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scrolling(column, this));
}

// Upper-cases the label's text here, so the result is in capitals whatever case the localised
// string has.
QString ScanDetailTextBody::badgeText() const { return _badge->text().toUpper(); }

QString ScanDetailTextBody::statsText() const { return _stats->text(); }

// ---- image tab ----

ScanDetailImageBody::ScanDetailImageBody(const QString& gsUri, Resolve resolve, std::function<void()> onOpenImage,
                                         std::function<void()> onSave, const AppLocalizations& l10n, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QWidget(this);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(16, 12, 16, 24);
  layout->setSpacing(14);

  auto* area = new QWidget(column);
  // The height is the same while loading, after success and after failure, so the buttons below
  // don't jump when the picture arrives.
  area->setFixedHeight(360);
  auto* areaLayout = new QVBoxLayout(area);
  areaLayout->setContentsMargins(0, 0, 0, 0);
  // Either the unsupported icon or the picture and failure pair is created, never both. Code that
  // touches _picture or _failure must therefore run only for a non-empty gsUri, the condition
  // under which the coroutine is started below.
  if (gsUri.isEmpty()) {
    _unsupported = new GlyphView(scan_icons::imageNotSupported, AppTheme::of(this).colorScheme.onSurfaceVariant,
                                 56, area);
    _unsupported->setObjectName(QStringLiteral("scanImageUnsupported"));
    areaLayout->addWidget(_unsupported, 0, Qt::AlignCenter);
  } else {
    ScanPictureView::Props props;
    props.cornerRadius = 10;
    _picture = new ScanPictureView(props, area);
    _picture->setObjectName(QStringLiteral("scanImage"));
    _picture->showLoading();
    areaLayout->addWidget(_picture, 1);
    _failure = new QLabel(area);
    _failure->setObjectName(QStringLiteral("scanImageFailure"));
    _failure->setTextFormat(Qt::PlainText);
    _failure->setWordWrap(true);
    _failure->setAlignment(Qt::AlignCenter);
    // The failure text shares the area with the picture and starts hidden; resolveAndLoad shows it
    // only after hiding the picture, so the two don't split the height.
    _failure->hide();
    areaLayout->addWidget(_failure, 1);
  }
  layout->addWidget(new ScanCard(area, QMargins(12, 12, 12, 12), {}, column));

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(10);
  _open = new ScanDetailGhostButton(scan_icons::openInFull, l10n.scans_originalImage(), std::move(onOpenImage), column);
  _open->setObjectName(QStringLiteral("scanOpenImage"));
  _save = new ScanDetailGhostButton(scan_icons::download, l10n.scans_saveToJournal(), std::move(onSave), column);
  _save->setObjectName(QStringLiteral("scanImageSave"));
  buttons->addWidget(_open, 1);
  buttons->addWidget(_save, 1);
  layout->addLayout(buttons);
  layout->addStretch(1);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scrolling(column, this));

  if (!gsUri.isEmpty() && resolve) {
    Task<QString> address = resolve(gsUri);
    // The coroutine gets a QPointer and its own strings, because it can outlive this constructor
    // and the widget. The failure prefix is formatted now, with an empty argument, so that no
    // reference to l10n has to be carried along; the cause is appended when it is known.
    detach(resolveAndLoad(QPointer<ScanDetailImageBody>(this), std::move(address), l10n.scans_failedToLoadImage({})),
           "scan image address");
  }
}

Task<void> ScanDetailImageBody::resolveAndLoad(QPointer<ScanDetailImageBody> body, Task<QString> address,
                                               QString failurePrefix) {
  // Parameters are taken by value so that they live in the coroutine's frame across the
  // suspension; references to the caller's temporaries would dangle.
  Task<scan_route::PictureAddress> pending = scan_route::awaitPictureAddress(std::move(address));
  const scan_route::PictureAddress resolved = co_await std::move(pending);
  const std::optional<QString>& url = resolved.url;
  const QString& failure = resolved.failure;
  // Must come after the wait and before any use of the body. If the user goes back to the text tab
  // while the address is pending, rebuild deletes this body, the QPointer turns null and the
  // result is dropped.
  if (!body) co_return;
  // No address means the lookup failed, so the reason takes the place of the picture. For
  // instance, a prefix "Failed: " and a failure "offline" show as "Failed: offline".
  if (!url) {
    body->_picture->hide();
    body->_failure->setText(failurePrefix + failure);
    body->_failure->show();
    co_return;
  }
  body->_picture->load(QUrl(*url));
}

// ---- bottom bar ----

namespace {

// The bottom sheet of the more button: a drag handle and one entry, at the foot of the window.
class MoreSheet : public QWidget {
 public:
  MoreSheet(const QString& saveLabel, std::function<void()> onEntry, std::function<void()> onDismiss, QWidget* parent)
      : QWidget(parent), _onDismiss(std::move(onDismiss)) {
    _panel = new QWidget(this);
    auto* column = new QVBoxLayout(_panel);
    column->setContentsMargins(16, 10, 16, 24);
    column->setSpacing(12);
    // This widget only reserves the handle's space in the column and gives it an object name; the
    // visible bar is drawn by paintEvent.
    auto* handle = new QWidget(_panel);
    handle->setFixedSize(36, 4);
    handle->setObjectName(QStringLiteral("scanSheetHandle"));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto* entry = new ScanDetailGhostButton(scan_icons::share, saveLabel, std::move(onEntry), _panel);
    entry->setObjectName(QString::fromLatin1(ScanMoreButton::kEntryName));
    column->addWidget(entry);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes the panel to the foot of the sheet, which itself fills the whole overlay
    // area it is given.
    outer->addStretch(1);
    outer->addWidget(_panel);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The sheet does its own dimming, about 35 % black (90 of 255), which is why openSheet asks
    // for a transparent barrier.
    p.fillRect(rect(), QColor(0, 0, 0, 90));
    const QRectF panel = QRectF(_panel->geometry());
    QPainterPath shape;
    // The shape reaches 20 px below the panel, as far as the corner radius, so the lower rounded
    // corners fall outside the window and only the upper ones are seen.
    shape.addRoundedRect(panel.adjusted(0, 0, 0, 20), 20, 20);
    p.fillPath(shape, scheme.surface);
    // Matches the space held by the handle widget: 36 by 4 px, centred, and 10 px down like the
    // column's top margin. Change both places together.
    const QRectF handle(panel.center().x() - 18, panel.top() + 10, 36, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(scheme.outlineVariant);
    p.drawRoundedRect(handle, 2, 2);
  }
  void mousePressEvent(QMouseEvent* event) override {
    // The sheet lies over the area around the panel, so it has to catch taps there itself. A press
    // on the panel's own margins does nothing.
    if (!_panel->geometry().contains(event->position().toPoint()) && _onDismiss) _onDismiss();
  }

 private:
  QWidget* _panel;
  std::function<void()> _onDismiss;
};

}  // namespace

ScanMoreButton::ScanMoreButton(std::function<void()> onSave, const QString& saveLabel, QWidget* parent)
    : QAbstractButton(parent), _onSave(std::move(onSave)), _saveLabel(saveLabel) {
  setFixedSize(44, 44);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, [this] { openSheet(); });
}

void ScanMoreButton::openSheet() {
  ModalOverlay::Options options;
  options.barrierColor = Qt::transparent;
  options.barrierDismissible = true;
  options.slideFraction = 0.1;
  // The callbacks need the overlay, but it is known only once open() has returned. They share this
  // slot instead, which is filled in afterwards; the QPointer inside goes null if the overlay is
  // destroyed, so a late tap doesn't reach a dead one.
  auto slot = std::make_shared<QPointer<ModalOverlay>>();
  // A copy, so that the entry doesn't depend on this button. A language change replaces the whole
  // bottom bar, possibly while the sheet is open.
  const std::function<void()> onSave = _onSave;
  ModalOverlay* overlay = ModalOverlay::open(this, options, [&](QWidget* parent) -> QWidget* {
    return new MoreSheet(
        _saveLabel,
        [slot, onSave] {
          // The sheet closes first; the action runs on the page below it.
          if (*slot) (*slot)->close();
          if (onSave) onSave();
        },
        [slot] {
          if (*slot) (*slot)->close();
        },
        parent);
  });
  *slot = overlay;
  overlay->setObjectName(QString::fromLatin1(kSheetName));
}

void ScanMoreButton::paintEvent(QPaintEvent*) {
  const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(scheme.outlineVariant, 1));
  p.setBrush(isDown() ? scheme.surfaceContainerHigh : scheme.surface);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  material_symbols::paint(p, QRectF(11, 11, 22, 22), scan_icons::more, scheme.onSurface, layoutDirection());
}

ScanDetailBottomActionBar::ScanDetailBottomActionBar(std::function<void()> onCopy, std::function<void()> onSave,
                                                     const AppLocalizations& l10n, QWidget* parent)
    : QWidget(parent) {
  // onCopy has one taker and is moved, while onSave is copied because both the save button and the
  // entry behind the more button run it.
  _copy = new ScanDetailPrimaryButton(scan_icons::copy, l10n.scans_copyText(), std::move(onCopy), this);
  _copy->setObjectName(QStringLiteral("scanCopy"));
  _save = new ScanDetailGhostButton(scan_icons::folder, l10n.scans_saveToJournal(), onSave, this);
  _save->setObjectName(QStringLiteral("scanSave"));
  _more = new ScanMoreButton(onSave, l10n.scans_saveToJournal(), this);
  _more->setObjectName(QStringLiteral("scanMore"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 12, 16, 16);
  row->setSpacing(10);
  // The two labelled buttons share what the margins, gaps and more button leave. On a 360 px bar
  // that is (360 − 32 − 20 − 44) / 2 = 132 px each.
  row->addWidget(_copy, 1);
  row->addWidget(_save, 1);
  row->addWidget(_more);
}

void ScanDetailBottomActionBar::paintEvent(QPaintEvent*) {
  const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
  QPainter p(this);
  p.fillRect(rect(), scheme.surface);
  p.fillRect(QRect(0, 0, width(), 1), scheme.outlineVariant);
}

// ---- page ----

ScanDetailPage::ScanDetailPage(ScannedDocumentRef document, ScansRepo::Options repoOptions, QWidget* parent)
    : QWidget(parent),
      _document(std::move(document)),
      _repoOptions(repoOptions),
      _repo(std::make_unique<ScansRepo>(std::move(repoOptions))) {
  // The document must not be null, as it is dereferenced from here on. The options are kept for
  // the image viewer and also moved into the repo; members are initialised in declaration order,
  // so _repoOptions has to stay declared ahead of _repo, or it would copy a moved-from value.
  setObjectName(QStringLiteral("scanDetailPage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const AppLocalizations& l10n = *AppLocalizations::of(this);
  _appBar = new ScanAppBar(scan_format_utils::scanEyebrowFor(l10n, _document->pageCount(), _document->detectedAt()),
                           scan_format_utils::scanTitleFor(*_document, l10n), false, this);
  column->addWidget(_appBar);
  _bodySlot = new QVBoxLayout();
  _bodySlot->setContentsMargins(0, 0, 0, 0);
  _bodySlot->setSpacing(8);
  column->addLayout(_bodySlot, 1);
  _bottomBar = makeBottomBar(l10n);
  column->addWidget(_bottomBar);
  // Comes last because rebuild fills _bodySlot, which must exist by then.
  rebuild();
}

ScanDetailBottomActionBar* ScanDetailPage::makeBottomBar(const AppLocalizations& l10n) {
  std::function<void()> copy;
  // The copy callback stays empty when there is no text, which tells the button to disable itself.
  if (!_document->text().isEmpty()) copy = [this] { copyText(); };
  return new ScanDetailBottomActionBar(std::move(copy), [this] { save(); }, l10n, this);
}

void ScanDetailPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Until the bottom bar exists there is nothing to relabel, so an early language event is passed
  // over.
  if (event->type() != QEvent::LanguageChange || !_bottomBar) return;
  const AppLocalizations& l10n = *AppLocalizations::of(this);
  _appBar->setTexts(scan_format_utils::scanEyebrowFor(l10n, _document->pageCount(), _document->detectedAt()),
                    scan_format_utils::scanTitleFor(*_document, l10n));
  ScanDetailBottomActionBar* bar = makeBottomBar(l10n);
  // replaceWidget hands back the old layout item, which the caller has to delete. The old bar
  // itself isn't deleted by this, so it is hidden at once and released on a later turn of the
  // event loop.
  delete layout()->replaceWidget(_bottomBar, bar);
  _bottomBar->hide();
  _bottomBar->deleteLater();
  _bottomBar = bar;
  rebuild();
}

ScanDetailPage::~ScanDetailPage() = default;

ScanDetailPage* ScanDetailPage::open(QWidget* anchor, ScannedDocumentRef document, ScansRepo::Options repoOptions) {
  // Filled in by the builder, which captures this and the parameters by reference and so has to
  // run before push returns. If it isn't called, the result is null.
  ScanDetailPage* page = nullptr;
  scan_route::push(anchor, QString::fromLatin1(kRouteName), [&](QWidget* parent) -> QWidget* {
    page = new ScanDetailPage(std::move(document), std::move(repoOptions), parent);
    return page;
  });
  return page;
}

void ScanDetailPage::setTab(Tab tab) {
  // A tap on the current tab stops here, so it neither resets the scroll position nor fetches the
  // picture again.
  if (tab == _tab) return;
  _tab = tab;
  rebuild();
}

// Null while the image tab is showing, since _body holds whichever body is current; imageBody()
// works the same way for the text tab.
ScanDetailTextBody* ScanDetailPage::textBody() const { return qobject_cast<ScanDetailTextBody*>(_body.data()); }

ScanDetailImageBody* ScanDetailPage::imageBody() const { return qobject_cast<ScanDetailImageBody*>(_body.data()); }

void ScanDetailPage::rebuild() {
  const AppLocalizations& l10n = *AppLocalizations::of(this);
  if (_tabsPad) {
    _tabsPad->hide();
    // Deleted later rather than now: rebuild is often running inside the click handler of a tab
    // that belongs to this very widget, and that tab must survive until its signal has returned.
    // Hiding it first keeps the old row from showing beside the new one.
    _tabsPad->deleteLater();
  }
  if (_body) {
    _body->hide();
    _body->deleteLater();
  }
  _tabRow = new ScanDetailTabRow(
      _tab == Tab::text, [this] { setTab(Tab::text); }, [this] { setTab(Tab::image); }, l10n.scans_extractedText(),
      l10n.scans_originalImage(), this);
  auto* tabs = new QWidget(this);
  _tabsPad = tabs;
  auto* pad = new QVBoxLayout(tabs);
  pad->setContentsMargins(16, 4, 16, 0);
  pad->addWidget(_tabRow);

  const QString gsUri = _document->gsUri();
  std::function<void()> open;
  // Left empty without an image address, which turns off both the tappable peek and the button
  // that opens the image.
  if (!gsUri.isEmpty()) open = [this] { openImage(); };
  if (_tab == Tab::text) {
    _body = new ScanDetailTextBody(_document->text(), gsUri, _document->filename(), _document->confidencePct(),
                                   _document->wordCount(), _document->language(), std::move(open), l10n, this);
  } else {
    ScansRepo* repo = _repo.get();
    // The image body calls this once, from its constructor, so each switch to the image tab asks
    // the repo for the address again.
    ScanDetailImageBody::Resolve resolve = [repo](QString uri) { return repo->downloadUrlForGsUri(std::move(uri)); };
    _body = new ScanDetailImageBody(gsUri, std::move(resolve), std::move(open), [this] { save(); }, l10n, this);
  }
  while (QLayoutItem* item = _bodySlot->takeAt(0)) delete item;
  // The slot has just been emptied of its layout items; deleting those leaves the widgets alone,
  // and the old ones go through deleteLater above. The body takes all the height the tab row
  // doesn't need.
  _bodySlot->addWidget(tabs);
  _bodySlot->addWidget(_body, 1);
}

void ScanDetailPage::copyText() {
  QGuiApplication::clipboard()->setText(_document->text());
  // Looked up now, so the message is in the language in use at the moment of the tap.
  const QString done = AppLocalizations::of(this)->scans_copiedToClipboard();
  // Said on a later turn, and only while the page is still shown.
  QPointer<ScanDetailPage> self(this);
  // Captures the QPointer and not `this`, because the page may be deleted before the later turn
  // comes.
  runLater([self, done] {
    if (!scan_route::isShown(self)) return;
    scan_route::showSnack(self, done);
  });
}

void ScanDetailPage::save() { scan_route::showSnack(this, AppLocalizations::of(this)->scans_comingSoon()); }

void ScanDetailPage::openImage() {
  // The viewer gets the stored options and not the page's repo, so it doesn't depend on this
  // page's _repo.
  ScanImageViewerPage::open(this, _document->gsUri(), _document->filename(), _repoOptions);
}

void ScanDetailPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
}
