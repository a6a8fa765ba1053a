// The player of a cloud recording's audio section: play, pause and stop, the position and the
// length, a seek slider, and the progress of the download before the first play. It has no state
// of its own: it shows what it is given (usually the audio controller's state, see bindTo) and
// calls the given actions.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "platform/audio_player.h"
#include "ui/theme/material_symbols.h"

class QLabel;
class QProgressBar;
class QSlider;
class KvSpinner;
class RecordingDetailAudioController;

// A round-cornered icon button of the player; muted while disabled, a spinner in place of the
// icon while busy.
class AudioPanelButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kSize = 36;
  explicit AudioPanelButton(SymbolIcon icon, QWidget* parent = nullptr);
  void setBusy(bool busy);
  bool isBusy() const { return _busy; }
  QSize sizeHint() const override { return {kSize, kSize}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SymbolIcon _icon;
  bool _busy = false;
  KvSpinner* _spinner;
};

class AudioPanel : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    bool loading = false;
    std::optional<QString> error;
    std::optional<QString> audioLocation;
    std::chrono::milliseconds duration{0};
    std::chrono::milliseconds position{0};
    AudioPlayerState state = AudioPlayerState::stopped;
    bool preparing = false;
    std::optional<double> downloadProgress;
    std::function<void()> onPlay;
    std::function<void()> onPause;
    std::function<void()> onStop;
    std::function<void(double)> onBeginSeek;
    std::function<void(double)> onUpdateSeek;
    std::function<void(double)> onEndSeek;
  };

  explicit AudioPanel(QWidget* parent = nullptr);

  void setProps(Props props);
  const Props& props() const { return _props; }
  // Shows the controller's state from now on and drives its actions.
  void bindTo(RecordingDetailAudioController* controller);
  static Props propsOf(RecordingDetailAudioController* controller);

  // The download line's text for a progress (none: without a percentage).
  static QString downloadText(const QString& base, std::optional<double> progress);

  // The parts, for tests.
  AudioPanelButton* playButton() const { return _play; }
  AudioPanelButton* pauseButton() const { return _pause; }
  AudioPanelButton* stopButton() const { return _stop; }
  QSlider* slider() const { return _slider; }
  QProgressBar* progressBar() const { return _progress; }
  QLabel* downloadLabel() const { return _download; }
  QLabel* messageLabel() const { return _message; }
  QLabel* positionLabel() const { return _positionText; }
  QLabel* durationLabel() const { return _durationText; }
  KvSpinner* loadingSpinner() const { return _loadingSpinner; }
  QWidget* player() const { return _player; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void apply();

  Props _props;
  KvSpinner* _loadingSpinner;
  QLabel* _message;
  QWidget* _player;
  AudioPanelButton* _play;
  AudioPanelButton* _pause;
  AudioPanelButton* _stop;
  QLabel* _positionText;
  QLabel* _durationText;
  QSlider* _slider;
  QProgressBar* _progress;
  QLabel* _download;
  QPointer<RecordingDetailAudioController> _bound;
};
