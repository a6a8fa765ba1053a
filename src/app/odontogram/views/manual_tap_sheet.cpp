/*
 * Builds the sheet for charting one tooth by hand and the draggable overlay frame that carries it.
 * Taps change a selection held in the widget, and one refresh method turns that selection into
 * checked and enabled states. Add, Healthy and Restore run as coroutines that change the
 * repository, wait until its writes have landed, and then close the sheet or show the error line.
 * The sheet can be destroyed during such a wait, so each coroutine holds a shared alive flag and
 * tests it after every await before touching a member. The list of deleted findings is rebuilt
 * whenever the repository reports a change.
 */
#include "odontogram/views/manual_tap_sheet.h"
#include "odontogram/views/overlay_wait.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "base/errors/app_exception.h"
#include "base/errors/repo_failure.h"
#include "base/text/app_ids.h"
#include "base/time/app_clock.h"
#include "odontogram/finding_type_meta.h"
#include "odontogram/findings_repository.h"
#include "odontogram/odontogram_log.h"
#include "odontogram/views/finding_type_label.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/material_symbols.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"
#include "odontogram/views/chart_view_colors.h"
#include "ui/l10n/view_catalogue.h"

namespace {

// Falls back to English when no localizations are found for the widget, so callers can use the
// result without a null test. The fallback is a function static: it is created on first need and
// lives until the program ends, which keeps the returned reference valid.
const AppLocalizations& l10nOf(const QWidget* w) {
  if (const AppLocalizations* l10n = AppLocalizations::of(w)) return *l10n;
  static const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(QStringLiteral("en"));
  return *english;
}

QLabel* sectionLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text.toUpper(), parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(kv_paint::font(parent, 10, 800, 0.6));
  label->setForegroundRole(QPalette::PlaceholderText);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, AppTheme::of(parent).colorScheme.onSurfaceVariant);
  label->setPalette(palette);
  return label;
}

// A toggle of the sheet: a finding type (with its colour swatch) or a surface letter.
class SheetToggle : public QAbstractButton {
 public:
  // The accent colours the border, the text and a 12 % fill while the toggle is checked; the
  // swatch shows it in both states. With `swatch` false the text is simply centred, and `mono`
  // picks the monospaced font.
  SheetToggle(QString text, QColor accent, bool swatch, bool mono, int height, double radius, QWidget* parent)
      : QAbstractButton(parent), _accent(std::move(accent)), _swatch(swatch), _mono(mono), _radius(radius) {
    setText(std::move(text));
    setCheckable(true);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
  }
  QSize sizeHint() const override { return {90, height()}; }
  QSize minimumSizeHint() const override { return {40, height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColorScheme& s = AppTheme::of(this).colorScheme;
    const bool on = isChecked();
    kv_paint::paintBox(p, QRectF(rect()), _radius, on ? withAlpha(_accent, 0.12) : s.surface,
                       on ? _accent : s.outlineVariant, 1.5);
    // The same font is set on the painter and used for the metrics below, otherwise the label
    // would be elided and centred by the wrong width.
    const QFont font = _mono ? KVText::mono(14, std::nullopt, 800).font(this->font()) : kv_paint::font(this, 11.5, 700);
    p.setFont(font);
    p.setPen(on ? _accent : s.onSurface);
    if (!_swatch) {
      p.drawText(rect(), Qt::AlignCenter, text());
      return;
    }
    const QFontMetricsF metrics(font);
    // 24 is kept free at the sides and 16 goes to the swatch (10) with its gap (6). On a chip 120
    // wide the label has 80 left before it is elided.
    const double room = width() - 24 - 16;
    const QString label = metrics.elidedText(text(), Qt::ElideRight, room);
    const double w = 10 + 6 + metrics.horizontalAdvance(label);
    // Swatch, gap and label are centred as one group. With a width of 120 and a label 50 wide, w
    // is 66 and x is 27: left to right the swatch covers 27 to 37 and the text starts at 43; right
    // to left the swatch starts at 83 and the text at 27.
    const double x = (width() - w) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF swatch(rtl ? x + w - 10 : x, (height() - 10) / 2.0, 10, 10);
    kv_paint::paintBox(p, swatch, 3, _accent, Qt::transparent, 0);
    // One extra unit of width leaves room for rounding, so a label that just fits is not clipped.
    const QRectF textRect(rtl ? x : x + 16, 0, w - 16 + 1, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignHCenter, label);
  }

 private:
  QColor _accent;
  bool _swatch;
  bool _mono;
  double _radius;
};

// A 40 × 40 square icon button of the header.
class IconBtn : public QAbstractButton {
 public:
  IconBtn(QString icon, QString tooltip, QWidget* parent) : QAbstractButton(parent), _icon(std::move(icon)) {
    setFixedSize(40, 40);
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColorScheme& s = AppTheme::of(this).colorScheme;
    kv_paint::paintBox(p, QRectF(rect()), 12, s.surface, s.outlineVariant, 1);
    material_symbols::paint(p, QRectF(10, 10, 20, 20), _icon, s.onSurface);
  }

