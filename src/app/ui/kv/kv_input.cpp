/*
 * Stacks a caption over a box that draws the outline around a separate editor. The constructor
 * picks the kind of editor from maxLines and hands it the caller's controller. The editor is what
 * holds the focus: the input and the box both pass theirs on to it, and the box watches its focus
 * events to know when to repaint.
 */
#include "ui/kv/kv_input.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_paint.h"
#include "ui/theme/app_style.h"
#include "ui/theme/kv_tokens.h"

// The field's box around the editor; it follows the editor's focus.
class KvTextInput::Field : public QWidget {
 public:
  explicit Field(QWidget* parent) : QWidget(parent) {
    setProperty(AppStyle::kOwnCaretProperty, true);
    setProperty(AppStyle::kCornerRadiusProperty, kRadius);  // the ring of the editor's focus goes round the box
  }

  void setEditor(QWidget* editor) {
    _editor = editor;
    editor->installEventFilter(this);
  }
  bool editorHasFocus() const { return _editor && _editor->hasFocus(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const KvTokens& t = KvTokens::of(this);
    kv_paint::paintBox(painter, rect(), kRadius, t.surface, editorHasFocus() ? t.accent : t.line, kBorderWidth);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only asks for a repaint and lets the event go on to the editor; the colour is chosen later,
    // in paintEvent, from the focus at that time.
    if (watched == _editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    return QWidget::eventFilter(watched, event);
  }
  // A press on the padding lands on the box, not on the editor, and should still start the typing.
  void mousePressEvent(QMouseEvent*) override {
    if (_editor) _editor->setFocus(Qt::MouseFocusReason);
  }

 private:
  QPointer<QWidget> _editor;
};

KvTextInput::KvTextInput(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  _label = new KvEyebrow({.text = _props.label}, this);
  _field = new Field(this);
  auto* inner = new QVBoxLayout(_field);
  // Zero or a negative count also gives the one-line editor.
  if (_props.maxLines <= 1) {
    // The one-line editor has an inner margin of its own, taken off here so that the two together
    // make kPadV.
    inner->setContentsMargins(kPadH, kPadV - KvLineEdit::kInnerMargin, kPadH, kPadV - KvLineEdit::kInnerMargin);
    auto* edit = new KvLineEdit(_props.controller, _props.hint, kFontSize, _field);
    _editor = edit;
  } else {
    inner->setContentsMargins(kPadH, kPadV, kPadH, kPadV);
    auto* area = new KvTextArea(_props.controller, _props.hint, kFontSize, _field);
    area->setFixedHeight(area->heightForLines(_props.maxLines));
    _editor = area;
  }
  _editor->setAccessibleName(_props.label);
  inner->addWidget(_editor);
  _field->setEditor(_editor);
  _field->setFocusProxy(_editor);
  setFocusProxy(_editor);
  column->addWidget(_label);
  column->addWidget(_field);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QWidget* KvTextInput::field() const { return _field; }

// Follows the same rule as the box's paintEvent; the two must change together.
QColor KvTextInput::outlineColor() const {
  const KvTokens& t = KvTokens::of(this);
  return _field->editorHasFocus() ? t.accent : t.line;
}
