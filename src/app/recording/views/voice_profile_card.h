// The settings card of the voice profile: whether a profile is enrolled on this device, and the
// actions to create it, fetch it from the cloud backup, record it again or delete it. In developer
// mode it also sets the override of the speaker-identification threshold with a slider.
//
// The card copies no profile: it shows what the service's profile holds now and follows its
// changes. Whether a cloud copy exists is asked once, after the stored profile was loaded; a
// successful enrolment or fetch clears that flag. A deletion whose cloud part failed says so in a
// snack bar, and the delete action stays on the card until the cloud copy is gone.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/subscription.h"
#include "base/async/task.h"
#include "base/async/value_notifier.h"
#include "recording/voice_profile.h"

class KvButton;
class KvLabel;
class QSlider;
class QVBoxLayout;
class VoiceProfileService;

class VoiceProfileCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kSliderMin = 0.30;
  static constexpr double kSliderMax = 0.70;
  static constexpr int kSliderSteps = 40;
  // A drag released at or below this removes the override.
  static constexpr double kNoOverrideAtOrBelow = 0.301;

  // What the card uses of the voice-profile service, the developer mode and the enrolment page.
  struct Services {
    ValueNotifier<std::optional<VoiceProfile>>* profile = nullptr;
    ValueNotifier<bool>* cloudDeletionPending = nullptr;
    // Where profile.json was kept when it did not read whole; none: nothing is named.
    ValueNotifier<QStringList>* keptPlaces = nullptr;
    std::function<Task<std::optional<VoiceProfile>>()> ensureLoaded;
    std::function<Task<bool>()> cloudRestoreAvailable;
    std::function<Task<std::optional<double>>()> thresholdOverride;
    std::function<Task<void>(std::optional<double>)> setThresholdOverride;
    std::function<Task<bool>()> restoreFromCloud;
    std::function<Task<bool>()> revoke;
    std::function<bool()> developerMode;
    // Opens the enrolment page; true when an enrolment was completed.
    std::function<Task<std::optional<bool>>(QWidget* anchor)> openEnrollment;
  };
  static Services servicesOf(VoiceProfileService& service);
  static Services defaultServices();

  explicit VoiceProfileCard(Services services = defaultServices(), QWidget* parent = nullptr);
  ~VoiceProfileCard() override;

  bool cloudCopyAvailable() const { return _cloudCopy; }
  bool isBusy() const { return _busy; }
  std::optional<double> thresholdOverrideValue() const { return _override; }
  // Whether the start (load, cloud copy, override) has finished.
  bool isStarted() const { return _started; }

  // The slider's position for a threshold: its step, clamped into the range.
  static int sliderPosition(double threshold);
  static double sliderValue(int position);

 private:
  Task<void> _start();
  Task<void> _enroll();
  Task<void> _restore();
  Task<void> _revoke();
  void _sliderMoved(int position);
  Task<void> _sliderReleased(int position);
  void rebuild();
  QWidget* buildButtons(bool enrolled);
  QWidget* buildDevThresholdSlider(const VoiceProfile& profile);

  Services _services;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  bool _cloudCopy = false;
  bool _busy = false;
  bool _started = false;
  std::optional<double> _override;
  // While the thumb is dragged: the value under it.
  std::optional<double> _dragging;
  QVBoxLayout* _column;
  QPointer<QWidget> _body;
  QPointer<KvLabel> _thresholdLine;
  Subscription _profileSubscription;
  Subscription _pendingSubscription;
  Subscription _keptSubscription;
};
