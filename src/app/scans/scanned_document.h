// One text-recognition result of an uploaded page picture, as the cloud backend stores it in
// "extractedText" (the client never writes one), and every value the scan screens derive from it.
//
// The object keeps the id and a copy of the fields as read, and derives each value afresh at every
// read. White space is Unicode's (a no-break space trims and separates words), as in
// base/text/ecma_text.h. Lists of documents share the objects (`ScannedDocumentRef`) and never copy
// them.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "cloud/firestore/doc_value.h"

// The group a document falls in on the documents list, in this order.
enum class ScannedDocumentDateBucket { today, yesterday, earlier };

class ScannedDocument {
 public:
  ScannedDocument(QString id, DocMap data) : id(std::move(id)), data(std::move(data)) {}

  // The document's id in "extractedText".
  const QString id;
  // The document's fields as read.
  const DocMap data;

  // "text" when it is a non-empty text; else the "text" of "fullTextAnnotation" (an empty one
  // counts); else "".
  QString text() const;
  // The text, trimmed, is not empty.
  bool hasText() const;
  // The number of pages of "fullTextAnnotation"; 1 without a pages list, 0 for an empty one.
  int pageCount() const;
  // "file" (gs://<bucket>/<object path>) when it is a text, else "".
  QString gsUri() const;
  // The part of the URI after its last slash (the whole URI when it has none).
  QString filename() const;
  // The first line of the text that is not blank, trimmed; empty without text.
  QString firstTextLine() const;
  // The first text line; without text the file name; without either the fallback.
  QString displayTitle(const QString& fallback) const;
  // "metadata.detectedAt" as a local date-time; none when absent or not a timestamp.
  std::optional<QDateTime> detectedAt() const;
  // "language" (or "languageCode" when "language" is missing) upper-cased; else the first detected
  // language of the first page; else "—".
  QString language() const;
  // "confidence", else the mean confidence of the pages, in percent (0..100); 95 when unknown.
  int confidencePct() const;
  // The number of words of the text.
  int wordCount() const;
  // True when the query (trimmed, lower-cased) is empty or a substring of the lower-cased text.
  // Only the recognised text is searched.
  bool matchesSearchQuery(const QString& query) const;

  // Empty without text; else the text, cut after 140 UTF-16 units with "…" when longer. A cut
  // never splits a surrogate pair (it falls one unit earlier then).
  QString previewText() const;
  // Today, yesterday or earlier by the calendar date of the detection time (the shared fallback
  // time when there is none) against the date of `now`. Days after today are earlier.
  ScannedDocumentDateBucket displayDateBucketAt(const QDateTime& now) const;

 private:
  const DocMap* _fullTextAnnotation() const;
  const DocList* _pages() const;
};

using ScannedDocumentRef = std::shared_ptr<const ScannedDocument>;
using ScannedDocumentList = QList<ScannedDocumentRef>;

class ScannedDocumentListProjection {
 public:
  // The documents that match the query, in their order; all of them when the trimmed query is
  // empty.
  static ScannedDocumentList filter(const ScannedDocumentList& documents, const QString& query);
};

namespace scanned_document {

// The local date-time of the Unix epoch, made once: screens place a document without a detection
// time on that day. The model itself never substitutes it.
const QDateTime& fallbackScannedDocumentDetectedAt();

}  // namespace scanned_document