 private:
  QString _icon;
};

// The tooth number on the primary colour.
class ToothBadge : public QWidget {
 public:
  ToothBadge(int fdi, QWidget* parent) : QWidget(parent), _fdi(fdi) { setFixedSize(44, 44); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColorScheme& s = AppTheme::of(this).colorScheme;
    kv_paint::paintBox(p, QRectF(rect()), 12, s.primary, Qt::transparent, 0);
    p.setFont(KVText::mono(16, std::nullopt, 800).font(font()));
    p.setPen(s.onPrimary);
    p.drawText(rect(), Qt::AlignCenter, QString::number(_fdi));
  }

 private:
  int _fdi;
};

// The title of the deleted history, with its expand arrow.
class HistoryHeader : public QAbstractButton {
 public:
  explicit HistoryHeader(QWidget* parent) : QAbstractButton(parent) {
    setFixedHeight(32);
    setCursor(Qt::PointingHandCursor);
    setCheckable(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor muted = AppTheme::of(this).colorScheme.onSurfaceVariant;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    p.setFont(kv_paint::font(this, 10, 800, 0.6));
    p.setPen(muted);
    // The 28 held back at the end side is the arrow's place: 20 for the icon, 2 to the edge and 6
    // between icon and title. The painter does not mirror rectangles, so both sides are worked out
    // by hand for right-to-left.
    const QRectF textRect(rtl ? 28 : 0, 0, width() - 28, height());
    p.drawText(textRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute, text());
    material_symbols::paint(p, QRectF(rtl ? 2 : width() - 22, (height() - 20) / 2.0, 20, 20),
                            isChecked() ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), muted);
  }
};

}  // namespace

