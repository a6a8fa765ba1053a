// The full-window page on which a user creates or replaces the voice profile: an app bar with
// the back action and the view of the current step of its controller. It is opened over the
// application's window and completes with true only when the user closes it from the done step;
// the back action and Cancel complete it without a result. When the page goes, its controller is
// disposed (the running take is thrown away and its file deleted, the worker reference given back).
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/task.h"
#include "recording/voice_enrollment_controller.h"

class AppLocalizations;
class KvLabel;
class QVBoxLayout;

class VoiceEnrollmentPage : public QWidget {
  Q_OBJECT
 public:
  using ControllerFactory = std::function<std::unique_ptr<VoiceEnrollmentController>()>;

  // Without a controller the page makes the product's (the process-wide voice-profile service,
  // the host's microphone).
  explicit VoiceEnrollmentPage(std::unique_ptr<VoiceEnrollmentController> controller = {}, QWidget* parent = nullptr);
  ~VoiceEnrollmentPage() override;

  // Opens the page over the window of `anchor` and completes when it closes: true from the done
  // step, none otherwise (also when the window goes first).
  static Task<std::optional<bool>> open(QWidget* anchor, ControllerFactory factory = {});

  VoiceEnrollmentController& controller() { return *_controller; }
  // The view of the current step.
  QWidget* stepView() const { return _stepView; }

  // The take view's texts for a take index (0–3), or for the verification.
  struct TakeTexts {
    QString title, instruction, prompt;
    std::optional<QString> tip;
  };
  static TakeTexts takeTexts(int takeIndex, bool verifying, const AppLocalizations& l10n);

 Q_SIGNALS:
  // The page asks to be closed; `completed` only from the done step.
  void closeRequested(bool completed);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  QWidget* buildStep();

  std::unique_ptr<VoiceEnrollmentController> _controller;
  QVBoxLayout* _column;
  KvLabel* _title;
  QPointer<QWidget> _stepView;
};
