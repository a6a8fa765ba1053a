/*
 * Shows the microphone test as a sentence to read aloud, a live band and one row per distance, and
 * draws all of it from the state of the controller it owns. A press on a row's button goes through
 * pressed to the controller, whose changed signal leads back to sync, which brings band, rows and
 * messages in line with that state. Texts and styles that do not depend on a take are set apart,
 * in applyTexts and applyStyles. After a change of language or theme sync has to follow them,
 * because it sets the remaining texts and colours.
 */
#include "onboarding/mic_test_step.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/kv/kv_color.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/settings_kit/settings_glyph.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/symbol_icons.h"
#include "ui/theme/text_style.h"
#include "ui/widgets/live_pcm_waveform.h"
#include "ui/widgets/view_helpers.h"

namespace {

constexpr SymbolIcon kVolumeDown{0xE04D};   // volume_down
constexpr SymbolIcon kWarning{0xE002};      // warning
constexpr SymbolIcon kMicOff{0xE02B};       // mic_off

constexpr int kSemiBold = 600;

// Untranslated, because the names become part of object names such as "micTestRow_close", which
// the style sheets in applyStyles select by.
QString phaseName(MicTestPhase phase) {
  switch (phase) {
    case MicTestPhase::close: return QStringLiteral("close");
    case MicTestPhase::normal: return QStringLiteral("normal");
    case MicTestPhase::far: return QStringLiteral("far");
  }
  return {};
}

// The distance after the dash ("about 1 m") stays whole on one line, so that a narrow row breaks
// after the dash rather than between a number and its unit.
QString withDistanceKeptWhole(const QString& text) {
  // With "Normal — about 1 m" the dash is found at 6 and the distance starts at 9; the two spaces
  // in "about 1 m" become no-break spaces, while the one after the dash stays an ordinary space
  // where the line may break. A text without the dash comes back unchanged.
  const QString dash = QStringLiteral(" \u2014 ");
  const qsizetype at = text.lastIndexOf(dash);
  if (at < 0) return text;
  QString distance = text.mid(at + dash.size());
  distance.replace(QLatin1Char(' '), QChar(0x00A0));
  return text.left(at + dash.size()) + distance;
}

QString phaseLabel(const AppLocalizations& l10n, MicTestPhase phase) {
  switch (phase) {
    case MicTestPhase::close: return l10n.mic_test_phaseClose();
    case MicTestPhase::normal: return l10n.mic_test_phaseNormal();
    case MicTestPhase::far: return l10n.mic_test_phaseFar();
  }
  return {};
}

QString verdictText(const AppLocalizations& l10n, MicTestVerdict verdict) {
  switch (verdict) {
    case MicTestVerdict::good: return l10n.mic_test_verdictGood();
    case MicTestVerdict::tooQuiet: return l10n.mic_test_verdictTooQuiet();
    case MicTestVerdict::clipping: return l10n.mic_test_verdictClipping();
    case MicTestVerdict::noSignal: return l10n.mic_test_verdictNoSignal();
  }
  return {};
}

SymbolIcon verdictIcon(MicTestVerdict verdict) {
  switch (verdict) {
    case MicTestVerdict::good: return kCheckCircle;
    case MicTestVerdict::tooQuiet: return kVolumeDown;
    case MicTestVerdict::clipping: return kWarning;
    case MicTestVerdict::noSignal: return kMicOff;
  }
  return {};
}

// The row's button as the take's state asks for it: filled "Record", tonal "Listening…", outlined "Redo".
enum class ButtonKind { record, listening, redo };

// The values of the "variant" property; they have to match the selectors in buttonSheet letter for
// letter, or the button loses its fill and border.
QString variantOf(ButtonKind kind) {
  switch (kind) {
    case ButtonKind::record: return QStringLiteral("filled");
    case ButtonKind::listening: return QStringLiteral("tonal");
    case ButtonKind::redo: return QStringLiteral("outlined");
  }
  return {};
}

// The rules for disabled buttons have to stay last: `:disabled` weighs as much as `[variant=...]`
// in a selector, so between the two the later rule wins. The radius of 18px is half the fixed
// height of 36px, which makes the ends round.
QString buttonSheet(const AppColorScheme& cs) {
  const QColor disabledText = kvWithOpacity(cs.onSurface, 0.38);
  const QColor disabledFill = kvWithOpacity(cs.onSurface, 0.12);
  return QStringLiteral(
             "QPushButton { border-radius: 18px; padding: 0 18px; min-height: 36px; max-height: 36px; font-weight: 600; }"
             "QPushButton[variant=\"filled\"] { background: %1; color: %2; border: none; }"
             "QPushButton[variant=\"tonal\"] { background: %3; color: %4; border: none; }"
             "QPushButton[variant=\"outlined\"] { background: transparent; color: %1; border: 1px solid %5; }"
             "QPushButton:disabled { color: %6; }"
             "QPushButton[variant=\"filled\"]:disabled, QPushButton[variant=\"tonal\"]:disabled { background: %7; }"
             "QPushButton[variant=\"outlined\"]:disabled { border-color: %7; }")
      .arg(cssRgba(cs.primary), cssRgba(cs.onPrimary), cssRgba(cs.secondaryContainer), cssRgba(cs.onSecondaryContainer),
           cssRgba(cs.outline), cssRgba(disabledText), cssRgba(disabledFill));
}

}  // namespace