// Seeds the selection from the existing finding, builds the widgets from top to bottom, and syncs
// their state last. `props` has been moved from by the time the body runs, so the body must read
// `_props`.
ManualTapSheet::ManualTapSheet(FindingsRepository& repository, Props props, QWidget* parent)
    : QWidget(parent), _repository(repository), _props(std::move(props)) {
  if (_props.existing) {
    _type = _props.existing->type;
    for (const Surface s : _props.existing->surfaces) _surfaces.insert(s);
  }
  const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
  const AppLocalizations& l10n = l10nOf(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 10, 18, 20);
  column->setSpacing(0);

  // The drag handle.
  auto* handleRow = new QHBoxLayout();
  auto* handle = new QWidget(this);
  handle->setFixedSize(40, 4);
  handle->setAutoFillBackground(true);
  QPalette handlePalette = handle->palette();
  handlePalette.setColor(QPalette::Window, scheme.outlineVariant);
  handle->setPalette(handlePalette);
  handleRow->addStretch(1);
  handleRow->addWidget(handle);
  handleRow->addStretch(1);
  column->addLayout(handleRow);
  column->addSpacing(14);

  // The header.
  auto* header = new QHBoxLayout();
  header->setSpacing(12);
  header->addWidget(new ToothBadge(_props.fdi, this));
  auto* titles = new QVBoxLayout();
  titles->setSpacing(2);
  auto* eyebrowRow = new QHBoxLayout();
  eyebrowRow->setSpacing(8);
  auto* eyebrow = new QLabel(l10n::catalogueFor(this).odo_manualEntry(), this);
  eyebrow->setTextFormat(Qt::PlainText);
  eyebrow->setFont(kv_paint::font(this, 11, 800));
  setTextColor(eyebrow, scheme.primary);
  eyebrowRow->addWidget(eyebrow);
  _draftPill = new QLabel(l10n.odo_sheet_aiDraft().toUpper(), this);
  _draftPill->setTextFormat(Qt::PlainText);
  _draftPill->setFont(kv_paint::font(this, 9, 800, 0.4));
  _draftPill->setContentsMargins(6, 1, 6, 1);
  _draftPill->setAutoFillBackground(true);
  QPalette pillPalette = _draftPill->palette();
  pillPalette.setColor(QPalette::Window, withAlpha(scheme.primary, 0.12));
  pillPalette.setColor(QPalette::WindowText, scheme.primary);
  _draftPill->setPalette(pillPalette);
  // The pill is set once, here, while isDraft() asks the repository on each call. A draft that
  // changes its status while the sheet is open therefore does not change the pill.
  _draftPill->setVisible(isDraft());
  eyebrowRow->addWidget(_draftPill);
  eyebrowRow->addStretch(1);
  titles->addLayout(eyebrowRow);
  auto* name = new QLabel(toothDisplayName(_props.fdi), this);
  name->setTextFormat(Qt::PlainText);
  name->setFont(kv_paint::font(this, 16, 800));
  setTextColor(name, scheme.onSurface);
  titles->addWidget(name);
  header->addLayout(titles, 1);
  _dictate = new IconBtn(QStringLiteral("mic"), QString(), this);
  connect(_dictate, &QAbstractButton::clicked, this, [this] {
    // Callbacks are optional and calling an empty std::function throws, hence the test before each
    // call in this class.
    if (_props.onDictate) _props.onDictate();
  });
  header->addWidget(_dictate);
  _close = new IconBtn(QStringLiteral("close"), QString(), this);
  connect(_close, &QAbstractButton::clicked, this, [this] {
    if (_props.onClose) _props.onClose();
  });
  header->addWidget(_close);
  column->addLayout(header);
  column->addSpacing(18);

  // The type grid, three to a row.
  column->addWidget(sectionLabel(l10n::catalogueFor(this).odo_quickFinding(), this));
  column->addSpacing(8);
  auto* grid = new QGridLayout();
  grid->setSpacing(6);
  int index = 0;
  for (const FindingType type : FindingType::values()) {
    auto* chip = new SheetToggle(findingTypeLabel(l10n, type), FindingTypeMeta::color(type), true, false, 40, 12, this);
    connect(chip, &QAbstractButton::clicked, this, [this, type] { _toggleType(type); });
    // Row and column follow from the running index: index 4 lands in row 1, column 1.
    grid->addWidget(chip, index / 3, index % 3);
    // The pairs let _refreshSelection and typeChip find a chip by its type instead of by its place
    // in the grid.
    _typeChips.append({type, chip});
    ++index;
  }
  column->addLayout(grid);
  column->addSpacing(18);

  // The surface row keeps the tooth picture's left and right in every layout direction.
  column->addWidget(sectionLabel(l10n::catalogueFor(this).odo_surfacesToggle(), this));
  column->addSpacing(8);
  auto* surfaceRowBox = new QWidget(this);
  surfaceRowBox->setLayoutDirection(Qt::LeftToRight);
  auto* row = new QHBoxLayout(surfaceRowBox);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  for (const Surface surface : surfaceRow(_props.fdi)) {
    auto* button = new SheetToggle(surface.name(), scheme.primary, false, true, 44, 10, surfaceRowBox);
    connect(button, &QAbstractButton::clicked, this, [this, surface] { _toggleSurface(surface); });
    row->addWidget(button, 1);
    // Appended in the order of surfaceRow, because _refreshSelection matches buttons and surfaces
    // by index.
    _surfaceButtons.append(button);
  }
  column->addWidget(surfaceRowBox);
  column->addSpacing(18);

  // The error line, then the actions.
  _error = new QLabel(l10n.odo_saveFailed(), this);
  _error->setTextFormat(Qt::PlainText);
  _error->setFont(kv_paint::font(this, 12.5, 600));
  _error->setWordWrap(true);
  setTextColor(_error, scheme.error);
  _error->hide();
  column->addWidget(_error);
  auto* actions = new QHBoxLayout();
  actions->setSpacing(8);
  // detach starts the coroutine without the click handler waiting for it. The name passed along
  // identifies the task, and `_busy` keeps a second press from starting another change while one
  // is running.
  _healthy = new KvButton({.label = l10n::catalogueFor(this).odo_healthy(), .onPressed = [this] {
                             detach(markHealthy(), "ManualTapSheet.healthy");
                           }},
                          this);
  _healthy->setFixedHeight(46);
  _add = new KvButton({.label = l10n::catalogueFor(this).odo_addFinding(),
                       .icon = SymbolIcon{0xe145},
                       .onPressed = [this] { detach(add(), "ManualTapSheet.add"); },
                       .primary = true},
                      this);
  _add->setFixedHeight(46);
  _healthy->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The stretch factors 1 and 2 make Add about twice as wide as Healthy: of 300 free pixels they
  // get 100 and 200.
  actions->addWidget(_healthy, 1);
  actions->addWidget(_add, 2);
  column->addLayout(actions);

  // The deleted history.
  _history = new QWidget(this);
  auto* historyColumn = new QVBoxLayout(_history);
  historyColumn->setContentsMargins(0, 14, 0, 0);
  historyColumn->setSpacing(6);
  _historyHeader = new HistoryHeader(_history);
  // The header is checkable, so a click also flips its own checked state. `_historyExpanded` is
  // the state that counts, and _rebuildHistory writes it back to the header, which keeps the arrow
  // in step with the rows.
  connect(_historyHeader, &QAbstractButton::clicked, this, [this] {
    _historyExpanded = !_historyExpanded;
    _rebuildHistory();
  });
  historyColumn->addWidget(_historyHeader);
  _historyRows = new QVBoxLayout();
  _historyRows->setSpacing(4);
  historyColumn->addLayout(_historyRows);
  column->addWidget(_history);
  column->addStretch(1);

  // Rows of text start at the reading start, whatever script their words are in.
  for (QLabel* label : findChildren<QLabel*>()) {
    if (label != _draftPill) label->setAlignment(_startAlignment() | Qt::AlignVCenter);
  }

  // Both calls read widgets created above (chips, surface buttons, action buttons, history
  // header), so they have to stay after the last of them is built.
  _refreshSelection();
  _rebuildHistory();
  // With `this` as the context object Qt drops the connection when the sheet is destroyed, so a
  // later change cannot call into a dead widget.
  connect(&_repository, &FindingsRepository::changed, this, [this] { _rebuildHistory(); });
}

