/*
 * Shows one patient's tooth chart and lets the user add to it by tapping a tooth or by dictating.
 * The constructor makes the chart's repository, then the dictation controller that works on it,
 * then the widgets; only after that are both `changed` signals connected and a first refresh run.
 * From there the refresh functions pull the current state and push it into the widgets, while taps
 * and buttons start coroutines on the repository or the dictation. The selected quadrant and tooth
 * are kept in the page and copied into the views' props. On destruction both objects move into a
 * coroutine that outlives the page, so the dictation can finish before its repository goes.
 */
#include "odontogram/views/odontogram_page.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "base/errors/repo_failure.h"
#include "base/time/app_clock.h"
#include "odontogram/odontogram_log.h"
#include "odontogram/views/big_arch_view.h"
#include "odontogram/views/dictation_cards.h"
#include "odontogram/views/dictation_status_pill.h"
#include "odontogram/views/manual_tap_sheet.h"
#include "odontogram/views/overlay_wait.h"
#include "odontogram/views/mini_mouth.h"
#include "odontogram/views/waveform.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/device_locale.h"
#include "ui/l10n/language_codes.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/material_symbols.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/circular_progress_indicator.h"
#include "ui/widgets/modal_overlay.h"
#include "odontogram/views/chart_view_colors.h"
#include "ui/theme/symbol_icons.h"

namespace {

constexpr SymbolIcon kCheckIcon{0xe5ca};
constexpr int kSavedSnackMs = 2000;
constexpr int kModelMissingSnackMs = 6000;

// Qt mirrors left and right alignment in right-to-left widgets. The side is already chosen here,
// so `AlignAbsolute` stops a second flip: without it a right-to-left label would get `AlignRight`
// and draw on the left. The direction is read at the call, so the result does not follow a later
// change.
Qt::Alignment startAlignment(const QWidget* w) {
  return (w->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
}

// Takes the shared pointer by value: the coroutine's frame then keeps the repository of actors
// alive until `current()` has answered, whoever else lets go of it meanwhile.
Task<std::optional<ActorRef>> actorOf(std::shared_ptr<ActorRepo> actors) {
  Task<std::optional<ActorRef>> current = actors->current();
  std::optional<ActorRef> actor = co_await std::move(current);
  co_return actor;
}

// Ends the dictation first, then the chart; each lives until its end has run.
Task<void> disposeAll(std::unique_ptr<DictationController> dictation, std::unique_ptr<FindingsRepository> repository) {
  // A failure here is logged and goes no further, so that the chart below is still disposed.
  try {
    Task<void> disposing = dictation->dispose();
    co_await std::move(disposing);
  } catch (...) {
    qCWarning(lcOdontogram).noquote() << QStringLiteral("OdontogramPage.dispose error: ") +
                                             exceptionText(std::current_exception());
  }
  // The controller was built with a reference to this repository, so it must be destroyed before
  // the repository is disposed.
  dictation.reset();
  repository->dispose();
}

// A box with the icon above a centred message.
// One line of text, cut with an ellipsis when it does not fit.
class ElidedLabel : public QLabel {
 public:
  // `_full` keeps the text as given, since the label's own text may be the shortened one. Calling
  // `setText` on this label does not change `_full`, and the next resize writes the old text back.
  ElidedLabel(QString text, QWidget* parent) : QLabel(parent), _full(std::move(text)) {
    setTextFormat(Qt::PlainText);
    // Together with the ignored horizontal policy this lets the label become narrower than its
    // text. Otherwise a long name would set the minimum width of the whole app bar.
    setMinimumWidth(1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QLabel::setText(_full);
  }
  const QString& fullText() const { return _full; }

 protected:
  // Cuts from `_full` each time, not from the text now shown, so the hidden part comes back when
  // the label grows. The new text cannot start a loop of resizes, because the layout ignores the
  // label's preferred width.
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    QLabel::setText(fontMetrics().elidedText(_full, Qt::ElideRight, width()));
  }

 private:
  QString _full;
};

// The stretches above and below keep the icon and message in the middle at any height. The page
// writes the message into `label` before it brings the panel to the front.
class ErrorPanel : public QWidget {
 public:
  explicit ErrorPanel(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->addStretch(1);
    auto* icon = new QLabel(this);
    icon->setTextFormat(Qt::PlainText);
    icon->setAlignment(Qt::AlignCenter);
    // Drawn once, with the theme's colour and the screen's pixel ratio at construction.
    icon->setPixmap(material_symbols::pixmap(QStringLiteral("info"), mutedText(AppTheme::of(this).colorScheme), 32,
                                             devicePixelRatioF()));
    column->addWidget(icon);
    column->addSpacing(12);
    label = new QLabel(this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(kv_paint::font(this, 15, 600));
    label->setTextFormat(Qt::PlainText);
    setTextColor(label, AppTheme::of(this).colorScheme.onSurface);
    column->addWidget(label);
    column->addStretch(1);
  }
  QLabel* label;
};

// A progress indicator in the middle of the body.
QWidget* centredProgress(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->addStretch(1);
  column->addWidget(new CircularProgressIndicator(box), 0, Qt::AlignCenter);
  column->addStretch(1);
  return box;
}

// The sparkle and the count of unsaved drafts, on a lightly tinted box with the primary outline.
class DraftBanner : public QWidget {
 public:
  // Icon and text take their colours here, once, while the box behind them reads the theme at each
  // paint.
  explicit DraftBanner(QWidget* parent) : QWidget(parent) {
    const AppColorScheme& s = AppTheme::of(this).colorScheme;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setTextFormat(Qt::PlainText);
    icon->setPixmap(material_symbols::pixmap(QStringLiteral("auto_awesome"), s.primary, 18, devicePixelRatioF()));
    icon->setFixedSize(18, 18);
    // Keeps the sparkle beside the first line when the text wraps.
    row->addWidget(icon, 0, Qt::AlignTop);
    label = new QLabel(this);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setFont(kv_paint::font(this, 12.5, 600));
    label->setAlignment(startAlignment(this) | Qt::AlignVCenter);
    setTextColor(label, s.onSurface);
    row->addWidget(label, 1);
  }
  QLabel* label;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColorScheme& s = AppTheme::of(this).colorScheme;
    kv_paint::paintBox(p, QRectF(rect()), 12, withScaledAlpha(s.primary, 0.08), withScaledAlpha(s.primary, 0.5), 1);
  }
};

// The rounded, outlined box around the arch.
class ArchBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColorScheme& s = AppTheme::of(this).colorScheme;
    kv_paint::paintBox(p, QRectF(rect()), 16, s.surface, s.outlineVariant, 1);
  }
};

