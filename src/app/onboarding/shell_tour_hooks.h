// What the shell asks of the guided tour and the first-run setup guide. The product's answers come
// from the process's tour controller (`TourShellHooks::product()`); the defaults here answer "idle",
// ask the setup-guide service whether the guide should open, and do nothing else (`none()`).
#pragma once

#include <QString>
#include <functional>

#include "base/async/task.h"
#include "onboarding/tour_model.h"
#include "ui/widgets/tour_anchor.h"

class QWidget;

class ShellTourHooks {
 public:
  virtual ~ShellTourHooks() = default;

  // Does nothing.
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
  virtual void startTour() {}
  // The key by which the tour finds the view of `anchorId` ("nav-recordings", …): made on the first
  // request, labelled "tour:" and the id, and the same ever after.
  virtual TourAnchorKeyRef anchorKeyFor(const QString& anchorId) { return _anchors.keyFor(anchorId); }
  // The view that shows the tour, stacked over the shell's frame; none: nothing is shown.
  virtual QWidget* makeLayer(QWidget* /*parent*/) { return nullptr; }

  // The first-run prompt: the setup guide when it asks to be shown, else the tour's welcome card.
  // By default the process's SetupGuideService.
  virtual Task<bool> setupGuideShouldAutoShow();
  virtual void showSetupGuide(QWidget* /*context*/) {}
  virtual void maybePromptAfterBoot(QWidget* /*context*/) {}

 private:
  TourAnchorKeys _anchors;
};
