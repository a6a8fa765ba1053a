/*
 * Moves a guided tour from an offered welcome card through its running steps and a possible voice
 * step to its end, and tells listeners about the changes. The shell's reports and the views' calls
 * change the fields, rearm the action timer where the step or tab moves, and then ask for a
 * notification. Storage, profile loading and enrolment run as coroutines, and those that touch the
 * controller after a wait first check that it still exists. startTour has to build the steps
 * before the stepping calls have any effect.
 */
#include "onboarding/tour_controller.h"

#include <QWidget>

#include "base/async/frame_scheduler.h"
#include "base/async/later.h"
#include "base/async/stream.h"
#include "onboarding/onboarding_log.h"
#include "onboarding/tour_steps.h"
#include "recording/views/voice_enrollment_page.h"
#include "recording/voice_profile_service.h"

namespace {

// The loaded value is dropped: the wait is for the service to hold it, and the default profile
// check reads it from there.
Task<void> loadProductVoiceProfile() {
  Task<std::optional<VoiceProfile>> loading = VoiceProfileService::instance().ensureLoaded();
  co_await std::move(loading);
}

// Takes the repo by value, so the detached write keeps its own copy and does not depend on the
// controller's life. A failure ends in the log, since nobody waits for the result.
Task<void> storeOptOut(TourPreferencesRepo repo) {
  try {
    Task<void> saving = repo.saveOptedOut();
    co_await std::move(saving);
  } catch (...) {
    qCWarning(lcOnboarding).noquote() << QStringLiteral("⚠️ [tour] optout write failed: ") +
                                           describeError(std::current_exception());
  }
}

// A free function with parameters by value, as it can outlive the controller that started it.
// `done` runs after a failed load too, and is skipped once the controller is gone.
Task<void> preloadVoiceProfile(QPointer<TourController> controller, std::function<Task<void>()> load,
                               std::function<void()> done) {
  try {
    Task<void> loading = load();
    co_await std::move(loading);
  } catch (...) {
    qCWarning(lcOnboarding).noquote() << QStringLiteral("⚠️ [tour] voice profile pre-load failed: ") +
                                           describeError(std::current_exception());
  }
  if (controller) done();
}

}  // namespace

TourController& TourController::instance() {
  static auto* controller = new TourController();  // never destroyed: outlives Qt
  return *controller;
}

TourController::TourController() : TourController(Options{}) {}

// The later initialisers read `_options`, not the moved-from parameter, which relies on `_options`
// being declared before `_prefs` and `_anchors`.
TourController::TourController(Options options, QObject* parent)
    : QObject(parent),
      _options(std::move(options)),
      _prefs(_options.preferences ? *_options.preferences : Preferences::instance()),
      _anchors(_options.anchors ? _options.anchors : &TourAnchorKeys::shared()) {
  if (!_options.timers) _options.timers = qtPeriodicTimers();
  if (!_options.hasVoiceProfile)
    _options.hasVoiceProfile = [] { return VoiceProfileService::instance().profile.value().has_value(); };
  if (!_options.loadVoiceProfile) _options.loadVoiceProfile = &loadProductVoiceProfile;
  if (!_options.openEnrollment)
    _options.openEnrollment = [](QWidget* context) { return VoiceEnrollmentPage::open(context); };
}

TourController::~TourController() = default;

// `_steps` and `_index` keep their last values after the tour ends, so the phase decides whether
// they still stand for a step.
std::optional<TourStep> TourController::currentStep() const {
  if (_phase != TourPhase::running && _phase != TourPhase::voice) return std::nullopt;
  if (_index < 0 || _index >= _steps.size()) return std::nullopt;
  return _steps[_index];
}

bool TourController::onStepScreen() const {
  if (_phase != TourPhase::running) return false;
  const std::optional<TourStep> step = currentStep();
  return step && step->screen == _currentTab;
}

// A save made during this tour outranks the profile check. The check runs anew on each call, so a
// profile that has finished loading shows at the next read.
TourVoiceStatus TourController::voiceStatus() const {
  if (_voiceSavedNow) return TourVoiceStatus::savedNow;
  return _options.hasVoiceProfile() ? TourVoiceStatus::enrolled : TourVoiceStatus::idle;
}

