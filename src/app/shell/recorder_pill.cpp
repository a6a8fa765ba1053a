/*
 * Shows a running recording as a floating pill and lets the user pause, resume or stop it. Changes
 * of the notifiers go through _syncSession, which settles visibility, stopwatch, refresh timer and
 * blink, and then through _rebuild, which derives texts, colours, buttons and geometry from that
 * state. The refresh timer, hovering and account changes call _rebuild alone. StatusPart reads the
 * texts and colour straight from the pill, so they have to be set before it is measured or
 * painted. The two animations bypass _rebuild: the blink repaints the status part and the entrance
 * moves and fades the body.
 */
#include "shell/recorder_pill.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "base/async/stream.h"
#include "base/text/date_fmt.h"
#include "base/time/app_clock.h"
#include "jobs/local_recording_service.h"
#include "recording/recording_state.h"
#include "shell/kv_live_wave.h"
#include "shell/mic_button.h"
#include "shell/shell_log.h"
#include "ui/kv/kv_spinner.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/material_symbols.h"

namespace {

constexpr double kDot = 9;
constexpr int kGap = 14;
constexpr double kEntranceRise = 6;

// Clamps first, so callers may pass a progress slightly outside 0 to 1. The curve is symmetric:
// 0.5 maps to 0.5.
double easeInOut(double t) {
  static const QEasingCurve curve(QEasingCurve::InOutCubic);
  return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

}  // namespace

// The status part: the blinking dot, the time text, the live wave and the name. The wave is a child
// view; the rest is drawn here, at 0.85 opacity while the pointer is over it.
class RecorderPill::StatusPart : public QWidget {
 public:
  StatusPart(RecorderPill* pill, QWidget* parent) : QWidget(parent), _pill(pill) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    // The colour stays empty here; the pill's first _rebuild gives the wave its real one.
    _wave = new KvLiveWave({.color = QColor(), .bars = 7, .height = 16, .paused = false}, this);
  }

  KvLiveWave* wave() const { return _wave; }
  bool hovered() const { return _hovered; }

  QFont timeFont() const { return KVText::mono(13, std::nullopt, 700, 0.3).font(font()); }
  QFont nameFont() const { return TextStyle{.fontSize = 13, .fontWeight = 600}.font(font()); }

  // Measured from the pill's current text and rounded up, so the width can change as the clock
  // runs. _rebuild therefore calls relayout after it sets new texts.
  double timeWidth() const { return std::ceil(QFontMetricsF(timeFont()).horizontalAdvance(_pill->_timeText)); }
  double nameWidth() const {
    const QFontMetricsF m(nameFont());
    // A long name is capped at kNameMaxWidth and elided when painted; a shorter one takes just its
    // own width.
    return std::min<double>(kNameMaxWidth, std::ceil(m.horizontalAdvance(_pill->_nameText)));
  }

  QSize sizeHint() const override {
    const QSize wave = _wave->sizeHint();
    // The order and gaps here have to match relayout, which places the wave, and paintEvent, which
    // draws the rest. A change in one of the three alone would make the parts overlap or leave the
    // widget too narrow.
    const double w = kDot + kGap + timeWidth() + kGap + wave.width() + kGap + nameWidth();
    const double h = std::max({kDot, double(wave.height()), QFontMetricsF(timeFont()).height(),
                               QFontMetricsF(nameFont()).height()});
    return {int(std::ceil(w)), int(std::ceil(h))};
  }

