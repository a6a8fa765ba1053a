/*
 * Builds and paints the rows of the scan list and the document pane beside it, with hand-drawn
 * backgrounds in the theme's token colours. A row turns hover and selection into a pair of colours
 * and a progress value, which its paint event blends. The pane makes its frame once; setProps and
 * setSegment then go through rebuildHeader and rebuildBody, which swap the copy button and the
 * body widget. An image body starts as a spinner and ends as a picture or a striped placeholder
 * once a coroutine has the address. That coroutine may outlive the body it was started for, so
 * rebuildBody counts up _imageRequest and a late answer with an older number is dropped.
 */
#include "scans/views/scan_library_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtMath>

#include "scans/views/scan_picture.h"
#include "scans/views/scan_route.h"
#include "scans/views/scan_widgets.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_card.h"
#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_segmented.h"
#include "ui/kv/kv_spinner.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/kv_tokens.h"

namespace {

// Blends channel by channel, alpha included: t = 0 gives a, t = 1 gives b. Halfway from
// transparent black to opaque white is a half-transparent mid grey.
QColor mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t),
                          float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// Measures with the label's current font, so the style has to be applied before. A negative width
// counts as 0.
void setElided(QLabel* label, const QString& text, int width) {
  label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, qMax(0, width)));
}

// A label that elides its text to its width.
class ElidedLabel : public QLabel {
 public:
  ElidedLabel(const QString& text, const TextStyle& style, QWidget* parent) : QLabel(parent), _full(text) {
    setTextFormat(Qt::PlainText);
    // With an ignored width hint the layout may make the label narrower than its text; otherwise a
    // long title would hold the row wide and never be cut.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    style.applyTo(this);
    // The real width is not known yet, so practically the whole text goes in, which gives the
    // label its height; resizeEvent cuts it to fit.
    setElided(this, _full, 10'000);
  }
  QString fullText() const { return _full; }

 protected:
  // Cuts from _full and not from the shown text, so a label that grows again gets its lost words
  // back.
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    // The reading direction's start, whatever the script of the text itself.
    const Qt::Alignment start = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    // AlignAbsolute keeps Qt from mirroring the side a second time: without it, AlignRight would
    // turn into left for right-to-left text.
    setAlignment(start | Qt::AlignAbsolute | Qt::AlignVCenter);
    setElided(this, _full, width());
  }

 private:
  QString _full;
};

}  // namespace

// ---- thumbnail ----

ScanDocThumb::ScanDocThumb(int pageCount, int width, QWidget* parent) : QWidget(parent), _pageCount(pageCount) {
  // Room for the turned back sheet: 4 px to the right and above.
  setFixedSize(width + 6, qCeil(width * kHeightRatio) + 6);
}

void ScanDocThumb::paintEvent(QPaintEvent*) {
  const KvTokens& tokens = KvTokens::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Undoes the constructor's extra 6 px. For a width of 36 the widget is 42 by 50 (43.92 rounded
  // up, plus 6), and the front sheet stands at its bottom left.
  const double w = width() - 6;
  const double h = w * kHeightRatio;
  // The half-pixel offsets put the 1 px outline on whole pixels instead of smearing it over two.
  const QRectF sheet(0.5, 6 - 0.5, w - 1, h - 1);
  // The back sheet is painted first so that the front one covers most of it. The save and restore
  // keep its rotation away from everything drawn later.
  if (hasBackSheet()) {
    p.save();
    const QPointF centre = sheet.center() + QPointF(4, -4);
    // Moving the origin to the sheet's centre and back makes it turn about its own middle; a bare
    // rotate would swing it around the widget's corner.
    p.translate(centre);
    p.rotate(qRadiansToDegrees(kBackSheetTurn));
    p.translate(-centre);
    p.setPen(QPen(tokens.line, 1));
    p.setBrush(tokens.raisedSurface);
    p.drawRoundedRect(sheet.translated(4, -4), 6, 6);
    p.restore();
  }
  p.setPen(QPen(tokens.line, 1));
  p.setBrush(tokens.surface);
  p.drawRoundedRect(sheet, 6, 6);
  // The margin is 16% of the width but at least 4 px, which takes effect below a width of 25. At
  // 36 it is 5.76, leaving 24.48 for the bars, so the first is about 22 px long.
  const double inset = qMax(4.0, w * 0.16);
  const double inner = w - 2 * inset;
  double y = sheet.top() + inset;
  p.setPen(Qt::NoPen);
  p.setBrush(tokens.line);
  for (double share : {0.9, 0.7, 0.85, 0.5}) {
    const double barWidth = inner * share;
    // In a right-to-left layout the bars end at the right margin, so their ragged side is on the
    // left.
    const double x = layoutDirection() == Qt::RightToLeft ? sheet.left() + inset + inner - barWidth : sheet.left() + inset;
    p.drawRoundedRect(QRectF(x, y, barWidth, 3), 1.5, 1.5);
    y += 6;
  }
}