// "CHARTED THIS SESSION", a thin line filling the row, and the number of entries.
class SessionHeader : public QWidget {
 public:
  // The line has the only stretch in the row, so it takes all the width that the title and the
  // count leave.
  explicit SessionHeader(QWidget* parent) : QWidget(parent) {
    const AppColorScheme& s = AppTheme::of(this).colorScheme;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    title = new QLabel(this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(kv_paint::font(this, 10.5, 800, 0.6));
    setTextColor(title, mutedText(s));
    row->addWidget(title);
    line = new QWidget(this);
    line->setFixedHeight(1);
    // A plain child widget paints no background of its own; with this flag it fills itself with
    // the palette's window colour, which is what makes the line visible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, s.outlineVariant);
    line->setPalette(palette);
    row->addWidget(line, 1, Qt::AlignVCenter);
    count = new QLabel(this);
    count->setTextFormat(Qt::PlainText);
    count->setFont(KVText::mono(11, std::nullopt, 700).font(font()));
    setTextColor(count, mutedText(s));
    row->addWidget(count);
  }
  QLabel* title;
  QWidget* line;
  QLabel* count;
};

}  // namespace

// The round microphone button: filled, raised and showing pause while listening; flat with a
// microphone otherwise.
class OdontogramPage::MicButton : public QAbstractButton {
 public:
  explicit MicButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(64, 64);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(l10n::catalogueFor(this).odo_microphone());
  }
  // Called on every dictation refresh, so it repaints only when the state really changes.
  void setListening(bool listening) {
    if (_listening == listening) return;
    _listening = listening;
    update();
  }
  bool isListening() const { return _listening; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColorScheme& s = AppTheme::of(this).colorScheme;
    // The circle leaves 4 px on each side of the 64 px button (4 + 56 + 4), which gives the shadow
    // some room; the radius of 28 is half of 56.
    const QRectF circle(4, 4, 56, 56);
    if (_listening) {
      kv_paint::paintShadow(p, circle, 28, withScaledAlpha(s.primary, 0.35), QPointF(0, 3), 10);
      kv_paint::paintBox(p, circle, 28, s.primary, Qt::transparent, 0);
    } else {
      kv_paint::paintBox(p, circle, 28, s.surface, s.outlineVariant, 1);
    }
    // Taking 16 px off each side of the 56 px circle leaves a 24 px icon in its middle.
    material_symbols::paint(p, circle.adjusted(16, 16, -16, -16), _listening ? QStringLiteral("pause") : QStringLiteral("mic"),
                            _listening ? s.onPrimary : s.onSurface);
  }

 private:
  bool _listening = false;
};

