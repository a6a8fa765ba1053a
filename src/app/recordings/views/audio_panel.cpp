/*
 * Builds the player's widgets once in the constructor and afterwards only pushes values into them.
 * State flows one way: the bound controller signals a change, bindTo's listener takes a snapshot
 * with propsOf, setProps stores it, and apply turns it into visibility, enabled states, texts and
 * slider values. User input flows back through the functions held in _props, which propsOf points
 * at the controller. A palette or language change runs apply again on the stored props.
 */
#include "recordings/views/audio_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/text/date_fmt.h"
#include "recordings/recording_detail_audio_controller.h"
#include "ui/kv/kv_paint.h"
#include "ui/kv/kv_spinner.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/symbol_icons.h"

namespace {

constexpr SymbolIcon kStopIcon{0xE047};   // stop

QString timeText(std::chrono::milliseconds span) {
  return date_fmt::hhmmssOrMmss(std::chrono::duration_cast<std::chrono::microseconds>(span));
}

// A pixelSize of 0 keeps the label's own size and only slants the text.
void setItalic(QLabel* label, int pixelSize) {
  QFont font = label->font();
  font.setItalic(true);
  if (pixelSize > 0) font.setPixelSize(pixelSize);
  label->setFont(font);
}

}  // namespace

// ---- Buttons ----

AudioPanelButton::AudioPanelButton(SymbolIcon icon, QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _spinner(new KvSpinner({.size = 20, .strokeWidth = 2}, this)) {
  setFixedSize(kSize, kSize);
  setCursor(Qt::PointingHandCursor);
  // The button has no layout, so the 20 px spinner is centred by hand: (36 - 20) / 2 = 8 px from
  // the left and the top, the same square in which paintEvent draws the icon.
  _spinner->move((kSize - 20) / 2, (kSize - 20) / 2);
  _spinner->hide();
}

// The repaint is needed as well as the spinner, because paintEvent leaves the icon out while busy.
void AudioPanelButton::setBusy(bool busy) {
  if (_busy == busy) return;
  _busy = busy;
  _spinner->setVisible(busy);
  update();
}

void AudioPanelButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const KvTokens& t = KvTokens::of(this);
  const bool hovered = isEnabled() && underMouse();
  kv_paint::paintBox(p, QRectF(0, 0, kSize, kSize), 12, hovered ? t.raisedSurface : t.surface, t.line, 1);
  if (_busy) return;
  const double glyph = 20;
  const QRectF icon((kSize - glyph) / 2, (kSize - glyph) / 2, glyph, glyph);
  material_symbols::paint(p, icon, _icon, isEnabled() ? t.text : t.mutedText, layoutDirection());
}

// ---- Panel ----