// One notification per turn of the event loop, and never inside a frame that is being built.
void TourController::notifyListeners() {
  if (_notifyScheduled) return;
  _notifyScheduled = true;
  auto deliver = [self = QPointer<TourController>(this)] {
    if (!self) return;
    // Cleared before the signal, so a listener that changes something gets a further notification
    // instead of having its request swallowed by the flag.
    self->_notifyScheduled = false;
    Q_EMIT self->changed();
  };
  if (FrameScheduler::isBuildingFrame()) FrameScheduler::addPostFrameCallback(std::move(deliver));
  else runLater(std::move(deliver), this);
}

// A running tour keeps its steps; the new environment takes effect at the next startTour.
void TourController::updateEnvironment(const TourEnvironment& environment) {
  if (environment == _environment) return;
  _environment = environment;
  notifyListeners();
}

void TourController::onTabChanged(const QString& tabId) {
  if (tabId == _currentTab) return;
  _currentTab = tabId;
  resyncActionTimer();
  notifyListeners();
}

// Each call starts the wait afresh. A step without an action tab arms no timer, because an empty
// optional is unequal to any tab id.
void TourController::resyncActionTimer() {
  cancelActionTimer();
  if (_phase != TourPhase::running) return;
  const std::optional<TourStep> step = currentStep();
  if (!step || step->actionTab != _currentTab) return;
  _actionTimer = _options.timers(kActionAdvanceDelay, [this] {
    // The timer is periodic, so dropping it on the first tick makes this a single advance; advance
    // may then arm a new one for the next step.
    cancelActionTimer();
    const std::optional<TourStep> now = currentStep();
    if (_phase == TourPhase::running && now && now->actionTab == _currentTab) advance();
  });
}

// With five steps, index 3 moves on to 4, and index 4 ends the tour without a toast.
void TourController::advance() {
  if (_index < totalSteps() - 1) {
    ++_index;
    if (_steps[_index].isVoice) {
      enterVoicePhase();
      return;
    }
    resyncActionTimer();
    notifyListeners();
    return;
  }
  endTour();
}

// The phase changes at once, without waiting for the profile. When the load ends, a second
// notification lets the views read voiceStatus again.
void TourController::enterVoicePhase() {
  cancelActionTimer();
  _phase = TourPhase::voice;
  const QPointer<TourController> self(this);
  detach(preloadVoiceProfile(self, _options.loadVoiceProfile,
                             [self] {
                               if (self) self->notifyListeners();
                             }),
         "tour: voice profile pre-load");
  notifyListeners();
}

void TourController::persistOptOut() {
  // Set before the write starts, so a boot prompt still waiting for its read sees the choice even
  // when the write is slow or fails.
  _optedOut = true;
  detach(storeOptOut(_prefs), "tour: store the opt-out");
}

// The conditions are tested again after the read, since a tour may start or another prompt may
// finish while it is pending. A failed read leaves `stored` false and so does not hold the card
// back.
Task<void> TourController::maybePromptAfterBoot() {
  if (_welcomeOffered || (_phase != TourPhase::idle && _phase != TourPhase::ended)) co_return;
  const QPointer<TourController> self(this);
  bool stored = false;
  try {
    Task<bool> reading = _prefs.readOptedOut();
    stored = co_await std::move(reading);
  } catch (...) {
    qCWarning(lcOnboarding).noquote() << QStringLiteral("⚠️ [tour] optout read failed: ") +
                                           describeError(std::current_exception());
  }
  if (!self) co_return;
  _optedOut = _optedOut || stored;
  if (_optedOut || _welcomeOffered || (_phase != TourPhase::idle && _phase != TourPhase::ended)) co_return;
  _welcomeOffered = true;
  _phase = TourPhase::welcome;
  notifyListeners();
}