// ---- row ----

ScanLibraryRow::ScanLibraryRow(Props props, QWidget* parent)
    : QWidget(parent), _props(std::move(props)), _animation(new QVariantAnimation(this)) {
  setAttribute(Qt::WA_Hover);
  if (_props.onTap) setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 10, 10, 10);
  row->setSpacing(12);
  row->addWidget(new ScanDocThumb(_props.pageCount, 36, this), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(2);
  const KvTokens& tokens = KvTokens::of(this);
  auto* title = new ElidedLabel(_props.title, TextStyle{.fontSize = 14, .fontWeight = 600, .color = tokens.text}, this);
  title->setObjectName(QStringLiteral("scanRowTitle"));
  auto* meta = new ElidedLabel(_props.meta, KVText::mono(11.5, tokens.mutedText), this);
  meta->setObjectName(QStringLiteral("scanRowMeta"));
  const bool empty = _props.snippet.isEmpty();
  _snippet = new ElidedLabel(empty ? _props.emptySnippet : _props.snippet,
                             TextStyle{.fontSize = 12, .color = tokens.mutedText}, this);
  _snippet->setObjectName(QStringLiteral("scanRowSnippet"));
  if (empty) {
    QFont f = _snippet->font();
    f.setItalic(true);
    _snippet->setFont(f);
  }
  texts->addWidget(title);
  texts->addWidget(meta);
  texts->addWidget(_snippet);
  row->addLayout(texts, 1);
  // Equal ends make the first paint show the final colour, so a row made already selected does not
  // fade in.
  _from = _to = targetBackground();
  _animation->setDuration(kBackgroundMs);
  _animation->setStartValue(0.0);
  _animation->setEndValue(1.0);
  // The animation runs a plain number from 0 to 1; the colours are blended at paint time, so the
  // ends can change without setting it up again.
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _progress = v.toDouble();
    update();
  });
}

ScanLibraryRow::~ScanLibraryRow() = default;

// The cast holds because the constructor makes _snippet an ElidedLabel. The label's own text()
// could be the shortened one.
QString ScanLibraryRow::shownSnippet() const { return static_cast<ElidedLabel*>(_snippet)->fullText(); }

bool ScanLibraryRow::snippetIsItalic() const { return _snippet->font().italic(); }

// Switches at once, without a fade. The animation is stopped first, or a hover fade still running
// would go on writing _progress. An unchanged value returns early and leaves such a fade alone.
void ScanLibraryRow::setSelected(bool selected) {
  if (_props.selected == selected) return;
  _props.selected = selected;
  _animation->stop();
  _progress = 1;
  _from = _to = targetBackground();
  update();
}

// Selection wins over hover, so the pointer does not change a selected row's fill.
QColor ScanLibraryRow::targetBackground() const {
  const KvTokens& tokens = KvTokens::of(this);
  if (_props.selected) return tokens.accentTint;
  if (_hovered) return tokens.raisedSurface;
  return QColor(Qt::transparent);
}

