/*
 * Draws the playback controls of one recording as a single row in a rounded box. What it shows is
 * fixed by the constructor's props, with no setters, so a change of playing, loading or time needs
 * a new strip. The button plays nothing itself: a click only runs the caller's callback.
 */
#include "recordings/views/recordings_audio_strip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "ui/kv/kv_color.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_spinner.h"
#include "ui/kv/kv_wave.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/material_symbols.h"
#include "ui/theme/symbol_icons.h"

namespace {

constexpr double kIconSize = 22;

// The strip's time label: the monospaced style at 13 px in the muted colour, on one line.
class TimeLabel : public QWidget {
 public:
  explicit TimeLabel(QString text) : _text(std::move(text)) {
    setFont(KVText::mono(RecordingsAudioStrip::kTimeSize).font(font()));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  // With the fixed size policy the label is just as wide as its text, which leaves the rest of the
  // row to the wave.
  QSize sizeHint() const override {
    const QFontMetrics m(font());
    return {m.horizontalAdvance(_text), m.height()};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(KvTokens::of(this).mutedText);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, _text);
  }

 private:
  QString _text;
};

}  // namespace

RecordingsPlayButton::RecordingsPlayButton(bool playing, bool loading, QWidget* parent)
    : QAbstractButton(parent), _playing(playing), _loading(loading) {
  setCursor(Qt::PointingHandCursor);
  setFixedSize(kSize, kSize);
  const AppLocalizations& l10n = l10n::catalogueFor(parent ? parent : this);
  setToolTip(playing ? l10n.recordings_frame_pause() : l10n.recordings_frame_play());
  if (_loading) {
    // A child widget centred by hand: (40 - 18) / 2 = 11 px from the left and the top.
    _spinner = new KvSpinner({.color = QColor(Qt::white), .size = 18, .strokeWidth = 3}, this);
    _spinner->move((kSize - 18) / 2, (kSize - 18) / 2);
  }
}

void RecordingsPlayButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(KvTokens::of(this).accent);
  p.drawEllipse(rect());
  // The spinner stands on the accent circle in place of the icon.
  if (_loading) return;
  const QRectF icon((kSize - kIconSize) / 2, (kSize - kIconSize) / 2, kIconSize, kIconSize);
  material_symbols::paint(p, icon, _playing ? kPauseIcon : kPlayIcon, Qt::white, layoutDirection(), true);
}

RecordingsAudioStrip::RecordingsAudioStrip(Props props, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 16, 10);
  row->setSpacing(14);
  if (props.onPlayPause) {
    // The button's constructor looks up the tooltip language through its parent, so it is made
    // under the strip's parent and then moved into the strip.
    _play = new RecordingsPlayButton(props.playing, props.loading, parent);
    _play->setParent(this);
    connect(_play, &QAbstractButton::clicked, this, [cb = props.onPlayPause] { cb(); });
    row->addWidget(_play, 0, Qt::AlignVCenter);
  }
  // The seed is held to 0-255: 300 becomes 255 and -5 becomes 0.
  _wave = new KvStaticWave({.color = &KvTokens::accent,
                            .bars = kBars,
                            .height = kWaveHeight,
                            .pattern = qBound(0, props.waveSeed, 255),
                            .animate = props.playing});
  _wave->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  row->addWidget(_wave, 1, Qt::AlignVCenter);
  _timeText = props.timeLabel;
  _time = new TimeLabel(props.timeLabel);
  row->addWidget(_time, 0, Qt::AlignVCenter);
}

void RecordingsAudioStrip::paintEvent(QPaintEvent*) {
  const KvTokens& tokens = KvTokens::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half pixel inset keeps the 1 px outline, which is drawn centred on the edge, wholly inside
  // the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(tokens.line, 1));
  p.setBrush(tokens.raisedSurface);
  p.drawRoundedRect(box, kRadius, kRadius);
}
