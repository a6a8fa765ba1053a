/*
 * Supplies the small widgets the form builder's views are put together from. FbBox is the base of
 * most of them: it paints the fill, border and shadow of its Look, turns a press and release into
 * a tap, and gives subclasses a row or a column to fill with FbElidedText and FbIcon. FbInput
 * wraps a plain text editor whose height follows its lines, within limits. The controls report
 * what the user did through callbacks; FbSwitch, for one, changes only when its owner calls
 * setValue().
 */
#include "forms/views/fb_primitives.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "forms/views/dashed_border.h"
#include "ui/theme/material_symbols.h"
#include "ui/theme/text_style.h"

QFont fbFont(double pixelSize, int weight) {
  TextStyle style;
  style.fontSize = pixelSize;
  style.fontWeight = weight;
  return style.font();
}

// Plain text format keeps characters such as < and & as typed, where QLabel might otherwise read
// the text as markup. The label comes without a parent; the layout it is added to gives it one.
QLabel* fbParagraph(const QString& text, const QColor& color) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(fbFont(12.5));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// ---- FbElidedText ----

FbElidedText::FbElidedText(QString text, QFont font, QColor color, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _font(std::move(font)), _color(std::move(color)) {
  // Preferred, so a layout may make the text narrower than its hint, down to the width of 0 in
  // minimumSizeHint(); the height stays that of one line.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FbElidedText::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  // The width hint depends on the text, so the layout has to ask again.
  updateGeometry();
  update();
}

// Worked out from the current width on each call, so a resize leaves nothing stale. It is the text
// as painted, which may be shorter than the one set.
QString FbElidedText::shownText() const {
  return QFontMetricsF(_font).elidedText(_text, Qt::ElideRight, width());
}

// Rounded up: a text 41.2 wide asks for 42, as a box of 41 would already cut its end with an
// ellipsis.
QSize FbElidedText::sizeHint() const {
  const QFontMetricsF m(_font);
  return QSize(static_cast<int>(std::ceil(m.horizontalAdvance(_text))), static_cast<int>(std::ceil(m.height())));
}

QSize FbElidedText::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void FbElidedText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(_font);
  p.setPen(_color);
  const Qt::Alignment align = Qt::AlignVCenter | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
  p.drawText(rect(), static_cast<int>(align) | Qt::TextSingleLine, shownText());
}

// ---- FbBox ----

FbBox::FbBox(Look look, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _onTap(std::move(onTap)) {
  if (_onTap) setCursor(Qt::PointingHandCursor);
  setLook(std::move(look));
}

// Can be called again at any time: it swaps the whole look, and adds, adjusts or removes the
// opacity effect to match.
void FbBox::setLook(Look look) {
  _look = std::move(look);
  // The opacity dims the box with everything in it.
  if (_look.opacity < 1) {
    // An effect already in place is reused; setGraphicsEffect would delete it and install another.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!effect) {
      effect = new QGraphicsOpacityEffect(this);
      setGraphicsEffect(effect);
    }
    effect->setOpacity(_look.opacity);
  } else if (graphicsEffect()) {
    // Setting null deletes the effect, so a fully opaque box is painted directly again.
    setGraphicsEffect(nullptr);
  }
  update();
}

// Makes the layout on the first call and returns the same one afterwards, so callers may write
// row() repeatedly. Use either row() or column() for one box: a widget holds a single layout, and
// the second kind would not be installed.
QHBoxLayout* FbBox::row() {
  if (auto* existing = qobject_cast<QHBoxLayout*>(layout())) return existing;
  return new QHBoxLayout(this);
}

QVBoxLayout* FbBox::column() {
  if (auto* existing = qobject_cast<QVBoxLayout*>(layout())) return existing;
  return new QVBoxLayout(this);
}

void FbBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A pen is centred on its path, so the box shrinks by half the border to keep the stroke inside
  // the widget. A transparent border takes no room.
  const double inset = _look.border.alpha() ? _look.borderWidth / 2 : 0;
  QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  if (_look.shadow) {
    // The box gives up its bottom pixel and the shadow is the same shape one pixel lower. In a box
    // 40 high with a border of 1, the body runs from 0.5 to 38.5 and the shadow from 1.5 to 39.5,
    // so one row shows under the fill.
    box.adjust(0, 0, 0, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(*_look.shadow);
    p.drawRoundedRect(box.translated(0, 1), _look.radius, _look.radius);
  }
  p.setBrush(_look.fill);
  if (_look.border.alpha())
    p.setPen(QPen(_look.border, _look.borderWidth));
  else
    p.setPen(Qt::NoPen);
  p.drawRoundedRect(box, _look.radius, _look.radius);
}

// A box without a callback ignores the press, which then goes on to its parent; this lets a plain
// box sit inside one that can be tapped. With a callback, other buttons are accepted too but do
// not arm a tap.
void FbBox::mousePressEvent(QMouseEvent* event) {
  _pressed = _onTap && event->button() == Qt::LeftButton;
  event->setAccepted(static_cast<bool>(_onTap));
}

// A tap needs a left press here and a release inside. _pressed is cleared first, and no member is
// used after the callback. A callback that removes this box must still defer the deletion, as
// FbLanguageStrip::build does, because _onTap is running.
void FbBox::mouseReleaseEvent(QMouseEvent* event) {
  const bool tapped = _pressed && rect().contains(event->position().toPoint());
  _pressed = false;
  if (tapped) _onTap();
}

// ---- FbIcon ----

FbIcon::FbIcon(QString name, QColor color, int size, QWidget* parent)
    : QWidget(parent), _name(std::move(name)), _color(std::move(color)) {
  setFixedSize(size, size);
  // Taps on the glyph fall through to the box that holds it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FbIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  material_symbols::paint(p, QRectF(rect()), _name, _color);
}

// ---- Cards and titles ----

FbCard::FbCard(const FbTokens& tokens, QWidget* child, int padding, QWidget* parent)
    : FbBox(Look{tokens.surface, tokens.line, 1, 16, tokens.line, 1}, {}, parent) {
  auto* layout = column();
  // One more pixel at the bottom makes up for the row FbBox gives to the shadow: a padding of 16
  // becomes 17 there, and the content keeps equal distances within the visible card.
  layout->setContentsMargins(padding, padding, padding, padding + 1);
  if (child) layout->addWidget(child);
}

// The tag and the title share a line, with the title elided if it is too long. Without a subtitle
// no label is made, so no empty line is left, and the trailing widget stays level with the title
// when a subtitle wraps.
FbSectionTitle::FbSectionTitle(const FbTokens& tokens, const QString& tag, const QString& title,
                               const std::optional<QString>& subtitle, QWidget* trailing, QWidget* parent)
    : QWidget(parent) {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(10);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  auto* tagBox = new FbBox(FbBox::Look{tokens.raisedSurface, Qt::transparent, 1, 4});
  tagBox->row()->setContentsMargins(6, 2, 6, 2);
  tagBox->row()->addWidget(new FbElidedText(tag, fbMono(11, QFont::DemiBold), tokens.mutedText));
  tagBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  head->addWidget(tagBox);
  head->addWidget(new FbElidedText(title, fbFont(15, QFont::Bold), tokens.text), 1);
  texts->addLayout(head);
  if (subtitle) {
    texts->addWidget(fbParagraph(*subtitle, tokens.mutedText));
  }
  outer->addLayout(texts, 1);
  if (trailing) outer->addWidget(trailing, 0, Qt::AlignTop);
}

// ---- FbInput ----

namespace {

// The tallest line of the font's families: a line of Arabic is set in a fallback family with more
// room above and below than the main one.
int lineHeight(const QFont& font) {
  // The metrics of the whole font need not cover its fallback families, so each family is also
  // measured alone and the largest wins. Rounding up keeps a row of lines from being clipped: 19.2
  // and 24.5 give 25.
  double line = QFontMetricsF(font).lineSpacing();
  for (const QString& family : font.families()) {
    QFont single(font);
    single.setFamilies({family});
    line = std::max(line, QFontMetricsF(single).lineSpacing());
  }
  return static_cast<int>(std::ceil(line));
}

}  // namespace