void ScanLibraryRow::animateBackground() {
  // Starts from the colour now on screen, so this must come before _to and _progress are
  // overwritten. If the pointer leaves at progress 0.4, the row fades back from that 40% blend
  // instead of jumping to the full hover colour first.
  _from = mix(_from, _to, _progress);
  _to = targetBackground();
  _progress = 0;
  _animation->stop();
  _animation->start();
}

void ScanLibraryRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards keeps the whole border inside the widget.
  const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(_props.selected ? QPen(KvTokens::of(this).accent, 1) : QPen(Qt::NoPen));
  p.setBrush(mix(_from, _to, _progress));
  p.drawRoundedRect(shape, 12, 12);
}

void ScanLibraryRow::enterEvent(QEnterEvent* event) {
  _hovered = true;
  animateBackground();
  QWidget::enterEvent(event);
}

void ScanLibraryRow::leaveEvent(QEvent* event) {
  _hovered = false;
  animateBackground();
  QWidget::leaveEvent(event);
}

void ScanLibraryRow::mousePressEvent(QMouseEvent* event) {
  // The base class ignores the press, so it travels on to the parent; a row without a tap action
  // does not swallow clicks.
  if (!_props.onTap || event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  _pressed = true;
}

void ScanLibraryRow::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressed) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  // Cleared before the tap runs, since the row may be gone afterwards. A release outside the row
  // ends the press without a tap.
  _pressed = false;
  if (rect().contains(event->position().toPoint())) {
    const std::function<void()> tap = _props.onTap;  // the tap may replace this row
    tap();
  }
}

// ---- stripes ----

void StripePainter::paint(QPainter& painter, const QSizeF& size) const {
  const double w = size.width();
  const double h = size.height();
  QPainterPath outline;
  outline.addRoundedRect(QRectF(0, 0, w, h), kRadius, kRadius);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The clip rounds the corners and cuts off the stripes, which are drawn well past the box.
  painter.setClipPath(outline);
  // Source mode replaces what is underneath, alpha included, so a translucent background does not
  // mix with older pixels. The stripes then go back to normal blending.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(QRectF(0, 0, w, h), background);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setPen(QPen(stripe, kStripeWidth));
  // Both ends lie 12 px outside the box and the line runs as far across as up, hence 45°. A
  // horizontal step of 33.94 is 24 px measured across the stripes, so 12 px stripes leave 12 px
  // gaps.
  for (double x = -(w + h); x < w + h; x += kStep) painter.drawLine(QPointF(x, h + 12), QPointF(x + h + 24, -12));
  painter.restore();
  // The border is drawn after the clip is lifted, which would cut away its outer half. A pen of
  // width 0 is one pixel wide at any scale.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(border, 0));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(outline);
  painter.restore();
}

bool StripePainter::shouldRepaint(const StripePainter& old) const { return !(*this == old); }

namespace {

// The placeholder of a missing picture: stripes at the ratio 1 : 1.35, with a caption chip.
class StripedPlaceholder : public QWidget {
 public:
  // Width divided by height, so the height is found by division: 480 wide gives 648 high.
  static constexpr double kRatio = 0.7407407407407407;