AudioPanel::AudioPanel(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(0);

  _loadingSpinner = new KvSpinner({}, this);
  column->addWidget(_loadingSpinner, 0, Qt::AlignHCenter);
  _message = new QLabel(this);
  _message->setTextFormat(Qt::PlainText);
  _message->setWordWrap(true);
  setItalic(_message, 0);
  column->addWidget(_message);

  _player = new QWidget(this);
  auto* playerColumn = new QVBoxLayout(_player);
  playerColumn->setContentsMargins(0, 0, 0, 0);
  playerColumn->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  _play = new AudioPanelButton(kPlayIcon, _player);
  _pause = new AudioPanelButton(kPauseIcon, _player);
  _stop = new AudioPanelButton(kStopIcon, _player);
  _positionText = new QLabel(_player);
  _positionText->setTextFormat(Qt::PlainText);
  _durationText = new QLabel(_player);
  _durationText->setTextFormat(Qt::PlainText);
  row->addWidget(_play);
  row->addWidget(_pause);
  row->addWidget(_stop);
  row->addSpacing(8);
  row->addWidget(_positionText);
  row->addStretch(1);
  row->addWidget(_durationText);
  playerColumn->addLayout(row);

  _slider = new QSlider(Qt::Horizontal, _player);
  // With tracking on, valueChanged fires while the handle is being dragged; onUpdateSeek depends
  // on that.
  _slider->setTracking(true);
  playerColumn->addWidget(_slider);
  playerColumn->addSpacing(4);
  _progress = new QProgressBar(_player);
  // A thousand steps let the bar move in tenths of a percent: a progress of 0.375 becomes 375.
  _progress->setRange(0, 1000);
  _progress->setTextVisible(false);
  _progress->setFixedHeight(4);
  playerColumn->addWidget(_progress);
  playerColumn->addSpacing(4);
  _download = new QLabel(_player);
  _download->setTextFormat(Qt::PlainText);
  _download->setWordWrap(true);
  setItalic(_download, 13);
  playerColumn->addWidget(_download);
  column->addWidget(_player);

  // The handlers look their action up in _props at the moment of the click, so setProps can swap
  // the actions without reconnecting. The check matters because calling an empty std::function
  // throws.
  connect(_play, &QAbstractButton::clicked, this, [this] {
    if (_props.onPlay) _props.onPlay();
  });
  connect(_pause, &QAbstractButton::clicked, this, [this] {
    if (_props.onPause) _props.onPause();
  });
  connect(_stop, &QAbstractButton::clicked, this, [this] {
    if (_props.onStop) _props.onStop();
  });
  connect(_slider, &QSlider::sliderPressed, this, [this] {
    if (_props.onBeginSeek) _props.onBeginSeek(_slider->value());
  });
  // Only changes made while the handle is held count as a seek; the slider's value also changes
  // for other reasons.
  connect(_slider, &QSlider::valueChanged, this, [this](int value) {
    if (_slider->isSliderDown() && _props.onUpdateSeek) _props.onUpdateSeek(value);
  });
  connect(_slider, &QSlider::sliderReleased, this, [this] {
    if (_props.onEndSeek) _props.onEndSeek(_slider->value());
  });
  // Without this first call the loading spinner, the message and the player would all show at
  // once. The default props have no audio location, so a new panel shows the "unavailable"
  // message.
  apply();
}

// The progress is a fraction, clamped and then rounded: 0.426 gives " (43%)" and 1.2 gives "
// (100%)". The number is filled into the suffix alone, so a percent sign in the base text is left
// untouched.
QString AudioPanel::downloadText(const QString& base, std::optional<double> progress) {
  if (!progress) return base;
  const int percent = int(std::lround(std::clamp(*progress * 100.0, 0.0, 100.0)));
  return base + QStringLiteral(" (%1%)").arg(percent);
}

void AudioPanel::setProps(Props props) {
  _props = std::move(props);
  apply();
}

// Colours and translated texts were copied into the labels by apply, so they have to be fetched
// again when the theme or the language changes.
void AudioPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange) apply();
  QWidget::changeEvent(event);
}

