// The frame around every page and dialog of the application view: the window's own title bar above
// the content (the application's navigator, in which dialogs open), an invisible 8 px band along
// every window edge that resizes the window, and the window's keyboard shortcuts, which work over
// every page and rest while a dialog is open over it. Closing the window while a visit is being recorded on this device asks
// first; on confirmation the recording is stopped, so that its job is queued, before the window
// closes. A quit waits for a job store write in flight; while the store cannot be written (a
// rewrite waits for its retry) it asks whether to wait or to quit with visits not saved.
#pragma once

#include <chrono>

#include <QPointer>
#include <QWidget>
#include <array>

#include "platform/window_manager.h"
#include "shell/chrome_services.h"

class DesktopTitleBar;
class QShortcut;

class DesktopChrome : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kResizeBand = 8;

  // Takes ownership of `child` and shows it below the title bar.
  explicit DesktopChrome(QWidget* child, QWidget* parent = nullptr);
  DesktopChrome(QWidget* child, ChromeServices services, QWidget* parent = nullptr);

  QWidget* child() const { return _child; }
  DesktopTitleBar* titleBar() const { return _titleBar; }
  const QList<QShortcut*>& shortcuts() const { return _shortcuts; }
  // The band of an edge or corner.
  QWidget* resizeHandle(WindowManager::ResizeEdge edge) const;
  // Whether a band resizes the window itself (the window system could not take the drag).
  bool isResizingByHand() const;
  // The question asked before closing while recording, while it is open.
  bool isAskingToQuit() const { return _asking; }
  // How long a quit waits for the job store's write in flight.
  static constexpr std::chrono::milliseconds kQuitStoreWait{5000};

  // Closes the window through the window manager (asking first while a recording runs).
  void quit();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  class ResizeHandle;
  static Task<void> askThenQuit(QPointer<DesktopChrome> self, ChromeServices services);
  static Task<void> quitAfterStoreWrites(QPointer<DesktopChrome> self, ChromeServices services);
  static Task<void> askThenQuitUnsaved(QPointer<DesktopChrome> self, ChromeServices services, QString reason);
  bool recordingRuns() const;
  void placeHandles();
  void keepTitleBarUncovered();

  ChromeServices _services;
  QWidget* _child;
  DesktopTitleBar* _titleBar;
  QList<QShortcut*> _shortcuts;
  std::array<ResizeHandle*, 8> _handles{};
  QPointer<QWidget> _watchedWindow;
  bool _asking = false;
  bool _closeConfirmed = false;
  bool _storeSettled = false;  // the job store's writes were awaited (or the wait ran out)
  bool _unsavedConfirmed = false;  // the user chose to quit with visits not saved
};
