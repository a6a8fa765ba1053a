// One document of the scanned-documents list: a small drawn paper thumbnail and, beside it, the
// first line of the text, a preview of the text and the meta line (date and pages), inside a
// tappable scan card. A document without text shows "(no text recognized)" in italics, the
// no-text preview and an icon in its thumbnail instead of text lines.
#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

#include "scans/scanned_document.h"

class KvLabel;
class ScanCard;

namespace scan_document_row {

// A thin rounded bar, `fraction` of the available width, at the start of the line: it stands for a
// line of text. Its colour is the theme's outline colour (softened) unless one is given.
class GhostLine : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 3;

  explicit GhostLine(double fraction, QColor color = {}, QWidget* parent = nullptr);
  double fraction() const { return _fraction; }

  QSize sizeHint() const override { return {24, kHeight}; }
  QSize minimumSizeHint() const override { return {0, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor _color;
  double _fraction;
};

// A small rounded paper card with a thin outline and an accent stripe along its top; below the
// stripe four ghost lines when the document has text, else a centred image-not-supported icon.
// The front card is filled with the theme's surface, the one behind it with the highest surface
// container (the surface when the theme has none).
class DocThumbCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 5;
  static constexpr double kLineFractions[4] = {0.95, 0.70, 0.85, 0.55};

  DocThumbCard(bool hasText, bool behind, QWidget* parent = nullptr);
  bool hasText() const { return _hasText; }
  bool isBehind() const { return _behind; }
  QColor fill() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _hasText;
  bool _behind;
};

// The thumbnail: one paper card filled with the surface colour and, for more than one page, a
// second card behind it, shifted a few pixels down and towards the end of the line, and filled with the highest surface
// container colour, so that the document looks like a stack.
class DocThumb : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCardWidth = 44;
  static constexpr int kCardHeight = 56;
  static constexpr int kStackShift = 4;

  DocThumb(int pageCount, bool hasText, QWidget* parent = nullptr);

  DocThumbCard* front() const { return _front; }
  // None for a single page.
  DocThumbCard* back() const { return _back; }

 private:
  DocThumbCard* _front;
  DocThumbCard* _back = nullptr;
};

}  // namespace scan_document_row

class ScanDocumentRow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPreviewLines = 2;

  ScanDocumentRow(ScannedDocumentRef document, std::function<void()> onTap, QWidget* parent = nullptr);

  const ScannedDocumentRef& document() const { return _document; }
  ScanCard* card() const { return _card; }
  scan_document_row::DocThumb* thumb() const { return _thumb; }
  KvLabel* titleView() const { return _title; }
  KvLabel* previewView() const { return _preview; }
  // The date (none without a detection time) and the pages label.
  KvLabel* dateView() const { return _date; }
  KvLabel* pagesView() const { return _pages; }

 private:
  ScannedDocumentRef _document;
  ScanCard* _card;
  scan_document_row::DocThumb* _thumb;
  KvLabel* _title;
  KvLabel* _preview;
  KvLabel* _date = nullptr;
  KvLabel* _pages;
};
