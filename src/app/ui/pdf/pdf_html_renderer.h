// Turns a note written as an HTML fragment into PDF blocks: headings, paragraphs, lists, bold,
// italic and underline. The note comes from the backend, so the parser reads nothing but the text
// it is given: no network, no external entities or DTDs.
#pragma once

#include <QList>
#include <QString>

#include "ui/pdf/pdf_document.h"

namespace pdf_html {
inline constexpr qreal kBlockGapPt = 6;
inline constexpr qreal kRowGapPt = 3;
inline constexpr qreal kParagraphGapPt = 14.17;  // 5 mm below a plain paragraph
}  // namespace pdf_html

// The blocks of the fragment's body, in document order. A text the parser cannot read at all
// becomes one justified paragraph of the text without its tags.
QList<PdfBlock> recordingDetailHtmlToPdfWidgets(const QString& html);
