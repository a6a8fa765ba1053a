// The body of the setup guide's microphone step: the sentence to read aloud, the live waveform and
// level bar of the running take, one row per distance with its verdict and its Record, Listening…
// or Redo button, the message of an unavailable microphone and, after three takes, the summary.
// It makes its MicTestController and disposes it when it goes.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <array>
#include <optional>

#include "onboarding/mic_test_controller.h"
#include "ui/widgets/live_pcm_waveform.h"

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SettingsGlyph;

// The live level: a rounded bar 6 px high, green, or the error colour from the clipping level on.
class MicLevelBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr QRgb kGreen = 0xFF4CAF50;

  explicit MicLevelBar(QWidget* parent = nullptr);

  // Clamped to 0–1.
  void setLevel(double level);
  double value() const { return _value; }
  QColor barColor() const;

  QSize sizeHint() const override { return {200, 6}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double _value = 0;
};

class MicTestStep : public QWidget {
  Q_OBJECT
 public:
  explicit MicTestStep(MicTestController::Services services = MicTestController::defaultServices(),
                       QWidget* parent = nullptr);
  ~MicTestStep() override;

  MicTestController& controller() const { return *_controller; }

  // What a phase's row shows, for tests and the gallery.
  QPushButton* buttonOf(MicTestPhase phase) const { return _rows[index(phase)].button; }
  QLabel* verdictOf(MicTestPhase phase) const { return _rows[index(phase)].verdict; }
  LivePcmWaveform* waveform() const { return _waveform; }
  MicLevelBar* levelBar() const { return _levelBar; }
  QLabel* unavailableLabel() const { return _unavailable; }
  QLabel* summaryLabel() const { return _summary; }

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct Row {
    QFrame* frame = nullptr;
    QLabel* label = nullptr;
    QWidget* verdictLine = nullptr;
    SettingsGlyph* icon = nullptr;
    QLabel* verdict = nullptr;
    QPushButton* button = nullptr;
  };
  static size_t index(MicTestPhase phase) { return static_cast<size_t>(phase); }
  void buildRow(MicTestPhase phase, QVBoxLayout* into);
  void applyTexts();
  void applyStyles();
  // Shows the controller's state.
  void sync();
  void pressed(MicTestPhase phase);

  MicTestController* _controller;
  QFrame* _sentenceBox;
  QLabel* _sentence;
  QWidget* _live;
  QVBoxLayout* _liveLayout;
  QPointer<LivePcmWaveform> _waveform;
  MicLevelBar* _levelBar;
  std::array<Row, 3> _rows;
  QLabel* _unavailable;
  QLabel* _summary;
  bool _styling = false;
};
