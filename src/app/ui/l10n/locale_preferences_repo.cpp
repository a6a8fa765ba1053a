/*
 * Reads, writes and erases one preference entry without checking the code, so LocaleService
 * validates what it reads back.
 */
#include "ui/l10n/locale_preferences_repo.h"

Task<std::optional<QString>> LocalePreferencesRepo::readPreferredLocaleCode() const {
  co_return _prefs->getString(QString::fromLatin1(kKey));
}

// Taken by value so that the coroutine's frame owns the text.
Task<void> LocalePreferencesRepo::savePreferredLocaleCode(QString code) {
  _prefs->write(QString::fromLatin1(kKey), code);
  co_return;
}

Task<void> LocalePreferencesRepo::clearPreferredLocaleCode() {
  _prefs->erase(QString::fromLatin1(kKey));
  co_return;
}
