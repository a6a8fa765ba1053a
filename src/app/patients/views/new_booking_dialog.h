// The "New booking" dialog of the patient page: the chosen start, a duration of 15 to 180 minutes
// in steps of 15 (30 at first) and an optional note. Save gives the duration and the trimmed note
// (none when blank); Cancel, Escape or a click beside the card give nothing.
#pragma once

#include <QDateTime>
#include <QWidget>
#include <optional>

#include "base/async/task.h"
#include "patients/patient_detail_rules.h"

class KvLabel;
class KvTextController;
class QSlider;

class NewBookingForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kStepMin = 15;
  static constexpr int kMinDurationMin = 15;
  static constexpr int kMaxDurationMin = 180;
  static constexpr int kStartDurationMin = 30;

  NewBookingForm(QDateTime start, QWidget* parent);

  int durationMin() const;
  // The slider counts steps of 15 minutes: 1 to 12.
  QSlider* slider() const { return _slider; }
  KvLabel* durationLine() const { return _duration; }
  KvTextController* note() const { return _note; }
  NewBookingConfig result() const;

 private:
  void showDuration();

  QSlider* _slider;
  KvLabel* _duration;
  KvTextController* _note;
};

// Opens the dialog over the window of `context`; completes when it closes.
Task<std::optional<NewBookingConfig>> showNewBookingDialog(QWidget* context, QDateTime start);
