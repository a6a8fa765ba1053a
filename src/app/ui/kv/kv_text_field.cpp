/*
 * Binds a single-line and a multi-line editor to a text controller and paints their text cursor by
 * hand. Edits go to the controller, whose signal carries the text to the editors bound to it; a
 * comparison before each write ends the round trip. Each editor has a blink object that focus,
 * cursor moves and edits start over, and its paintEvent asks that object whether the caret is due.
 * Colours come from the theme at construction, on show and on a palette change.
 */
#include "ui/kv/kv_text_field.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QtMath>

#include "ui/kv/kv_page.h"
#include "ui/kv/kv_paint.h"
#include "ui/theme/app_style.h"
#include "ui/theme/kv_tokens.h"

KvTextController::KvTextController(QString text, QObject* parent) : QObject(parent), _text(std::move(text)) {}

void KvTextController::setText(const QString& text) {
  // Equal text sends no signal, which is what stops an editor and its controller from calling each
  // other forever. The text is stored before the signal, so a slot that reads text() gets the new
  // one.
  if (text == _text) return;
  _text = text;
  Q_EMIT textChanged(_text);
}

// The editors hold this as a member although it is also their child: members are destroyed before
// the base class deletes its children, so it is not deleted twice.
KvCaretBlink::KvCaretBlink(QWidget* owner, QWidget* surface)
    : QObject(owner), _owner(owner), _surface(surface ? surface : owner) {
  connect(&_timer, &QTimer::timeout, this, [this] {
    _visible = !_visible;
    if (_surface) _surface->update();
  });
}

void KvCaretBlink::restart() {
  _visible = true;
  const int flash = QApplication::cursorFlashTime();
  if (flash > 0) {
    // The flash time covers one showing and one hiding, so 1000 ms toggles the cursor every 500
    // ms. Starting a running timer begins its interval anew, which keeps the cursor steady while
    // the user types.
    _timer.start(flash / 2);
  } else {
    // Zero or less means the platform does not want blinking: the cursor stays shown without a
    // timer.
    _timer.stop();
  }
  if (_surface) _surface->update();
}

void KvCaretBlink::stop() {
  _timer.stop();
  _visible = false;
  if (_surface) _surface->update();
}

namespace {

// The theme's colours on an editor: text, hint and selection; no fill of its own.
void applyEditorColors(QWidget* editor) {
  const KvTokens& t = KvTokens::of(editor);
  QPalette p = editor->palette();
  // All three groups get the same colours, so the text does not change its look when the window
  // loses focus or the editor is disabled.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::Text, t.text);
    p.setColor(group, QPalette::PlaceholderText, t.mutedText);
    p.setColor(group, QPalette::Base, Qt::transparent);
    p.setColor(group, QPalette::Highlight, t.accentTint);
    p.setColor(group, QPalette::HighlightedText, t.text);
  }
  editor->setPalette(p);
}

}  // namespace

KvLineEdit::KvLineEdit(KvTextController* controller, const QString& hint, double fontSize, QWidget* parent)
    : QLineEdit(parent), _controller(controller), _caret(this), _fontSize(fontSize) {
  setFrame(false);
  setProperty(AppStyle::kOwnTextMarginsProperty, true);
  setTextMargins(0, 0, 0, 0);
  setPlaceholderText(hint);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  setFont(kv_paint::font(this, fontSize, 400));
  applyColors();
  if (_controller) {
    // Set before the connections below, so this first text does not set off the caret or fitHint.
    setText(_controller->text());
    // What the user types goes to the controller; a text set on the controller shows here.
    connect(this, &QLineEdit::textEdited, controller, &KvTextController::setText);
    connect(_controller, &KvTextController::textChanged, this, [this](const QString& text) {
      // setText moves the cursor to the end, so it must not run for the editor's own edits coming
      // back from the controller.
      if (text != this->text()) setText(text);
    });
  }
  connect(this, &QLineEdit::cursorPositionChanged, this, [this] { _caret.restart(); });
  connect(this, &QLineEdit::textChanged, this, [this] {
    _caret.restart();
    fitHint();
  });
}

// Tries sizes in steps of 0.5, down to kHintShrink below the field's own: from 15 it goes through
// 14.5, 14 and 13.5 to 13 and stays there even if the hint is still too long. With text in the
// editor or no hint the loop is skipped, so the first typed character brings back the full size.
void KvLineEdit::fitHint() {
  double size = _fontSize;
  if (text().isEmpty() && !placeholderText().isEmpty()) {
    // The room the line edit leaves its text: its width without the text margins and the two
    // pixels it keeps on either side.
    const QMargins margins = textMargins();
    const int room = contentsRect().width() - margins.left() - margins.right() - 4;
    const auto fits = [&](double candidate) {
      return QFontMetricsF(kv_paint::font(this, candidate, 400)).horizontalAdvance(placeholderText()) <= room;
    };
    while (!fits(size) && size - 0.5 >= _fontSize - kHintShrink) size -= 0.5;
  }
  const QFont wanted = kv_paint::font(this, size, 400);
  // Set only when it differs: a new font may cause another layout and resize, which leads back
  // here.
  if (wanted != font()) setFont(wanted);
}

void KvLineEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  fitHint();
}

QSize KvLineEdit::sizeHint() const {
  // As tall as a line of the field's own size, whatever size its hint is set in.
  const QFontMetricsF metrics(kv_paint::font(this, _fontSize, 400));
  return {qCeil(metrics.averageCharWidth() * 17), qCeil(metrics.height()) + 2 * kInnerMargin};
}

QSize KvLineEdit::minimumSizeHint() const {
  const QFontMetricsF metrics(kv_paint::font(this, _fontSize, 400));
  return {qCeil(metrics.averageCharWidth() * 2), qCeil(metrics.height()) + 2 * kInnerMargin};
}

void KvLineEdit::applyColors() {
  // Setting the palette sends a PaletteChange event, which comes back here through changeEvent;
  // the flag ends that recursion.
  if (_applyingColors) return;
  _applyingColors = true;
  applyEditorColors(this);
  _applyingColors = false;
}

void KvLineEdit::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  // visible() also checks the focus, so a timer started by a text change in an unfocused editor
  // draws nothing.
  if (!_caret.visible() || hasSelectedText()) return;
  QPainter painter(this);
  const QRectF cursor = cursorRect();
  const QRectF caret(cursor.center().x() - kCaretWidth / 2, cursor.top(), kCaretWidth, cursor.height());
  painter.fillRect(caret, KvTokens::of(this).accent);
}

void KvLineEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  _caret.restart();
}

void KvLineEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  _caret.stop();
}

// The colours are those of the theme that applies where the editor is: taken again when it is
// shown (it may have been made before it was put in place) and when the theme changes.
void KvLineEdit::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) applyColors();
}

void KvLineEdit::showEvent(QShowEvent* event) {
  applyColors();
  QLineEdit::showEvent(event);
}

// The base class is built before the members, so viewport() already exists when it is handed to
// the caret as the surface to repaint.
KvTextArea::KvTextArea(KvTextController* controller, const QString& hint, double fontSize, QWidget* parent)
    : QPlainTextEdit(parent), _controller(controller), _caret(this, viewport()) {
  setFrameShape(QFrame::NoFrame);
  setPlaceholderText(hint);
  // Hides the toolkit's own cursor; paintEvent draws the accent one in its place.
  setCursorWidth(0);
  setTabChangesFocus(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFont(kv_paint::font(this, fontSize, 400));
  document()->setDocumentMargin(0);
  viewport()->setAutoFillBackground(false);
  applyColors();
  if (_controller) {
    setPlainText(_controller->text());
    // Unlike the line edit's textEdited, this signal also fires for setPlainText, so a text set on
    // the controller comes back to it and is dropped there as equal.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
      if (_controller) _controller->setText(toPlainText());
    });
    connect(_controller, &KvTextController::textChanged, this, [this](const QString& text) {
      // setPlainText resets the cursor and the undo history, so text that is already shown is left
      // alone.
      if (text != toPlainText()) setPlainText(text);
    });
  }
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { _caret.restart(); });
}

int KvTextArea::heightForLines(int lines) const {
  const QFontMetricsF metrics(font());
  // Counts below one are taken as one. Three lines with a spacing of 19.5 and no margin come to
  // 58.5, rounded up to 59 so the last line is not cut.
  return qCeil(qMax(1, lines) * metrics.lineSpacing() + 2 * document()->documentMargin());
}

void KvTextArea::applyColors() {
  // Guards against the same PaletteChange recursion as in the line edit.
  if (_applyingColors) return;
  _applyingColors = true;
  applyEditorColors(this);
  _applyingColors = false;
}

void KvTextArea::paintEvent(QPaintEvent* event) {
  QPlainTextEdit::paintEvent(event);
  if (!_caret.visible() || textCursor().hasSelection()) return;
  // A scrolling editor shows its text on the viewport, and cursorRect() is in the viewport's
  // coordinates, so the painter has to be opened there.
  QPainter painter(viewport());
  const QRectF cursor = cursorRect();
  painter.fillRect(QRectF(cursor.center().x() - KvLineEdit::kCaretWidth / 2, cursor.top(), KvLineEdit::kCaretWidth,
                          cursor.height()),
                   KvTokens::of(this).accent);
}

void KvTextArea::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  _caret.restart();
}

void KvTextArea::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  _caret.stop();
}

void KvTextArea::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) applyColors();
}

void KvTextArea::showEvent(QShowEvent* event) {
  applyColors();
  QPlainTextEdit::showEvent(event);
}