  // Moves the wave to its slot after the time text, whose width may have changed. It runs on a
  // resize too, because the mirrored position in a right-to-left layout depends on the widget's
  // width.
  void relayout() {
    updateGeometry();
    const QSize wave = _wave->sizeHint();
    const double x = kDot + kGap + timeWidth() + kGap;
    const int left = int(std::round(x));
    const QRect r(QPoint(layoutDirection() == Qt::RightToLeft ? width() - left - wave.width() : left,
                         (height() - wave.height()) / 2),
                  wave);
    _wave->setGeometry(r);
    update();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { relayout(); }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(_hovered ? 0.85 : 1.0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Mirrors a left-based position for right-to-left layouts: in a widget 300 wide, the dot at x
    // 0 with width 9 lands at 291.
    auto place = [&](double x, double w) { return rtl ? width() - x - w : x; };
    const double mid = height() / 2.0;

    QColor dot = _pill->_stateColor;
    // Scales the state colour's own alpha by the blink, leaving the time text, drawn in the same
    // colour, steady.
    dot.setAlphaF(dot.alphaF() * _pill->dotOpacity());
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(QRectF(place(0, kDot), mid - kDot / 2, kDot, kDot));

    double x = kDot + kGap;
    p.setFont(timeFont());
    p.setPen(_pill->_stateColor);
    const double tw = timeWidth();
    // The time reads left to right in every language.
    p.drawText(QRectF(place(x, tw), 0, tw, height()), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               _pill->_timeText);
    // Skips the wave's slot; the child view paints itself there.
    x += tw + kGap + _wave->sizeHint().width() + kGap;

    const double nw = nameWidth();
    p.setFont(nameFont());
    p.setPen(AppTheme::of(this).colorScheme.onSurface);
    const QString name = QFontMetricsF(p.font()).elidedText(_pill->_nameText, Qt::ElideRight, nw);
    p.drawText(QRectF(place(x, nw), 0, nw, height()), Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
               name);
  }

  void enterEvent(QEnterEvent*) override { setHovered(true); }
  void leaveEvent(QEvent*) override { setHovered(false); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Acts on release, and only within the part, so dragging off before letting go cancels the
    // click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (_pill->_props.onOpenHome) _pill->_props.onOpenHome();
  }

 private:
  void setHovered(bool hovered) {
    if (_hovered == hovered) return;
    _hovered = hovered;
    // A plain repaint would not be enough: the wave is a child with its own colour, and _rebuild
    // passes it the hovered alpha.
    _pill->_rebuild();
  }

  RecorderPill* _pill;
  KvLiveWave* _wave;
  bool _hovered = false;
};

// Binds the session to the service by reference and by pointers to its notifiers, so the service
// has to outlive the session and its copies.
RecorderPill::Session RecorderPill::Session::of(LocalRecordingService& service) {
  Session s;
  s.active = &service.activeNotifier;
  s.paused = &service.pausedNotifier;
  s.elapsed = [&service] { return service.elapsed(); };
  s.patient = [&service] { return service.patientForSignedInAccount(); };
  // With no active recording the answer is false, whoever is signed in.
  s.ofAnotherAccount = [&service] { return service.isActive() && !service.recordsForSignedInAccount(); };
  s.watchAccount = [&service](std::function<void()> changed) { return service.watchAccount(std::move(changed)); };
  s.pause = [&service] { return service.pause(); };
  s.resume = [&service] { return service.resume(); };
  // This lambda is a coroutine, and its captured reference lives in the closure, not in the
  // coroutine's frame. The closure therefore has to live until the task ends; _runStop ensures
  // that by holding its own copy.
  s.stop = [&service]() -> Task<bool> {
    Task<LocalStopResult> stopping = service.stop();
    const LocalStopResult result = co_await std::move(stopping);
    co_return result.forAnotherAccount;
  };
  return s;
}

RecorderPill::RecorderPill(Props props, QWidget* parent) : RecorderPill(std::move(props), parent, Services{}) {}

RecorderPill::RecorderPill(Props props, QWidget* parent, Services services)
    : QWidget(parent),
      _props(std::move(props)),
      _session(services.session ? std::move(*services.session) : Session::of(LocalRecordingService::instance())),
      _flag(services.recordingFlag ? services.recordingFlag : &RecordingState::isRecordingNotifier()),
      _timers(services.timers ? std::move(services.timers) : qtPeriodicTimers()) {
  setObjectName(QStringLiteral("RecorderPill"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

  _pulse.setStartValue(0.0);
  _pulse.setEndValue(1.0);
  _pulse.setDuration(kPulseMs);
  _pulse.setLoopCount(-1);
  _entrance.setStartValue(0.0);
  _entrance.setEndValue(1.0);
  _entrance.setDuration(kEntranceMs);

  _body = new QWidget(this);
  _row = new QHBoxLayout(_body);
  _row->setSpacing(0);
  _status = new StatusPart(this, _body);
  _wave = _status->wave();
  _divider = new QWidget(_body);
  _divider->setFixedSize(1, 24);
  _divider->setAutoFillBackground(true);
  _pauseButton = new RoundButton({}, _body);
  _pauseButton->setObjectName(QStringLiteral("recorderPillPause"));
  _stopButton = new RoundButton({}, _body);
  _stopButton->setObjectName(QStringLiteral("recorderPillStop"));
  // The gaps are spacer items rather than layout spacing so that _rebuild can shrink each to zero.
  // The layout owns them once added; _gaps merely keeps pointers for resizing.
  for (QSpacerItem*& gap : _gaps) gap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  _row->addWidget(_status, 0, Qt::AlignVCenter);
  _row->addItem(_gaps[0]);
  _row->addWidget(_divider, 0, Qt::AlignVCenter);
  _row->addItem(_gaps[1]);
  _row->addWidget(_pauseButton, 0, Qt::AlignVCenter);
  _row->addItem(_gaps[2]);
  _row->addWidget(_stopButton, 0, Qt::AlignVCenter);

  // The dot blinks and the pill fades in on their own controllers, without a rebuild.
  connect(&_pulse, &QVariantAnimation::valueChanged, _status, [this] { _status->update(); });
  connect(&_entrance, &QVariantAnimation::valueChanged, this, [this] { _applyEntrance(); });

  // Subscribed after the widgets exist, because the callbacks lead into _rebuild, which touches
  // them all.
  _flagSub = _flag->listen([this](bool) { _onSessionChanged(); });
  _activeSub = _session.active->listen([this](bool) { _onSessionChanged(); });
  _pausedSub = _session.paused->listen([this](bool) { _onSessionChanged(); });
  if (_session.watchAccount) _accountSub = _session.watchAccount([this] { _rebuild(); });
  // A recording that is already running sends no change, so the first state is read here. The sync
  // comes first: _rebuild relies on _wasVisible for its size and on the stopwatch for its time.
  _syncSession();
  _rebuild();
}

RecorderPill::~RecorderPill() {
  // These callbacks capture this, so they are cut off before the members they use are destroyed.
  _flagSub.cancel();
  _activeSub.cancel();
  _pausedSub.cancel();
  _accountSub.cancel();
  _refresh.reset();
  _pulse.stop();
  _entrance.stop();
}

QWidget* RecorderPill::statusPart() const { return _status; }

double RecorderPill::pulseOpacity(double value) {
  const double v = std::clamp(value, 0.0, 1.0);
  // Each half of the cycle gets a full ease. At 0.25 the eased half is 0.5 and the opacity 0.65;
  // at 0.5 it reaches 0.3, and at 0.75 it is back at 0.65.
  if (v < 0.5) return 1.0 - 0.7 * easeInOut(v * 2);
  return 0.3 + 0.7 * easeInOut((v - 0.5) * 2);
}

double RecorderPill::dotOpacity() const {
  const bool local = _session.active->value();
  // The paused blink holds its animation at some midway value, so full opacity is returned here
  // instead of that value.
  if (local && _session.paused->value()) return 1.0;
  const QVariant v = _pulse.currentValue();
  return pulseOpacity(v.isValid() ? v.toDouble() : 0.0);
}

// Fits the shadow in paintEvent, which spreads 18 pixels and drops by 12: a settled pill needs
// about 18 at the sides, 6 above and 30 below.
QMargins RecorderPill::shadowMargins() { return {22, 14, 22, 32}; }

QRectF RecorderPill::shapeRect() const {
  if (!_wasVisible) return {};
  const QMargins m = shadowMargins();
  // Follows the body's rise during the entrance: the shape starts 6 pixels low and settles at 0.
  const double shift = (1.0 - easeInOut(_entrance.currentValue().isValid() ? _entrance.currentValue().toDouble() : 1.0)) *
                       kEntranceRise;
  return QRectF(rect()).adjusted(m.left(), m.top(), -m.right(), -m.bottom()).translated(0, shift);
}

QSize RecorderPill::sizeHint() const {
  if (!_wasVisible) return {0, 0};
  const QSize body = _body->sizeHint();
  const QMargins m = shadowMargins();
  return {body.width() + m.left() + m.right(), body.height() + m.top() + m.bottom()};
}

void RecorderPill::_onSessionChanged() {
  _syncSession();
  _rebuild();
}

void RecorderPill::_syncSession() {
  const bool local = _session.active->value();
  const bool flag = _flag->value();
  const bool visible = local || flag;
  const bool flagOnly = flag && !local;
  // A recording known only from the flag has no pause state here and counts as live.
  const bool live = visible && (!local || !_session.paused->value());

  // Starts once, when the flag is first seen without a local recording, and keeps its start
  // through later calls. As soon as that case ends it is cleared, so another such recording counts
  // from zero.
  if (flagOnly && !_stopwatchStart) _stopwatchStart = AppClock::now();
  if (!flagOnly) _stopwatchStart.reset();

  // The entrance plays on the change from hidden to shown. Moving from flag to local recording
  // while visible does not replay it.
  if (visible && !_wasVisible) {
    _entrance.stop();
    _entrance.start();
  }
  _wasVisible = visible;

  if (!visible) {
    _refresh.reset();
  } else if (!_refresh) {
    // An existing timer is kept, so pausing and resuming do not disturb its rhythm. It also runs
    // while paused and ends when the pill hides.
    _refresh = _timers(std::chrono::milliseconds(kRefreshMs), [this] { _rebuild(); });
  }

  if (live) {
    // Pausing keeps the blink's position, and this resumes from it; start is for a blink that has
    // not run yet. Hiding pauses the blink as well.
    if (_pulse.state() == QAbstractAnimation::Paused)
      _pulse.resume();
    else if (_pulse.state() == QAbstractAnimation::Stopped)
      _pulse.start();
  } else if (_pulse.state() == QAbstractAnimation::Running) {
    _pulse.pause();
  }
}

std::chrono::milliseconds RecorderPill::_shownElapsed() const {
  if (_session.active->value()) return _session.elapsed();
  if (!_stopwatchStart) return std::chrono::milliseconds(0);
  // The clamp keeps the time at zero if the clock was set back past the start.
  return std::chrono::milliseconds(std::max<qint64>(0, _stopwatchStart->msecsTo(AppClock::now())));
}

void RecorderPill::_rebuild() {
  const bool local = _session.active->value();
  const bool flagOnly = _flag->value() && !local;
  if (!local && !flagOnly) {
    // Nothing is recorded: the body goes and the size hint is zero. A pill outside a layout has to
    // shrink itself, since nobody else acts on the hint.
    _body->hide();
    updateGeometry();
    const bool laidOut = parentWidget() && parentWidget()->layout() && parentWidget()->layout()->indexOf(this) >= 0;
    if (!laidOut) resize(0, 0);
    update();
    return;
  }
  const AppTheme& theme = AppTheme::of(this);
  const AppColorScheme& scheme = theme.colorScheme;
  const bool paused = local && _session.paused->value();
  _stateColor = paused ? QColor::fromRgba(kAmber) : scheme.primary;

  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(_shownElapsed());
  _timeText = (paused ? l10n::catalogueFor(this).shell_recorderPaused() : l10n::catalogueFor(this).shell_recorderRecording()) + QStringLiteral(" · ") +
              date_fmt::mmss(elapsed);
  // Another account's visit names no patient and can only be stopped.
  const bool another = local && _session.ofAnotherAccount && _session.ofAnotherAccount();
  QString name;
  if (local && !another) {
    // Trimming drops the joining space when one of the names is empty. If both are, the result is
    // empty and the unlinked label below takes over, as it does for a flag-only recording.
    if (const std::optional<Patient> patient = _session.patient())
      name = QString(patient->firstName + QLatin1Char(' ') + patient->lastName).trimmed();
  }
  _nameText = another ? _props.otherAccountLabel : name.isEmpty() ? _props.unlinkedLabel : name;

  QColor waveColor = _stateColor;
  if (_status->hovered()) waveColor.setAlphaF(0.85);
  _wave->setProps({.color = waveColor, .bars = 7, .height = 16, .paused = paused});

  // The buttons and their gaps only for a recording on this device; pause and resume only for the
  // signed-in account's.
  const bool pausable = local && !another;
  // Hidden widgets take no room in the row but spacers do, so their widths follow the buttons. The
  // signed-in account's recording gets 14, 14 and 8; another account's gets 14, 14 and 0; a
  // flag-only one gets zeros.
  const int gaps[] = {kGap, kGap, pausable ? 8 : 0};
  for (int i = 0; i < 3; ++i) _gaps[size_t(i)]->changeSize(local ? gaps[i] : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  // The layout does not notice a spacer's changeSize by itself; without this the body's size hint
  // below could be stale.
  _row->invalidate();
  _divider->setVisible(local);
  _pauseButton->setVisible(pausable);
  _stopButton->setVisible(local);
  QPalette dividerPalette = _divider->palette();
  // The divider fills its background automatically, so the Window role is the colour that shows.
  dividerPalette.setColor(QPalette::Window, scheme.outlineVariant);
  _divider->setPalette(dividerPalette);

  if (local) {
    if (paused) {
      _pauseButton->setProps({.color = QColor::fromRgba(kAmber),
                              .icon = QStringLiteral("mic"),
                              .iconColor = Qt::white,
                              .tooltip = _props.resumeLabel,
                              .onTap = [this] { detach(_session.resume(), "recorder pill: resume"); }});
    } else {
      _pauseButton->setProps({.color = scheme.primary,
                              .icon = QStringLiteral("pause"),
                              .iconColor = Qt::white,
                              .tooltip = _props.pauseLabel,
                              .onTap = [this] { detach(_session.pause(), "recorder pill: pause"); }});
    }
    _stopButton->setProps({.color = scheme.onSurface,
                           .icon = QStringLiteral("stop"),
                           .iconColor = theme.scaffoldBackground,
                           .tooltip = _props.stopLabel,
                           .onTap = [this] { _stop(); },
                           .busy = _stopping});
  }

  const QMargins m = shadowMargins();
  _row->setContentsMargins(18, 10, 12, 10);
  // isHidden asks about the body's own flag, so the test holds even while the pill itself is not
  // on screen.
  if (_body->isHidden()) _body->show();
  const QSize body = _body->sizeHint();
  _status->relayout();
  // The body is not in a layout of the pill, so it is placed by hand at its resting position. The
  // _applyEntrance call further down restores the current offset; without it a refresh during the
  // entrance would make the body jump.
  _body->setGeometry(QRect(QPoint(m.left(), m.top()), body));
  updateGeometry();
  // A floating pill sizes itself; inside a layout the layout does.
  const bool laidOut = parentWidget() && parentWidget()->layout() && parentWidget()->layout()->indexOf(this) >= 0;
  if (!laidOut && size() != sizeHint()) resize(sizeHint());
  _applyEntrance();
  update();
}

void RecorderPill::_applyEntrance() {
  const QVariant v = _entrance.currentValue();
  // Outside a running entrance the progress counts as 1, so a rebuild of a settled pill neither
  // shifts nor fades it.
  const double e = easeInOut(v.isValid() && _entrance.state() == QAbstractAnimation::Running ? v.toDouble() : 1.0);
  const QMargins m = shadowMargins();
  _body->move(m.left(), m.top() + int(std::round((1.0 - e) * kEntranceRise)));
  if (e < 1.0) {
    if (!_fade) {
      // Created when the fade first needs it; setGraphicsEffect takes ownership, so _fade has to
      // be cleared whenever the effect is removed.
      _fade = new QGraphicsOpacityEffect(this);
      setGraphicsEffect(_fade);
    }
    _fade->setOpacity(e);
  } else if (_fade) {
    setGraphicsEffect(nullptr);  // deletes the effect: a settled pill draws directly
    _fade = nullptr;
  }
  update();
}

void RecorderPill::paintEvent(QPaintEvent*) {
  if (!_wasVisible || _body->isHidden()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
  // Taken from the body's geometry, so the outline and shadow move with the entrance. The inset is
  // half the 1.5 pixel pen, which keeps the stroke inside the body.
  const QRectF shape = QRectF(_body->geometry()).adjusted(0.75, 0.75, -0.75, -0.75);
  const double radius = shape.height() / 2;
  QPainterPath path;
  path.addRoundedRect(shape, radius, radius);

  live_views::paintShadow(p, path, QColor(31, 25, 22, int(0.22 * 255)), 12, 36);
  QColor halo = scheme.primary;
  halo.setAlphaF(scheme.isDark() ? 0.18 : 0.12);
  QPainterPath haloPath;
  haloPath.addRoundedRect(shape.adjusted(-4, -4, 4, 4), radius + 4, radius + 4);
  p.setPen(Qt::NoPen);
  p.setBrush(halo);
  // Subtracting the pill leaves a ring 4 pixels wide around it.
  p.drawPath(haloPath.subtracted(path));

  p.setBrush(scheme.surface);
  p.setPen(QPen(_stateColor, 1.5));
  p.drawPath(path);
}

void RecorderPill::_stop() {
  if (_stopping) return;
  // Set before the rebuild, which turns it into the stop button's busy state; the check above
  // drops a second call until _runStop clears it.
  _stopping = true;
  _rebuild();
  // Passes copies of the session's stop and the two callbacks together with a guarded pointer, so
  // the coroutine does not depend on the pill's members.
  detach(_runStop(QPointer<RecorderPill>(this), _session.stop, _props.onStopped, _props.onStopFailed),
         "recorder pill: stop");
}

Task<void> RecorderPill::_runStop(QPointer<RecorderPill> self, std::function<Task<bool>()> stop,
                                  std::function<void(bool)> onStopped,
                                  std::function<void(const QString&)> onStopFailed) {
  // Everything after the wait goes through copies: the shell usually removes the pill as soon as
  // the recording flag falls, long before the stop has finished.
  bool forAnotherAccount = false;
  try {
    // Called inside the try, so a failure thrown before a task is even returned is reported the
    // same way.
    Task<bool> stopping = stop();
    forAnotherAccount = co_await std::move(stopping);
  } catch (...) {
    const QString error = describeError(std::current_exception());
    qCWarning(lcShell).noquote() << QStringLiteral("Recorder pill stop failed: ") + error;
    // QPointer turns null when the pill is deleted. If it still exists, clearing the flag makes
    // the stop button usable again for another try.
    if (self) {
      self->_stopping = false;
      self->_rebuild();
    }
    if (onStopFailed) onStopFailed(error);
    co_return;
  }
  // The callback may remove the pill, so self is tested after it, not before.
  if (onStopped) onStopped(forAnotherAccount);
  if (self) {
    self->_stopping = false;
    self->_rebuild();
  }
}

RecorderPill::RoundButton::RoundButton(Props props, QWidget* parent)
    : QWidget(parent), _spinner(new KvSpinner({.color = QColor(Qt::white), .size = 20, .strokeWidth = 2}, this)) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_Hover);
  // Centres the 20 pixel spinner in the 38 pixel button, 9 from each edge, where paintEvent
  // otherwise draws the icon.
  _spinner->setGeometry((kSize - 20) / 2, (kSize - 20) / 2, 20, 20);
  _spinner->hide();
  setProps(std::move(props));
}

void RecorderPill::RoundButton::setProps(Props props) {
  _props = std::move(props);
  setToolTip(_props.tooltip);
  // _rebuild calls this twice a second, so the spinner gets new props only while busy and only
  // when its colour differs.
  if (_props.busy && _spinner->props().color.resolve(this) != _props.iconColor)
    _spinner->setProps({.color = _props.iconColor, .size = 20, .strokeWidth = 2});
  _spinner->setVisible(_props.busy);
  update();
}

void RecorderPill::RoundButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(_hovered ? 0.85 : 1.0);
  p.setPen(Qt::NoPen);
  p.setBrush(_props.color);
  p.drawEllipse(QRectF(rect()));
  // While busy the icon is left out, because the spinner occupies the same square.
  if (!_props.busy && !_props.icon.isEmpty())
    material_symbols::paint(p, QRectF((kSize - 20) / 2.0, (kSize - 20) / 2.0, 20, 20), _props.icon, _props.iconColor);
}

void RecorderPill::RoundButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  // A busy button ignores clicks but still shows its hover and tooltip.
  if (_props.busy || !_props.onTap) return;
  _props.onTap();
}

void RecorderPill::RoundButton::enterEvent(QEnterEvent*) {
  _hovered = true;
  update();
}

void RecorderPill::RoundButton::leaveEvent(QEvent*) {
  _hovered = false;
  update();
}
