// The developer process-queue panel under the Home tab's cards: an outlined button that starts
// the tool by hand (disabled while a visit is recorded, not during a run) and, while a run goes
// on, a card with a spinner, the step's label and a progress bar (indeterminate without a value,
// else with the rounded percentage under it). Its texts are fixed English developer texts.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "base/async/subscription.h"
#include "base/async/value_notifier.h"

class KvButton;
class QLabel;
class QProgressBar;
class QVBoxLayout;

class DashboardProcessQueuePanel : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    bool showButton = true;
    bool isRecording = false;
    std::function<void()> onPressed;
    ValueNotifier<QString>* progressLabel = nullptr;
    ValueNotifier<std::optional<double>>* progressValue = nullptr;
  };

  explicit DashboardProcessQueuePanel(Props props, QWidget* parent = nullptr);

  void setProps(Props props);

  KvButton* button() const;
  // The progress card while a run goes on, else none; its parts likewise.
  QWidget* progressCard() const;
  QProgressBar* progressBar() const;
  QLabel* stepLabel() const;
  QLabel* percentLabel() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void buildButton();
  void rebuildProgress();
  void refreshValue();

  Props _props;
  QVBoxLayout* _column;
  QPointer<KvButton> _button;
  QPointer<QWidget> _card;
  QPointer<QLabel> _label;
  QPointer<QProgressBar> _bar;
  QPointer<QLabel> _percent;
  Subscription _labelSub;
  Subscription _valueSub;
};
