/*
 * Derives what the scan screens show from one document of loosely typed fields. Small helpers turn
 * a missing or wrongly typed field into null or nothing, so lookups into nested maps can be
 * chained and a malformed field leads to a fallback rather than an error. The getters build on
 * each other: title, search, preview and word count start from text(), and the title falls back to
 * the file name taken from gsUri().
 */
#include "scans/scanned_document.h"

#include <algorithm>
#include <cmath>

#include "base/text/ecma_text.h"

namespace {

// Shown when neither the document nor any of its pages states a usable confidence.
constexpr int kUnknownConfidencePct = 95;
constexpr qsizetype kPreviewLength = 140;

// A share from 0 to 1 as a whole percentage, clamped to 0..100, halves away from zero.
int percentOf(double share) { return static_cast<int>(std::round(std::clamp(share * 100.0, 0.0, 100.0))); }

// A number usable as a confidence: a NaN gives no percentage, so it counts as absent.
std::optional<double> numberOf(const DocValue* value) {
  // Accepts null so that the result of find() can be passed in unchecked; the helpers below do the
  // same.
  if (value == nullptr || !value->isNumber()) return std::nullopt;
  const double d = value->toDouble();
  if (std::isnan(d)) return std::nullopt;
  return d;
}

// The pointer leads into the value itself, so it is valid only as long as the document's data.
const DocMap* mapOf(const DocValue* value) { return value != nullptr && value->isMap() ? &value->toMap() : nullptr; }

const DocList* listOf(const DocValue* value) {
  return value != nullptr && value->isList() ? &value->toList() : nullptr;
}

std::optional<QString> nonEmptyText(const DocValue* value) {
  if (value == nullptr || !value->isString()) return std::nullopt;
  QString text = value->toString();
  // Only the empty string counts as absent here; a text of blanks is kept.
  if (text.isEmpty()) return std::nullopt;
  return text;
}

}  // namespace

const DocMap* ScannedDocument::_fullTextAnnotation() const {
  return mapOf(data.find(QStringLiteral("fullTextAnnotation")));
}

const DocList* ScannedDocument::_pages() const {
  const DocMap* annotation = _fullTextAnnotation();
  return annotation != nullptr ? listOf(annotation->find(QStringLiteral("pages"))) : nullptr;
}

QString ScannedDocument::text() const {
  if (auto own = nonEmptyText(data.find(QStringLiteral("text")))) return *own;
  if (const DocMap* annotation = _fullTextAnnotation()) {
    const DocValue* annotated = annotation->find(QStringLiteral("text"));
    // Unlike the document's own "text", an empty annotated text is returned as it is, since
    // nothing is left to fall back to.
    if (annotated != nullptr && annotated->isString()) return annotated->toString();
  }
  return {};
}

bool ScannedDocument::hasText() const { return !ecma::trimmed(text()).isEmpty(); }

int ScannedDocument::pageCount() const {
  const DocList* pages = _pages();
  return pages != nullptr ? static_cast<int>(pages->size()) : 1;
}

QString ScannedDocument::gsUri() const {
  const DocValue* file = data.find(QStringLiteral("file"));
  return file != nullptr && file->isString() ? file->toString() : QString();
}

