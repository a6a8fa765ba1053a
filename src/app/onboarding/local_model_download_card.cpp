/*
 * Shows the state held by the download controller as one row widget per visible model. A row is a
 * snapshot: when the controller signals a change, all rows are thrown away and built again, while
 * mere progress is written into the existing bar and status line. Clicks start controller tasks
 * that are not awaited here, and their results come back through the same two signals. The object
 * names given while a row is built are what the progress update later finds it by, so both must
 * change together.
 */
#include "onboarding/local_model_download_card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "recording/views/model_download_failure_text.h"
#include "ui/kv/kv_button.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/material_symbols.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/circular_progress_indicator.h"
#include "ui/widgets/glyph_view.h"
#include "ui/theme/symbol_icons.h"
#include "ui/widgets/view_helpers.h"

namespace {

constexpr SymbolIcon kCheckCircleIcon{0xE86C};    // check_circle
constexpr SymbolIcon kDownloadingIcon{0xF001};    // downloading
constexpr SymbolIcon kDownloadDoneIcon{0xF091};   // download_done
constexpr SymbolIcon kDownloadIcon{0xF090};       // download

// A round button showing one glyph.
class GlyphButton : public QToolButton {
 public:
  GlyphButton(SymbolIcon icon, QColor color, QWidget* parent) : QToolButton(parent), _icon(icon), _color(color) {
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
  }

 protected:
  // The base class is not called, so nothing of the tool button's own look is drawn. The glyph
  // gets the 22 pixel square left by 9 pixels of margin on each side of the 40 pixel button, over
  // a faint disc while the mouse is on it.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
      QColor hover = _color;
      hover.setAlphaF(0.08);
      p.setPen(Qt::NoPen);
      p.setBrush(hover);
      p.drawEllipse(QRectF(rect()));
    }
    material_symbols::paint(p, QRectF(rect()).adjusted(9, 9, -9, -9), _icon, _color, layoutDirection());
  }

 private:
  SymbolIcon _icon;
  QColor _color;
};

// A fraction of the download on the bar; none yet leaves it indeterminate.
void showDownloadFraction(QProgressBar* bar, double fraction) {
  // A thousand steps let the bar move by tenths of a percent: 0.4567 becomes 457. A range of 0 to
  // 0 is how QProgressBar is told to show a busy state, so the range has to be set again once a
  // real fraction arrives.
  if (fraction > 0) {
    bar->setRange(0, 1000);
    bar->setValue(static_cast<int>(std::lround(fraction * 1000)));
  } else {
    bar->setRange(0, 0);
  }
}

}  // namespace

LocalModelDownloadCard::LocalModelDownloadCard(std::optional<QString> language,
                                               LocalModelDownloadController::Services services, QWidget* parent)
    : QWidget(parent),
      _controller(new LocalModelDownloadController(std::move(language), std::move(services), this)),
      _rows(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("localModelDownloadCard"));
  _rows->setContentsMargins(0, 0, 0, 0);
  _rows->setSpacing(8);
  // Connected before the first disk check starts, so that no change it signals is missed.
  connect(_controller, &LocalModelDownloadController::changed, this, &LocalModelDownloadCard::rebuild);
  connect(_controller, &LocalModelDownloadController::progressChanged, this, &LocalModelDownloadCard::showProgress);
  // The rows stand before the disk has been looked at. Until the check reports on a model, its row
  // reads as not downloaded.
  rebuild();
  detach(_controller->bootstrap(), "model card: first disk check");
}

// The texts are fetched from the catalogue while a row is built, so a new language needs new rows.
void LocalModelDownloadCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) rebuild();
}