// ---- level bar ----

MicLevelBar::MicLevelBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("micTestLevelBar"));
  setFixedHeight(6);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MicLevelBar::setLevel(double level) {
  // Clamped, because paintEvent multiplies the track's width by the value and a level above 1
  // would make the fill wider than the track. An unchanged value causes no repaint.
  const double clamped = std::clamp(level, 0.0, 1.0);
  if (clamped == _value) return;
  _value = clamped;
  update();
}

QColor MicLevelBar::barColor() const {
  // The same limit as in the verdict, so the bar takes the error colour at the very level that
  // will have the take rated as clipping.
  return _value >= MicTestPhaseResult::kClippingFrom ? AppTheme::of(this).colorScheme.error : QColor::fromRgba(kGreen);
}

void MicLevelBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QRectF track(rect());
  QPainterPath clip;
  clip.addRoundedRect(track, 4, 4);
  // The clip rounds track and fill together, so that a short fill follows the rounded end of the
  // track while its moving edge stays straight.
  p.setClipPath(clip);
  p.fillRect(track, AppTheme::of(this).colorScheme.surfaceContainerHighest);
  QRectF fill = track;
  fill.setWidth(track.width() * _value);
  // In a right-to-left layout the bar grows from the right: at level 0.25 on a track 200 wide the
  // fill is 50 wide and covers 150 to 200.
  if (layoutDirection() == Qt::RightToLeft) fill.moveRight(track.right());
  p.fillRect(fill, barColor());
}

// ---- step ----