  StripedPlaceholder(const QString& caption, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("scanImagePlaceholder"));
    setMaximumWidth(480);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* layout = new QVBoxLayout(this);
    _chip = new QLabel(caption, this);
    _chip->setObjectName(QStringLiteral("scanImageCaption"));
    _chip->setTextFormat(Qt::PlainText);
    const KvTokens& tokens = KvTokens::of(this);
    KVText::mono(12, tokens.mutedText).applyTo(_chip);
    _chip->setContentsMargins(10, 6, 10, 6);
    layout->addWidget(_chip, 0, Qt::AlignCenter);
  }
  // Answered here because the widget has a layout, and Qt's default would ask that layout instead
  // of the size policy.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return qRound(w / kRatio); }
  QSize sizeHint() const override { return {480, heightForWidth(480)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const KvTokens& tokens = KvTokens::of(this);
    QPainter p(this);
    StripePainter{tokens.raisedSurface, tokens.surface, tokens.line}.paint(p, QSizeF(size()));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tokens.line, 1));
    p.setBrush(tokens.surface);
    // The chip's box is painted by the parent, behind the label, whose contents margins give the
    // padding around the caption.
    p.drawRoundedRect(QRectF(_chip->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }

 private:
  QLabel* _chip;
};

// A column that keeps its child at most `maxWidth` wide, at the start of the row.
QWidget* capped(QWidget* child, int maxWidth, QWidget* parent) {
  // The child takes the width up to its maximum and the empty stretch gets the rest: in a row of
  // 900 px a child capped at 640 leaves 260 at the end. The child is reparented, so callers may
  // pass one without a parent.
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  child->setParent(box);
  child->setMaximumWidth(maxWidth);
  row->addWidget(child, 1);
  row->addStretch(0);
  return box;
}

// The recognised text in a bordered box.
class TextBox : public QWidget {
 public:
  explicit TextBox(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const KvTokens& tokens = KvTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tokens.line, 1));
    p.setBrush(tokens.raisedSurface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  }
};

}  // namespace

// ---- detail ----

ScanLibraryDetail::ScanLibraryDetail(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setObjectName(QStringLiteral("scanLibraryDetail"));
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);

  _headerRow = new QWidget(content);
  auto* header = new QHBoxLayout(_headerRow);
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(16);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(6);
  _meta = new KvEyebrow({.text = QString(), .fontSize = 11}, _headerRow);
  _meta->setObjectName(QStringLiteral("scanDetailMeta"));
  _title = new KvLabel({.text = QString(), .fontSize = 21, .fontWeight = 700, .letterSpacing = -0.4, .maxLines = 2},
                       _headerRow);
  _title->setObjectName(QStringLiteral("scanDetailTitle"));
  texts->addWidget(_meta);
  texts->addWidget(_title);
  header->addLayout(texts, 1);
  column->addWidget(_headerRow);

  // Made empty, because rebuildHeader hands over the tabs and the selected one.
  _segments = new KvSegmented({}, content);
  column->addWidget(_segments, 0, Qt::AlignLeading);

  _bodyHost = new QWidget();
  auto* bodyLayout = new QVBoxLayout(_bodyHost);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  _scroll = new KvPaneScroll(_bodyHost, {}, content);
  column->addWidget(_scroll, 1);

  auto* card = new KvCard(content, {.padding = QMargins(28, 26, 28, 26), .clip = true}, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(card);
  // Both rely on the layouts and hosts made above, so they come last.
  rebuildHeader();
  rebuildBody();
}

ScanPictureView* ScanLibraryDetail::picture() const { return _picture; }

void ScanLibraryDetail::setProps(Props props) {
  // Has to be worked out before _props is overwritten. A missing document on either side counts as
  // another one, so going from none to none also rebuilds.
  const bool another = !_props.document || !props.document || _props.document->id != props.document->id;
  // The body stays while it would show the same: a search keystroke or a new list hands the pane its
  // document again, and a picture fetched anew would flash the spinner for nothing.
  bool sameBody = !another;
  if (sameBody && _segment == QLatin1String("image")) {
    // The caption matters only while the placeholder shows it. A new resolver alone does not start
    // a new fetch, since functions cannot be compared.
    sameBody = _props.document->gsUri() == props.document->gsUri() &&
               (!_placeholder || _props.imageCaption == props.imageCaption);
  } else if (sameBody) {
    sameBody = _props.document->text() == props.document->text() && _props.emptyText == props.emptyText;
  }
  _props = std::move(props);
  // Set before rebuildHeader, which passes _segment on as the selected tab.
  if (another) _segment = QStringLiteral("text");
  rebuildHeader();
  if (!sameBody) rebuildBody();
}

void ScanLibraryDetail::setSegment(const QString& id) {
  // Unknown ids are ignored, and the current one returns early, so tapping the open tab does not
  // fetch its picture again.
  if (id == _segment || (id != QLatin1String("text") && id != QLatin1String("image"))) return;
  _segment = id;
  rebuildHeader();
  rebuildBody();
}

