// The audio strip of a detail pane: an optional round play/pause button, a still waveform that
// moves while the recording plays, and the time label. The button shows a spinner while the audio
// is loading, whatever the playing flag says, and calls its callback on every tap.
#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <functional>

class KvSpinner;
class KvStaticWave;

class RecordingsPlayButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kSize = 40;

  RecordingsPlayButton(bool playing, bool loading, QWidget* parent = nullptr);

  bool isPlaying() const { return _playing; }
  bool isLoading() const { return _loading; }
  // The spinner, shown only while loading.
  KvSpinner* spinner() const { return _spinner; }

  QSize sizeHint() const override { return {kSize, kSize}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _playing;
  bool _loading;
  KvSpinner* _spinner = nullptr;
};

class RecordingsAudioStrip : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 14;
  static constexpr int kBars = 64;
  static constexpr double kWaveHeight = 30;
  static constexpr double kTimeSize = 13;

  struct Props {
    QString timeLabel;
    int waveSeed = 0;  // 0-255
    bool playing = false;
    bool loading = false;
    std::function<void()> onPlayPause;  // no button when absent
  };

  explicit RecordingsAudioStrip(Props props, QWidget* parent = nullptr);

  // The play/pause button, or nullptr without a callback.
  RecordingsPlayButton* playButton() const { return _play; }
  KvStaticWave* wave() const { return _wave; }
  QWidget* timeLabel() const { return _time; }
  QString timeText() const { return _timeText; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  RecordingsPlayButton* _play = nullptr;
  KvStaticWave* _wave = nullptr;
  QWidget* _time = nullptr;
  QString _timeText;
};
