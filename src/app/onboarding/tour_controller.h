// The one process-wide object that runs the guided tour: its phase, its steps and the current
// one, the shell tab that is showing, what the shell offers, the notice after the tour, the
// welcome card's "Don't show this again" tick and the stored opt-out. The shell reports tabs and
// environment, hands it a way to switch tabs and starts or stops it; the tour's views rebuild
// from `changed` and call its operations.
//
// Everything runs on the UI thread. Changes are announced once per turn of the event loop: every
// change asks for one notification, which is delivered on a later turn (after the frame, when a
// frame is being built), so several changes in one handler give one `changed`, and no listener is
// ever called back from inside a paint or from inside its own rebuild.
//
// When the user opens the current step's action tab, the tour moves on 380 ms later; leaving the
// tab within that time cancels the move.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/periodic_timer.h"
#include "base/async/task.h"
#include "onboarding/tour_model.h"
#include "onboarding/tour_preferences_repo.h"
#include "ui/widgets/tour_anchor.h"

class QWidget;

class TourController : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kActionAdvanceDelay{380};

  // Construction seams; an empty member takes the product's collaborator.
  struct Options {
    Preferences* preferences = nullptr;  // of the opt-out; default Preferences::instance()
    PeriodicTimerFactory timers;         // of the automatic advance; default the event loop's
    TourAnchorKeys* anchors = nullptr;   // default TourAnchorKeys::shared()
    // Whether a voice profile is held now; default the process's voice-profile service.
    std::function<bool()> hasVoiceProfile;
    // Loads the voice profile once; default the service's ensureLoaded.
    std::function<Task<void>()> loadVoiceProfile;
    // Opens the voice enrolment page over the window of `context`; true when a profile was saved.
    std::function<Task<std::optional<bool>>(QWidget* context)> openEnrollment;
  };

  // The process's controller, made on first use and kept until the process ends.
  static TourController& instance();

  TourController();
  explicit TourController(Options options, QObject* parent = nullptr);
  ~TourController() override;

  const TourEnvironment& environment() const { return _environment; }
  const QString& currentTab() const { return _currentTab; }
  TourPhase phase() const { return _phase; }
  const QList<TourStep>& steps() const { return _steps; }
  int index() const { return _index; }
  bool dontShowAgain() const { return _dontShowAgain; }
  std::optional<TourToast> toast() const { return _toast; }

  // The step at `index` while running or in the voice phase.
  std::optional<TourStep> currentStep() const;
  // Running, and the current step belongs to the tab that is showing.
  bool onStepScreen() const;
  int totalSteps() const { return int(_steps.size()); }
  TourVoiceStatus voiceStatus() const;

  // Set by the shell: switches it to the tab of that id.
  void setOnNavigate(std::function<void(const QString& tabId)> navigate) { _onNavigate = std::move(navigate); }

  void updateEnvironment(const TourEnvironment& environment);
  void onTabChanged(const QString& tabId);
  // Offers the welcome card, at most once per process, never once a tour has been started in it, and
  // never on an opted-out device.
  Task<void> maybePromptAfterBoot();
  // Builds the steps for the last environment and starts at the first; works in every phase.
  void startTour();
  void next();
  void back();
  void selectStep(int position);
  void navigateToCurrentStep();
  void hideTour();
  void declineWelcome();
  void setDontShowAgain(bool value);
  void endTour(std::optional<TourToast> toast = std::nullopt);
  void clearToast();
  // Opens the voice enrolment page; fails only when the page fails.
  Task<void> launchEnrollment(QWidget* context);
  void finishVoice();
  void skipVoice();

  // The key of an anchor id: made on the first request, labelled "tour:" and the id.
  TourAnchorKeyRef anchorKeyFor(const QString& anchorId);
  // The rectangle of the view that holds the anchor, in the coordinates of `relativeTo` (none: the
  // view's window); none when no view holds it or it is not on screen.
  std::optional<QRect> anchorRect(const QString& anchorId, const QWidget* relativeTo = nullptr) const;

 Q_SIGNALS:
  void changed();

 private:
  void notifyListeners();
  void resyncActionTimer();
  void cancelActionTimer() { _actionTimer.reset(); }
  void advance();
  void enterVoicePhase();
  void persistOptOut();

  Options _options;
  TourPreferencesRepo _prefs;
  TourAnchorKeys* _anchors;
  TourEnvironment _environment;
  std::function<void(const QString&)> _onNavigate;
  QString _currentTab = QStringLiteral("dashboard");
  TourPhase _phase = TourPhase::idle;
  QList<TourStep> _steps;
  int _index = 0;
  bool _dontShowAgain = false;
  bool _optedOut = false;
  bool _welcomeOffered = false;
  bool _voiceSavedNow = false;
  std::optional<TourToast> _toast;
  std::unique_ptr<PeriodicTimer> _actionTimer;
  bool _notifyScheduled = false;
};