// The line limits are put in order before use: minLines is at least 1, and maxLines is at least
// minLines and equals it when not given. So 2 with no maximum gives 2 to 2, 3 with a maximum of 1
// gives 3 to 3, and 0 gives a single-line input.
FbInput::FbInput(const FbTokens& tokens, Props props, QWidget* parent)
    : FbBox(Look{props.fill.value_or(tokens.surface), tokens.line, props.compact ? 0.8 : 1.0, props.compact ? 8.0 : 12.0},
            {}, parent),
      _minLines(std::max(1, props.minLines)),
      _maxLines(std::max(std::max(1, props.minLines), props.maxLines.value_or(props.minLines))),
      _onChanged(std::move(props.onChanged)) {
  auto* layout = column();
  const int pad = props.compact ? 6 : 10;
  layout->setContentsMargins(pad + 2, pad, pad + 2, pad);
  layout->setSpacing(props.compact ? 2 : 4);
  _caption = new FbElidedText(props.caption.toUpper(), fbFont(props.compact ? 9.5 : 10.5, QFont::DemiBold),
                              tokens.mutedText);
  layout->addWidget(_caption);

  _editor = new QPlainTextEdit;
  // With a controller the text lives in the caller's document, and the editor does not take
  // ownership of it. QPlainTextEdit accepts only a document with a QPlainTextDocumentLayout, so
  // one is installed where needed, parented to the document.
  if (props.controller) {
    if (!qobject_cast<QPlainTextDocumentLayout*>(props.controller->documentLayout()))
      props.controller->setDocumentLayout(new QPlainTextDocumentLayout(props.controller));
    _editor->setDocument(props.controller);
  }
  _editor->setFrameShape(QFrame::NoFrame);
  // Set after the document, like the margin below, so that both apply to the caller's document and
  // not to the default one it replaced.
  _editor->setFont(fbFont(props.compact ? 13 : 14.5));
  _editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A single-line input does not wrap; a long text moves sideways under the cursor instead.
  _editor->setLineWrapMode(_maxLines == 1 ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
  _editor->setTabChangesFocus(true);
  // fitHeight() counts in whole lines, so the document must add no margin of its own.
  _editor->document()->setDocumentMargin(0);
  QPalette palette = _editor->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, tokens.text);
  _editor->setPalette(palette);
  _editor->installEventFilter(this);
  layout->addWidget(_editor);

  // Connected after the document is set, so the text it starts with is not reported as a change.
  connect(_editor, &QPlainTextEdit::textChanged, this, [this] {
    if (flattenLineBreaks()) return;  // the flattened text has come through here already
    fitHeight();
    if (_onChanged) _onChanged(_editor->toPlainText());
  });
  fitHeight();
}

// The inverse of fitHeight(): an editor 60 high with lines of 20 shows 3.
int FbInput::shownLines() const {
  const int line = lineHeight(_editor->font());
  return line > 0 ? _editor->height() / line : 0;
}

// Keeps a single-line input on one line when breaks arrive by pasting or through the document,
// which the key filter does not catch. "a", a break and "b" become "a b". Returns true if it
// replaced the text; insertText has then already run the textChanged handler a second time, and
// that pass sized the editor and called onChanged.
bool FbInput::flattenLineBreaks() {
  if (_maxLines != 1) return false;
  const QString text = _editor->toPlainText();
  QString flat = text;
  for (QChar& c : flat)
    if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u' ';
  // This is what ends the repetition: on the second pass the text is already flat.
  if (flat == text) return false;
  // One character for one: the cursor keeps its place.
  const int position = _editor->textCursor().position();
  // Edited through a cursor and not with setPlainText, which would clear the undo history.
  QTextCursor cursor(_editor->document());
  cursor.select(QTextCursor::Document);
  cursor.insertText(flat);
  cursor.setPosition(std::min(position, static_cast<int>(flat.size())));
  _editor->setTextCursor(cursor);
  return true;
}

