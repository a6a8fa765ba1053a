/*
 * Builds the widgets for each step of voice enrolment, along with the error box and the live
 * progress view they embed. A step receives plain values and callbacks, lays itself out once in
 * its constructor and reports what the user does by invoking those callbacks; it changes no
 * enrolment state itself. Colours and texts are looked up through the parent when there is one,
 * and small helpers supply wrapping labels and thin bars in a common style. The progress view is
 * the exception to building once: it redraws its bars and lines from a notifier for as long as a
 * take runs.
 */
#include "recording/views/voice_enrollment_steps.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "recording/views/model_download_failure_text.h"
#include "recording/voice_enrollment_controller.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/circular_progress_indicator.h"
#include "ui/widgets/glyph_view.h"
#include "ui/theme/symbol_icons.h"
#include "ui/widgets/view_helpers.h"

namespace {

constexpr SymbolIcon kCheckIcon{0xE5CA};     // check
constexpr SymbolIcon kVerifiedIcon{0xEF76};  // verified

// The style sheet names the groove first and the chunk second, so the arguments go in as track,
// then fill, the reverse of the parameter order. The radius of 3 is half the bar's fixed height of
// 6, which gives round ends.
void setBarColor(QProgressBar* b, const QColor& fill, const QColor& track) {
  b->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 3px; background: %1; }"
                                  "QProgressBar::chunk { border-radius: 3px; background: %2; }")
                       .arg(cssArgb(track), cssArgb(fill)));
}

// Progress bars count in integers, so the fraction is scaled to thousandths: 0.4567 becomes 457.
// Values outside 0 to 1 are clamped first, so 1.2 shows as a full bar.
QProgressBar* bar(const QColor& fill, const QColor& track, double fraction, QWidget* parent) {
  auto* b = new QProgressBar(parent);
  b->setRange(0, 1000);
  b->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
  b->setTextVisible(false);
  b->setFixedHeight(6);
  setBarColor(b, fill, track);
  return b;
}

// Keeps a wrapping label at least as tall as its lines at its width: a box layout hands such a
// label the height of its preferred (single-line) size.
class WrapHeight : public QObject {
 public:
  // The label is the parent of its own filter, so the filter is deleted with it and the caller may
  // drop the pointer returned by new.
  explicit WrapHeight(KvLabel* label) : QObject(label), _label(label) { label->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _label && event->type() == QEvent::Resize) {
      const int needed = _label->heightForWidth(_label->width());
      // Setting a minimum height can itself cause another resize. Acting only when the height
      // differs ends that exchange as soon as the label is tall enough for its current width.
      if (_label->minimumHeight() != needed) {
        _label->setMinimumHeight(needed);
        _label->updateGeometry();
      }
    }
    // False lets the label go on to handle the resize itself; the filter only observes.
    return false;
  }

 private:
  KvLabel* _label;
};

// A click on `label` toggles `box`.
class ClickToggles : public QObject {
 public:
  // The filter belongs to the label, while the checkbox is merely watched through a QPointer, so a
  // checkbox that is destroyed first leaves a null pointer and not a dangling one.
  ClickToggles(QWidget* label, QCheckBox* box) : QObject(label), _box(box) {
    label->installEventFilter(this);
    label->setCursor(Qt::PointingHandCursor);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    // toggle() emits toggled just as a click on the box does, so whatever is connected to the
    // checkbox needs no second path for the label.
    if (event->type() == QEvent::MouseButtonRelease && _box) _box->toggle();
    return false;
  }

 private:
  QPointer<QCheckBox> _box;
};

KvLabel* makeText(const QString& t, double size, int weight, const QColor& color, int maxLines, QWidget* parent) {
  auto* label = new KvLabel({.text = t, .fontSize = size, .fontWeight = weight, .color = color, .maxLines = maxLines,
                             .lineHeight = 1.4},
                            parent);
  // Only labels that may take several lines have a height that depends on their width; a
  // single-line label goes without the filter.
  if (maxLines > 1) new WrapHeight(label);
  return label;
}

}  // namespace

