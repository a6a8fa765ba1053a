// The operating system's light or dark setting, for the theme mode "system".
#pragma once

#include <QObject>

#include "base/async/value_notifier.h"

// Whether the operating system asks for dark applications now. Reads the platform's own colour
// scheme where Qt reports it (Qt 6.5 and later), the Windows personalisation setting on Windows,
// and otherwise the lightness of the platform palette.
bool systemPrefersDark();

// The application palette is about to become the theme's: from now on the platform palette can no
// longer be read, so the palette answer stays the last one read from the platform.
void holdPlatformPaletteReading();

// Follows the setting while the application runs.
class SystemColorScheme : public QObject {
  Q_OBJECT
 public:
  static SystemColorScheme& instance();

  // True while the system asks for dark applications; changes when the system setting changes.
  ValueNotifier<bool>& dark() { return _dark; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SystemColorScheme();
  void scheduleCheck();

  ValueNotifier<bool> _dark;
  bool _checkPending = false;
};