MicTestStep::MicTestStep(MicTestController::Services services, QWidget* parent)
    : QWidget(parent), _controller(new MicTestController(std::move(services), this)) {
  setObjectName(QStringLiteral("micTestStep"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  _sentenceBox = new QFrame(this);
  _sentenceBox->setObjectName(QStringLiteral("micTestSentenceBox"));
  auto* sentenceLayout = new QVBoxLayout(_sentenceBox);
  sentenceLayout->setContentsMargins(12, 12, 12, 12);
  _sentence = new QLabel(_sentenceBox);
  _sentence->setObjectName(QStringLiteral("micTestSentence"));
  _sentence->setTextFormat(Qt::PlainText);
  _sentence->setWordWrap(true);
  sentenceLayout->addWidget(_sentence);
  column->addWidget(_sentenceBox);
  column->addSpacing(12);

  _live = new QWidget(this);
  _live->setObjectName(QStringLiteral("micTestLive"));
  _liveLayout = new QVBoxLayout(_live);
  // The gap below the band is a margin inside it, not spacing in the column, so that it vanishes
  // with the band when that is hidden. The two labels further down carry their upper gap in the
  // same way.
  _liveLayout->setContentsMargins(0, 0, 0, 12);
  _liveLayout->setSpacing(4);
  _levelBar = new MicLevelBar(_live);
  _liveLayout->addWidget(_levelBar);
  _live->hide();
  column->addWidget(_live);

  auto* rows = new QVBoxLayout();
  rows->setSpacing(8);
  for (const MicTestPhase phase : kMicTestPhases) buildRow(phase, rows);
  column->addLayout(rows);

  _unavailable = new QLabel(this);
  _unavailable->setObjectName(QStringLiteral("micTestUnavailable"));
  _unavailable->setTextFormat(Qt::PlainText);
  _unavailable->setWordWrap(true);
  _unavailable->setContentsMargins(0, 12, 0, 0);
  _unavailable->hide();
  column->addWidget(_unavailable);

  _summary = new QLabel(this);
  _summary->setObjectName(QStringLiteral("micTestSummary"));
  _summary->setTextFormat(Qt::PlainText);
  _summary->setWordWrap(true);
  _summary->setContentsMargins(0, 12, 0, 0);
  _summary->hide();
  column->addWidget(_summary);

  // Connected only once all widgets exist, since sync reaches into every row, the band and both
  // labels.
  connect(_controller, &MicTestController::changed, this, &MicTestStep::sync);
  applyTexts();
  applyStyles();
  sync();
}

// The controller is a child object and is deleted only in the base class destructor, when the
// members of the step are already gone. Disposing it here stops its signals before that, so that
// sync cannot run on a half-destroyed step.
MicTestStep::~MicTestStep() { _controller->dispose(); }

// Fills the phase's slot in _rows; applyTexts, applyStyles and sync use these pointers without a
// check, so each phase needs its row before the first of them runs.
void MicTestStep::buildRow(MicTestPhase phase, QVBoxLayout* into) {
  Row& row = _rows[index(phase)];
  row.frame = new QFrame(this);
  row.frame->setObjectName(QStringLiteral("micTestRow_") + phaseName(phase));
  auto* line = new QHBoxLayout(row.frame);
  line->setContentsMargins(12, 8, 12, 8);
  line->setSpacing(12);

  auto* left = new QVBoxLayout();
  left->setSpacing(2);
  row.label = new QLabel(row.frame);
  row.label->setObjectName(QStringLiteral("micTestPhaseLabel"));
  row.label->setTextFormat(Qt::PlainText);
  row.label->setWordWrap(true);
  left->addWidget(row.label);

  row.verdictLine = new QWidget(row.frame);
  auto* verdictLayout = new QHBoxLayout(row.verdictLine);
  verdictLayout->setContentsMargins(0, 0, 0, 0);
  verdictLayout->setSpacing(6);
  // The icon given here is only a starting value: the verdict line stays hidden until sync has a
  // result and sets the matching icon and colour.
  row.icon = new SettingsGlyph({.icon = kCheckCircle, .color = QColor::fromRgba(MicLevelBar::kGreen), .size = 15},
                               row.verdictLine);
  row.icon->setObjectName(QStringLiteral("micTestVerdictIcon"));
  verdictLayout->addWidget(row.icon, 0, Qt::AlignTop);
  row.verdict = new QLabel(row.verdictLine);
  row.verdict->setObjectName(QStringLiteral("micTestVerdict"));
  row.verdict->setTextFormat(Qt::PlainText);
  row.verdict->setWordWrap(true);
  verdictLayout->addWidget(row.verdict, 1);
  row.verdictLine->hide();
  left->addWidget(row.verdictLine);
  line->addLayout(left, 1);

  row.button = new QPushButton(row.frame);
  row.button->setObjectName(QStringLiteral("micTestButton_") + phaseName(phase));
  row.button->setCursor(Qt::PointingHandCursor);
  // The phase is captured by value, as the parameter is gone by the time of a click.
  connect(row.button, &QPushButton::clicked, this, [this, phase] { pressed(phase); });
  line->addWidget(row.button, 0, Qt::AlignVCenter);
  into->addWidget(row.frame);
}

void MicTestStep::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    applyTexts();
    sync();
  } else if (event->type() == QEvent::PaletteChange && !_styling) {
    // Setting fonts and style sheets can itself bring about a palette change; _styling keeps such
    // an event from starting applyStyles again from within. The sync afterwards renews the theme
    // colours of the verdict icons and the summary.
    applyStyles();
    sync();
  }
}

void MicTestStep::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Made before it was placed, the step may have taken the language and theme of no window.
  applyTexts();
  applyStyles();
  sync();
}

void MicTestStep::applyTexts() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  // Only the texts that stay the same whatever the takes do; those of the buttons, verdicts and
  // summary depend on the controller and are set in sync.
  _sentence->setText(l10n.mic_test_sampleSentence());
  for (const MicTestPhase phase : kMicTestPhases)
    _rows[index(phase)].label->setText(withDistanceKeptWhole(phaseLabel(l10n, phase)));
  _unavailable->setText(l10n.mic_test_unavailable());
}

void MicTestStep::applyStyles() {
  _styling = true;
  const AppTheme& theme = AppTheme::of(this);
  const AppColorScheme& cs = theme.colorScheme;
  _sentenceBox->setStyleSheet(QStringLiteral("QFrame#micTestSentenceBox { background: %1; border-radius: 12px; }")
                                  .arg(cssRgba(cs.surfaceContainerHighest)));
  QFont italic = TextStyle{.fontSize = 13, .color = cs.onSurfaceVariant}.font(theme.defaultFont());
  italic.setItalic(true);
  _sentence->setFont(italic);
  TextStyle{.color = cs.onSurfaceVariant}.applyTo(_sentence);
  const QString sheet = buttonSheet(cs);
  for (Row& row : _rows) {
    // Selected by object name, because QLabel derives from QFrame: a plain QFrame rule would draw
    // the border around the labels in the row as well.
    row.frame->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 12px; }")
                                 .arg(row.frame->objectName(), cssRgba(cs.outlineVariant)));
    TextStyle{.fontSize = 13.5, .fontWeight = kSemiBold, .color = cs.onSurface}.applyTo(row.label);
    TextStyle{.fontSize = 12, .color = cs.onSurfaceVariant}.applyTo(row.verdict);
    row.button->setStyleSheet(sheet);
  }
  // The summary is missing here on purpose of its colour: that depends on the results, so sync
  // styles it.
  TextStyle{.fontSize = 12.5, .color = cs.error}.applyTo(_unavailable);
  _styling = false;
}