// Turns a failure into text for the error box. A weak match quotes its score with two decimals
// (0.456 reads 0.46), a failed download is passed to the shared download texts, and the message
// kind is shown as it came, without going through the catalogue.
QString enrollmentErrorText(const EnrollmentError& error, const AppLocalizations& l10n) {
  switch (error.kind) {
    case EnrollmentError::Kind::tooLittleSpeech: return l10n.voice_enrollment_tooLittleSpeech();
    case EnrollmentError::Kind::embeddingFailed: return l10n.voice_enrollment_embeddingFailed();
    case EnrollmentError::Kind::modelDamaged: return l10n.recording_faults_speakerModelDamaged();
    case EnrollmentError::Kind::weakMatch: return l10n.voice_enrollment_weakMatch(QString::number(error.score, 'f', 2));
    case EnrollmentError::Kind::modelDownload: return modelDownloadFailureText(error.download, l10n);
    case EnrollmentError::Kind::message: return error.message;
  }
  // Reached only when kind holds a value outside the cases above. The switch has no default, so a
  // compiler can warn when a new kind is added without a text.
  return error.message;
}

// ---- error box ----

VoiceEnrollmentErrorBox::VoiceEnrollmentErrorBox(const QString& message, QWidget* parent) : QWidget(parent) {
  // The label is inset by 14 and 12 pixels so that its text stays clear of the rounded corners
  // that paintEvent draws. The text is limited to six lines.
  setObjectName(QStringLiteral("enrollmentError"));
  const AppColorScheme& cs = AppTheme::of(parent ? parent : this).colorScheme;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 12, 14, 12);
  _label = makeText(message, 14, 400, cs.onErrorContainer, 6, this);
  layout->addWidget(_label);
}

QString VoiceEnrollmentErrorBox::text() const { return _label->text(); }

// Draws only the rounded background; the label is a child widget and is painted on top of it
// afterwards. The fill colour is read from the theme at each paint and is not stored.
void VoiceEnrollmentErrorBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(AppTheme::of(this).colorScheme.errorContainer);
  p.drawRoundedRect(QRectF(rect()), 12, 12);
}

// ---- consent ----

VoiceEnrollmentConsentStep::VoiceEnrollmentConsentStep(Props props, QWidget* parent) : QWidget(parent) {
  // Puts the whole step into a scroll area, so that the long consent text, a possible error and
  // the buttons stay reachable in a low window.
  setObjectName(QStringLiteral("enrollmentConsent"));
  const AppLocalizations& l10n = l10n::catalogueFor(parent ? parent : this);
  const AppColorScheme& cs = AppTheme::of(parent ? parent : this).colorScheme;

  // Created without a parent because scroll->setWidget() takes ownership further down. The widgets
  // built in between are children of content, so they scroll with it and are deleted with it.
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(32, 32, 32, 32);
  column->setSpacing(16);
  column->addWidget(new GlyphView(kVoiceIcon, cs.primary, 48, content), 0, Qt::AlignHCenter);
  auto* title = makeText(l10n.voice_enrollment_consentTitle(), 22, 600, cs.onSurface, 3, content);
  title->setObjectName(QStringLiteral("consentTitle"));
  column->addWidget(title);
  column->addWidget(makeText(l10n.voice_enrollment_consentBody(), 15, 400, cs.onSurface, 20, content));
  // The checkbox before its text; the text wraps (a checkbox's own text would not) and toggles it too.
  auto* backupRow = new QHBoxLayout();
  backupRow->setSpacing(10);
  auto* backup = new QCheckBox(content);
  backup->setObjectName(QStringLiteral("consentBackup"));
  // The initial state is set before the signal is connected. The other way round, building the
  // view with cloudBackup on would call onBackupChanged although the user changed nothing.
  backup->setChecked(props.cloudBackup);
  // The callback is copied into the lambda because props is gone once the constructor returns. An
  // empty callback is allowed and skipped.
  connect(backup, &QCheckBox::toggled, this, [cb = props.onBackupChanged](bool on) {
    if (cb) cb(on);
  });
  auto* backupText = makeText(l10n.voice_enrollment_consentBackup(), 14, 400, cs.onSurface, 4, content);
  backupText->setObjectName(QStringLiteral("consentBackupText"));
  new ClickToggles(backupText, backup);
  // The box is aligned to the top so that it stays beside the first line when the text wraps; the
  // text has the stretch and takes the remaining width.
  backupRow->addWidget(backup, 0, Qt::AlignTop);
  backupRow->addWidget(backupText, 1);
  column->addLayout(backupRow);
  if (props.error) column->addWidget(new VoiceEnrollmentErrorBox(*props.error, content));
  column->addSpacing(8);
  // After a failed model download the same button starts it again, and says so.
  auto* consent = new KvButton({.label = props.retry ? l10n.model_download_card_retry() : l10n.voice_enrollment_consentAccept(),
                                .onPressed = props.onConsent,
                                .primary = true},
                               content);
  consent->setObjectName(QStringLiteral("consentAccept"));
  column->addWidget(consent);
  auto* cancel = new KvButton({.label = l10n.voice_enrollment_cancel(), .onPressed = props.onCancel, .small = true},
                              content);
  cancel->setObjectName(QStringLiteral("consentCancel"));
  column->addWidget(cancel, 0, Qt::AlignHCenter);
  column->addStretch(1);

  auto* scroll = new QScrollArea(this);
  // The content follows the width of the viewport, so labels wrap to the window and the area
  // scrolls vertically only. Without this the content would keep its own preferred width, with the
  // horizontal bar switched off.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(content);
  // Transparent without a style sheet: a rule for the area's grandchildren would also reach its
  // scroll bar and draw it the toolkit's way.
  scroll->viewport()->setAutoFillBackground(false);
  // This has to come after setWidget(), because QScrollArea turns autoFillBackground on for the
  // widget it is given.
  content->setAutoFillBackground(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);
}