// Gives the editor the height of its lines within the limits. For limits of 2 and 4, one line gets
// the height of 2, three get 3, and six get 4 with a scroll bar.
void FbInput::fitHeight() {
  // Lines as laid out (a wrapped block counts each of its lines; one not laid out yet counts one).
  int lines = 0;
  for (QTextBlock block = _editor->document()->begin(); block.isValid(); block = block.next())
    lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
  _editor->setFixedHeight(std::clamp(lines, _minLines, _maxLines) * lineHeight(_editor->font()));
  _editor->setVerticalScrollBarPolicy(lines > _maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

bool FbInput::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _editor && event->type() == QEvent::KeyPress && _maxLines == 1) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Returning true swallows the key before the editor sees it. Inputs with room for more lines
    // take it as usual.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return true;  // no line break
  }
  if (watched == _editor && event->type() == QEvent::Resize) fitHeight();
  return FbBox::eventFilter(watched, event);
}

// ---- FbField ----

FbField::FbField(const FbTokens& tokens, const QString& caption, const QString& value, const QString& icon,
                 QWidget* trailing, std::function<void()> onTap, QWidget* parent)
    : FbBox(Look{tokens.raisedSurface, tokens.line, 1, 12}, std::move(onTap), parent) {
  auto* layout = row();
  layout->setContentsMargins(12, 10, 12, 10);
  layout->setSpacing(10);
  layout->addWidget(new FbIcon(icon, tokens.mutedText, 20));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(new FbElidedText(caption.toUpper(), fbFont(10.5, QFont::DemiBold), tokens.mutedText));
  // The caption and the value share the stretched column, so a long value is elided before it can
  // push out the trailing widget.
  _value = new FbElidedText(value, fbFont(14.5, QFont::DemiBold), tokens.text);
  texts->addWidget(_value);
  layout->addLayout(texts, 1);
  if (trailing) layout->addWidget(trailing);
}

// ---- FbSwitch ----

FbSwitch::FbSwitch(const FbTokens& tokens, bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), _tokens(tokens), _value(value), _knob(value ? 1 : 0), _onChanged(std::move(onChanged)) {
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
}

// Does not call onChanged, so an owner may set the value from within that callback. The track
// takes its new colour at once, since paintEvent reads _value, while the knob slides there through
// _knob.
void FbSwitch::setValue(bool value) {
  if (value == _value) return;
  _value = value;
  auto* move = new QVariantAnimation(this);
  move->setDuration(kAnimationMs);
  move->setStartValue(_knob);
  move->setEndValue(value ? 1.0 : 0.0);
  connect(move, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _knob = v.toDouble();
    update();
  });
  // The animation deletes itself when it ends; being a child of the switch, it also goes if the
  // switch does.
  move->start(QAbstractAnimation::DeleteWhenStopped);
}

void FbSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(rect());
  p.setPen(Qt::NoPen);
  p.setBrush(_value ? _tokens.accent : QColor::fromRgba(kOffTrack));
  p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  const double knob = track.height() - 6;
  // _knob runs from 0 to 1 between the two ends, 3 pixels from the edges. On a track of 44 by 24
  // the knob is 18 wide and x goes from 3 to 23; right-to-left mirrors this, so off is at 23.
  double x = 3 + _knob * (track.width() - knob - 6);
  if (layoutDirection() == Qt::RightToLeft) x = track.width() - knob - x;
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(x, 3, knob, knob));
}

// Reports the value asked for and leaves _value as it is. The knob moves only if the owner then
// calls setValue(), so a refused change needs no undoing.
void FbSwitch::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onChanged)
    _onChanged(!_value);
}

// ---- Badge and buttons ----