void TourController::startTour() {
  if (_phase == TourPhase::welcome && _dontShowAgain) persistOptOut();
  // A tour taken in this process is its welcome: a boot prompt that answers later offers none.
  _welcomeOffered = true;
  _steps = buildTourSteps(_environment);
  _index = 0;
  _voiceSavedNow = false;
  _toast.reset();
  // buildTourSteps must yield at least one step, as first() needs a non-empty list.
  if (_steps.first().isVoice) {
    enterVoicePhase();
    return;
  }
  // Set before navigating, so a tab report made from within `_onNavigate` already meets a running
  // tour. The resync afterwards covers a tab that was showing already, for which onTabChanged does
  // nothing.
  _phase = TourPhase::running;
  if (_onNavigate) _onNavigate(_steps.first().screen);
  resyncActionTimer();
  notifyListeners();
}

void TourController::next() {
  if (_phase != TourPhase::running) return;
  const std::optional<TourStep> step = currentStep();
  if (!step) return;
  // A step with an action tab is not advanced directly: opening the tab leads to onTabChanged,
  // whose timer then advances.
  if (step->actionTab) navigateToCurrentStep();
  else advance();
}

void TourController::back() {
  if (_phase != TourPhase::running || _index <= 0) return;
  --_index;
  resyncActionTimer();
  notifyListeners();
}

void TourController::selectStep(int position) {
  if (_phase != TourPhase::running) return;
  if (position < 0 || position >= totalSteps() || position == _index) return;
  const TourStep& step = _steps[position];
  if (step.isVoice || step.screen != _currentTab) return;
  _index = position;
  resyncActionTimer();
  notifyListeners();
}

void TourController::navigateToCurrentStep() {
  const std::optional<TourStep> step = currentStep();
  if (!step) return;
  const QString target = step->actionTab.value_or(step->screen);
  if (!target.isEmpty() && _onNavigate) _onNavigate(target);
}

void TourController::hideTour() {
  if (_phase == TourPhase::running) endTour(TourToast::hidden);
}

void TourController::declineWelcome() {
  if (_phase != TourPhase::welcome) return;
  if (_dontShowAgain) persistOptOut();
  _phase = TourPhase::ended;
  _toast = _dontShowAgain ? std::nullopt : std::optional<TourToast>(TourToast::later);
  notifyListeners();
}

void TourController::setDontShowAgain(bool value) {
  if (value == _dontShowAgain) return;
  _dontShowAgain = value;
  notifyListeners();
}

// Works from any phase. A different toast on an ended tour still replaces the old one; the same
// toast sends no notification.
void TourController::endTour(std::optional<TourToast> toast) {
  cancelActionTimer();
  if (_phase == TourPhase::ended && _toast == toast) return;
  _phase = TourPhase::ended;
  _toast = toast;
  notifyListeners();
}

void TourController::clearToast() {
  if (!_toast) return;
  _toast.reset();
  notifyListeners();
}

Task<void> TourController::launchEnrollment(QWidget* context) {
  const QPointer<TourController> self(this);
  Task<std::optional<bool>> opening = _options.openEnrollment(context);
  const std::optional<bool> saved = co_await std::move(opening);
  if (!self) co_return;
  if (saved == true && !_voiceSavedNow) {
    _voiceSavedNow = true;
    notifyListeners();
  }
}

void TourController::finishVoice() {
  if (_phase == TourPhase::voice) endTour(_voiceSavedNow ? TourToast::doneVoice : TourToast::done);
}

void TourController::skipVoice() {
  if (_phase == TourPhase::voice) endTour(TourToast::doneSkip);
}

TourAnchorKeyRef TourController::anchorKeyFor(const QString& anchorId) { return _anchors->keyFor(anchorId); }

std::optional<QRect> TourController::anchorRect(const QString& anchorId, const QWidget* relativeTo) const {
  const TourAnchorKeyRef key = _anchors->find(anchorId);
  const QWidget* view = key ? key->view() : nullptr;
  // A view that is not shown (never shown, on a hidden page, in a closed window) has no place yet.
  if (!view || !view->isVisible()) return std::nullopt;
  const QWidget* target = relativeTo ? relativeTo : view->window();
  // Goes through global coordinates, so `relativeTo` need not be an ancestor of the view.
  return QRect(target->mapFromGlobal(view->mapToGlobal(QPoint(0, 0))), view->size());
}