// ---- preparing ----

int VoiceEnrollmentPreparingStep::megabytes(qint64 bytes) { return int(std::lround(double(bytes) / 1048576.0)); }

// Shows one fixed state of the model download. Both figures are read at construction only, so a
// new progress value needs a new step widget.
VoiceEnrollmentPreparingStep::VoiceEnrollmentPreparingStep(qint64 downloadBytes, double progress, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("enrollmentPreparing"));
  const AppLocalizations& l10n = l10n::catalogueFor(parent ? parent : this);
  const AppColorScheme& cs = AppTheme::of(parent ? parent : this).colorScheme;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(48, 32, 48, 32);
  column->setSpacing(16);
  column->addStretch(1);
  // The size is rounded to the nearest megabyte: 26738688 bytes are 25.5 MB and read as 26, while
  // anything under half a megabyte reads as 0.
  auto* line = makeText(l10n.voice_enrollment_preparing(megabytes(downloadBytes)), 16, 500, cs.onSurface, 2, this);
  line->setObjectName(QStringLiteral("preparingLine"));
  column->addWidget(line, 0, Qt::AlignHCenter);
  auto* progressBar = bar(cs.primary, cs.surfaceContainerHighest, progress, this);
  progressBar->setObjectName(QStringLiteral("preparingBar"));
  progressBar->setMaximumWidth(420);
  column->addWidget(progressBar);
  column->addStretch(1);
}

// ---- progress ----

VoiceEnrollmentProgress::VoiceEnrollmentProgress(double targetSeconds, ValueNotifier<EnrollmentTakeProgress>& progress,
                                                 QWidget* parent)
    : QWidget(parent), _target(targetSeconds) {
  // The bars and labels must all exist before present() runs, since it writes to each of them
  // without a null check.
  setObjectName(QStringLiteral("enrollmentProgress"));
  const AppColorScheme& cs = AppTheme::of(parent ? parent : this).colorScheme;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  _speech = bar(cs.primary, cs.surfaceContainerHighest, 0, this);
  _speech->setObjectName(QStringLiteral("speechBar"));
  _speechLine = makeText(QString(), 13, 500, cs.onSurfaceVariant, 1, this);
  _speechLine->setObjectName(QStringLiteral("speechLine"));
  _level = bar(cs.primary, cs.surfaceContainerHighest, 0, this);
  _level->setObjectName(QStringLiteral("levelBar"));
  _warning = makeText(QString(), 13, 500, cs.error, 2, this);
  _warning->setObjectName(QStringLiteral("levelWarning"));
  column->addWidget(_speech);
  column->addWidget(_speechLine);
  column->addWidget(_level);
  column->addWidget(_warning);
  // Shows the notifier's current value at once, so that a view created in the middle of a take
  // does not start out empty; later reports arrive through the subscription.
  present(progress.value());
  // The callback captures this, so the subscription is kept as a member. It is declared last in
  // the class and is therefore destroyed before the other members.
  _subscription = progress.listen([this](const EnrollmentTakeProgress& report) { present(report); });
}

