/*
 * Works out whether the platform wants dark applications, from the first source that gives an
 * answer, and publishes a new answer when the setting may have changed. Palette and theme events,
 * and the style hints' signal from Qt 6.5, lead to scheduleCheck, which reads the setting again on
 * a later turn. holdPlatformPaletteReading has to run before the application palette is replaced,
 * or the palette fallback would measure the application's own colours.
 */
#include "ui/theme/system_color_scheme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <QStyleHints>

#include "base/async/later.h"

namespace {

bool paletteHeld = false;

bool platformPaletteIsDark() {
  static bool lastAnswer = false;
  if (!paletteHeld && qGuiApp) {
    const QPalette p = QGuiApplication::palette();
    // Dark means a background darker than its text: lightness 30 against 220 gives true, equal
    // values give false.
    lastAnswer = p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
  }
  return lastAnswer;
}

}  // namespace

void holdPlatformPaletteReading() {
  // Reads once more while the flag still allows it, so the held answer is current.
  platformPaletteIsDark();
  paletteHeld = true;
}

bool systemPrefersDark() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
  if (qGuiApp) {
    const Qt::ColorScheme scheme = QGuiApplication::styleHints()->colorScheme();
    if (scheme != Qt::ColorScheme::Unknown) return scheme == Qt::ColorScheme::Dark;
  }
#endif
#ifdef Q_OS_WIN
  const QSettings personalize(
      QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
      QSettings::NativeFormat);
  const QVariant appsUseLight = personalize.value(QStringLiteral("AppsUseLightTheme"));
  if (appsUseLight.isValid()) return appsUseLight.toInt() == 0;
#endif
  return platformPaletteIsDark();
}

SystemColorScheme& SystemColorScheme::instance() {
  static auto* scheme = new SystemColorScheme();
  return *scheme;
}

SystemColorScheme::SystemColorScheme() : _dark(systemPrefersDark()) {
  if (qGuiApp) qGuiApp->installEventFilter(this);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
  if (qGuiApp) connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, [this] { scheduleCheck(); });
#endif
}

bool SystemColorScheme::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange) scheduleCheck();
  return QObject::eventFilter(watched, event);
}

// A theme change reaches every window; one check after them is enough.
void SystemColorScheme::scheduleCheck() {
  if (_checkPending) return;
  _checkPending = true;
  runLater(
      [this] {
        // Cleared first, so that an event arriving while the value is set can schedule another
        // check.
        _checkPending = false;
        _dark.set(systemPrefersDark());
      },
      this);
}
