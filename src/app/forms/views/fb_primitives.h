// The primitives the builder's tabs, dialogs and cards share. Each is stateless: it draws what it
// is given and reports taps through the callbacks it is handed. Texts that must stay on one line
// (captions, field values, titles) are cut with an ellipsis, never wrapped.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "forms/views/fb_tokens.h"

class QPlainTextEdit;
class QTextDocument;
class QVBoxLayout;
class QHBoxLayout;
class QLabel;

// One line of text, cut with an ellipsis where it does not fit.
class FbElidedText : public QWidget {
  Q_OBJECT
 public:
  FbElidedText(QString text, QFont font, QColor color, QWidget* parent = nullptr);
  const QString& text() const { return _text; }
  void setText(const QString& text);
  // What is drawn at the current width.
  QString shownText() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
  QFont _font;
  QColor _color;
};

// A rounded box with an optional fill, border and shadow, holding a layout, that reports a tap
// (a press and release inside it) when it has a callback.
class FbBox : public QWidget {
  Q_OBJECT
 public:
  struct Look {
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    double borderWidth = 1;
    double radius = 12;
    std::optional<QColor> shadow;
    double opacity = 1;
  };
  FbBox(Look look, std::function<void()> onTap = {}, QWidget* parent = nullptr);

  const Look& look() const { return _look; }
  void setLook(Look look);
  bool reactsToTaps() const { return static_cast<bool>(_onTap); }
  // The row or column the content goes into (made by the subclass or the caller).
  QHBoxLayout* row();
  QVBoxLayout* column();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Look _look;
  std::function<void()> _onTap;
  bool _pressed = false;
};

// An icon of the icon font, drawn in a square.
class FbIcon : public QWidget {
  Q_OBJECT
 public:
  FbIcon(QString name, QColor color, int size, QWidget* parent = nullptr);
  const QString& name() const { return _name; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _name;
  QColor _color;
};

class FbCard : public FbBox {
  Q_OBJECT
 public:
  static constexpr int kGapBelow = 14;
  FbCard(const FbTokens& tokens, QWidget* child, int padding = 16, QWidget* parent = nullptr);
};

class FbSectionTitle : public QWidget {
  Q_OBJECT
 public:
  FbSectionTitle(const FbTokens& tokens, const QString& tag, const QString& title,
                 const std::optional<QString>& subtitle = std::nullopt, QWidget* trailing = nullptr,
                 QWidget* parent = nullptr);
};

// A captioned text box on a text document the page owns (so typing keeps its cursor while the
// page rebuilds). It starts `minLines` high and grows to `maxLines` (`minLines` when absent); with
// one line Enter adds no line break.
class FbInput : public FbBox {
  Q_OBJECT
 public:
  struct Props {
    QString caption;
    QTextDocument* controller = nullptr;
    std::function<void(const QString&)> onChanged;
    int minLines = 1;
    std::optional<int> maxLines;
    bool compact = false;
    std::optional<QColor> fill;
  };
  FbInput(const FbTokens& tokens, Props props, QWidget* parent = nullptr);

  QPlainTextEdit* editor() const { return _editor; }
  FbElidedText* captionView() const { return _caption; }
  int maxLines() const { return _maxLines; }
  // The lines the field is high now.
  int shownLines() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fitHeight();
  // A one-line input turns the line breaks a paste or a drop brought in into spaces; whether it
  // changed the text.
  bool flattenLineBreaks();

  QPlainTextEdit* _editor;
  FbElidedText* _caption;
  int _minLines;
  int _maxLines;
  std::function<void(const QString&)> _onChanged;
};

class FbField : public FbBox {
  Q_OBJECT
 public:
  FbField(const FbTokens& tokens, const QString& caption, const QString& value, const QString& icon,
          QWidget* trailing, std::function<void()> onTap = {}, QWidget* parent = nullptr);
  FbElidedText* valueView() const { return _value; }

 private:
  FbElidedText* _value;
};

// A pill-shaped switch. It shows the value it is given; a tap reports the negated value.
class FbSwitch : public QWidget {
  Q_OBJECT
 public:
  static constexpr QRgb kOffTrack = 0xFFD6CABD;
  static constexpr int kAnimationMs = 150;
  FbSwitch(const FbTokens& tokens, bool value, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
  bool value() const { return _value; }
  void setValue(bool value);
  QSize sizeHint() const override { return {40, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  FbTokens _tokens;
  bool _value;
  double _knob;  // 0 at the left, 1 at the right
  std::function<void(bool)> _onChanged;
};

class FbBadge : public FbBox {
  Q_OBJECT
 public:
  FbBadge(const QString& text, const QColor& textColor, const QColor& background, QWidget* parent = nullptr);
};

// An outlined rounded button; without a callback it is drawn at half opacity and ignores taps.
class FbPillButton : public FbBox {
  Q_OBJECT
 public:
  FbPillButton(const FbTokens& tokens, const QString& icon, const QString& label,
               std::optional<QColor> foreground = std::nullopt, std::optional<QColor> border = std::nullopt,
               std::function<void()> onTap = {}, QWidget* parent = nullptr);
};

class AccentSmallButton : public FbBox {
  Q_OBJECT
 public:
  AccentSmallButton(const FbTokens& tokens, const QString& icon, const QString& label, std::function<void()> onTap,
                    QWidget* parent = nullptr);
};

class IconChipButton : public FbBox {
  Q_OBJECT
 public:
  IconChipButton(const FbTokens& tokens, const QString& icon, std::function<void()> onTap, QWidget* parent = nullptr);
};

class AddQuestionGhost : public QWidget {
  Q_OBJECT
 public:
  AddQuestionGhost(const FbTokens& tokens, const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> _onTap;
};

// Look-alikes of the patient form's submit row; they do not react to taps.
class PreviewPrimaryButton : public FbBox {
  Q_OBJECT
 public:
  static constexpr int kHeight = 44;
  PreviewPrimaryButton(const FbTokens& tokens, const QString& label, QWidget* parent = nullptr);
};

class PreviewSecondaryButton : public FbBox {
  Q_OBJECT
 public:
  static constexpr int kHeight = 40;
  PreviewSecondaryButton(const FbTokens& tokens, const QString& label, QWidget* parent = nullptr);
};

// The interface font at `pixelSize` with `weight`.
QFont fbFont(double pixelSize, int weight = QFont::Normal);

// A paragraph of plain text that wraps, at the builder's 12.5-pixel text size, in `color`.
QLabel* fbParagraph(const QString& text, const QColor& color);
