// The title, eyebrow line, pages label and date text of the scan screens. The catalogue stands for
// the view's context: its texts and its language's date forms. Pieces are joined with " · ".
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

class AppLocalizations;
class ScannedDocument;

namespace scan_format_utils {

// "1 page", else "<n> pages" (also for 0), in the catalogue's language.
QString scanPagesLabelFor(int count, const AppLocalizations& l10n);
// "Today · 14:05" / "Yesterday · 14:05" (the locale's hour and minute), else "Mar 7 · 14:05".
QString formatScanDate(const AppLocalizations& l10n, const QDateTime& date);
// The date (when given) and the pages label.
QString scanEyebrowFor(const AppLocalizations& l10n, int pageCount, const std::optional<QDateTime>& date);
// The document's title with "Original image" as the fallback.
QString scanTitleFor(const ScannedDocument& document, const AppLocalizations& l10n);

}  // namespace scan_format_utils