QString ScannedDocument::filename() const {
  const QString uri = gsUri();
  if (uri.isEmpty()) return {};
  return uri.mid(uri.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ScannedDocument::firstTextLine() const {
  if (!hasText()) return {};
  const QStringList lines = text().split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    // Trimming also removes the carriage return that a split at "\n" leaves behind. "\n  Dose 5 mg
    // \nDaily" gives "Dose 5 mg".
    QString trimmedLine = ecma::trimmed(line);
    if (!trimmedLine.isEmpty()) return trimmedLine;
  }
  // Not reached in practice: hasText() has shown that some line holds more than white space.
  return {};
}

QString ScannedDocument::displayTitle(const QString& fallback) const {
  if (hasText()) return firstTextLine();
  QString name = filename();
  return name.isEmpty() ? fallback : name;
}

std::optional<QDateTime> ScannedDocument::detectedAt() const {
  const DocMap* metadata = mapOf(data.find(QStringLiteral("metadata")));
  if (metadata == nullptr) return std::nullopt;
  const DocValue* detected = metadata->find(QStringLiteral("detectedAt"));
  if (detected == nullptr || !detected->isTimestamp()) return std::nullopt;
  const QDateTime utc = detected->toDateTime();
  if (!utc.isValid()) return std::nullopt;
  // Converted to local time because the date bucket and the date texts go by the user's calendar
  // day.
  return utc.toLocalTime();
}

QString ScannedDocument::language() const {
  const DocValue* stated = data.find(QStringLiteral("language"));
  // A null "language" counts as missing. One that is present but empty or not a text does not lead
  // to "languageCode"; the pages are asked next.
  if (stated == nullptr || stated->isNull()) stated = data.find(QStringLiteral("languageCode"));
  if (auto code = nonEmptyText(stated)) return code->toUpper();

  const DocList* pages = _pages();
  if (pages != nullptr && !pages->empty()) {
    // Each step gives null when a level is missing or of another type, so the chain ends at the
    // dash below. Only the first page and its first language are looked at.
    const DocMap* firstPage = mapOf(&pages->front());
    const DocMap* property = firstPage != nullptr ? mapOf(firstPage->find(QStringLiteral("property"))) : nullptr;
    const DocList* detected =
        property != nullptr ? listOf(property->find(QStringLiteral("detectedLanguages"))) : nullptr;
    if (detected != nullptr && !detected->empty()) {
      const DocMap* first = mapOf(&detected->front());
      if (first != nullptr) {
        if (auto code = nonEmptyText(first->find(QStringLiteral("languageCode")))) return code->toUpper();
      }
    }
  }
  return QStringLiteral("\u2014");
}

int ScannedDocument::confidencePct() const {
  // The document's own number wins over the pages, and 0 is a number too: it gives 0 %, not the
  // value for unknown.
  if (auto overall = numberOf(data.find(QStringLiteral("confidence")))) return percentOf(*overall);
  const DocList* pages = _pages();
  if (pages == nullptr) return kUnknownConfidencePct;
  double sum = 0.0;
  int counted = 0;
  for (const DocValue& page : *pages) {
    const DocMap* fields = mapOf(&page);
    if (fields == nullptr) continue;
    // A page without a usable number is left out of the mean instead of counting as 0: pages with
    // 0.9, 0.8 and none give 85.
    if (auto confidence = numberOf(fields->find(QStringLiteral("confidence")))) {
      sum += *confidence;
      ++counted;
    }
  }
  // Also covers an empty pages list, which would otherwise divide by zero.
  return counted == 0 ? kUnknownConfidencePct : percentOf(sum / counted);
}

int ScannedDocument::wordCount() const { return static_cast<int>(ecma::splitWhitespace(text()).size()); }

bool ScannedDocument::matchesSearchQuery(const QString& query) const {
  const QString needle = ecma::trimmed(query).toLower();
  // A query of blanks matches each document, in line with the shortcut in
  // ScannedDocumentListProjection::filter.
  if (needle.isEmpty()) return true;
  return text().toLower().contains(needle);
}

QString ScannedDocument::previewText() const {
  const QString all = text();
  if (ecma::trimmed(all).isEmpty()) return {};
  // The limit is inclusive: 140 units are shown whole, while 141 become 140 and the ellipsis. It
  // also guarantees that the unit at the cut exists for the check below.
  if (all.size() <= kPreviewLength) return all;
  qsizetype cut = kPreviewLength;
  // Cutting between the halves of a surrogate pair would leave a broken character.
  if (all.at(cut - 1).isHighSurrogate() && all.at(cut).isLowSurrogate()) --cut;
  return all.left(cut) + QStringLiteral("\u2026");
}

ScannedDocumentDateBucket ScannedDocument::displayDateBucketAt(const QDateTime& now) const {
  // Calendar dates, not "midnight minus 86,400 s": the days of a clock change last 23 or 25 hours.
  const QDate today = now.date();
  // detectedAt() is local, so `now` must be local too, or the dates near midnight would not match.
  // A document without a time gets the epoch's day and so falls under earlier.
  const QDate day = detectedAt().value_or(scanned_document::fallbackScannedDocumentDetectedAt()).date();
  if (day == today) return ScannedDocumentDateBucket::today;
  if (day == today.addDays(-1)) return ScannedDocumentDateBucket::yesterday;
  return ScannedDocumentDateBucket::earlier;
}

ScannedDocumentList ScannedDocumentListProjection::filter(const ScannedDocumentList& documents, const QString& query) {
  // Hands back the whole list without visiting a document; QList shares its data, so this copies
  // no elements.
  if (ecma::trimmed(query).isEmpty()) return documents;
  ScannedDocumentList matching;
  for (const ScannedDocumentRef& document : documents) {
    if (document->matchesSearchQuery(query)) matching.append(document);
  }
  return matching;
}

namespace scanned_document {

const QDateTime& fallbackScannedDocumentDetectedAt() {
  // Midnight UTC seen on the local clock, so in zones behind UTC its date is 31 December 1969.
  static const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime);
  return epoch;
}

}  // namespace scanned_document