// The 44 px edit square: opens the sheet of the selected tooth, muted and inert without one.
class OdontogramPage::EditButton : public QAbstractButton {
 public:
  // Whether a tooth is selected is told through `setEnabled`: a disabled button emits no
  // `clicked`, and the paint code below turns paler.
  explicit EditButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(l10n::catalogueFor(this).odo_editTooth());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColorScheme& s = AppTheme::of(this).colorScheme;
    const bool on = isEnabled();
    kv_paint::paintBox(p, QRectF(rect()), 12, s.surface, on ? s.outlineVariant : withScaledAlpha(s.outlineVariant, 0.5), 1);
    // 12 + 20 + 12 makes the 44 px square, so the icon is centred.
    material_symbols::paint(p, QRectF(12, 12, 20, 20), QStringLiteral("edit"),
                            on ? s.onSurface : withScaledAlpha(mutedText(s), 0.45));
  }
};

// ---- The page ----

OdontogramPage::OdontogramPage(Inputs inputs, Services services, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs)), _services(std::move(services)) {
  if (!_services.actors) _services.actors = std::make_shared<ActorRepo>();
  // The lambda below captures this local pointer instead of `this`, because the repository
  // outlives the page while it is being disposed.
  std::shared_ptr<ActorRepo> actors = _services.actors;
  _repository = std::make_unique<FindingsRepository>(
      _inputs.patientPersonalId, [actors] { return actorOf(actors); }, _services.repository);
  // Dictation is in the language of the device, not in the one chosen for the interface.
  const QString language = _services.languageCode.value_or(l10n::languageCodeOf(l10n::deviceLocale()));
  // Needs the repository in two ways, for the user's id and as the chart it works on, so it can
  // only be made after it.
  _dictation = std::make_unique<DictationController>(_repository->currentUserIdOrAnonymous(), language, *_repository,
                                                     _services.dictation);
  // No signal is connected yet, so this change reaches the banner through the first `_refreshBody`
  // below.
  if (!_inputs.draftMarks.isEmpty())
    _repository->setSessionDrafts(draftsFromMarks(_inputs.draftMarks, _inputs.recordingId, AppClock::nowPrecise()));

  // The page fills its own background: `openOdontogramPage` puts it on an overlay with a
  // transparent barrier, and what lies under it would show through.
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, AppTheme::of(this).scaffoldBackground);
  setPalette(palette);
  const AppColorScheme& s = AppTheme::of(this).colorScheme;
  const AppLocalizations& l10n = l10n::catalogueFor(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The app bar: back, the patient's name above the title, and the dictation's status.
  auto* bar = new QHBoxLayout();
  bar->setContentsMargins(16, 14, 20, 10);
  bar->setSpacing(12);
  _back = new KvIconButton({.icon = kBackIcon, .onTap = [this] {
                              if (_services.onBack) _services.onBack();
                            }},
                           this);
  bar->addWidget(_back, 0, Qt::AlignVCenter);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(2);
  _patientName = new ElidedLabel(_inputs.patientName.toUpper(), this);
  _patientName->setFont(kv_paint::font(this, 11, 700, 1.0));
  _patientName->setAlignment(startAlignment(this) | Qt::AlignVCenter);
  setTextColor(_patientName, mutedText(s));
  // Without a name the label is hidden, so the title stands alone; `patientNameText` reads the
  // same flag.
  _patientName->setVisible(!_inputs.patientName.isEmpty());
  titles->addWidget(_patientName);
  _title = new QLabel(l10n.odo_page_title(), this);
  _title->setTextFormat(Qt::PlainText);
  _title->setFont(kv_paint::font(this, 26, 800));
  _title->setAlignment(startAlignment(this) | Qt::AlignVCenter);
  setTextColor(_title, s.onSurface);
  titles->addWidget(_title);
  bar->addLayout(titles, 1);
  _pill = new DictationStatusPill(
      {.labels = {l10n.odo_page_tapMic(), l10n.odo_page_listening(), l10n.odo_page_paused(), l10n.odo_page_review()}},
      this);
  bar->addWidget(_pill, 0, Qt::AlignVCenter);
  column->addLayout(bar);

  // The body, by the chart's status.
  _body = new QStackedWidget(this);
  _progress = centredProgress(_body);
  _body->addWidget(_progress);
  // The typed pointer is needed to reach `label`; after this the page works with the two members
  // only.
  auto* panel = new ErrorPanel(_body);
  _errorPanel = panel;
  _errorLabel = panel->label;
  _body->addWidget(_errorPanel);
  _chartScroll = new KvPaneScroll(_buildChart(), QMargins(20, 8, 20, 0), _body);
  _body->addWidget(_chartScroll);
  column->addWidget(_body, 1);
  column->addWidget(_buildBottomBar());

  // The page is the context of these connections. They are still cut by hand in the destructor,
  // since both senders live longer than the page.
  connect(_repository.get(), &FindingsRepository::changed, this, [this] { _refreshBody(); });
  connect(_dictation.get(), &DictationController::changed, this, [this] { _refreshDictation(); });
  connect(_dictation.get(), &DictationController::modelMissing, this, [this] {
    _showSnack(l10n::catalogueFor(this).day_fixes_dictationModelMissing(DictationController::dictationModel().displayName),
               kModelMissingSnackMs);
  });
  // The first refreshes write into the widgets without checking them for null, so they must stay
  // below the building of the body and the bottom bar.
  _refreshBody();
  _refreshDictation();
  // A number that is not a valid tooth is ignored. For a valid one, such as 36, its quadrant is
  // brought up first and the tooth is then marked in it; the sheet is not opened.
  if (_inputs.tooth && isValidFdi(*_inputs.tooth)) {
    _selectQuadrant(quadrantOf(*_inputs.tooth));
    _selectTooth(*_inputs.tooth);
  }

  // The first frame shows the chart with its drafts; the chart loads after it.
  QTimer::singleShot(0, this, [this] { detach(_repository->load(), "OdontogramPage.load"); });
}