void AudioPanel::apply() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const KvTokens& t = KvTokens::of(this);
  QPalette muted = _message->palette();
  muted.setColor(QPalette::WindowText, t.mutedText);
  _message->setPalette(muted);
  _download->setPalette(muted);

  // Exactly one of the three views shows. Loading wins over an error, and an error hides the
  // player even when an audio location is known.
  const bool showMessage = !_props.loading && (_props.error || !_props.audioLocation);
  const bool showPlayer = !_props.loading && !showMessage;
  _loadingSpinner->setVisible(_props.loading);
  _message->setVisible(showMessage);
  _player->setVisible(showPlayer);
  if (showMessage) _message->setText(_props.error ? *_props.error : l10n.recordings_audio_unavailable());
  // The hidden player keeps its old values; the next apply that shows it sets them anew.
  if (!showPlayer) return;

  using S = AudioPlayerState;
  const S state = _props.state;
  const bool playing = state == S::playing;
  // A finished playback can be played again. While the audio is being prepared play is disabled,
  // so a second click cannot start it twice.
  const bool canPlay = (state == S::paused || state == S::stopped || state == S::completed) && !_props.preparing;
  const bool canPause = playing;
  // Paused at 0 ms there is nothing to go back from, so stop stays disabled.
  const bool canStop = (playing || state == S::paused) && _props.position.count() > 0;
  _play->setEnabled(canPlay);
  _play->setBusy(_props.preparing);
  _play->setToolTip(canPlay ? l10n.recordings_audio_play() : l10n.recordings_audio_playDisabled());
  _pause->setEnabled(canPause);
  _pause->setToolTip(canPause ? l10n.recordings_audio_pause() : l10n.recordings_audio_pauseDisabled());
  _stop->setEnabled(canStop);
  _stop->setToolTip(canStop ? l10n.recordings_audio_stop() : l10n.recordings_audio_stopDisabled());
  _positionText->setText(timeText(_props.position));
  _durationText->setText(timeText(_props.duration));

  // The slider works in int milliseconds. An unknown length of 0 becomes a range of 0 to 1, a
  // length beyond the int limit is cut to it, and a position past the end is held at the end:
  // 90250 ms of 90000 ms gives 90000.
  const qint64 total = std::max<qint64>(_props.duration.count(), 1);
  const int totalMs = int(std::min<qint64>(total, std::numeric_limits<int>::max()));
  const int value = int(std::clamp<qint64>(_props.position.count(), 0, totalMs));
  {
    // A shorter range can move the value by itself; unblocked, that would be reported as a seek if
    // it happened during a drag.
    const QSignalBlocker block(_slider);
    _slider->setRange(0, totalMs);
    // During a drag the handle belongs to the user; playback must not pull it back.
    if (!_slider->isSliderDown()) _slider->setValue(value);
  }
  _slider->setEnabled(_props.duration.count() > 0);

  // The bar needs a known progress; without one, only the download text shows while preparing.
  _progress->setVisible(_props.preparing && _props.downloadProgress.has_value());
  if (_props.downloadProgress) _progress->setValue(int(std::lround(std::clamp(*_props.downloadProgress, 0.0, 1.0) * 1000)));
  _download->setVisible(_props.preparing);
  if (_props.preparing) _download->setText(downloadText(l10n.recordings_audio_downloading(), _props.downloadProgress));
}

AudioPanel::Props AudioPanel::propsOf(RecordingDetailAudioController* c) {
  Props p;
  p.loading = c->loading();
  p.error = c->error();
  p.audioLocation = c->downloadUrl();
  p.duration = c->duration();
  p.position = c->position();
  p.state = c->playerState();
  p.preparing = c->starting();
  p.downloadProgress = c->downloadProgress();
  // The props, and copies of them, can outlive the controller, so the actions hold a guarded
  // pointer and do nothing once it is gone.
  QPointer<RecordingDetailAudioController> guarded(c);
  p.onPlay = [guarded] {
    if (guarded) guarded->playOrResume();
  };
  p.onPause = [guarded] {
    if (guarded) guarded->pause();
  };
  p.onStop = [guarded] {
    if (guarded) guarded->stop();
  };
  p.onBeginSeek = [guarded](double v) {
    if (guarded) guarded->beginSeek(v);
  };
  p.onUpdateSeek = [guarded](double v) {
    if (guarded) guarded->updateSeek(v);
  };
  p.onEndSeek = [guarded](double v) {
    if (guarded) guarded->endSeek(v);
  };
  return p;
}

// Rebinding first cuts the old controller's signals, so two controllers never feed one panel. A
// null controller only ends the following: the last props stay on display.
void AudioPanel::bindTo(RecordingDetailAudioController* controller) {
  if (_bound) disconnect(_bound, nullptr, this, nullptr);
  _bound = controller;
  if (!controller) return;
  connect(controller, &RecordingDetailAudioController::changed, this, [this] {
    if (_bound) setProps(propsOf(_bound));
  });
  setProps(propsOf(controller));
}
