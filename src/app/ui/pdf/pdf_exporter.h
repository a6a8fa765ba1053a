// The PDF export of a visit note (a summary, transcript or signed note): a header of a title and
// two lines chosen by the caller, then the note, plain or HTML. The document holds nothing else (no
// page header or footer, no page numbers). Failures of the fonts, the writer and the share
// operation reach the caller as they are.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "base/async/task.h"
#include "ui/pdf/pdf_document.h"

// The recording's start time from its file name ("2025-03-07, 14:15"), or `fallback` of the
// unchanged file name when the name carries no time.
QString recordingDetailPdfDateDisplay(const std::function<QString(const QString&)>& fallback, const QString& fileName);

// The document, not yet written: the header (title bold at 20 pt, the patient and date lines) and
// the note, as HTML blocks when it looks like HTML, else as justified plain paragraphs.
PdfDocument buildRecordingDetailPdfDocument(const QString& note, const QString& patientLine, const QString& dateLine,
                                            const PdfTheme& theme, const QString& title);

// The PDF file of the note. The layout runs on a worker thread.
Task<QByteArray> buildRecordingDetailPdfBytes(QString note, QString patientLine, QString dateLine, QString title);

// Builds the PDF and hands it under `fileName` to the printing facility's share operation.
Task<void> shareRecordingDetailPdf(QString note, QString fileName, QString patientLine, QString dateLine,
                                   QString title);
