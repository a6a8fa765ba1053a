/*
 * Builds the rows for the idle and the recording state once, in the constructor, and afterwards
 * only fills, shows and hides them. setProps stores the props, derives from them whether the card
 * is idle, paused or showing another account's visit, and passes the matching texts, colours and
 * callbacks to the child widgets. The stored props are shared state: the stop button and
 * syncIllustration read them after setProps has returned. Whether the illustration fits depends on
 * the card's height as well as on the props, so both setProps and resizeEvent end in
 * syncIllustration.
 */
#include "shell/dashboard_recorder_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "base/text/bidi_text.h"
#include "base/text/date_fmt.h"
#include "schedule/views/patient_dropdown.h"
#include "shell/live_transcript_box.h"
#include "shell/mic_button.h"
#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_segmented.h"
#include "ui/kv/kv_wave.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/symbol_icons.h"
#include "ui/widgets/glyph_view.h"
#include "ui/widgets/live_pcm_waveform.h"

namespace {

// Marks the paused state on the eyebrow, the timer dot and the cloud wave. The leading FF is the
// alpha byte, which QColor::fromRgba keeps.
constexpr QRgb kAmber = 0xFFD68B3E;
constexpr SymbolIcon kOnDeviceIcon{0xE932};
// Shared by the cloud tab of the mode switch and the note that stands in for the transcript in
// cloud mode.
constexpr SymbolIcon kCloudIcon{0xF15C};

// A rounded, bordered box around `content` that takes no input.
class FieldBox : public QWidget {
 public:
  // Qt applies this attribute to the children too, so the icons and labels inside the box let
  // clicks through as well.
  explicit FieldBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = KvTokens::of(this);
    p.setPen(QPen(t.line, 1));
    p.setBrush(t.raisedSurface);
    // The 1-pixel pen is centred on the outline, so the half-pixel inset keeps the whole stroke
    // inside the widget. A box 100 wide is outlined from 0.5 to 99.5, and its border covers 0 to 1
    // and 99 to 100.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
};

// No patient gives an empty string, so setProps can treat a missing patient and a blank name
// alike.
QString patientName(const std::optional<Patient>& patient) {
  return patient ? patient->fullName() : QString();
}

}  // namespace

// ---- Illustration ----

