// The root view: binds the theme mode and the locale to the whole UI and shows the shell inside
// the desktop frame. It keeps no state of its own; a change of either rebuilds everything below it,
// and the new shell opens where the user was. A new language waits while a dialog that keeps its
// own is open over the window, and comes once the last one has closed.
#pragma once

#include <QList>
#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "base/async/subscription.h"
#include "ui/theme/app_theme.h"

class HomeScaffold;

class MyApp : public QWidget {
  Q_OBJECT
 public:
  // How long a change between light and dark takes on screen.
  static constexpr int kThemeAnimationMs = 200;

  explicit MyApp(QWidget* parent = nullptr);
  ~MyApp() override;

  // The frame that holds the current content (replaced on every rebuild).
  QWidget* content() const { return _content; }

 protected:
  // Tab and Shift+Tab go through the views in the order of the widget tree (focus_order).
  bool focusNextPrevChild(bool next) override;

 private:
  void scheduleRebuild();
  bool waitsForDialogs();
  void rebuild();

  QPointer<QWidget> _content;
  // The shell inside the content: a rebuild hands its place (the open tab) to the new one.
  QPointer<HomeScaffold> _home;
  bool _rebuildScheduled = false;
  std::optional<Brightness> _brightness;
  std::optional<QLocale> _appliedLocale;
  Subscription _themeSub;
  Subscription _localeSub;
  Subscription _systemSchemeSub;
};