void ScanLibraryDetail::rebuildHeader() {
  _meta->setText(_props.meta);
  _title->setText(_props.title);
  // Hidden at once because deleteLater waits for the event loop, and not deleted directly because
  // the rebuild may come from the button's own press.
  if (_copy) {
    _copy->hide();
    _copy->deleteLater();
    _copy = nullptr;
  }
  if (_props.onCopy) {
    _copy = new KvButton({.label = _props.copyLabel, .icon = scan_icons::copy, .onPressed = _props.onCopy, .small = true},
                         _headerRow);
    _copy->setObjectName(QStringLiteral("scanDetailCopy"));
    static_cast<QHBoxLayout*>(_headerRow->layout())->addWidget(_copy, 0, Qt::AlignTop);
  }
  // The callback holds a weak pointer, so it does nothing once the pane is gone.
  const QPointer<ScanLibraryDetail> self(this);
  _segments->setProps({.tabs = {{QStringLiteral("text"), _props.textTabLabel, scan_icons::textSnippet},
                                {QStringLiteral("image"), _props.imageTabLabel, scan_icons::image}},
                       .selectedId = _segment,
                       .onChanged =
                           [self](const QString& id) {
                             if (self) self->setSegment(id);
                           },
                       .expand = false});
}

void ScanLibraryDetail::rebuildBody() {
  ++_imageRequest;  // an address still on its way is for the body that goes now
  if (_body) {
    _body->hide();
    _body->deleteLater();
  }
  // A plain pointer into the outgoing body, so it must be cleared by hand; textBody sets it again,
  // imageBody leaves it null.
  _textView = nullptr;
  _body = _segment == QLatin1String("image") ? imageBody() : textBody();
  // Deleting the layout items removes the old body's slot and the old stretch but not the widget,
  // which deleteLater takes care of. Without this a further stretch would pile up with each
  // rebuild.
  auto* layout = static_cast<QVBoxLayout*>(_bodyHost->layout());
  while (QLayoutItem* item = layout->takeAt(0)) delete item;
  layout->addWidget(_body);
  layout->addStretch(1);
}

QWidget* ScanLibraryDetail::textBody() {
  const KvTokens& tokens = KvTokens::of(this);
  const QString text = _props.document ? _props.document->text() : QString();
  _textView = new QLabel();
  _textView->setObjectName(QStringLiteral("scanDetailText"));
  _textView->setWordWrap(true);
  _textView->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  // Text of nothing but spaces and line breaks counts as empty, as does a missing document.
  if (text.trimmed().isEmpty()) {
    TextStyle{.fontSize = 13, .color = tokens.mutedText}.applyTo(_textView);
    QFont f = _textView->font();
    f.setItalic(true);
    _textView->setFont(f);
    _textView->setTextFormat(Qt::PlainText);
    _textView->setText(_props.emptyText);
    return capped(_textView, 640, _bodyHost);
  }
  KVText::mono(13, tokens.text).applyTo(_textView);
  // Rich text only for the line height; the text itself is escaped and keeps its breaks.
  _textView->setTextFormat(Qt::RichText);
  // Escaping makes a "<b>" in the scan show as written. The text goes in through a single arg
  // call, so a "%1" inside it stays untouched.
  _textView->setText(QStringLiteral("<div style=\"line-height:175%; white-space:pre-wrap;\">%1</div>")
                         .arg(text.toHtmlEscaped()));
  _textView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  _textView->setContextMenuPolicy(Qt::DefaultContextMenu);
  auto* box = new TextBox(nullptr);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(18, 16, 18, 16);
  layout->addWidget(_textView);
  return capped(box, 640, _bodyHost);
}

QWidget* ScanLibraryDetail::imagePlaceholderView(QWidget* parent) {
  auto* placeholder = new StripedPlaceholder(_props.imageCaption, parent);
  // Remembered so that setProps can tell whether a changed caption is visible.
  _placeholder = placeholder;
  return placeholder;
}

