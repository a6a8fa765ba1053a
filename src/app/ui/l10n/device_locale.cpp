/*
 * Answers from the operating system unless an override is set; one mutex guards the override for
 * readers and writer alike.
 */
#include "ui/l10n/device_locale.h"

#include <QMutex>

namespace l10n {
namespace {

QMutex& overrideMutex() {
  static QMutex mutex;
  return mutex;
}

std::optional<QLocale>& overrideLocale() {
  static std::optional<QLocale> locale;
  return locale;
}

}  // namespace

QLocale deviceLocale() {
  QMutexLocker lock(&overrideMutex());
  return overrideLocale().value_or(QLocale::system());
}

QStringList devicePreferredLanguages() {
  {
    // The inner block releases the mutex before the system is asked for its languages.
    QMutexLocker lock(&overrideMutex());
    // An override of Swedish gives the one-entry list {"sv"}.
    if (overrideLocale()) return {overrideLocale()->bcp47Name()};
  }
  return QLocale::system().uiLanguages();
}

void setDeviceLocaleForTesting(std::optional<QLocale> locale) {
  QMutexLocker lock(&overrideMutex());
  overrideLocale() = std::move(locale);
}

}  // namespace l10n