// The order matters: first the sheet that uses the chart, then the signals, then the hand-over of
// both objects. After the move `_dictation` and `_repository` are null, so nothing below may use
// them.
OdontogramPage::~OdontogramPage() {
  // An open tooth sheet works on this page's chart: it goes first.
  if (_sheet) {
    // The sheets are deleted directly instead of being left to the closing overlay, which may
    // still be there for a while after `close()`. `findChildren` returns its own list, so deleting
    // while walking through it does not disturb the loop.
    if (QWidget* content = _sheet->content()) {
      for (ManualTapSheet* sheet : content->findChildren<ManualTapSheet*>()) delete sheet;
    }
    _sheet->close();
  }
  // Disposing can still make either object emit, and the slots would then refresh widgets of a
  // page that is being destroyed.
  disconnect(_repository.get(), nullptr, this, nullptr);
  disconnect(_dictation.get(), nullptr, this, nullptr);
  detach(disposeAll(std::move(_dictation), std::move(_repository)), "OdontogramPage.dispose");
}

// Makes one finding per mark, in the order of the marks. All of them share the time passed in, the
// author `ai-draft`, the voice source and revision 1; an empty list gives an empty list.
QList<Finding> OdontogramPage::draftsFromMarks(const QList<TranscriptMark>& marks,
                                               const std::optional<QString>& recordingId, const PreciseDateTime& now) {
  QList<Finding> drafts;
  drafts.reserve(marks.size());
  for (const TranscriptMark& mark : marks) {
    Finding f;
    // The id is worked out from the mark and its recording, not drawn at random here, so it ties
    // the draft to the mark it came from.
    f.id = markFindingId(mark, recordingId);
    f.fdi = mark.fdi;
    f.type = mark.type;
    f.surfaces = mark.surfaces;
    f.flagFollowUp = mark.flagFollowUp;
    f.createdAt = now;
    f.createdBy = QStringLiteral("ai-draft");
    f.source = FindingSource::voice;
    f.recordingId = recordingId;
    f.utterance = mark.sentence;
    f.deleted = false;
    f.revision = 1;
    drafts << f;
  }
  return drafts;
}

