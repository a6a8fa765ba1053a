// A PDF document as a column of text blocks, laid out on A4 portrait pages with 2 cm margins and
// written with QPdfWriter. Blocks flow over as many pages as they need; a text block breaks between
// its lines. Sizes are in points.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

#include "platform/pdf_fonts.h"

struct PdfTextStyle {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  qreal size = 12;  // the theme's base size
  bool operator==(const PdfTextStyle&) const = default;
};

// A run of text in one style. "\n" is a line break inside the block.
struct PdfSpan {
  QString text;
  PdfTextStyle style;
  bool operator==(const PdfSpan&) const = default;
};

struct PdfBlock {
  enum class Kind { Text, Gap, ListRow };
  Kind kind = Kind::Text;
  QList<PdfSpan> spans;  // Text and ListRow (the row's content beside its marker)
  bool justified = false;  // Text: justified, else aligned to the start
  qreal gap = 0;           // Gap: its height
  PdfSpan marker;          // ListRow: the marker before the content

  static PdfBlock text(QList<PdfSpan> spans, bool justified = false);
  static PdfBlock gapOf(qreal height);
  static PdfBlock row(PdfSpan marker, QList<PdfSpan> spans);
  bool operator==(const PdfBlock&) const = default;
};

class PdfDocument {
 public:
  explicit PdfDocument(PdfTheme theme) : _theme(std::move(theme)) {}

  // The footer of every page, made from the page's number (from 1) and the page count: a text block
  // at the bottom of the page's content area, `spaceAbove` points below the flowing content, which
  // gives up that room on every page. The page count is known before the first footer is drawn.
  using Footer = std::function<QList<PdfSpan>(int pageNumber, int pageCount)>;
  void setFooter(Footer footer, qreal spaceAbove) {
    _footer = std::move(footer);
    _footerSpaceAbove = spaceAbove;
  }

  void add(PdfBlock block) { _blocks.append(std::move(block)); }
  void add(const QList<PdfBlock>& blocks) { _blocks.append(blocks); }
  const QList<PdfBlock>& blocks() const { return _blocks; }

  // Lays the blocks out and gives the PDF file. Fails with AppException when the writer cannot
  // paint. Runs on any thread.
  QByteArray save() const;

 private:
  PdfTheme _theme;
  QList<PdfBlock> _blocks;
  Footer _footer;
  qreal _footerSpaceAbove = 0;
};