void MicTestStep::sync() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const AppTheme& theme = AppTheme::of(this);
  const MicTestController& c = *_controller;
  // A take that is still starting has no active phase yet, so both have to be asked for the
  // buttons to be locked during the permission question too.
  const bool busy = c.activePhase().has_value() || c.isStarting();

  // The waveform lives for one take: a new take starts with an empty band.
  if (c.activePhase()) {
    // The controller notifies at every chunk, so this runs many times during a take and must not
    // make a second waveform.
    if (!_waveform) {
      _waveform = new LivePcmWaveform({.stream = c.liveChunks(), .height = 44, .maxBars = 64}, _live);
      _waveform->setObjectName(QStringLiteral("micTestWaveform"));
      // Position 0 puts the waveform above the level bar, which stays in the layout from take to
      // take.
      _liveLayout->insertWidget(0, _waveform);
    }
    _levelBar->setLevel(c.level());
    _live->show();
  } else {
    if (_waveform) delete _waveform.data();
    _levelBar->setLevel(c.level());
    _live->hide();
  }

  for (const MicTestPhase phase : kMicTestPhases) {
    Row& row = _rows[index(phase)];
    const std::optional<MicTestPhaseResult> result = c.resultFor(phase);
    ButtonKind kind = ButtonKind::record;
    // The running take comes before a stored result, so its button offers to stop even if the
    // phase still had a verdict.
    if (c.activePhase() == phase) kind = ButtonKind::listening;
    else if (result) kind = ButtonKind::redo;
    const QString text = kind == ButtonKind::listening ? l10n.mic_test_listening()
                         : kind == ButtonKind::redo    ? l10n.mic_test_redo()
                                                       : l10n.mic_test_record();
    row.button->setText(text);
    const QString variant = variantOf(kind);
    // Qt does not apply property selectors again when a dynamic property changes, hence the
    // unpolish and polish. The comparison spares the button that work at every chunk.
    if (row.button->property("variant").toString() != variant) {
      row.button->setProperty("variant", variant);
      row.button->style()->unpolish(row.button);
      row.button->style()->polish(row.button);
    }
    // While a close take runs, its own button stays enabled to end it and the other two are
    // locked; while a take is only starting, all three are locked.
    row.button->setEnabled(kind == ButtonKind::listening || !busy);

    if (result) {
      const MicTestVerdict verdict = result->verdict();
      const bool good = verdict == MicTestVerdict::good;
      row.icon->setProps({.icon = verdictIcon(verdict),
                          .color = good ? QColor::fromRgba(MicLevelBar::kGreen) : theme.colorScheme.error,
                          .size = 15});
      row.icon->setProperty("verdict", static_cast<int>(verdict));
      row.verdict->setText(verdictText(l10n, verdict));
      row.verdictLine->show();
    } else {
      row.verdictLine->hide();
    }
  }

  // Stays visible after a refused permission or a failed start until the next startTake clears the
  // flag.
  _unavailable->setVisible(c.microphoneUnavailable());

  // Needs a result for all three phases, so redoing one of them hides the summary until that take
  // has been stored again.
  if (c.allPhasesDone()) {
    const bool allGood = c.allPhasesGood();
    _summary->setText(allGood ? l10n.mic_test_summaryAllGood() : l10n.mic_test_summaryOtherwise());
    TextStyle{.fontSize = 12.5,
              .fontWeight = kSemiBold,
              .color = allGood ? QColor::fromRgba(MicLevelBar::kGreen) : theme.colorScheme.onSurfaceVariant}
        .applyTo(_summary);
    _summary->setProperty("allGood", allGood);
    _summary->show();
  } else {
    _summary->hide();
  }
}

// The running phase is asked for first, so that its button always means stop. The tasks are
// detached, as nothing here waits for them: the outcome arrives through the changed signal. If a
// redo fails to start, the row stays without a verdict, since the old result has already been
// dropped.
void MicTestStep::pressed(MicTestPhase phase) {
  MicTestController& c = *_controller;
  if (c.activePhase() == phase) {
    detach(c.stopTake(), "mic test: stop pressed");
  } else if (c.resultFor(phase)) {
    // Redo: the old verdict goes before the new take starts.
    c.resetPhase(phase);
    detach(c.startTake(phase), "mic test: redo");
  } else {
    detach(c.startTake(phase), "mic test: record pressed");
  }
}
