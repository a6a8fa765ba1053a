/*
 * Composes the short texts of the scan screens from a document's values and the catalogue.
 * scanEyebrowFor builds on formatScanDate and scanPagesLabelFor, and the same separator joins the
 * day to the time and the date to the pages.
 */
#include "scans/scan_format_utils.h"

#include <QStringList>

#include "base/text/date_fmt.h"
#include "scans/scanned_document.h"
#include "ui/l10n/app_localizations.h"

namespace scan_format_utils {

namespace {
const QString& separator() {
  static const QString s = QStringLiteral(" \u00B7 ");
  return s;
}
}  // namespace

QString scanPagesLabelFor(int count, const AppLocalizations& l10n) { return l10n.scans_pagesLabel(count); }

QString formatScanDate(const AppLocalizations& l10n, const QDateTime& date) {
  // Gives a label only for a day it can name with the two words passed in; any other day takes the
  // month-and-day form below.
  const std::optional<QString> day = date_fmt::relativeDayLabel(date, l10n.scans_today(), l10n.scans_yesterday());
  if (day) return *day + separator() + date_fmt::localizedHm(date, l10n.localeName());
  return date_fmt::localizedMonthDayHm(date, l10n.localeName());
}

QString scanEyebrowFor(const AppLocalizations& l10n, int pageCount, const std::optional<QDateTime>& date) {
  QStringList pieces;
  if (date) pieces.append(formatScanDate(l10n, *date));
  // The pages label is present even without a date, so the line is never just a separator: three
  // pages scanned today give "Today · 14:05 · 3 pages", and without a date "3 pages".
  pieces.append(scanPagesLabelFor(pageCount, l10n));
  return pieces.join(separator());
}

QString scanTitleFor(const ScannedDocument& document, const AppLocalizations& l10n) {
  return document.displayTitle(l10n.scans_originalImage());
}

}  // namespace scan_format_utils
