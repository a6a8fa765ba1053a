// The page of the Home tab: the recording controller and the layout that shows it. It turns the
// controller's notices into snack bars and shows the one-time notice about on-device recording.
// The shell makes it once; it keeps its state while other tabs are shown.
#pragma once

#include <QWidget>
#include <functional>

#include "shell/dashboard_controller.h"
#include "shell/dashboard_desktop_home.h"
#include "shell/dashboard_process_queue_actions.h"

class AppLocalizations;

class DashboardPage : public QWidget {
  Q_OBJECT
 public:
  struct Services {
    DashboardController::Services controller;
    DashboardDesktopHome::Services layout;
    // The developer process-queue tool; none: the process-wide one.
    std::optional<DashboardProcessQueueActions> processQueue;
  };

  // `onNavigate` switches the shell's tab by id.
  DashboardPage(Services services, std::function<void(const QString&)> onNavigate, QWidget* parent = nullptr);

  DashboardController* controller() const { return _controller; }
  DashboardDesktopHome* home() const { return _home; }
  const DashboardProcessQueueActions& processQueue() const { return _processQueue; }

  // The text of a notice in the page's language.
  static QString noticeText(DashboardNotice kind, const QString& detail, const AppLocalizations& l10n);

 private:
  void apply();
  void showNotice(DashboardNotice kind, const QString& detail, int durationMs);
  Task<void> showConsentNotice();
  void scheduleProcessQueueAutoRun();

  std::function<void(const QString&)> _onNavigate;
  DashboardController* _controller;
  DashboardDesktopHome* _home;
  DashboardProcessQueueActions _processQueue;
};
