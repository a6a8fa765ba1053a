// A visit transcript as selectable text in which every passage that carries a chart mark is tinted
// in the theme's primary colour, the selected mark more strongly (and semi-bold) than the others.
// Right before the selected mark's passage sits an invisible, zero-size anchor widget that the page
// around the view finds through its `TranscriptAnchorKey` to scroll that mark into view.
//
// The view is a function of its properties: the page rebuilds it (`setProps`) when the selection
// changes. It reacts to no taps of its own; a tinted passage selects like the rest of the text.
// Its height follows its width; it never scrolls itself.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QTextEdit>
#include <memory>
#include <optional>

#include "odontogram/transcript_mark.h"
#include "ui/theme/text_style.h"

// The identity by which a page finds the anchor of the selected mark. The page owns it and hands
// the same key to every rebuild of the view; the anchor widget is there only while a selected mark
// is tinted.
class TranscriptAnchorKey {
 public:
  // The anchor widget placed now, or nullptr (no selected mark is tinted, or the view is gone).
  QWidget* currentAnchor() const { return _anchor; }

 private:
  friend class HighlightedTranscriptText;
  QPointer<QWidget> _anchor;
};

class HighlightedTranscriptText : public QTextEdit {
  Q_OBJECT
 public:
  static constexpr double kSelectedOpacity = 0.28;
  static constexpr double kOtherOpacity = 0.10;
  static constexpr int kSelectedWeight = 600;
  static constexpr double kDefaultFontSize = 15;
  static constexpr double kDefaultLineHeight = 1.5;

  struct Props {
    QString text;
    QList<TranscriptMark> marks;
    std::optional<QString> selectedKey;
    std::shared_ptr<TranscriptAnchorKey> anchorKey;
    // The theme's text colour at 15 px with a line height of 1.5 when absent.
    std::optional<TextStyle> style;
  };

  explicit HighlightedTranscriptText(Props props, QWidget* parent = nullptr);
  ~HighlightedTranscriptText() override;

  const Props& props() const { return _props; }
  void setProps(Props props);

  // The tinted passages of the last build, in text order.
  const QList<TranscriptMarkHighlightRange>& ranges() const { return _ranges; }
  // The text offset the anchor stands at, or -1 when no anchor is placed.
  int anchorOffset() const { return _anchorOffset; }
  // The anchor widget once built (it survives rebuilds with the same key), else nullptr.
  QWidget* anchorChild() const { return _anchorChild; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  void buildAnchor();
  void dropAnchor();
  void placeAnchor();

  Props _props;
  QList<TranscriptMarkHighlightRange> _ranges;
  QPointer<QWidget> _anchorChild;
  // The key the anchor child was built for (compared by identity).
  std::shared_ptr<TranscriptAnchorKey> _anchorChildKey;
  int _anchorOffset = -1;
  QColor _builtAccent;
  QColor _builtText;
  mutable int _cachedWidth = -1;
  mutable int _cachedHeight = 0;
};
