// What the shell asks of the guided tour and the first-run setup guide. Until those exist the
// shell runs on `none()`, which answers "idle" and "do not show the guide" and does nothing else.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "base/async/task.h"

class QWidget;

enum class TourPhase { idle, welcome, running, voice, ended };

// What the tour knows of the shell: whether the window is compact and which tabs are present.
struct TourEnvironment {
  bool compact = false;
  QStringList tabIds;
  bool operator==(const TourEnvironment&) const = default;
};

class ShellTourHooks {
 public:
  virtual ~ShellTourHooks() = default;

  // Does nothing; the shell's default.
  static ShellTourHooks& none();

  virtual TourPhase phase() const { return TourPhase::idle; }
  // How the tour opens a tab by its id.
  virtual void setTabNavigation(std::function<void(const QString& tabId)>) {}
  virtual void onTabChanged(const QString& /*tabId*/) {}
  virtual void updateEnvironment(const TourEnvironment&) {}
  // Ends a tour in its welcome, running or voice phase without a toast.
  virtual void endTour() {}
  // Ends a running tour with its "hidden" toast.
  virtual void hideTour() {}
  virtual void declineWelcome() {}

  // The first-run prompt: the setup guide when it asks to be shown, else the tour's welcome card.
  virtual Task<bool> setupGuideShouldAutoShow() { co_return false; }
  virtual void showSetupGuide(QWidget* /*context*/) {}
  virtual void maybePromptAfterBoot(QWidget* /*context*/) {}
};
