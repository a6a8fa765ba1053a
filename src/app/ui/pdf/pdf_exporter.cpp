/*
 * Turns a note into a PDF in stages: the blocks are assembled, laid out into bytes on a worker,
 * and handed to the share operation. Each stage calls the one before it, so a caller can stop at
 * the document, the bytes or the finished share. The fonts are loaded before the worker starts,
 * because the layout needs the theme.
 */
#include "ui/pdf/pdf_exporter.h"

#include "base/async/on_worker.h"
#include "base/text/date_fmt.h"
#include "base/text/ecma_text.h"
#include "base/text/recording_name.h"
#include "base/text/text_fmt.h"
#include "platform/printing.h"
#include "ui/pdf/pdf_html_renderer.h"

namespace {
constexpr qreal kTitleSizePt = 20;
constexpr qreal kTitleGapPt = 6;
constexpr qreal kHeaderGapPt = 12;
}  // namespace

// `fallback` is called only when the name yields no time, and must then hold a function, since
// calling an empty std::function throws.
QString recordingDetailPdfDateDisplay(const std::function<QString(const QString&)>& fallback, const QString& fileName) {
  const std::optional<QDateTime> time = RecordingName::timestamp(RecordingName::parse(fileName));
  return time ? date_fmt::ymdCommaHm(*time) : fallback(fileName);
}

PdfDocument buildRecordingDetailPdfDocument(const QString& note, const QString& patientLine, const QString& dateLine,
                                            const PdfTheme& theme, const QString& title) {
  PdfDocument document(theme);
  PdfTextStyle titleStyle;
  titleStyle.bold = true;
  titleStyle.size = kTitleSizePt;
  document.add(PdfBlock::text({{title, titleStyle}}));
  document.add(PdfBlock::gapOf(kTitleGapPt));
  document.add(PdfBlock::text({{patientLine, {}}}));
  document.add(PdfBlock::text({{dateLine, {}}}));
  document.add(PdfBlock::gapOf(kHeaderGapPt));

  if (text_fmt::looksLikeHtml(note)) {
    // The HTML renderer supplies its own blocks, so the plain-text steps below are skipped.
    document.add(recordingDetailHtmlToPdfWidgets(note));
    return document;
  }
  QString plain = text_fmt::stripHtmlTags(note);
  // Line feeds stay, and the layout turns those left inside a piece into line breaks.
  plain.remove(QLatin1Char('\r'));
  for (const QString& piece : text_fmt::chunkText(ecma::trimmed(plain))) {
    document.add(PdfBlock::text({{piece, {}}}, true));
    // The gap follows each piece, the last one included.
    document.add(PdfBlock::gapOf(pdf_html::kParagraphGapPt));
  }
  return document;
}

// The texts are taken by value so that the coroutine owns them across its awaits.
Task<QByteArray> buildRecordingDetailPdfBytes(QString note, QString patientLine, QString dateLine, QString title) {
  Task<PdfTheme> loading = pdf_fonts::loadPdfTheme();
  const PdfTheme theme = co_await std::move(loading);
  // The closure owns its texts and a copy of the theme, so the worker does not refer to the
  // coroutine's locals.
  auto build = [note = std::move(note), patientLine = std::move(patientLine), dateLine = std::move(dateLine),
                title = std::move(title), theme]() {
    return buildRecordingDetailPdfDocument(note, patientLine, dateLine, theme, title).save();
  };
  Task<QByteArray> building = onWorker(std::move(build));
  QByteArray bytes = co_await std::move(building);
  co_return bytes;
}

Task<void> shareRecordingDetailPdf(QString note, QString fileName, QString patientLine, QString dateLine,
                                   QString title) {
  Task<QByteArray> building =
      buildRecordingDetailPdfBytes(std::move(note), std::move(patientLine), std::move(dateLine), std::move(title));
  // Sharing starts only once the bytes are complete; a failed build ends the coroutine here.
  QByteArray bytes = co_await std::move(building);
  Task<bool> sharing = printing::sharePdf(std::move(bytes), std::move(fileName));
  co_await std::move(sharing);
}