// Taking an item out of the layout hands it to the caller but does not delete its widget, so both
// are disposed of here. The widget is deleted later because a rebuild can be set off by a button
// inside that very row. It is hidden at once, or the old row would stay visible over the new ones
// until the event loop deletes it.
void LocalModelDownloadCard::rebuild() {
  while (QLayoutItem* item = _rows->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  for (const WhisperModel& model : _controller->visibleModels()) _rows->addWidget(makeRow(model));
}

// Joins the size, the state and the percentage, as in "902 MB · … · 46%". The percentage is left
// out while the progress is 0, matching the bar's busy state, and a downloaded model at rest shows
// its size alone. Both the row builder and the progress update use this text, so they cannot drift
// apart.
QString LocalModelDownloadCard::statusText(const WhisperModel& model) const {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const LocalModelDownloadController& c = *_controller;
  const ModelRowState row = c.row(model.id);
  // A plain label takes its direction from its first strong letter, the size's Latin unit. Right
  // to left, a leading mark keeps the line right to left (and right-aligned), and the size and the
  // percentage are embedded left to right so "902 MB" and "46%" keep their order.
  const bool rtl = isRightToLeft();
  const auto ltr = [rtl](const QString& text) {
    return rtl ? QChar(0x202A) + text + QChar(0x202C) : text;
  };
  QString status = ltr(modelDownloadSizeLabel(c.sizeBytes(model)));
  if (row.downloading) {
    status += QStringLiteral(" · ") + l10n.model_download_card_downloading();
    if (row.progress > 0) status += QStringLiteral(" · ") + ltr(QStringLiteral("%1%").arg(std::lround(row.progress * 100)));
  } else if (!c.isDownloaded(model)) {
    status += QStringLiteral(" · ") + l10n.model_download_card_notDownloaded();
  }
  if (rtl) status.prepend(QChar(0x200F));
  return status;
}

// Searches the layout and not the card's children, because rows replaced by a rebuild remain
// children under the same name until they are really deleted.
void LocalModelDownloadCard::showProgress(const QString& id) {
  QWidget* frame = nullptr;
  for (int i = 0; i < _rows->count() && !frame; ++i) {
    QWidget* w = _rows->itemAt(i)->widget();
    if (w && w->objectName() == QStringLiteral("modelRow_") + id) frame = w;
  }
  auto* bar = frame ? frame->findChild<QProgressBar*>(QStringLiteral("modelProgress")) : nullptr;
  auto* status = frame ? frame->findChild<QLabel*>(QStringLiteral("modelStatus")) : nullptr;
  const std::optional<WhisperModel> model = WhisperModelRegistry::tryById(id);
  // A row that was built without a bar, or is not listed, cannot be updated in place, so the whole
  // list is built from the current state.
  if (!bar || !status || !model) {
    rebuild();
    return;
  }
  showDownloadFraction(bar, _controller->row(id).progress);
  status->setText(statusText(*model));
}

// Builds a row from the controller's state at this moment. At its end stands one of three things:
// a spinner while downloading, a download button when the model is absent, or the menu button when
// it is present. Below comes either the progress bar or the last failure, never both.
QWidget* LocalModelDownloadCard::makeRow(const WhisperModel& model) {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const AppTheme& theme = AppTheme::of(this);
  const AppColorScheme& cs = theme.colorScheme;
  const LocalModelDownloadController& c = *_controller;
  const ModelRowState row = c.row(model.id);
  const bool active = c.isActive(model);
  const bool downloaded = c.isDownloaded(model);

  auto* frame = new QWidget(this);
  frame->setObjectName(QStringLiteral("modelRow_") + model.id);
  frame->setAttribute(Qt::WA_StyledBackground);
  QColor highlight = cs.primary;
  highlight.setAlphaF(0.08);
  // The rule names the frame's own id, so that the labels and buttons inside do not take on the
  // border and background too.
  frame->setStyleSheet(active ? QStringLiteral("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                                    .arg(frame->objectName(), cssRgba(highlight), cssRgba(cs.primary))
                              : QStringLiteral("QWidget#%1 { border: 1px solid %2; border-radius: 12px; }")
                                    .arg(frame->objectName(), cssRgba(cs.outlineVariant)));
  frame->setProperty("active", active);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(12, 10, 8, 10);
  column->setSpacing(6);

  auto* line = new QHBoxLayout();
  line->setSpacing(12);
  SymbolIcon stateIcon = kCloudDownloadIcon;
  QColor stateColor = cs.onSurfaceVariant;
  // The order matters, as the states overlap. A model in use that is downloaded again still counts
  // as downloaded, so it keeps its check mark while the spinner and the bar show the progress.
  if (active) {
    stateIcon = kCheckCircleIcon;
    stateColor = cs.primary;
  } else if (row.downloading) {
    stateIcon = kDownloadingIcon;
    stateColor = cs.primary;
  } else if (downloaded) {
    stateIcon = kDownloadDoneIcon;
    stateColor = cs.primary;
  }
  auto* icon = new GlyphView(stateIcon, stateColor, 24, frame);
  icon->setObjectName(QStringLiteral("modelStateIcon"));
  icon->setProperty("codePoint", static_cast<uint>(stateIcon.codePoint));
  line->addWidget(icon);

  auto* middle = new QVBoxLayout();
  middle->setSpacing(2);
  auto* head = new QHBoxLayout();
  head->setSpacing(8);
  auto* title = new QLabel(LocalModelDownloadController::title(model), frame);
  title->setObjectName(QStringLiteral("modelTitle"));
  title->setTextFormat(Qt::PlainText);
  theme.textTheme.titleSmall.applyTo(title);
  title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  head->addWidget(title, 0);
  QString badge;
  // Being in use wins over being recommended, so a model that is both carries one badge only.
  if (active) badge = l10n.model_download_card_active();
  else if (c.isRecommended(model)) badge = l10n.model_download_card_recommended();
  if (!badge.isEmpty()) {
    auto* label = new QLabel(badge.toUpper(), frame);
    label->setObjectName(QStringLiteral("modelBadge"));
    label->setTextFormat(Qt::PlainText);
    theme.textTheme.labelSmall.withColor(cs.primary).applyTo(label);
    QColor fill = cs.primary;
    fill.setAlphaF(0.12);
    // Added to the style sheet already on the label, since setting a new one alone would drop
    // whatever the text style put there.
    label->setStyleSheet(label->styleSheet() +
                         QStringLiteral(" QLabel#modelBadge { background: %1; border-radius: 6px; padding: 2px 6px; }")
                             .arg(cssRgba(fill)));
    head->addWidget(label, 0);
  }
  head->addStretch(1);
  middle->addLayout(head);

  auto* statusLine = new QLabel(statusText(model), frame);
  statusLine->setObjectName(QStringLiteral("modelStatus"));
  statusLine->setTextFormat(Qt::PlainText);
  // With the width hint ignored, a status that grows from no percentage to "100%" cannot widen the
  // row or push the button aside.
  statusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  theme.textTheme.bodySmall.withColor(cs.onSurfaceVariant).applyTo(statusLine);
  middle->addWidget(statusLine);
  line->addLayout(middle, 1);

  if (row.downloading) {
    auto* spinner = new CircularProgressIndicator(frame);
    spinner->setObjectName(QStringLiteral("modelSpinner"));
    line->addWidget(spinner);
  } else if (!downloaded) {
    auto* button = new GlyphButton(kDownloadIcon, cs.primary, frame);
    button->setObjectName(QStringLiteral("modelDownloadButton"));
    button->setToolTip(l10n.model_download_card_download());
    // The model is captured by value, because the list that the rows are built from is gone once
    // the rebuild ends.
    connect(button, &QToolButton::clicked, this, [this, model] { download(model, false); });
    line->addWidget(button);
  } else {
    auto* button = new GlyphButton(kMoreVertIcon, cs.onSurfaceVariant, frame);
    button->setObjectName(QStringLiteral("modelMenuButton"));
    connect(button, &QToolButton::clicked, this, [this, model, button] { showMenu(model, button); });
    line->addWidget(button);
  }
  column->addLayout(line);

  if (row.downloading) {
    auto* bar = new QProgressBar(frame);
    bar->setObjectName(QStringLiteral("modelProgress"));
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    showDownloadFraction(bar, row.progress);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                      " QProgressBar::chunk { background: %2; border-radius: 2px; }")
                           .arg(cssRgba(cs.surfaceContainerHighest), cssRgba(cs.primary)));
    column->addWidget(bar);
  } else if (row.failure) {
    auto* errorLine = new QHBoxLayout();
    errorLine->setSpacing(6);
    auto* errorIcon = new GlyphView(kErrorIcon, cs.error, 16, frame);
    errorLine->addWidget(errorIcon, 0, Qt::AlignTop);
    auto* error = new QLabel(modelDownloadFailureText(*row.failure, l10n), frame);
    error->setObjectName(QStringLiteral("modelError"));
    error->setTextFormat(Qt::PlainText);
    error->setWordWrap(true);
    error->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    theme.textTheme.bodySmall.withColor(cs.error).applyTo(error);
    // Up to three lines.
    error->setMaximumHeight(error->fontMetrics().lineSpacing() * 3);
    errorLine->addWidget(error, 1);
    // Retry repeats the attempt as it was made, so a failed "download again" is forced again.
    const bool force = row.failedForced;
    auto* retry = new KvButton({.label = l10n.model_download_card_retry(),
                                .onPressed = [this, model, force] { download(model, force); },
                                .small = true},
                               frame);
    retry->setObjectName(QStringLiteral("modelRetryButton"));
    errorLine->addWidget(retry, 0, Qt::AlignVCenter);
    column->addLayout(errorLine);
  }
  return frame;
}