FbBadge::FbBadge(const QString& text, const QColor& textColor, const QColor& background, QWidget* parent)
    : FbBox(Look{background, Qt::transparent, 1, 6}, {}, parent) {
  row()->setContentsMargins(6, 2, 6, 2);
  row()->addWidget(new FbElidedText(text.toUpper(), fbFont(9.5, QFont::Bold), textColor));
  // Fixed in both directions, so the badge stays as large as its text and does not stretch with
  // the row.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// An empty onTap makes the button look disabled, at half opacity, and FbBox gives it no hand
// cursor and no taps. The callback is copied to the base, not moved, because the opacity in the
// same argument list also reads it and the order of evaluation is not set.
FbPillButton::FbPillButton(const FbTokens& tokens, const QString& icon, const QString& label,
                           std::optional<QColor> foreground, std::optional<QColor> border, std::function<void()> onTap,
                           QWidget* parent)
    : FbBox(Look{Qt::transparent, border.value_or(tokens.line), 1, 999, std::nullopt, onTap ? 1.0 : 0.5}, onTap,
            parent) {
  const QColor fg = foreground.value_or(tokens.text);
  auto* layout = row();
  layout->setContentsMargins(12, 7, 14, 7);
  layout->setSpacing(6);
  auto* glyph = new FbIcon(icon, fg, 16);
  layout->addWidget(glyph);
  layout->addWidget(new FbElidedText(label, fbFont(13, QFont::DemiBold), fg), 1);
}

AccentSmallButton::AccentSmallButton(const FbTokens& tokens, const QString& icon, const QString& label,
                                     std::function<void()> onTap, QWidget* parent)
    : FbBox(Look{tokens.accent, Qt::transparent, 1, 10, tokens.accentTint}, std::move(onTap), parent) {
  auto* layout = row();
  layout->setContentsMargins(10, 6, 12, 6);
  layout->setSpacing(4);
  layout->addWidget(new FbIcon(icon, Qt::white, 16));
  layout->addWidget(new FbElidedText(label, fbFont(13, QFont::Bold), Qt::white));
  // Keeps the button at its content's width where a layout has room to spare.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

IconChipButton::IconChipButton(const FbTokens& tokens, const QString& icon, std::function<void()> onTap,
                               QWidget* parent)
    : FbBox(Look{Qt::transparent, tokens.line, 1, 8}, std::move(onTap), parent) {
  row()->setContentsMargins(6, 6, 6, 6);
  row()->addWidget(new FbIcon(icon, tokens.mutedText, 18));
  // An icon of 18 with margins of 6 makes a square of 30, which the fixed policy preserves.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

AddQuestionGhost::AddQuestionGhost(const FbTokens& tokens, const QString& label, std::function<void()> onTap,
                                   QWidget* parent)
    : QWidget(parent), _onTap(std::move(onTap)) {
  auto* inner = new QWidget;
  auto* row = new QHBoxLayout(inner);
  row->setContentsMargins(12, 14, 12, 14);
  row->addStretch(1);
  row->addWidget(new FbIcon(QStringLiteral("add_circle"), tokens.mutedText, 18));
  auto* text = new FbElidedText(label, fbFont(13.5, QFont::DemiBold), tokens.mutedText);
  text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  row->addWidget(text);
  row->addStretch(1);
  // The contents let the mouse through to the dashed box, which handles no mouse events itself, so
  // the release goes on to this widget.
  inner->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The dashed box takes ownership of the inner widget, and its stroke of 1.5 leaves a margin of 2
  // round it.
  layout->addWidget(new DottedBorderBox(inner, 16, tokens.line, 1.5));
  setCursor(Qt::PointingHandCursor);
}

// Only a left release inside the widget counts; letting go outside does nothing.
void AddQuestionGhost::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

// For show in the preview: FbBox gets no callback, so there is no hand cursor and a press passes
// to the parent. The height is fixed and the two stretches centre the label.
PreviewPrimaryButton::PreviewPrimaryButton(const FbTokens& tokens, const QString& label, QWidget* parent)
    : FbBox(Look{tokens.accent, Qt::transparent, 1, 12}, {}, parent) {
  setFixedHeight(kHeight);
  row()->setContentsMargins(14, 0, 14, 0);
  row()->addStretch(1);
  row()->addWidget(new FbElidedText(label, fbFont(14.5, QFont::Bold), Qt::white));
  row()->addStretch(1);
}

// The outlined counterpart of PreviewPrimaryButton, equally without a callback; the transparent
// fill lets the surface behind it show.
PreviewSecondaryButton::PreviewSecondaryButton(const FbTokens& tokens, const QString& label, QWidget* parent)
    : FbBox(Look{Qt::transparent, tokens.line, 1, 12}, {}, parent) {
  setFixedHeight(kHeight);
  row()->setContentsMargins(14, 0, 14, 0);
  row()->addStretch(1);
  row()->addWidget(new FbElidedText(label, fbFont(14, QFont::DemiBold), tokens.text));
  row()->addStretch(1);
}
