// The device's locale: the language and region the operating system prefers. Tests replace it.
#pragma once

#include <QLocale>
#include <QStringList>
#include <optional>

namespace l10n {

// The device's first preferred locale.
QLocale deviceLocale();

// The device's preferred languages as BCP 47 tags, most preferred first.
QStringList devicePreferredLanguages();

// Tests: a locale to use instead of the device's (its tag becomes the only preferred language);
// std::nullopt restores the device.
void setDeviceLocaleForTesting(std::optional<QLocale> locale);

}  // namespace l10n
