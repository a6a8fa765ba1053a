// A text of the kit: one typeface, size, weight and colour, wrapped onto at most `maxLines` lines,
// the last of them ending in an ellipsis when the text does not fit. The screens use it for
// titles and captions; its height follows its width: once a layout has given it a width, its
// preferred height (and so the fixed height a row or column gives it) is that of its lines at
// that width, also inside a layout that asks no height for a width. The text's paragraph direction is its own
// (its first strong character's, else the layout direction's), so a Swedish sentence keeps its
// full stop at its end in the Arabic interface; the lines are placed at the layout's leading edge.
#pragma once

#include <QString>
#include <QStringList>
#include <QTextOption>
#include <QWidget>
#include <optional>

#include "ui/kv/kv_color.h"

class KvLabel : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    QString text;
    double fontSize = 14;
    int fontWeight = 400;
    double letterSpacing = 0;
    KvColor color = &KvTokens::text;
    int maxLines = 1;
    // Height of a line as a multiple of the font size; the font's own line height when absent.
    std::optional<double> lineHeight;
    bool italic = false;
    // The size down to which a text too long for its width is set smaller, so that it stays on one
    // line (its line keeps the height and the asked width of `fontSize`). Where even that size does
    // not fit, a label of one line is cut with an ellipsis, and a label of more lines wraps at that
    // size (an e-mail address, which has no spaces, anywhere in the word).
    std::optional<double> minFontSize;
  };

  explicit KvLabel(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);
  void setText(const QString& text);
  QString text() const { return _props.text; }

  // How the lines are laid out and drawn: the text's paragraph direction and the alignment.
  QTextOption textOption() const;

  // The lines drawn at `width`, the last one elided when the text goes on beyond `maxLines`.
  QStringList linesForWidth(int width) const;

  // How the lines are drawn at `width`: in `font`, the first line's glyphs hanging from `firstTop`
  // (where the font's ascent starts), each next one `spacing` lower. A glyph that reaches above its
  // line or below the last one (a ring over a capital, an Arabic final form, a fallback typeface
  // taller than the label's own) is given room: the lines start lower and the label is taller.
  struct DrawnLines {
    QStringList lines;
    QFont font;
    double firstTop = 0;
    double spacing = 0;
    double height = 0;  // from the top of the label to the foot of the last line's ink
  };
  DrawnLines drawnLines(int width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The text as drawn (the eyebrow upper-cases it).
  virtual QString shownText() const { return _props.text; }

 private:
  QFont textFont(double size) const;
  QFont textFont() const { return textFont(_props.fontSize); }
  // The font of the lines at `width`: the asked size, or a smaller one down to the minimum where
  // the one line fits only so.
  QFont fontForWidth(int width) const;
  double lineSpacing() const;

  Props _props;
  // The width a layout last gave the label; none before the first.
  int _laidOutWidth = 0;
};

// Lets `label` wrap within its column: it takes the width the column has (its one-line width is no
// minimum) and the height of its lines at that width (its one-line height is no maximum). Returns
// the label.
KvLabel* kvWrapping(KvLabel* label);