// At most one menu is kept: an earlier one is discarded first. The menu deletes itself on closing,
// and the guarded pointer then becomes null by itself, which is what openMenu() relies on. The
// entry to use a model is left out for the one in use.
void LocalModelDownloadCard::showMenu(const WhisperModel& model, QWidget* anchor) {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  if (_menu) _menu->deleteLater();
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("modelMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  if (!_controller->isActive(model)) {
    QAction* use = menu->addAction(l10n.model_download_card_use());
    use->setData(QStringLiteral("use"));
    connect(use, &QAction::triggered, this, [this, model] { detach(_controller->useModel(model), "model card: use"); });
  }
  QAction* again = menu->addAction(l10n.model_download_card_redownload());
  again->setData(QStringLiteral("redownload"));
  connect(again, &QAction::triggered, this, [this, model] { download(model, true); });
  QAction* remove = menu->addAction(l10n.model_download_card_delete());
  remove->setData(QStringLiteral("delete"));
  connect(remove, &QAction::triggered, this, [this, model] { detach(confirmDelete(model), "model card: delete"); });
  _menu = menu;
  // The menu hangs below the button and opens towards the inside of the card. Left to right, its
  // right edge meets the button's: with a 200 pixel menu under the 40 pixel button, it starts at
  // 39 - 200 = -161 from the button's left. Right to left, the left edges meet.
  const QPoint at = layoutDirection() == Qt::RightToLeft ? anchor->rect().bottomLeft() : anchor->rect().bottomRight() -
                                                                                            QPoint(menu->sizeHint().width(), 0);
  // popup() returns at once, so no nested event loop runs here, and the chosen action arrives
  // later through its signal.
  menu->popup(anchor->mapToGlobal(at));
}

// Nothing is awaited or caught here, because the controller turns a failed download into row state
// that the next rebuild shows.
void LocalModelDownloadCard::download(const WhisperModel& model, bool force) {
  detach(_controller->download(model, force), "model card: download");
}

// The model is taken by value, since the coroutine goes on after the caller's reference may have
// ended. The card can be destroyed while the question is open, so after the wait nothing of it is
// touched before the guarded pointer has been checked.
Task<void> LocalModelDownloadCard::confirmDelete(WhisperModel model) {
  QPointer<LocalModelDownloadCard> self = this;
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  Task<bool> asking = app_messenger::confirmDialog(this, QString(), l10n.model_download_card_deleteBody(),
                                                   l10n.model_download_card_delete(), l10n.model_download_card_cancel(),
                                                   true);
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !self) co_return;
  Task<void> deleting = self->_controller->deleteModel(std::move(model));
  co_await std::move(deleting);
}