void VoiceEnrollmentProgress::present(const EnrollmentTakeProgress& report) {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const AppColorScheme& cs = AppTheme::of(this).colorScheme;
  // The bar stops at the target while the line below keeps the real figure: with a target of 12, 9
  // seconds set the bar to 750, and 15 seconds leave it at 1000 while the line says 15. The target
  // is a divisor and has to be above zero.
  _speech->setValue(int(std::lround(std::clamp(report.speechSeconds / _target, 0.0, 1.0) * 1000)));
  _speechLine->setText(l10n.voice_enrollment_recordedSpeech(int(std::lround(report.speechSeconds)),
                                                            int(std::lround(_target))));
  _level->setValue(int(std::lround(std::clamp(report.level, 0.0, 1.0) * 1000)));
  // The level bar itself turns to the error colour while the input clips, so the colour is set
  // anew with every report and goes back once clipping ends.
  setBarColor(_level, report.clipping ? cs.error : cs.primary, cs.surfaceContainerHighest);
  // Changes a copy of the label's current properties, which keeps the size, weight and line limit
  // given in the constructor. Clipping is tested first and wins if a report carries both warnings.
  KvLabel::Props warning = _warning->props();
  if (report.clipping) {
    warning.text = l10n.voice_enrollment_clipping();
    warning.color = cs.error;
  } else if (report.tooQuiet) {
    warning.text = l10n.voice_enrollment_tooQuiet();
    // Falls back to the secondary colour for a scheme that defines no valid tertiary one.
    warning.color = cs.tertiary.isValid() ? cs.tertiary : cs.secondary;
  } else {
    warning.text.clear();
  }
  _warning->setProps(warning);
  // An empty warning is hidden and not just blank, so the layout gives it neither height nor
  // spacing.
  _warning->setVisible(!warning.text.isEmpty());
}

// ---- take ----

VoiceEnrollmentTakeStep::VoiceEnrollmentTakeStep(Props props, QWidget* parent) : QWidget(parent) {
  // One view serves both states of a take: props.recording decides between the live progress with
  // Done and Redo, and the single Record button. Title, instruction, prompt and tip are laid out
  // the same way in both.
  setObjectName(QStringLiteral("enrollmentTake"));
  const AppLocalizations& l10n = l10n::catalogueFor(parent ? parent : this);
  const AppColorScheme& cs = AppTheme::of(parent ? parent : this).colorScheme;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(32, 28, 32, 28);
  column->setSpacing(14);
  auto* title = makeText(props.title, 26, 600, cs.onSurface, 2, this);
  title->setObjectName(QStringLiteral("takeTitle"));
  column->addWidget(title);
  auto* instruction = makeText(props.instruction, 15, 400, cs.onSurfaceVariant, 3, this);
  instruction->setObjectName(QStringLiteral("takeInstruction"));
  column->addWidget(instruction);

  auto* promptCard = new QWidget(this);
  promptCard->setObjectName(QStringLiteral("takePromptCard"));
  promptCard->setAttribute(Qt::WA_StyledBackground);
  // The rule is bound to the card's object name. Without a selector the border and background
  // would also apply to the prompt label inside, so renaming the card means changing this rule
  // too.
  promptCard->setStyleSheet(QStringLiteral("#takePromptCard { background: %1; border: 1px solid %2; border-radius: 16px; }")
                                .arg(cssArgb(cs.surfaceContainerLow), cssArgb(cs.outlineVariant)));
  auto* promptLayout = new QVBoxLayout(promptCard);
  promptLayout->setContentsMargins(22, 20, 22, 20);
  auto* prompt = makeText(props.prompt, 20, 500, cs.onSurface, 8, promptCard);
  prompt->setObjectName(QStringLiteral("takePrompt"));
  promptLayout->addWidget(prompt);
  column->addWidget(promptCard);
  if (props.tip) {
    auto* tip = makeText(*props.tip, 13, 400, cs.onSurfaceVariant, 3, this);
    tip->setObjectName(QStringLiteral("takeTip"));
    column->addWidget(tip);
  }
  // Takes up the spare height, which keeps the texts at the top and the progress, error and
  // buttons at the bottom edge.
  column->addStretch(1);
  if (props.recording && props.progress)
    column->addWidget(new VoiceEnrollmentProgress(props.targetSeconds, *props.progress, this));
  // Independent of the recording state, so a failure can stand above the Record button when the
  // take is to be repeated.
  if (props.error) column->addWidget(new VoiceEnrollmentErrorBox(*props.error, this));
  // Done is the primary action and Redo a small one below it. The branches exclude each other, so
  // a take can't be started from this view while one is running.
  if (props.recording) {
    auto* done = new KvButton({.label = l10n.voice_enrollment_done(), .icon = kCheckIcon, .onPressed = props.onFinish,
                               .primary = true},
                              this);
    done->setObjectName(QStringLiteral("takeDone"));
    column->addWidget(done);
    auto* redo = new KvButton({.label = l10n.voice_enrollment_redo(), .onPressed = props.onRedo, .small = true}, this);
    redo->setObjectName(QStringLiteral("takeRedo"));
    column->addWidget(redo, 0, Qt::AlignHCenter);
  } else {
    auto* record = new KvButton({.label = l10n.voice_enrollment_record(), .icon = kMicIcon, .onPressed = props.onStart,
                                 .primary = true},
                                this);
    record->setObjectName(QStringLiteral("takeRecord"));
    column->addWidget(record);
  }
}