QWidget* ScanLibraryDetail::imageBody() {
  auto* box = new QWidget();
  _imageBox = box;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  const QString gsUri = _props.document ? _props.document->gsUri() : QString();
  // With nothing to fetch or no way to fetch it, the placeholder comes at once, without a spinner.
  if (gsUri.isEmpty() || !_props.resolveDownloadUrl) {
    layout->addWidget(imagePlaceholderView(box));
    return capped(box, 480, _bodyHost);
  }
  auto* spinnerArea = new QWidget(box);
  spinnerArea->setObjectName(QStringLiteral("scanImageSpinner"));
  // The same height as the picture's minimum, so the pane does not shrink when one replaces the
  // other.
  spinnerArea->setFixedHeight(320);
  auto* spinnerLayout = new QVBoxLayout(spinnerArea);
  spinnerLayout->addWidget(new KvSpinner({.color = &KvTokens::accent, .size = 30, .strokeWidth = 3}, spinnerArea), 0,
                           Qt::AlignCenter);
  _imageSpinner = spinnerArea;
  layout->addWidget(spinnerArea);
  Task<QString> address = _props.resolveDownloadUrl(gsUri);
  // The box and spinner pointers are set by now, as the coroutine works on them. It gets the
  // current request number to compare later.
  detach(resolveAndLoad(QPointer<ScanLibraryDetail>(this), std::move(address), _imageRequest), "scan library picture");
  return capped(box, 480, _bodyHost);
}

void ScanLibraryDetail::showPlaceholderInImage() {
  if (!_imageBox) return;
  // Reached from a failed address, with the spinner still up, or from a failed picture. In the
  // second case the picture is still sending its signal, so it must not be deleted directly.
  for (QWidget* going : {_imageSpinner.data(), static_cast<QWidget*>(_picture.data())}) {
    if (!going) continue;
    going->hide();
    going->deleteLater();
  }
  auto* layout = static_cast<QVBoxLayout*>(_imageBox->layout());
  while (QLayoutItem* item = layout->takeAt(0)) delete item;
  layout->addWidget(imagePlaceholderView(_imageBox));
}

// Static, with its arguments held by value, so that the coroutine does not depend on a pane that
// may be destroyed while it waits.
Task<void> ScanLibraryDetail::resolveAndLoad(QPointer<ScanLibraryDetail> detail, Task<QString> address,
                                             quint64 request) {
  Task<scan_route::PictureAddress> pending = scan_route::awaitPictureAddress(std::move(address));
  const scan_route::PictureAddress resolved = co_await std::move(pending);
  // The wait may outlast the pane or the body. If body 2 asked for the address and the user went
  // back to the text, making body 3, then 2 no longer matches and the answer is dropped.
  if (!detail || detail->_imageRequest != request || !detail->_imageBox) co_return;
  if (!resolved.url) {
    detail->showPlaceholderInImage();
    co_return;
  }
  if (detail->_imageSpinner) {
    detail->_imageSpinner->hide();
    detail->_imageSpinner->deleteLater();
  }
  auto* layout = static_cast<QVBoxLayout*>(detail->_imageBox->layout());
  while (QLayoutItem* item = layout->takeAt(0)) delete item;
  ScanPictureView::Props props;
  props.cornerRadius = 14;
  auto* picture = new ScanPictureView(props, detail->_imageBox);
  picture->setObjectName(QStringLiteral("scanLibraryPicture"));
  picture->setMinimumHeight(320);
  // Set before load, because the state handler ignores a picture that is not the current one.
  detail->_picture = picture;
  layout->addWidget(picture);
  const QPointer<ScanLibraryDetail> guard = detail;
  // Connected before load so that a failure reported right away is not missed. With the pane as
  // context, the connection ends when the pane does.
  QObject::connect(picture, &ScanPictureView::stateChanged, detail.data(), [guard, picture](ScanPictureView::State state) {
    if (!guard || guard->_picture != picture) return;
    if (state == ScanPictureView::State::failed) guard->showPlaceholderInImage();
  });
  picture->load(QUrl(*resolved.url));
}