HeroIllustration::HeroIllustration(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("heroIllustration"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void HeroIllustration::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const KvTokens& t = KvTokens::of(this);
  // Scaled down, centred, into the 280 × 232 box, with a small margin.
  const QRectF area = QRectF(rect()).adjusted(8, 8, -8, -8);
  if (area.width() <= 1 || area.height() <= 1) return;  // squeezed out by a short window
  // The tighter side decides, and the cap of 1.0 keeps the drawing from growing past its box size.
  // A widget of 200 × 124 leaves an area of 184 × 108: 184 / 280 is about 0.66 and 108 / 232 about
  // 0.47, so 0.47 is used.
  const double scale = std::min({area.width() / kBox.width(), area.height() / kBox.height(), 1.0});
  // The origin goes to the middle of the area, then the scale applies, then half the box is taken
  // back in box units. Each transform acts on those that follow it, so another order would put the
  // drawing off centre.
  p.translate(area.center());
  p.scale(scale, scale);
  p.translate(-kBox.width() / 2.0, -kBox.height() / 2.0);

  p.setPen(Qt::NoPen);
  p.setBrush(kvWithOpacity(t.accent, 0.10));
  p.drawEllipse(QRectF(40, 12, 200, 200));
  // A molar: a rounded crown over two roots.
  QPainterPath tooth;
  // These points are in units of the 280 × 232 box, not in widget pixels, so changing kBox means
  // redrawing them. The outline ends where it starts, at (100, 62).
  tooth.moveTo(100, 62);
  tooth.cubicTo(112, 50, 128, 56, 140, 64);
  tooth.cubicTo(152, 56, 168, 50, 180, 62);
  tooth.cubicTo(194, 76, 192, 110, 182, 128);
  tooth.cubicTo(176, 150, 172, 176, 162, 186);
  tooth.cubicTo(154, 194, 148, 180, 146, 164);
  tooth.cubicTo(144, 150, 136, 150, 134, 164);
  tooth.cubicTo(132, 180, 126, 194, 118, 186);
  tooth.cubicTo(108, 176, 104, 150, 98, 128);
  tooth.cubicTo(88, 110, 86, 76, 100, 62);
  tooth.closeSubpath();
  p.setBrush(t.surface);
  p.setPen(QPen(t.accent, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(tooth);
  // A sound wave beside it.
  p.setPen(QPen(kvWithOpacity(t.accent, 0.55), 4, Qt::SolidLine, Qt::RoundCap));
  // Bar heights, 10 units apart from x = 206 to 246 and centred on y = 112: the middle bar, 42
  // high, runs from y = 91 to 133.
  const double heights[] = {14, 28, 42, 28, 14};
  for (int i = 0; i < 5; ++i) {
    const double x = 206 + i * 10;
    p.drawLine(QPointF(x, 112 - heights[i] / 2), QPointF(x, 112 + heights[i] / 2));
  }
  p.setBrush(kvWithOpacity(t.accent, 0.35));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(66, 60), 6, 6);
  p.drawEllipse(QPointF(58, 168), 4, 4);
}

void HeroIllustration::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends the release to the widget that got the press, even when the pointer has left it. The
  // rect test therefore lets a user cancel a tap by dragging off the illustration.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

// ---- Timer dot ----

PulsingDot::PulsingDot(QWidget* parent) : QWidget(parent) {
  setFixedSize(10, 10);
  // One loop holds both directions, so it lasts two half cycles, 2800 ms, and ends on the value it
  // starts with, which hides the seam between loops. The easing spans the whole loop: after 700 ms
  // the opacity is about 0.8, after 1400 ms it is 0.3.
  _ctl.setStartValue(1.0);
  _ctl.setKeyValueAt(0.5, 0.3);
  _ctl.setEndValue(1.0);
  _ctl.setDuration(2 * kHalfCycleMs);
  _ctl.setEasingCurve(QEasingCurve::InOutSine);
  _ctl.setLoopCount(-1);
  connect(&_ctl, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _opacity = v.toDouble();
    update();
  });
  _ctl.start();
}

void PulsingDot::setPaused(bool paused) {
  if (paused) {
    // Stopping freezes the loop at any point, so the opacity is set back to full by hand;
    // otherwise a paused dot could stay faint. A later start begins the loop anew at 1.0, so
    // resuming causes no jump.
    _ctl.stop();
    _opacity = 1.0;
    update();
  } else if (_ctl.state() != QAbstractAnimation::Running) {
    _ctl.start();
  }
}

void PulsingDot::setColor(QColor color) {
  _color = std::move(color);
  update();
}

void PulsingDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kvWithOpacity(_color, _opacity));
  p.drawEllipse(QRectF(rect()));
}

// ---- Card ----

