// What the root view needs to show a locale: which supported locale to use, and the direction of
// the layout.
#pragma once

#include <QLocale>
#include <QStringList>
#include <optional>

#include "ui/l10n/device_locale.h"

namespace l10n {

// The locale the interface shows: the chosen one when there is one (LocaleService::current);
// otherwise the first of the device's preferred languages that the catalogue supports; otherwise
// English. Always one of LocaleService::supportedLocales().
QLocale resolveAppLocale(const std::optional<QLocale>& chosen,
                         const QStringList& preferredLanguages = devicePreferredLanguages());

// True for languages written right to left (Arabic): the whole layout is mirrored.
bool isRtl(const QLocale& locale);
Qt::LayoutDirection layoutDirection(const QLocale& locale);

}  // namespace l10n