// Coroutines still waiting hold their own reference to the flag, so they can read it after the
// sheet is gone and return without touching members.
ManualTapSheet::~ManualTapSheet() { *_alive = false; }

Qt::Alignment ManualTapSheet::_startAlignment() const {
  // AlignAbsolute is needed because Qt otherwise swaps left and right itself in a right-to-left
  // layout, which would undo the side chosen here.
  return (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
}

bool ManualTapSheet::isDraft() const { return _props.existing && _repository.isDraft(_props.existing->id); }

// isHidden reports the pill's own setting. isVisible would also be false while the sheet itself
// has not been shown yet.
bool ManualTapSheet::showsDraftPill() const { return !_draftPill->isHidden(); }

QAbstractButton* ManualTapSheet::typeChip(FindingType type) const {
  for (const auto& [t, chip] : _typeChips)
    if (t == type) return chip;
  return nullptr;
}

QString ManualTapSheet::errorText() const { return _error->isHidden() ? QString() : _error->text(); }

QString ManualTapSheet::historyTitle() const { return _history->isHidden() ? QString() : _historyHeader->text(); }

QStringList ManualTapSheet::historyRows() const {
  QStringList out;
  // Rows are found by the object name that _rebuildHistory gives the type label, so the line with
  // the deleter and the time is left out.
  for (const QLabel* label : _history->findChildren<QLabel*>(QStringLiteral("historyType"))) out << label->text();
  return out;
}

QList<QAbstractButton*> ManualTapSheet::restoreButtons() const {
  QList<QAbstractButton*> out;
  // The expandable header is not a KvButton, so this search in the history yields the Restore
  // buttons alone.
  for (KvButton* button : _history->findChildren<KvButton*>()) out << button;
  return out;
}

void ManualTapSheet::expandHistory() {
  _historyExpanded = true;
  _rebuildHistory();
}

QList<Surface> ManualTapSheet::surfaceRow(int fdi) {
  const Surface centre = isAnteriorTooth(fdi) ? Surface::I : Surface::O;
  if (mesialIsRight(fdi)) return {Surface::D, centre, Surface::M, Surface::B, Surface::L};
  return {Surface::M, centre, Surface::D, Surface::B, Surface::L};
}

void ManualTapSheet::_toggleType(FindingType type) {
  // Tapping the chosen type again clears it, which also disables Add. The surfaces are left as
  // they are, so they survive a change of type.
  if (_type == type)
    _type.reset();
  else
    _type = type;
  _refreshSelection();
}

void ManualTapSheet::_toggleSurface(Surface surface) {
  if (!_surfaces.remove(surface)) _surfaces.insert(surface);
  _refreshSelection();
}

// The one place where the selection and the busy flag become widget state. Each change to `_type`,
// `_surfaces` or `_busy` after construction has to be followed by a call, or the buttons show the
// old state.
void ManualTapSheet::_refreshSelection() {
  for (const auto& [type, chip] : _typeChips) chip->setChecked(_type == type);
  const QList<Surface> row = surfaceRow(_props.fdi);
  for (qsizetype i = 0; i < row.size(); ++i) {
    // A stored F or P shows on B or L.
    bool on = _surfaces.contains(row[i]);
    for (const Surface::Value s : _surfaces)
      if (Surface(s).canonicalFor(_props.fdi) == row[i]) on = true;
    _surfaceButtons[i]->setChecked(on);
  }
  // Add needs a type, while Healthy works without one because it clears the tooth. Both are off
  // while a change is running.
  _add->setEnabled(_type.has_value() && !_busy);
  _healthy->setEnabled(!_busy);
}

// Builds the finding without storing it. For a new finding each call makes a fresh id and creation
// time, so two calls give two different findings; add() calls it once and passes that result on.
Finding ManualTapSheet::findingToSave() const {
  const std::optional<Finding>& existing = _props.existing;
  Finding f;
  f.id = existing ? existing->id : AppIds::uuidV4();
  f.fdi = _props.fdi;
  // add() returns early without a type, so the fallback to watch matters only to a caller that
  // asks for the finding directly.
  f.type = _type.value_or(FindingType::watch);
  // A whole-tooth type is saved with no surfaces even if some are selected. The selection itself
  // is not cleared: pick M, then a whole-tooth type, then a surface type again, and M is still
  // chosen.
  if (!f.type.isWholeTooth()) {
    Surfaces chosen;
    for (const Surface::Value s : _surfaces) chosen << Surface(s).canonicalFor(_props.fdi);
    Surfaces unique;
    // Two selected letters can share one canonical form: F and B may both become B, and then B is
    // stored once. QSet has no fixed iteration order, so sorting is what gives the saved list a
    // steady order.
    for (const Surface s : chosen)
      if (!unique.contains(s)) unique << s;
    f.surfaces = sortSurfaces(unique);
  }
  f.createdAt = existing ? existing->createdAt : AppClock::nowPrecise();
  const bool draft = isDraft();
  // The signed-in user becomes the author of a new finding, of an AI draft they save, and of a
  // finding without an author. A stored finding keeps the author it had when someone else corrects
  // it.
  f.createdBy = (!existing || draft || existing->createdBy.isEmpty()) ? _props.actorId : existing->createdBy;
  f.source = existing ? existing->source : FindingSource::manual;
  if (existing) {
    f.recordingId = existing->recordingId;
    f.utterance = existing->utterance;
    // Correcting the type or the surfaces keeps what the dentist noted about the tooth.
    f.note = existing->note;
    f.flagFollowUp = existing->flagFollowUp;
  }
  f.deleted = false;
  f.revision = 1;
  return f;
}

// Waits for the repository's pending writes and reports success; showing the error is left to the
// caller. It also returns false when the sheet was destroyed meanwhile, so callers must test their
// own alive flag before they act on the result. `what` is taken by value because a reference could
// dangle once the coroutine is suspended.
Task<bool> ManualTapSheet::_landed(QString what) {
  const std::shared_ptr<bool> alive = _alive;
  std::exception_ptr failure;
  try {
    Task<void> landing = _repository.writesLanded();
    co_await std::move(landing);
  } catch (...) {
    // The exception is kept rather than handled in the catch block, so that the alive test below
    // covers success and failure alike.
    failure = std::current_exception();
  }
  if (!*alive) co_return false;
  if (failure) {
    qCWarning(lcOdontogram).noquote() << QStringLiteral("ManualTapSheet.%1 error: ").arg(what) + exceptionText(failure);
    co_return false;
  }
  co_return true;
}

// When the chart is not ready, `_busy` stays false, so the buttons remain usable for another try.
// Otherwise the sheet is marked busy and an earlier error is hidden; the caller must then reset
// `_busy` when its change is over.
bool ManualTapSheet::_beginChange(const QString& what) {
  if (_repository.status() != RepoStatus::ready) {
    qCWarning(lcOdontogram).noquote() << QStringLiteral("ManualTapSheet.%1 error: the chart is not ready").arg(what);
    _showError(true);
    return false;
  }
  _busy = true;
  _showError(false);
  _refreshSelection();
  return true;
}

Task<void> ManualTapSheet::add() {
  if (!_type || _busy) co_return;
  // Copied while the sheet surely exists. After an await, reading `_alive` through `this` would
  // itself touch a destroyed object.
  const std::shared_ptr<bool> alive = _alive;
  if (!_beginChange(QStringLiteral("add"))) co_return;
  // The local lives in the coroutine frame, so it stays valid during the whole save, even if the
  // sheet goes away.
  const Finding finding = findingToSave();
  // An existing finding is updated under its own id, so the tooth does not end up with a second
  // one.
  Task<void> saving = _props.existing ? _repository.update(finding) : _repository.add(finding);
  co_await std::move(saving);
  if (!*alive) co_return;
  Task<bool> landing = _landed(QStringLiteral("add"));
  const bool landed = co_await std::move(landing);
  if (!*alive) co_return;
  // Reset before the result is looked at, so that after a failed write the buttons work again and
  // the user can retry with the same selection.
  _busy = false;
  _refreshSelection();
  if (!landed) {
    _showError(true);
    co_return;
  }
  // Must stay the last step: the callback may lead to the sheet being destroyed, so no member is
  // used after it.
  if (_props.onClose) _props.onClose();
}

// Clears the tooth through the same steps as add(), but ignores the selected type and surfaces.
Task<void> ManualTapSheet::markHealthy() {
  if (_busy) co_return;
  const std::shared_ptr<bool> alive = _alive;
  if (!_beginChange(QStringLiteral("healthy"))) co_return;
  Task<QStringList> clearing = _repository.clearTooth(_props.fdi);
  const QStringList cleared = co_await std::move(clearing);
  if (!*alive) co_return;
  Task<bool> landing = _landed(QStringLiteral("healthy"));
  const bool landed = co_await std::move(landing);
  if (!*alive) co_return;
  _busy = false;
  _refreshSelection();
  if (!landed) {
    _showError(true);
    co_return;
  }
  // The size of the returned list is the number in the message: two entries on tooth 36 give the
  // arguments 36 and 2. A tooth that had nothing to clear closes without a message.
  if (!cleared.isEmpty()) {
    const QString message = l10n::catalogueFor(this).odo_toothCleared(_props.fdi, int(cleared.size()));
    if (_props.showSnack)
      _props.showSnack(message);
    else
      app_messenger::showAppSnack(window(), message);
  }
  if (_props.onClose) _props.onClose();
}

void ManualTapSheet::_restore(const QString& id) {
  const std::shared_ptr<bool> alive = _alive;
  detach(
      [](ManualTapSheet* sheet, QString findingId, std::shared_ptr<bool> alive) -> Task<void> {
        if (sheet->_repository.status() != RepoStatus::ready) {
          sheet->_showError(true);
          co_return;
        }
        sheet->_showError(false);
        Task<void> restoring = sheet->_repository.restore(findingId);
        co_await std::move(restoring);
        if (!*alive) co_return;
        Task<bool> landing = sheet->_landed(QStringLiteral("restore"));
        const bool landed = co_await std::move(landing);
        if (!*alive) co_return;
        if (!landed) sheet->_showError(true);
      }(this, id, alive),
      "ManualTapSheet.restore");
}

void ManualTapSheet::_showError(bool shown) { _error->setVisible(shown); }

void ManualTapSheet::_rebuildHistory() {
  // takeAt hands over the layout item but not its widget, so both have to be released. deleteLater
  // puts off the widget's end until control is back in the event loop, so a rebuild triggered from
  // a row's own Restore click would not destroy the button in the middle of its signal.
  while (QLayoutItem* item = _historyRows->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const QList<Finding> deleted = _repository.deletedForFdi(_props.fdi);
  _history->setVisible(!deleted.isEmpty());
  if (deleted.isEmpty()) return;
  const AppLocalizations& l10n = l10nOf(this);
  const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
  // Title and arrow are set before the collapsed case returns, so the count stays right while the
  // rows are folded away.
  _historyHeader->setText(l10n.odo_sheet_historyDeleted(int(deleted.size())).toUpper());
  _historyHeader->setChecked(_historyExpanded);
  if (!_historyExpanded) return;
  for (const Finding& f : deleted) {
    auto* row = new QWidget(_history);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    QString what = findingTypeLabel(l10n, f.type);
    if (!f.surfaces.isEmpty()) what += QStringLiteral(" · ") + f.surfacesShorthand();
    auto* type = new QLabel(what, row);
    // Without PlainText a QLabel guesses the format, and text that looks like markup would be
    // rendered as such instead of shown as typed. The line below with the deleter's name needs it
    // for the same reason.
    type->setTextFormat(Qt::PlainText);
    type->setAlignment(_startAlignment() | Qt::AlignVCenter);
    type->setObjectName(QStringLiteral("historyType"));
    QFont struck = kv_paint::font(this, 13, 600);
    struck.setStrikeOut(true);
    type->setFont(struck);
    setTextColor(type, scheme.onSurface);
    texts->addWidget(type);
    // Name and time are both optional. The second line shows what is there, joined by a dot, and
    // is left out when neither is known.
    QStringList by;
    if (f.deletedByName && !f.deletedByName->isEmpty()) by << *f.deletedByName;
    if (f.deletedAt) by << f.deletedAt->toLocalTime().dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!by.isEmpty()) {
      auto* sub = new QLabel(by.join(QStringLiteral(" · ")), row);
      sub->setTextFormat(Qt::PlainText);
      sub->setAlignment(_startAlignment() | Qt::AlignVCenter);
      sub->setFont(kv_paint::font(this, 11, 400));
      setTextColor(sub, scheme.onSurfaceVariant);
      texts->addWidget(sub);
    }
    line->addLayout(texts, 1);
    // Captured by value in the button's handler, because the list of findings is local and gone by
    // the time of a click.
    const QString id = f.id;
    auto* restore = new KvButton({.label = l10n.odo_sheet_restore(), .onPressed = [this, id] { _restore(id); },
                                  .small = true},
                                 row);
    line->addWidget(restore);
    _historyRows->addWidget(row);
  }
}

void ManualTapSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppTheme& theme = AppTheme::of(this);
  const QRectF box = QRectF(rect());
  QPainterPath path;
  // The rounded box reaches 24 below the widget, so its lower corners are clipped off and only the
  // upper two look round. On a sheet 500 high the lower curves lie between 500 and 524.
  path.addRoundedRect(box.adjusted(0, 0, 0, 24), 24, 24);
  p.fillPath(path, theme.scaffoldBackground);
}