// ---- building ----

VoiceEnrollmentBuildingStep::VoiceEnrollmentBuildingStep(QWidget* parent) : QWidget(parent) {
  // Offers no action and shows no measure of progress; it stays as it is until it is replaced by
  // another step.
  setObjectName(QStringLiteral("enrollmentBuilding"));
  const AppLocalizations& l10n = l10n::catalogueFor(parent ? parent : this);
  const AppColorScheme& cs = AppTheme::of(parent ? parent : this).colorScheme;
  auto* column = new QVBoxLayout(this);
  column->addStretch(1);
  column->addWidget(new CircularProgressIndicator(this), 0, Qt::AlignHCenter);
  column->addSpacing(16);
  column->addWidget(makeText(l10n.voice_enrollment_building(), 16, 500, cs.onSurface, 2, this), 0, Qt::AlignHCenter);
  column->addStretch(1);
}

// ---- done ----

QString VoiceEnrollmentDoneStep::verdict(std::optional<double> score, const AppLocalizations& l10n) {
  // A missing score is treated as 0 and shown as 0.00. The limit is inclusive and is compared with
  // the unrounded score; rounding affects only the text, where 0.718 becomes 0.72.
  const double s = score.value_or(0);
  const QString shown = QString::number(s, 'f', 2);
  return s >= VoiceEnrollmentController::kVerifiedFrom ? l10n.voice_enrollment_verified(shown)
                                                       : l10n.voice_enrollment_lowMargin(shown);
}

VoiceEnrollmentDoneStep::VoiceEnrollmentDoneStep(std::optional<double> score, std::optional<double> threshold,
                                                 std::function<void()> onClose, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("enrollmentDone"));
  const AppLocalizations& l10n = l10n::catalogueFor(parent ? parent : this);
  const AppColorScheme& cs = AppTheme::of(parent ? parent : this).colorScheme;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(48, 32, 48, 32);
  column->setSpacing(12);
  column->addStretch(1);
  column->addWidget(new GlyphView(kVerifiedIcon, cs.primary, 56, this), 0, Qt::AlignHCenter);
  column->addWidget(makeText(l10n.voice_enrollment_doneTitle(), 28, 600, cs.onSurface, 1, this), 0, Qt::AlignHCenter);
  auto* verdictLine = makeText(verdict(score, l10n), 15, 500, cs.onSurface, 3, this);
  verdictLine->setObjectName(QStringLiteral("doneVerdict"));
  column->addWidget(verdictLine, 0, Qt::AlignHCenter);
  column->addWidget(makeText(l10n.voice_enrollment_labeled(), 14, 400, cs.onSurfaceVariant, 2, this), 0, Qt::AlignHCenter);
  // The threshold line is left out altogether when no threshold is known, whereas a missing score
  // still yields a verdict line.
  if (threshold) {
    auto* line = makeText(l10n::catalogueFor(this).voiceEnrollment_threshold(QString::number(*threshold, 'f', 2)), 12, 400,
                      cs.onSurfaceVariant, 1, this);
    line->setObjectName(QStringLiteral("doneThreshold"));
    column->addWidget(line, 0, Qt::AlignHCenter);
  }
  column->addSpacing(12);
  // onClose is a by-value parameter that is not used again, so it can be moved into the button.
  auto* close = new KvButton({.label = l10n.voice_enrollment_close(), .onPressed = std::move(onClose), .primary = true},
                             this);
  close->setObjectName(QStringLiteral("doneClose"));
  column->addWidget(close, 0, Qt::AlignHCenter);
  column->addStretch(1);
}