DashboardRecorderCard::DashboardRecorderCard(std::function<TourAnchorKeyRef(const QString&)> anchors, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("dashboardRecorderCard"));
  // Ties a part of the card to the tour step with this id. An empty `anchors` leaves the card
  // without tour anchors. The lambda holds a reference to the constructor's parameter, so it must
  // not outlive the constructor.
  auto anchor = [&anchors](const QString& id, QWidget* view) {
    if (anchors) anchors(id)->attach(view);
  };
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(18);

  auto* header = new QHBoxLayout;
  header->setSpacing(16);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  _eyebrow = new KvEyebrow({}, this);
  _title = new KvLabel({.text = {}, .fontSize = 22, .fontWeight = 600, .maxLines = 2}, this);
  titles->addWidget(_eyebrow);
  titles->addWidget(_title);
  header->addLayout(titles, 1);
  _mode = new KvSegmented({}, this);
  anchor(QStringLiteral("tour-mode"), _mode);
  header->addWidget(_mode, 0, Qt::AlignTop);
  _column->addLayout(header);

  // The illustration and the live area further down are the two items with stretch 1. The first
  // belongs to the idle state and the second to recording, so they don't compete for the spare
  // height.
  _hero = new HeroIllustration({}, this);
  _column->addWidget(_hero, 1);
  // What the column has to spare once the illustration gave way to a short window stays in its
  // place instead of stretching the rows below it (the patient field's button, the header).
  _column->addStretch(0);
  _timerRow = new QWidget(this);
  auto* timer = new QHBoxLayout(_timerRow);
  timer->setContentsMargins(0, 0, 0, 0);
  timer->setSpacing(12);
  _dot = new PulsingDot(_timerRow);
  _clock = new QLabel(_timerRow);
  _clock->setTextFormat(Qt::PlainText);
  _clock->setObjectName(QStringLiteral("homeClock"));
  KVText::mono(44, std::nullopt, 500).applyTo(_clock);
  timer->addStretch();
  timer->addWidget(_dot, 0, Qt::AlignVCenter);
  timer->addWidget(_clock);
  timer->addStretch();
  _column->addWidget(_timerRow);

  // Holds the dropdown, the signed-out field and the locked row, of which setProps shows one at a
  // time. The tour anchor sits on this container, so it stays valid whichever of them is showing.
  _patientArea = new QWidget(this);
  anchor(QStringLiteral("tour-patient"), _patientArea);
  auto* patient = new QVBoxLayout(_patientArea);
  patient->setContentsMargins(0, 0, 0, 0);
  _dropdown = new PatientDropdown({}, _patientArea);
  patient->addWidget(_dropdown);
  _signedOut = new FieldBox(_patientArea);
  _signedOut->setObjectName(QStringLiteral("homeSignedOutField"));
  {
    auto* row = new QHBoxLayout(_signedOut);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(new GlyphView(kPersonIcon, KvTokens::of(this).mutedText, 20, _signedOut));
    auto* text = new KvLabel({.text = l10n::catalogueFor(this).home_loginToLink(), .fontSize = 14,
                              .color = &KvTokens::mutedText},
                             _signedOut);
    QFont f = text->font();
    f.setItalic(true);
    text->setFont(f);
    row->addWidget(text, 1);
  }
  patient->addWidget(_signedOut);
  _locked = new FieldBox(_patientArea);
  _locked->setObjectName(QStringLiteral("homeLockedPatient"));
  {
    auto* row = new QHBoxLayout(_locked);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    row->addWidget(new GlyphView(kPersonIcon, KvTokens::of(this).mutedText, 20, _locked));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new KvEyebrow({l10n::catalogueFor(this).home_recordingFor(), std::nullopt, 10}, _locked));
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(0);
    _lockedName = new KvLabel({.text = {}, .fontSize = 15, .fontWeight = 600}, _locked);
    _lockedId = new QLabel(_locked);
    // A QLabel otherwise guesses whether its text is rich text; an id containing markup characters
    // has to appear as written.
    _lockedId->setTextFormat(Qt::PlainText);
    KVText::mono(13, KvTokens::of(this).mutedText).applyTo(_lockedId);
    nameRow->addWidget(_lockedName);
    nameRow->addWidget(_lockedId);
    nameRow->addStretch();
    texts->addLayout(nameRow);
    row->addLayout(texts, 1);
    row->addWidget(new GlyphView(kLockIcon, KvTokens::of(this).mutedText, 18, _locked));
  }
  patient->addWidget(_locked);
  _column->addWidget(_patientArea);

  // Three waves share one place in the column: still when idle, live when recording on the device,
  // and cloud when recording in cloud mode. setProps keeps exactly one of them visible.
  _stillWave = new KvStaticWave({&KvTokens::accent, 56, 44, 4, false}, this);
  _liveWave = new LivePcmWaveform({std::nullopt, 64, 64}, this);
  _cloudWave = new KvStaticWave({&KvTokens::accent, 64, 64, 2, true}, this);
  _column->addWidget(_stillWave);
  _column->addWidget(_liveWave);
  _column->addWidget(_cloudWave);

  // A parent for the transcript and the cloud note, so that setProps can hide both at once for
  // another account's visit and still pick between them by mode.
  auto* live = new QWidget(this);
  live->setObjectName(QStringLiteral("homeLiveArea"));
  anchor(QStringLiteral("tour-live"), live);
  auto* liveColumn = new QVBoxLayout(live);
  liveColumn->setContentsMargins(0, 0, 0, 0);
  _transcript = new LiveTranscriptBox({}, live);
  liveColumn->addWidget(_transcript, 1);
  _cloudNote = new QWidget(live);
  {
    auto* row = new QHBoxLayout(_cloudNote);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    row->addWidget(new GlyphView(kCloudIcon, KvTokens::of(this).mutedText, 18, _cloudNote));
    auto* note = new KvLabel({.text = l10n::catalogueFor(this).home_cloudNote(), .fontSize = 13,
                              .color = &KvTokens::mutedText, .maxLines = 2},
                             _cloudNote);
    QFont f = note->font();
    f.setItalic(true);
    note->setFont(f);
    row->addWidget(note);
    row->addStretch();
  }
  liveColumn->addWidget(_cloudNote);
  _column->addWidget(live, 1);

  auto* controls = new QWidget(this);
  anchor(QStringLiteral("tour-controls"), controls);
  auto* controlRow = new QHBoxLayout(controls);
  controlRow->setContentsMargins(0, 0, 0, 0);
  controlRow->setSpacing(20);
  _mic = new MicButton({}, controls);
  // The callback is given once, here, and looks into `_props` at the time of the press, so it
  // calls the `onStop` of the latest setProps and does nothing once the recording has ended.
  _stop = new StopButton({[this] {
                            if (_props.isRecording && _props.onStop) _props.onStop();
                          },
                          76, l10n::catalogueFor(this).recordings_audio_stop()},
                         controls);
  controlRow->addStretch();
  controlRow->addWidget(_mic);
  controlRow->addWidget(_stop);
  controlRow->addStretch();
  _column->addWidget(controls);

  _hint = new KvLabel({.text = {}, .fontSize = 12.5, .color = &KvTokens::mutedText, .maxLines = 2}, this);
  _hint->setObjectName(QStringLiteral("homeHint"));
  auto* hintRow = new QHBoxLayout;
  hintRow->addStretch();
  hintRow->addWidget(_hint);
  hintRow->addStretch();
  _column->addLayout(hintRow);
}

