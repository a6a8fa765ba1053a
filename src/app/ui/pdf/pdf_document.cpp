#include "ui/pdf/pdf_document.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QTextOption>
#include <functional>

#include "base/errors/app_exception.h"

PdfBlock PdfBlock::text(QList<PdfSpan> spans, bool justified) {
  PdfBlock block;
  block.kind = Kind::Text;
  block.spans = std::move(spans);
  block.justified = justified;
  return block;
}

PdfBlock PdfBlock::gapOf(qreal height) {
  PdfBlock block;
  block.kind = Kind::Gap;
  block.gap = height;
  return block;
}

PdfBlock PdfBlock::row(PdfSpan marker, QList<PdfSpan> spans) {
  PdfBlock block;
  block.kind = Kind::ListRow;
  block.marker = std::move(marker);
  block.spans = std::move(spans);
  return block;
}

namespace {

constexpr int kResolution = 1200;  // device units per inch
constexpr qreal kMarginMm = 20;
constexpr qreal kUnitsPerPt = kResolution / 72.0;

// Places blocks top to bottom on the writer's pages, starting a new page when a line does not fit.
class PageFlow {
 public:
  // Without a painter the flow only counts pages. `bottomReserve` (points) is kept free at the
  // bottom of every page for the footer.
  PageFlow(QPdfWriter& writer, QPainter* painter, const PdfTheme& theme, qreal bottomReserve = 0)
      : _writer(writer), _painter(painter), _theme(theme) {
    const QRect paint = writer.pageLayout().paintRectPixels(kResolution);
    _width = paint.width();
    _height = paint.height() - bottomReserve * kUnitsPerPt;
  }

  // Called with the page's number when a page is complete, before the next one starts.
  void onPageEnd(std::function<void(int)> pageEnd) { _pageEnd = std::move(pageEnd); }
  // Completes the last page.
  void finish() {
    if (_pageEnd) _pageEnd(_pages);
  }
  int pages() const { return _pages; }
  // The bottom of the flowing content, in points from the top of the content area.
  qreal contentBottomPt() const { return _height / kUnitsPerPt; }

  // The height in points of `spans` laid out across the content width.
  qreal heightOf(const QList<PdfSpan>& spans) const {
    QTextLayout layout;
    setUp(layout, spans, Qt::AlignLeft);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(_width);
      height += line.height();
    }
    layout.endLayout();
    return height / kUnitsPerPt;
  }

  // Draws `spans` across the content width from `topPt` points down, outside the flow.
  void drawAt(const QList<PdfSpan>& spans, qreal topPt) {
    if (!_painter) return;
    QTextLayout layout;
    setUp(layout, spans, Qt::AlignLeft);
    layout.beginLayout();
    qreal y = topPt * kUnitsPerPt;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(_width);
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    layout.endLayout();
    layout.draw(_painter, QPointF(0, 0));
  }

  void place(const PdfBlock& block) {
    switch (block.kind) {
      case PdfBlock::Kind::Gap:
        // A gap never carries over to the next page.
        _y = std::min(_y + block.gap * kUnitsPerPt, _height);
        break;
      case PdfBlock::Kind::Text: {
        QTextLayout layout;
        setUp(layout, block.spans, block.justified ? Qt::AlignJustify : Qt::AlignLeft);
        placeLines(layout, 0, _width, nullptr);
        break;
      }
      case PdfBlock::Kind::ListRow: {
        QTextLayout marker;
        setUp(marker, {block.marker}, Qt::AlignLeft);
        marker.beginLayout();
        QTextLine markerLine = marker.createLine();
        markerLine.setLineWidth(_width);
        marker.endLayout();
        const qreal indent = markerLine.naturalTextWidth();
        QTextLayout content;
        setUp(content, block.spans, Qt::AlignLeft);
        placeLines(content, indent, _width - indent, &markerLine);
        break;
      }
    }
  }

 private:
  QFont fontFor(const PdfTextStyle& style) const {
    QFont font = style.bold ? (style.italic ? _theme.boldItalic : _theme.bold)
                            : (style.italic ? _theme.italic : _theme.base);
    font.setPointSizeF(style.size);
    font.setUnderline(style.underline);
    return QFont(font, &_writer);  // measured at the writer's resolution
  }

  void setUp(QTextLayout& layout, const QList<PdfSpan>& spans, Qt::Alignment alignment) const {
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const PdfSpan& span : spans) {
      if (span.text.isEmpty()) continue;
      QTextLayout::FormatRange range;
      range.start = int(text.size());
      range.length = int(span.text.size());
      range.format.setFont(fontFor(span.style));
      formats.append(range);
      text += span.text;
    }
    // A line feed ends a line inside the block.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    // The font of the block's first run sets the height of an empty line.
    const PdfTextStyle first = spans.isEmpty() ? PdfTextStyle{} : spans.first().style;
    layout.setFont(fontFor(first));
    layout.setText(text);
    layout.setFormats(formats);
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
  }

  // Lays the layout out in lines of `width` and draws each line at `x`, moving to a new page
  // before a line that does not fit. `marker` is drawn beside the first line.
  void placeLines(QTextLayout& layout, qreal x, qreal width, QTextLine* marker) {
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    for (int i = 0; i < layout.lineCount(); ++i) {
      const QTextLine line = layout.lineAt(i);
      if (_y > 0 && _y + line.height() > _height) newPage();
      if (_painter) {
        if (i == 0 && marker) marker->draw(_painter, QPointF(0, _y));
        line.draw(_painter, QPointF(x, _y));
      }
      _y += line.height();
    }
  }

  void newPage() {
    if (_pageEnd) _pageEnd(_pages);
    if (_painter && !_writer.newPage()) throw AppException(QStringLiteral("The PDF writer could not start a new page"));
    ++_pages;
    _y = 0;
  }

  QPdfWriter& _writer;
  QPainter* _painter;
  const PdfTheme& _theme;
  std::function<void(int)> _pageEnd;
  int _pages = 1;
  qreal _width = 0;
  qreal _height = 0;
  qreal _y = 0;
};

}  // namespace

QByteArray PdfDocument::save() const {
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kResolution);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter));
    writer.setCreator(QStringLiteral("DizoduRorari"));
    // With a footer the blocks are laid out twice: once to count the pages, then to draw them.
    qreal footerReserve = 0;
    int pageCount = 1;
    if (_footer) {
      PageFlow counting(writer, nullptr, _theme);
      // Room for the widest footer a document can have, so that both passes break alike.
      footerReserve = _footerSpaceAbove + counting.heightOf(_footer(99999, 99999));
      PageFlow counted(writer, nullptr, _theme, footerReserve);
      for (const PdfBlock& block : _blocks) counted.place(block);
      pageCount = counted.pages();
    }
    QPainter painter;
    if (!painter.begin(&writer)) throw AppException(QStringLiteral("The PDF writer could not start painting"));
    PageFlow flow(writer, &painter, _theme, footerReserve);
    if (_footer) {
      flow.onPageEnd([&](int page) {
        flow.drawAt(_footer(page, pageCount), flow.contentBottomPt() + _footerSpaceAbove);
      });
    }
    for (const PdfBlock& block : _blocks) flow.place(block);
    flow.finish();
    painter.end();
  }
  return bytes;
}
