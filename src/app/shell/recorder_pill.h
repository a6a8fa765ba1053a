// The floating recorder control the shell shows over other tabs while a visit is being recorded:
// a rounded bar with a blinking dot, "REC · mm:ss" (or "PAUSED"), a small live wave and whose visit
// it is, and for a recording on this device the pause/resume and stop-and-save buttons. A click on
// the status part asks the shell to open the Home tab.
//
// It reads the recording on this device and the process-wide recording flag itself, rebuilds twice
// a second for the clock, on every change of those notifiers and after each sign-in and sign-out,
// and shows nothing (zero size) when no recording runs. A recording known only from the flag shows
// the status part alone, timed by the pill's own stopwatch. A recording of another account than the
// one signed in (or while nobody is) names no patient and offers only the stop.
//
// A stop started here outlives the pill: the stop clears the recording flag at once, so the shell
// usually removes the pill before the stop has finished. Its outcome still reaches the shell through
// `onStopped` or, when it failed, `onStopFailed`, so that a visit that was not saved never looks saved
// and one kept for another account never looks like the signed-in one's.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/periodic_timer.h"
#include "base/async/subscription.h"
#include "base/async/task.h"
#include "base/async/value_notifier.h"
#include "schedule/patient.h"

class KvLiveWave;
class KvSpinner;
class LocalRecordingService;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QSpacerItem;

class RecorderPill : public QWidget {
  Q_OBJECT
 public:
  static constexpr QRgb kAmber = 0xFFD68B3E;
  static constexpr int kRefreshMs = 500;
  static constexpr int kPulseMs = 1400;
  static constexpr int kEntranceMs = 220;
  static constexpr int kNameMaxWidth = 220;

  // What the pill reads of the recording on this device and calls on it.
  struct Session {
    ValueNotifier<bool>* active = nullptr;
    ValueNotifier<bool>* paused = nullptr;
    std::function<std::chrono::milliseconds()> elapsed;  // recording time without pauses
    // The patient given at start, as the signed-in account may see it (none for another account's).
    std::function<std::optional<Patient>()> patient;
    // Whether the recording is another account's than the one signed in now; empty: never.
    std::function<bool()> ofAnotherAccount;
    // Calls back after each sign-in and sign-out; empty: never.
    std::function<Subscription(std::function<void()>)> watchAccount;
    std::function<Task<void>()> pause;
    std::function<Task<void>()> resume;
    // Without a next-booking time; gives whether the visit was kept for another account than the
    // one signed in when the stop ended.
    std::function<Task<bool>()> stop;

    static Session of(LocalRecordingService& service);
  };

  struct Props {
    std::function<void()> onOpenHome;
    // After a stop through the pill succeeded, with whether the visit was kept for another account
    // than the one signed in; called even when the pill is gone by then.
    std::function<void(bool forAnotherAccount)> onStopped;
    // After a stop through the pill failed, with the failure's message (for the log, not for the
    // user); called even when the pill is gone by then.
    std::function<void(const QString& error)> onStopFailed;
    QString unlinkedLabel;
    QString otherAccountLabel;  // in place of the name for another account's recording
    QString pauseLabel;
    QString resumeLabel;
    QString stopLabel;
  };

  // The collaborators; an empty member takes the product's.
  struct Services {
    std::optional<Session> session;              // default: LocalRecordingService::instance()
    ValueNotifier<bool>* recordingFlag = nullptr;  // default: RecordingState's recording flag
    PeriodicTimerFactory timers;                   // the 500 ms refresh
  };

  explicit RecorderPill(Props props, QWidget* parent = nullptr);
  RecorderPill(Props props, QWidget* parent, Services services);
  ~RecorderPill() override;

  // The round stop and pause/resume buttons.
  class RoundButton;

  // Whether a recording is shown (the pill is empty otherwise).
  bool showsRecording() const { return _wasVisible; }
  bool isStopping() const { return _stopping; }
  bool isRefreshing() const { return static_cast<bool>(_refresh); }
  bool isPulsing() const { return _pulse.state() == QAbstractAnimation::Running; }
  bool isEntering() const { return _entrance.state() == QAbstractAnimation::Running; }
  // "REC · 01:05" or "PAUSED · 01:05".
  QString timeText() const { return _timeText; }
  // The patient's name, the unlinked label, or for another account's recording its label.
  QString nameText() const { return _nameText; }
  QColor stateColor() const { return _stateColor; }
  // The dot's opacity now: 1 while paused, else following the 1400 ms blink.
  double dotOpacity() const;
  KvLiveWave* wave() const { return _wave; }
  RoundButton* pauseButton() const { return _pauseButton; }
  RoundButton* stopButton() const { return _stopButton; }
  QWidget* statusPart() const;

  // The dot's opacity at `value` (0 … 1) of the blink: 1 → 0.3 → 1, each half easing in and out.
  static double pulseOpacity(double value);
  // Room around the pill's shape for its shadow; the shell places the shape, not the widget.
  static QMargins shadowMargins();
  // The pill's rounded shape within the widget.
  QRectF shapeRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  class StatusPart;

  void _onSessionChanged();
  void _syncSession();
  void _rebuild();
  void _stop();
  static Task<void> _runStop(QPointer<RecorderPill> self, std::function<Task<bool>()> stop,
                             std::function<void(bool)> onStopped, std::function<void(const QString&)> onStopFailed);
  std::chrono::milliseconds _shownElapsed() const;
  void _applyEntrance();

  Props _props;
  Session _session;
  ValueNotifier<bool>* _flag;
  PeriodicTimerFactory _timers;

  QVariantAnimation _pulse;
  QVariantAnimation _entrance;
  std::optional<QDateTime> _stopwatchStart;  // running while only the flag tells of a recording
  std::unique_ptr<PeriodicTimer> _refresh;
  bool _wasVisible = false;
  bool _stopping = false;
  Subscription _flagSub, _activeSub, _pausedSub, _accountSub;

  QString _timeText;
  QString _nameText;
  QColor _stateColor;

  QWidget* _body;
  QHBoxLayout* _row;
  std::array<QSpacerItem*, 3> _gaps{};
  StatusPart* _status;
  KvLiveWave* _wave;
  QWidget* _divider;
  RoundButton* _pauseButton;
  RoundButton* _stopButton;
  QGraphicsOpacityEffect* _fade = nullptr;
};

class RecorderPill::RoundButton : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 38;

  struct Props {
    QColor color;
    QString icon;  // an icon font glyph's name
    QColor iconColor;
    QString tooltip;
    std::function<void()> onTap;
    bool busy = false;
  };

  explicit RoundButton(Props props, QWidget* parent = nullptr);
  const Props& props() const { return _props; }
  void setProps(Props props);
  bool isHovered() const { return _hovered; }

  QSize sizeHint() const override { return {kSize, kSize}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Props _props;
  KvSpinner* _spinner;
  bool _hovered = false;
};
