// What the first start after an update shows while it brings the settings of the earlier version
// into the preferences database: a small window of its own (title bar, the application's icon, the
// user's language, the system's light or dark) with a busy indicator. It asks nothing: the work
// ends on its own, and closing the window meanwhile (Esc, the title bar) is ignored, so that a
// start never ends halfway through it. The start accepts it once the application's window shows.
#pragma once

#include <QDialog>
#include <QLocale>

#include "ui/theme/app_theme.h"

class PreferencesImportView : public QDialog {
  Q_OBJECT
 public:
  struct Options {
    QLocale locale;  // the user's language, one of the supported ones
    Brightness brightness = Brightness::Light;
  };

  explicit PreferencesImportView(Options options, QWidget* parent = nullptr);

 public Q_SLOTS:
  // Ignored: only the start closes the window.
  void reject() override {}
};