// ---- Opening ----

namespace {

// The overlay's content: the sheet along the bottom, at 62 % of the height until it is dragged by
// its top edge (the handle's strip).
class SheetFrame : public QWidget {
 public:
  // Matches the top of the sheet: margin 10, handle 4 and spacing 14 add up to 28, so the strip
  // ends where the header begins.
  static constexpr int kHandleStrip = 28;

  SheetFrame(QWidget* parent, std::function<void()> onDraggedAway)
      : QWidget(parent), _onDraggedAway(std::move(onDraggedAway)) {}
  void setSheet(QWidget* sheet) {
    _sheet = sheet;
    // The frame watches the sheet's mouse events from outside, so the sheet needs no knowledge of
    // being draggable. The size is set by place(), which runs when the frame is resized.
    sheet->installEventFilter(this);
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != _sheet) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton || e->position().y() > kHandleStrip) return false;
        // Positions are measured in the frame, not in the sheet, because the sheet's top edge
        // moves with the drag and its own coordinates would shift along. The first drag starts
        // from the real height, which can exceed 62 %: a sheet of 600 in a frame of 800 starts at
        // 0.75.
        _drag.begin(mapFromGlobal(e->globalPosition()).y(), _dragged ? _drag.shown() : shownShare());
        return true;
      }
      case QEvent::MouseMove: {
        if (!_drag.dragging()) return false;
        auto* e = static_cast<QMouseEvent*>(event);
        // Pressed at y 310 with a share of 0.62 in a frame 800 high, a move to 470 gives 0.62 -
        // 160/800 = 0.42. A move to 670 gives 0.17, shown as 0.40; released there it is below 0.20
        // and counts as dragged away.
        _drag.moveTo(mapFromGlobal(e->globalPosition()).y(), height());
        _dragged = true;
        place();
        return true;
      }
      case QEvent::MouseButtonRelease: {
        if (!_drag.dragging()) return false;
        if (_drag.release() && _onDraggedAway) _onDraggedAway();
        return true;
      }
      default:
        return false;
    }
  }
  void paintEvent(QPaintEvent*) override {
    if (!_sheet) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kv_paint::paintShadow(p, QRectF(_sheet->geometry()), 24, QColor(0, 0, 0, 64), QPointF(0, -10), 40);
  }

 private:
  // Before any drag the sheet takes 62 % or the height its content asks, whichever is more.
  double shownShare() const {
    return height() > 0 && _sheet ? double(_sheet->height()) / height() : ManualSheetDrag::kOpen;
  }
  void place() {
    if (!_sheet) return;
    // In a frame 800 high, 62 % is 496: content asking for 300 gets 496, 560 gets 560, and 900 is
    // capped at 800. After a drag the share rules instead, so resizing the window scales the sheet
    // with it.
    const int h = _dragged ? qRound(height() * _drag.shown())
                           : std::max(qRound(height() * ManualSheetDrag::kOpen),
                                      std::min(height(), _sheet->sizeHint().height()));
    const int w = std::min(width(), 640);
    // Sits on the bottom edge, centred and at most 640 wide; in a frame 1000 wide it starts at x
    // 180.
    _sheet->setGeometry((width() - w) / 2, height() - h, w, h);
    // The shadow is painted by the frame around the sheet's geometry, so the frame must repaint
    // whenever that geometry changes.
    update();
  }

  QPointer<QWidget> _sheet;
  ManualSheetDrag _drag;
  bool _dragged = false;
  std::function<void()> _onDraggedAway;
};

}  // namespace

