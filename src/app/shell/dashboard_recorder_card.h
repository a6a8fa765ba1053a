// The Home tab's recorder card: the mode switch and the title, the illustration (idle) or the
// elapsed time with a blinking dot (recording), the patient of the visit, the waveform, the live
// transcript, the mic and stop buttons and a hint. Idle, live and paused show as described in
// `DashboardHomeProps`; while recording the mode switch and the patient field take no input. While
// another account's visit is being recorded the card names no patient, shows no live text and
// offers only the stop button.
#pragma once

#include <QVariantAnimation>
#include <QWidget>
#include <chrono>
#include <functional>

#include "shell/dashboard_home_props.h"
#include "ui/widgets/tour_anchor.h"

class PatientDropdown;
class KvEyebrow;
class KvLabel;
class KvSegmented;
class KvStaticWave;
class LivePcmWaveform;
class LiveTranscriptBox;
class MicButton;
class QLabel;
class QVBoxLayout;
class StopButton;

// The tooth illustration; a tap anywhere on it calls `onTap`.
class HeroIllustration : public QWidget {
  Q_OBJECT
 public:
  static constexpr QSize kBox{280, 232};
  explicit HeroIllustration(std::function<void()> onTap, QWidget* parent = nullptr);
  void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
  QSize sizeHint() const override { return kBox; }
  QSize minimumSizeHint() const override { return {80, 66}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> _onTap;
};

// A 10 × 10 dot whose opacity runs from 1 to 0.3 and back, 1400 ms each way, while not paused.
class PulsingDot : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHalfCycleMs = 1400;
  explicit PulsingDot(QWidget* parent = nullptr);
  void setPaused(bool paused);
  void setColor(QColor color);
  bool isPulsing() const { return _ctl.state() == QAbstractAnimation::Running; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor _color;
  double _opacity = 1.0;
  QVariantAnimation _ctl;
};

class DashboardRecorderCard : public QWidget {
  Q_OBJECT
 public:
  explicit DashboardRecorderCard(std::function<TourAnchorKeyRef(const QString&)> anchors, QWidget* parent = nullptr);

  void setProps(const DashboardHomeProps& props, bool expand);
  // The elapsed time shown now (refreshed by the layout's ticker).
  void refreshClock(std::chrono::milliseconds elapsed);

  KvEyebrow* eyebrow() const { return _eyebrow; }
  KvLabel* title() const { return _title; }
  KvSegmented* modeSwitch() const { return _mode; }
  PatientDropdown* patientDropdown() const { return _dropdown; }
  QWidget* signedOutField() const { return _signedOut; }
  QWidget* lockedPatientRow() const { return _locked; }
  KvLabel* lockedPatientName() const { return _lockedName; }
  MicButton* micButton() const { return _mic; }
  StopButton* stopButton() const { return _stop; }
  LiveTranscriptBox* transcript() const { return _transcript; }
  LivePcmWaveform* liveWave() const { return _liveWave; }
  HeroIllustration* illustration() const { return _hero; }
  QLabel* clock() const { return _clock; }
  KvLabel* hint() const { return _hint; }

  // The card's height never follows its width: a scrolling pane would otherwise give the card its
  // preferred height, which holds the illustration at full size and pushes the record button out
  // of sight in a short window. Its wrapped texts (the title, the hint) still get their lines: a
  // kit label asks for the height of its lines at the width it was given.
  bool hasHeightForWidth() const override { return false; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  DashboardHomeProps _props;
  KvEyebrow* _eyebrow;
  KvLabel* _title;
  KvSegmented* _mode;
  HeroIllustration* _hero;
  QWidget* _timerRow;
  PulsingDot* _dot;
  QLabel* _clock;
  QWidget* _patientArea;
  PatientDropdown* _dropdown;
  QWidget* _signedOut;
  QWidget* _locked;
  KvLabel* _lockedName;
  QLabel* _lockedId;
  KvStaticWave* _stillWave;
  LivePcmWaveform* _liveWave;
  KvStaticWave* _cloudWave;
  LiveTranscriptBox* _transcript;
  QWidget* _cloudNote;
  MicButton* _mic;
  StopButton* _stop;
  KvLabel* _hint;
  QVBoxLayout* _column;
  bool _expand = false;

  // Shows the illustration while idle; wide, only where the card has room for it at its least
  // size: squeezed below that by a short window, it goes with the gap above it, so that what
  // follows the record button (the hint) stays in sight.
  void syncIllustration();
};
