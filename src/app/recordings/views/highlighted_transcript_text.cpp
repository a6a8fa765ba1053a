/*
 * Writes the transcript into the text edit's own document, passage by passage, with one character
 * format for plain text and two for tinted marks. A change of props or of the theme's colours ends
 * in rebuild, which replaces the whole document, voids the cached height and then settles the
 * anchor. The anchor is a child of the viewport, published through the key shared with the page;
 * it is moved again after a resize because wrapping shifts the text.
 */
#include "recordings/views/highlighted_transcript_text.h"

#include <QEvent>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QtMath>

#include "ui/kv/kv_color.h"
#include "ui/theme/app_theme.h"

HighlightedTranscriptText::HighlightedTranscriptText(Props props, QWidget* parent)
    : QTextEdit(parent), _props(std::move(props)) {
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QTextEdit::WidgetWidth);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Makes the surrounding layout ask heightForWidth, so the view gets its full height and needs no
  // scroll bars.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  viewport()->setAutoFillBackground(false);
  document()->setUndoRedoEnabled(false);
  document()->setDocumentMargin(0);
  rebuild();
}

// The key is cleared only if it still points at this view's anchor: another view given the same
// key may have put its own there meanwhile.
HighlightedTranscriptText::~HighlightedTranscriptText() {
  if (_anchorChildKey && _anchorChildKey->_anchor == _anchorChild) _anchorChildKey->_anchor = nullptr;
}

void HighlightedTranscriptText::setProps(Props props) {
  _props = std::move(props);
  rebuild();
}

void HighlightedTranscriptText::rebuild() {
  const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
  // Remembered so that changeEvent can tell whether a new theme really changes the tints.
  _builtAccent = scheme.primary;
  _builtText = scheme.onSurface;

  const bool defaultStyle = !_props.style.has_value();
  const TextStyle style = _props.style.value_or(TextStyle{.fontSize = kDefaultFontSize, .color = scheme.onSurface});
  const QFont baseFont = style.font(font());
  const QColor baseColor = style.color.value_or(palette().color(QPalette::Text));

  QTextCharFormat plain;
  plain.setFont(baseFont);
  plain.setForeground(baseColor);
  QTextCharFormat other = plain;
  other.setBackground(kvWithOpacity(_builtAccent, kOtherOpacity));
  QTextCharFormat selected = plain;
  selected.setBackground(kvWithOpacity(_builtAccent, kSelectedOpacity));
  selected.setFontWeight(kSelectedWeight);

  QTextDocument* doc = document();
  doc->clear();
  doc->setDefaultFont(baseFont);
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  QTextBlockFormat block;
  // Qt takes a proportional height in percent, so 1.5 becomes 150. A style passed in by the caller
  // keeps the font's normal spacing.
  if (defaultStyle) block.setLineHeight(kDefaultLineHeight * 100, QTextBlockFormat::ProportionalHeight);
  cursor.setBlockFormat(block);
  cursor.setBlockCharFormat(plain);

  // Line breaks of the transcript become blocks of the document (insertText does that), which
  // keeps one document position per UTF-16 unit of the text.
  _ranges = TranscriptMarkHighlights::usableRanges(_props.selectedKey, _props.marks, _props.text);
  const QStringView text(_props.text);
  qsizetype at = 0;
  int anchorOffset = -1;
  // `at` is the end of what has been written. For "ab cd ef" with a mark on 3 to 5 this inserts
  // "ab " plain and "cd" tinted, and the line after the loop adds " ef". The ranges must come in
  // text order and must not overlap, or text would be written twice.
  for (const TranscriptMarkHighlightRange& range : _ranges) {
    if (range.start > at) cursor.insertText(text.mid(at, range.start - at).toString(), plain);
    const bool isSelected = _props.selectedKey && range.mark.key() == *_props.selectedKey;
    // A mark may own several passages; the anchor goes to the first one.
    if (isSelected && anchorOffset < 0) anchorOffset = range.start;
    cursor.insertText(text.mid(range.start, range.end - range.start).toString(), isSelected ? selected : other);
    at = range.end;
  }
  if (at < text.size()) cursor.insertText(text.mid(at).toString(), plain);
  cursor.endEditBlock();

  // The text may have changed, so the cached height no longer holds; -1 matches no real width.
  _cachedWidth = -1;
  _anchorOffset = anchorOffset;
  // Another key from the page: the old anchor goes, and a new one is built when it is needed.
  if (_anchorChild && _anchorChildKey != _props.anchorKey) dropAnchor();
  if (_anchorOffset >= 0 && _props.anchorKey) {
    if (!_anchorChild) buildAnchor();
    // Published on every rebuild, because the branch below takes the anchor out of the key while
    // no selected mark is tinted.
    _props.anchorKey->_anchor = _anchorChild;
    _anchorChild->show();
    placeAnchor();
  } else if (_anchorChild) {
    _anchorChild->hide();
    if (_anchorChildKey && _anchorChildKey->_anchor == _anchorChild) _anchorChildKey->_anchor = nullptr;
  }
  updateGeometry();
}

void HighlightedTranscriptText::buildAnchor() {
  // A child of the viewport, because cursorRect answers in viewport coordinates and placeAnchor
  // uses them unchanged.
  _anchorChild = new QWidget(viewport());
  _anchorChild->setObjectName(QStringLiteral("transcriptAnchor"));
  _anchorChild->setAttribute(Qt::WA_TransparentForMouseEvents);
  _anchorChild->setFixedSize(0, 0);
  _anchorChildKey = _props.anchorKey;
}

// Deleting the widget also nulls the guarded pointer, which is what lets rebuild see that a new
// anchor is needed.
void HighlightedTranscriptText::dropAnchor() {
  if (_anchorChildKey && _anchorChildKey->_anchor == _anchorChild) _anchorChildKey->_anchor = nullptr;
  delete _anchorChild.data();
  _anchorChildKey.reset();
}

void HighlightedTranscriptText::placeAnchor() {
  if (!_anchorChild || _anchorOffset < 0) return;
  QTextCursor at(document());
  at.setPosition(_anchorOffset);
  _anchorChild->move(cursorRect(at).topLeft());
}

// Lays the document out at the asked width, reads the height and puts the old width back, so that
// asking does not change what is on screen. Only the last width is cached.
int HighlightedTranscriptText::heightForWidth(int width) const {
  if (width == _cachedWidth) return _cachedHeight;
  const QMargins m = contentsMargins();
  QTextDocument* doc = document();
  const qreal before = doc->textWidth();
  // At least 1, because a text width of -1 would turn wrapping off.
  doc->setTextWidth(qMax(1, width - m.left() - m.right()));
  const int height = qCeil(doc->size().height()) + m.top() + m.bottom();
  doc->setTextWidth(before);
  _cachedWidth = width;
  _cachedHeight = height;
  return height;
}

QSize HighlightedTranscriptText::sizeHint() const {
  constexpr int kWidth = 480;
  return {kWidth, heightForWidth(kWidth)};
}

QSize HighlightedTranscriptText::minimumSizeHint() const { return {80, fontMetrics().height()}; }

void HighlightedTranscriptText::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  placeAnchor();
}

void HighlightedTranscriptText::changeEvent(QEvent* event) {
  QTextEdit::changeEvent(event);
  if (event->type() != QEvent::PaletteChange && event->type() != QEvent::ParentChange) return;
  // Placed under another theme: tint with that theme's colours.
  const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
  // Many palette changes leave both colours alone; skipping those keeps the reader's text
  // selection, which a rebuild would lose.
  if (scheme.primary != _builtAccent || scheme.onSurface != _builtText) rebuild();
}