Task<void> showManualTapSheet(QWidget* context, QString actorId, std::optional<Finding> existing, int fdi,
                              std::function<void()> onDictate, FindingsRepository& repository) {
  QPointer<ModalOverlay> overlay;
  ModalOverlay::Options options;
  options.barrierColor = QColor(0, 0, 0, 90);
  options.barrierDismissible = true;
  options.slideFraction = 0.3;
  // The builder moves the id, the finding and the dictation callback out of the coroutine's
  // parameters, so it can fill just one sheet. The frame is the sheet's parent and thereby owns
  // it.
  overlay = ModalOverlay::open(context, options, [&](QWidget* parent) -> QWidget* {
    auto* frame = new SheetFrame(parent, [parent] {
      if (auto* o = qobject_cast<ModalOverlay*>(parent)) o->close();
    });
    ManualTapSheet::Props props;
    props.fdi = fdi;
    props.actorId = std::move(actorId);
    props.existing = std::move(existing);
    props.onDictate = std::move(onDictate);
    // The parent is looked up when the callback runs, and the cast makes it do nothing if that
    // parent is not a ModalOverlay.
    props.onClose = [frame] {
      if (auto* o = qobject_cast<ModalOverlay*>(frame->parentWidget())) o->close();
    };
    frame->setSheet(new ManualTapSheet(repository, std::move(props), frame));
    return frame;
  });
  if (!overlay) co_return;
  // The coroutine ends when the overlay is gone, whichever way it was closed: by the sheet's
  // callback, a drag or a tap on the barrier.
  Task<void> gone = waitUntilGone(overlay.data());
  co_await std::move(gone);
}
