// The editable text of the kit's fields: a text controller that the caller owns, and the bare
// single-line and multi-line editors bound to it. The editors draw no frame of their own (the
// field around them does), write in the theme's text colour with the hint in the muted colour,
// and draw their text cursor in the accent colour.
#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QTimer>

// The text of a field, owned by whoever reads it. The fields bound to it show its text and write
// what the user types into it.
class KvTextController : public QObject {
  Q_OBJECT
 public:
  explicit KvTextController(QString text = {}, QObject* parent = nullptr);

  const QString& text() const { return _text; }
  void setText(const QString& text);
  void clear() { setText(QString()); }

 Q_SIGNALS:
  void textChanged(const QString& text);

 private:
  QString _text;
};

// Blinks a text cursor at the platform's rate while its owner has the focus.
class KvCaretBlink : public QObject {
  Q_OBJECT
 public:
  // `owner` holds the focus; `surface` (the owner when absent) is repainted on every blink.
  explicit KvCaretBlink(QWidget* owner, QWidget* surface = nullptr);
  bool visible() const { return _visible && _owner && _owner->hasFocus(); }
  // Shows the cursor at once and starts the blinking over (after a move or an edit).
  void restart();
  void stop();

 private:
  QPointer<QWidget> _owner;
  QPointer<QWidget> _surface;
  QTimer _timer;
  bool _visible = false;
};

class KvLineEdit : public QLineEdit {
  Q_OBJECT
 public:
  static constexpr double kCaretWidth = 2;
  // The line edit keeps a pixel above and below its text; the field pads it that much less.
  static constexpr int kInnerMargin = 1;

  // A hint too long for the editor's width is set up to this much smaller, as long as the editor
  // is empty, before the toolkit cuts it.
  static constexpr double kHintShrink = 2;

  // The parent must carry AppStyle::kOwnCaretProperty (the field sets it).
  KvLineEdit(KvTextController* controller, const QString& hint, double fontSize, QWidget* parent);

  KvTextController* controller() const { return _controller; }

  // One line of text high with the inner margin; the field around the editor pads it.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applyColors();
  // The field's font, or while it is empty a smaller one in which its hint fits.
  void fitHint();

  QPointer<KvTextController> _controller;
  KvCaretBlink _caret;
  double _fontSize;
  bool _applyingColors = false;
};

class KvTextArea : public QPlainTextEdit {
  Q_OBJECT
 public:
  KvTextArea(KvTextController* controller, const QString& hint, double fontSize, QWidget* parent);

  KvTextController* controller() const { return _controller; }
  // The height of `lines` lines of text, with the document's own margins.
  int heightForLines(int lines) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void applyColors();

  QPointer<KvTextController> _controller;
  KvCaretBlink _caret;
  bool _applyingColors = false;
};