QString OdontogramPage::saveLabel(int count, const AppLocalizations& l10n) { return l10n.odo_saveFindings(count); }

// Called once from the constructor. It sets the members that the refresh and select functions use
// later, and its result goes into the scroll area of the body.
QWidget* OdontogramPage::_buildChart() {
  // Made inside the page, so that its views take the page's theme and texts.
  auto* chart = new QWidget(this);
  auto* column = new QVBoxLayout(chart);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* banner = new DraftBanner(chart);
  _banner = banner;
  _bannerLabel = banner->label;
  column->addWidget(_banner);
  column->addSpacing(10);

  // The views' callbacks change the views' props: they run once the tap is done.
  _miniMouth = new MiniMouth(*_repository,
                             {.activeQuadrant = _quadrant,
                              .onSelect =
                                  [this](Quadrant q) {
                                    // The quadrant is copied into the queued call. With the page
                                    // as context, Qt drops the call if the page is destroyed
                                    // before it runs.
                                    QMetaObject::invokeMethod(this, [this, q] { _selectQuadrant(q); },
                                                              Qt::QueuedConnection);
                                  }},
                             chart);
  column->addWidget(_miniMouth);
  column->addSpacing(12);

  auto* box = new ArchBox(chart);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(12, 12, 12, 12);
  _arch = new BigArchView(*_repository,
                          {.quadrant = _quadrant,
                           .selectedTooth = _selectedTooth,
                           .onToothTap =
                               [this](int fdi) {
                                 // Queued for the same reason: `openSheet` selects the tooth,
                                 // which sets new props on the very view that is reporting the
                                 // tap.
                                 QMetaObject::invokeMethod(
                                     this, [this, fdi] { detach(openSheet(fdi), "OdontogramPage.openSheet"); },
                                     Qt::QueuedConnection);
                               },
                           .height = BigArchView::kRowHeight},
                          box);
  boxLayout->addWidget(_arch);
  column->addWidget(box);
  column->addSpacing(12);

  // Starts empty and hidden; `_refreshDictation` fills it before showing it.
  _partial = new LivePartialCard(QString(), std::nullopt, chart);
  _partial->hide();
  column->addWidget(_partial);
  column->addSpacing(12);

  auto* header = new SessionHeader(chart);
  header->title->setText(l10n::catalogueFor(this).odo_page_chartedThisSession().toUpper());
  _sessionHeader = header;
  _sessionCount = header->count;
  column->addWidget(_sessionHeader);
  column->addSpacing(8);
  // Holds the chips of the dictated entries, which `_rebuildEntries` puts in.
  _entryColumn = new QVBoxLayout();
  _entryColumn->setSpacing(8);
  column->addLayout(_entryColumn);

  // Room to scroll the last item above the bottom bar.
  column->addSpacing(100);
  // Takes the spare height when the chart is shorter than the pane, so the items above stay
  // together at the top.
  column->addStretch(1);
  return chart;
}

// The microphone stays in place at all times. Next to it is either the save button, or the
// waveform with the edit button; `_refreshDictation` switches between the two sets.
QWidget* OdontogramPage::_buildBottomBar() {
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(16, 8, 20, 16);
  row->setSpacing(12);
  _mic = new MicButton(bar);
  connect(_mic, &QAbstractButton::clicked, this, [this] { detach(toggleListen(), "OdontogramPage.toggleListen"); });
  row->addWidget(_mic);
  // The count of 0 is only a start value: `_refreshDictation` writes the real number each time it
  // shows the button.
  _save = new KvButton({.label = saveLabel(0, l10n::catalogueFor(this)),
                        .icon = kCheckIcon,
                        .onPressed = [this] { detach(saveAllFromDictation(), "OdontogramPage.saveAll"); },
                        .primary = true},
                       bar);
  _save->setFixedHeight(52);
  _save->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  row->addWidget(_save, 1);
  _waveform = new Waveform({.active = false, .height = 40}, bar);
  _waveform->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  row->addWidget(_waveform, 1);
  _edit = new EditButton(bar);
  // The selection is read at the click, not when connecting, so the sheet opens for the tooth
  // selected at that moment.
  connect(_edit, &QAbstractButton::clicked, this, [this] {
    if (_selectedTooth) detach(openSheet(*_selectedTooth), "OdontogramPage.edit");
  });
  row->addWidget(_edit);
  return bar;
}