void DashboardRecorderCard::setProps(const DashboardHomeProps& props, bool expand) {
  // Stored first, because the syncIllustration call at the end reads `_props` and not the
  // parameter.
  _props = props;
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const bool idle = !props.isRecording;
  const bool paused = props.isRecording && props.isPaused;
  // Another account's visit names no patient, shows no live text and can only be stopped.
  const bool another = props.isRecording && props.recordingOfAnotherAccount;
  // Emptying the name here keeps the patient out of both the title and the locked row, including
  // the personal id, which is shown only beside a name.
  const QString name = another ? QString() : patientName(props.recordingPatient);

  if (idle) _eyebrow->setProps({l10n.home_recorderIdle(), std::nullopt, 11});
  else if (paused) _eyebrow->setProps({l10n.home_recorderPaused(), QColor::fromRgba(kAmber), 11});
  else _eyebrow->setProps({l10n.home_recorderLive(), KvColor(&KvTokens::accent), 11});
  // The order of the cases matters: another account's visit also has an empty name, so it has to
  // be tested before the unlinked case.
  _title->setText(idle      ? l10n.home_recorderTitleIdle()
                  : another ? l10n.recordingOwner_otherAccount()
                  : name.trimmed().isEmpty() ? l10n.home_unlinkedRecording()
                                             : name);

  KvSegmented::Props mode;
  mode.tabs = {KvSegmentTab{QStringLiteral("free"), l10n.home_modeOnDevice(), kOnDeviceIcon, false, {}},
               KvSegmentTab{QStringLiteral("plus"), l10n.home_modeCloud(), kCloudIcon, false, {}}};
  mode.selectedId = props.isFreeMode ? QStringLiteral("free") : QStringLiteral("plus");
  // While recording, or without a handler, `onChanged` stays empty. The callback is copied into
  // the lambda because `props` is only a reference and may be gone when the user switches.
  if (idle && props.onModeChanged) {
    mode.onChanged = [cb = props.onModeChanged](const QString& id) { cb(id == QLatin1String("free")); };
  }
  _mode->setProps(std::move(mode));

  _expand = expand;
  _hero->setOnTap(props.onLogoTap);
  // Wide, the illustration takes the height left over and is the first to give it up: at the
  // host's window size (1280×720) the record button stays in sight without scrolling.
  _hero->setMaximumHeight(expand ? QWIDGETSIZE_MAX : 232);
  _hero->setMinimumHeight(expand ? 1 : 232);  // 0 would mean the size hint's minimum
  _column->setSpacing(expand ? 12 : 18);
  _timerRow->setVisible(!idle);
  _dot->setColor(paused ? QColor::fromRgba(kAmber) : KvTokens::of(this).accent);
  _dot->setPaused(paused);
  // Sets the clock at once instead of leaving the previous recording's time on it until the next
  // refreshClock call.
  if (!idle && props.elapsed) refreshClock(props.elapsed());

  _dropdown->setVisible(idle && props.hasUser);
  _signedOut->setVisible(idle && !props.hasUser);
  _locked->setVisible(!idle);
  if (idle && props.hasUser) {
    QList<PatientDropdownItem> items;
    for (const Patient& p : props.patients) {
      items << PatientDropdownItem{p.bookingSelectionKey(), p.fullName(),
                                   bidi_text::isolated(date_fmt::ymdHm(p.nearestBookingDate.dateTime().toLocalTime())),
                                   p.selected ? std::optional<QString>(l10n.home_nextBadge()) : std::nullopt};
    }
    // Duplicates go before the lookup, so that the chosen item is one the list really offers. When
    // no item matches `selectedKey`, the field shows the walk-in label and passes no key on.
    // `chosen` is held by value, so it survives the move of `items` below.
    items = PatientDropdownProjection::dedupeByKey(items);
    const std::optional<PatientDropdownItem> chosen = PatientDropdownProjection::selectedByKey(items, props.selectedKey);
    PatientDropdown::Props dropdown;
    dropdown.label = chosen ? chosen->label : l10n.home_walkIn();
    dropdown.selectedKey = chosen ? std::optional<QString>(chosen->key) : std::nullopt;
    dropdown.items = std::move(items);
    dropdown.refreshing = props.loadingPatients;
    dropdown.caption = l10n.home_recordingFor().trimmed().toUpper();
    dropdown.walkInLabel = l10n.home_walkIn();
    dropdown.searchHint = l10n.home_searchPatients();
    dropdown.emptyText = l10n.home_noMatches();
    dropdown.refreshName = l10n.home_refreshPatients();
    dropdown.onRefresh = props.onRefreshPatients;
    // The lambda keeps its own copy of the patients, so a key is looked up in the same list the
    // items were made from, even if newer props have arrived since. The walk-in choice can pass no
    // key.
    dropdown.onSelected = [cb = props.onPatientSelected, patients = props.patients](std::optional<QString> key) {
      if (cb) cb(key, Patient::findByBookingSelectionKey(patients, key));
    };
    _dropdown->setProps(std::move(dropdown));
  }
  if (!idle) {
    const bool named = !name.trimmed().isEmpty();
    _lockedName->setProps({.text = named     ? name
                                   : another ? l10n.recordingOwner_lockedName()
                                             : l10n.home_unlinkedRecording(),
                           .fontSize = 15,
                           .fontWeight = named ? 600 : 400,
                           .color = named ? KvColor(&KvTokens::text) : KvColor(&KvTokens::mutedText)});
    // `named` already implies a patient of the user's own account, since `name` is empty
    // otherwise. An id of 123 then follows the name as " · 123"; without a name or an id the label
    // is emptied, which also clears the previous visit's id.
    const QString personalId = named && props.recordingPatient ? props.recordingPatient->personalId : QString();
    _lockedId->setText(named && !personalId.isEmpty()
                           ? bidi_text::startingIn(layoutDirection(), QStringLiteral(" · ") + bidi_text::isolated(personalId))
                           : QString());
  }

  _stillWave->setVisible(idle);
  _liveWave->setVisible(!idle && props.isFreeMode);
  _cloudWave->setVisible(!idle && !props.isFreeMode);
  // The stream is handed over only while the live wave is the visible one; in the other states the
  // wave keeps what it had.
  if (!idle && props.isFreeMode) _liveWave->setStream(props.pcmStream);
  _cloudWave->setProps({paused ? KvColor(QColor::fromRgba(kAmber)) : KvColor(&KvTokens::accent), 64, 64, 2, !paused});

  // The parent is the live area, so this hides the transcript and the cloud note together,
  // whatever their own flags below say.
  _transcript->parentWidget()->setVisible(!idle && !another);
  _transcript->setVisible(props.isFreeMode);
  _cloudNote->setVisible(!props.isFreeMode);
  // The live area is hidden for another account's visit, but the text is emptied as well, so that
  // the box doesn't hold on to words from an earlier recording.
  if (!idle && props.isFreeMode) _transcript->setText(another ? QString() : props.liveText);
  // Wide, the box grows with the card but keeps about three lines of text under its header; the
  // home tab scrolls the card rather than squeezing it.
  _transcript->setMinimumHeight(expand ? 140 : 200);
  _transcript->setMaximumHeight(expand ? QWIDGETSIZE_MAX : 200);

  // The button gets an empty callback while a start is under way, so a second press can't trigger
  // the primary action again. Its label names what a press would do: start, resume or pause.
  _mic->setProps({props.isRecording, props.isPaused,
                  props.isStarting || another ? std::function<void()>() : props.onPrimaryPressed, 92,
                  idle ? l10n.home_recorderTitleIdle() : paused ? l10n.shell_pillResume() : l10n.shell_pillPause()});
  _mic->setVisible(!another);
  _stop->setVisible(props.isRecording);
  _hint->setText(idle      ? l10n.home_hintIdle()
                 : another ? l10n.recordingOwner_hint()
                 : paused  ? l10n.home_hintPaused()
                           : l10n.home_hintLive());
  // Wide, 0 drops the explicit minimum and the layout's own applies; otherwise the card asks for
  // at least 496.
  setMinimumHeight(expand ? 0 : 496);
  // Comes last because it measures the column, whose least height depends on the spacing,
  // visibility and minimum heights set above.
  syncIllustration();
}

void DashboardRecorderCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  syncIllustration();
}

void DashboardRecorderCard::syncIllustration() {
  bool shown = !_props.isRecording;
  if (shown && _expand) {
    // The room left beside the column's least height without the illustration and its gap: the
    // same whether it shows now or not, so that showing it never takes the room it was given.
    int without = _column->minimumSize().height();
    // A visible illustration adds its minimum height and one gap to the column. With a spacing of
    // 12 and a column minimum of 413, the rest needs 413 − 1 − 12 = 400, and the illustration
    // shows from a height of 400 + 12 + 66 = 478. While it is hidden the column reports 400
    // directly, so the limit is the same and the illustration doesn't flicker around it.
    if (!_hero->isHidden()) without -= _hero->minimumHeight() + _column->spacing();
    shown = height() - without - _column->spacing() >= _hero->minimumSizeHint().height();
  }
  // isHidden reads the widget's own flag, so this also works while the card itself is not on
  // screen, where isVisible would be false. Visibility is touched only on a real change, since
  // each change lays the column out again.
  if (_hero->isHidden() == shown) _hero->setVisible(shown);
}

void DashboardRecorderCard::refreshClock(std::chrono::milliseconds elapsed) {
  _clock->setText(date_fmt::mmss(elapsed));
}