// Picks the body's page from the repository's status, then updates the banner whatever the status
// is, so the banner is right when the chart comes back into view.
void OdontogramPage::_refreshBody() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  switch (_repository->status()) {
    case RepoStatus::loading:
      _body->setCurrentWidget(_progress);
      break;
    case RepoStatus::unauthenticated:
      _errorLabel->setText(l10n.odo_page_signIn());
      _body->setCurrentWidget(_errorPanel);
      break;
    case RepoStatus::patientNotFound:
      _errorLabel->setText(l10n.odo_page_patientNotFound());
      _body->setCurrentWidget(_errorPanel);
      break;
    case RepoStatus::error:
      // The repository's own text is preferred; the general message appears only when it has none.
      _errorLabel->setText(_repository->errorText().value_or(l10n.odo_page_loadFailed()));
      _body->setCurrentWidget(_errorPanel);
      break;
    // `idle` counts as showable: before loading starts the page already has the drafts taken from
    // the marks.
    case RepoStatus::idle:
    case RepoStatus::ready:
      _body->setCurrentWidget(_chartScroll);
      break;
  }
  const int drafts = _repository->visibleDraftCount();
  _banner->setVisible(drafts > 0);
  _bannerLabel->setText(drafts > 0 ? l10n.odo_draftOverlayBanner(drafts) : QString());
}

// Reads the whole dictation state again on each change instead of tracking what changed. Any new
// widget that depends on the dictation has to be updated here.
void OdontogramPage::_refreshDictation() {
  const DictationState state = _dictation->state();
  const bool listening = state == DictationState::listening;
  // The props are copied, changed and set back, so that the labels given in the constructor are
  // kept.
  DictationStatusPill::Props pill = _pill->props();
  pill.state = state;
  pill.elapsed = _dictation->elapsed();
  _pill->setProps(std::move(pill));

  const QString partial = _dictation->currentPartialText();
  // Partial text shows only while listening; text left over in another state stays hidden.
  const bool showPartial = listening && !partial.isEmpty();
  if (showPartial) _partial->setInputs(partial, _dictation->liveParse());
  _partial->setVisible(showPartial);

  _rebuildEntries();

  const int entries = int(_dictation->entries().size());
  // Saving is offered only in review and with something to save. In review with 0 entries the
  // waveform and edit button remain; with 3 entries the save button replaces them, labelled for 3.
  const bool showSave = state == DictationState::review && entries > 0;
  _mic->setListening(listening);
  _save->setVisible(showSave);
  if (showSave) {
    KvButton::Props save = _save->props();
    save.label = saveLabel(entries, l10n::catalogueFor(this));
    _save->setProps(std::move(save));
  }
  _waveform->setVisible(!showSave);
  // Props are set only when the activity changes, as this function runs on every dictation signal.
  if (_waveform->props().active != listening) {
    Waveform::Props wave = _waveform->props();
    wave.active = listening;
    _waveform->setProps(std::move(wave));
  }
  _edit->setVisible(!showSave);
  _edit->setEnabled(_selectedTooth.has_value());
}

// Brings the chips in line with the dictation's entries. The ids are gathered in display order, so
// entries a, b, c give c, b, a.
void OdontogramPage::_rebuildEntries() {
  const QList<DictationEntry> entries = _dictation->entries();
  QStringList ids;
  for (auto it = entries.crbegin(); it != entries.crend(); ++it) ids << it->id;
  // The header and count are updated before the early return below, so they do not depend on the
  // chips being rebuilt.
  _sessionHeader->setVisible(!entries.isEmpty());
  _sessionCount->setText(QString::number(entries.size()));
  // Refreshes are frequent while dictating; with the same ids in the same order the existing chips
  // stay.
  if (ids == _chipIds) return;
  // A chip's undo can lead here while that chip is still handling its tap, so it must not be
  // deleted on the spot. Hiding it takes it out of the layout at once, and the event loop deletes
  // it later.
  for (EntryChip* chip : std::as_const(_chips)) {
    chip->hide();
    chip->deleteLater();
  }
  _chips.clear();
  _chipIds = ids;
  // Newest first.
  for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
    // The callback keeps its own copy of the id, because `entries` is gone when this function
    // returns.
    const QString id = it->id;
    // The parent is the chart widget that also holds the session header, so the chips scroll with
    // it.
    auto* chip = new EntryChip(*it, [this, id] { _dictation->undoEntry(id); }, _sessionHeader->parentWidget());
    _entryColumn->addWidget(chip);
    _chips << chip;
  }
}

// Keeps the small mouth, the arch and the edit button in agreement. With tooth 16 selected,
// choosing the quadrant of 24 clears the selection and disables the edit button; choosing the
// quadrant of 16 again keeps it.
void OdontogramPage::_selectQuadrant(Quadrant quadrant) {
  _quadrant = quadrant;
  MiniMouth::Props mouth = _miniMouth->props();
  mouth.activeQuadrant = quadrant;
  _miniMouth->setProps(std::move(mouth));
  // A tooth of another quadrant is no longer on screen.
  if (_selectedTooth && quadrantOf(*_selectedTooth) != quadrant) _selectedTooth.reset();
  BigArchView::Props arch = _arch->props();
  arch.quadrant = quadrant;
  arch.selectedTooth = _selectedTooth;
  _arch->setProps(std::move(arch));
  _edit->setEnabled(_selectedTooth.has_value());
}

// Marks the tooth in the arch but does not switch quadrants, which is why the constructor calls
// `_selectQuadrant` first. An empty value clears the mark and disables the edit button.
void OdontogramPage::_selectTooth(std::optional<int> fdi) {
  _selectedTooth = fdi;
  BigArchView::Props arch = _arch->props();
  arch.selectedTooth = fdi;
  _arch->setProps(std::move(arch));
  _edit->setEnabled(fdi.has_value());
}

// A `showSnack` given in the services takes over completely and gets the text without its
// duration. Otherwise the messenger found for this page shows it; if there is none, the message is
// dropped.
void OdontogramPage::_showSnack(const QString& text, int durationMs) {
  if (_services.showSnack) {
    _services.showSnack(text);
    return;
  }
  if (SnackMessenger* messenger = SnackMessenger::of(this)) messenger->showSnackBar(text, {.durationMs = durationMs});
}

// Only `listening` leads to the review; from every other state, the paused one and the review
// included, the button starts listening. Nothing of the page is used after either wait, so no
// check for its end is needed.
Task<void> OdontogramPage::toggleListen() {
  DictationController* dictation = _dictation.get();
  if (dictation->state() == DictationState::listening) {
    Task<void> reviewing = dictation->review();
    co_await std::move(reviewing);
  } else {
    Task<void> starting = dictation->start();
    co_await std::move(starting);
  }
}

Task<void> OdontogramPage::saveAllFromDictation() {
  // The page may be closed while the save is running. This pointer turns null then, and it is
  // checked before any member is used again.
  const QPointer<OdontogramPage> self(this);
  int saved = 0;
  bool failed = false;
  try {
    Task<int> saving = _dictation->saveAll();
    saved = co_await std::move(saving);
  } catch (...) {
    // The entries stay for another try.
    qCWarning(lcOdontogram).noquote() << QStringLiteral("OdontogramPage.saveAll error: ") +
                                             exceptionText(std::current_exception());
    failed = true;
  }
  // Comes after the `catch`, so a failed save is logged even when the page is gone; only the
  // message to the user is skipped.
  if (!self) co_return;
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  if (failed)
    _showSnack(l10n.odo_saveFailed(), 0);
  else if (saved > 0)
    _showSnack(l10n.odo_overview_savedSnack(saved), kSavedSnackMs);
}

// Selects the tooth, opens its sheet and waits until the sheet is done. Both the arch and the edit
// button come through here.
Task<void> OdontogramPage::openSheet(int fdi) {
  const QPointer<OdontogramPage> self(this);
  _selectTooth(fdi);
  const QList<Finding> shown = _repository->forFdi(fdi);
  std::optional<Finding> newest;
  // Relies on `forFdi` putting the newest finding first. A tooth without findings gives the sheet
  // none.
  if (!shown.isEmpty()) newest = shown.front();
  // Dictation for this tooth: the sheet goes, then listening starts with every entry on the tooth.
  auto onDictate = [self, fdi] {
    // The sheet keeps this callback, so the page is checked when it runs, not when it is made.
    if (!self) return;
    if (self->_sheet) self->_sheet->close();
    detach(self->_dictation->start(fdi), "OdontogramPage.dictateTooth");
  };
  // The task is kept in a variable because the search for the overlay has to happen between
  // opening the sheet and waiting for it; after the wait the sheet would no longer be there to
  // find.
  Task<void> sheet = showManualTapSheet(this, _repository->currentUserIdOrAnonymous(), newest, fdi, onDictate,
                                        *_repository);
  // The sheet opens at once: remember its layer so that the dictate button can close it.
  const QList<ModalOverlay*> overlays =
      ModalOverlay::hostFor(this)->findChildren<ModalOverlay*>(QString(), Qt::FindDirectChildrenOnly);
  // An earlier sheet may still be on its way out, so closing overlays are passed over. Should
  // several others match, the last one in the list is kept.
  for (ModalOverlay* overlay : overlays)
    if (!overlay->isClosing() && overlay->findChild<ManualTapSheet*>()) _sheet = overlay;
  co_await std::move(sheet);
  if (!self) co_return;
  // The tooth stays selected, so the edit button can open it again.
}

QString OdontogramPage::titleText() const { return _title->text(); }
// Returns the whole name even when the label shows it cut. `isHidden` reads the label's own flag,
// so the answer is the same before the page is on screen.
QString OdontogramPage::patientNameText() const {
  return _patientName->isHidden() ? QString() : static_cast<ElidedLabel*>(_patientName)->fullText();
}
QString OdontogramPage::bannerText() const { return _banner->isHidden() ? QString() : _bannerLabel->text(); }
QString OdontogramPage::errorText() const {
  return _body->currentWidget() == _errorPanel ? _errorLabel->text() : QString();
}
bool OdontogramPage::showsProgress() const { return _body->currentWidget() == _progress; }
bool OdontogramPage::showsChart() const { return _body->currentWidget() == _chartScroll; }
// `isVisibleTo` tells whether the button would show if the page did, so this works on a page not
// yet shown. The result is null when the button is hidden.
KvButton* OdontogramPage::saveButton() const { return _save->isVisibleTo(this) ? _save : nullptr; }
QAbstractButton* OdontogramPage::micButton() const { return _mic; }
QAbstractButton* OdontogramPage::editButton() const { return _edit->isVisibleTo(this) ? _edit : nullptr; }
// Also null when the body shows the progress or the error panel, because the card's parents up to
// the page count too.
LivePartialCard* OdontogramPage::partialCard() const { return _partial->isVisibleTo(this) ? _partial : nullptr; }
QList<EntryChip*> OdontogramPage::entryChips() const { return _chips; }

// Opens the page over `context` and finishes when its overlay is gone, so a caller can wait for
// the user to come back.
Task<void> openOdontogramPage(QWidget* context, OdontogramPage::Inputs inputs) {
  QPointer<ModalOverlay> overlay;
  ModalOverlay::Options options;
  options.barrierColor = Qt::transparent;
  options.transitionMs = 180;
  options.slideFraction = 0.04;
  // `inputs` is captured by reference and moved into the page, so the builder can be used only
  // once and has to run while this coroutine's frame is alive.
  overlay = ModalOverlay::open(context, options, [&](QWidget* parent) -> QWidget* {
    OdontogramPage::Services services;
    // The overlay is reached through the page's parent, which lives at least as long as the page
    // holding this callback. If the parent is not an overlay, the back button does nothing.
    services.onBack = [parent] {
      if (auto* o = qobject_cast<ModalOverlay*>(parent)) o->close();
    };
    return new OdontogramPage(std::move(inputs), std::move(services), parent);
  });
  // Without an overlay there is nothing to wait for, and the task ends at once.
  if (!overlay) co_return;
  Task<void> gone = waitUntilGone(overlay.data());
  co_await std::move(gone);
}
