/*
 * Shows queued snack bars over a host widget and asks yes-or-no questions in a dialog. A request
 * is queued under a ticket; showNext takes it off the queue, fills the label, icon and buttons,
 * lays them out and starts the hide timer unless the entry persists. The timeout, both buttons and
 * withdraw end in hideCurrent, which clears the current state and calls showNext again. The dialog
 * shares none of this state: it suspends a coroutine on a future that is settled when the dialog
 * ends.
 */
#include "ui/widgets/app_messenger.h"

#include <QCoroFuture>
#include <QDialog>
#include <QEvent>
#include <QFuture>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPromise>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/theme/app_theme.h"
#include "ui/widgets/view_helpers.h"

namespace {

constexpr int kSnackPaddingStart = 16;
constexpr int kSnackPaddingEnd = 8;
constexpr int kSnackPaddingVertical = 14;
constexpr int kSnackMinHeight = 48;
constexpr int kSnackIconSize = 20;
constexpr int kSnackIconGap = 10;

// The icon of the snack bar on screen.
class SnackGlyph : public QWidget {
 public:
  // Keeps a pointer to the messenger's own optional, so a repaint draws the icon current at that
  // moment and a new icon needs only update().
  SnackGlyph(const std::optional<SnackIcon>* icon, QWidget* parent) : QWidget(parent), _icon(icon) {
    setFixedSize(kSnackIconSize, kSnackIconSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!*_icon) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    material_symbols::paint(p, QRectF(rect()), (*_icon)->glyph, (*_icon)->color, layoutDirection(), (*_icon)->filled);
  }

 private:
  const std::optional<SnackIcon>* _icon;
};

}  // namespace

SnackIcon SnackIcon::success() { return SnackIcon{SymbolIcon{0xE86C}, QColor::fromRgba(0xFF7A8C6A), true}; }  // check_circle

SnackIcon SnackIcon::failure() { return SnackIcon{SymbolIcon{0xE000}, QColor::fromRgba(0xFFD68B3E), false}; }  // error

SnackMessenger::SnackMessenger(QWidget* host)
    : QWidget(host), _host(host), _icon(new SnackGlyph(&_iconShown, this)), _label(new QLabel(this)), _action(new QPushButton(this)), _close(new QPushButton(this)) {
  setObjectName(QStringLiteral("snackMessenger"));
  _label->setWordWrap(true);
  // Markup in the text is shown as typed, not interpreted.
  _label->setTextFormat(Qt::PlainText);
  _icon->setObjectName(QStringLiteral("snackIcon"));
  _icon->hide();
  _action->setObjectName(QStringLiteral("snackAction"));
  _close->setObjectName(QStringLiteral("snackClose"));
  _close->setText(QStringLiteral("\u2715"));
  for (QPushButton* b : {_action, _close}) {
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    b->hide();
  }
  connect(_close, &QPushButton::clicked, this, [this] {
    // Stopped before hideCurrent, which may show the next snack bar and start the timer for it;
    // stopping afterwards would leave that one without a timeout.
    _hideTimer.stop();
    hideCurrent();
  });
  connect(_action, &QPushButton::clicked, this, [this] {
    // Moved out first, because hideCurrent clears _onAction and may put the next entry's callback
    // there. The callback runs last, so a snack bar it asks for joins the queue behind those
    // already waiting.
    const std::function<void()> pressed = std::move(_onAction);
    _onAction = nullptr;
    _hideTimer.stop();
    hideCurrent();
    if (pressed) pressed();
  });
  _hideTimer.setSingleShot(true);
  connect(&_hideTimer, &QTimer::timeout, this, &SnackMessenger::hideCurrent);
  if (_host) _host->installEventFilter(this);
  // An explicit hide keeps the empty bar from appearing together with its host.
  hide();
}

SnackMessenger* SnackMessenger::of(const QWidget* context) {
  // At each level the widget itself is tried, then its direct children. A page under a root view
  // thus finds the messenger placed beside it as a child of that root, while one buried deeper in
  // a neighbouring subtree is passed over.
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* self = qobject_cast<SnackMessenger*>(const_cast<QWidget*>(w))) return self;
    if (auto* child = w->findChild<SnackMessenger*>(QString(), Qt::FindDirectChildrenOnly)) return child;
  }
  return nullptr;
}

SnackTicket SnackMessenger::showSnackBar(const QString& text, SnackOptions options) {
  // The first ticket is 1, which leaves 0 free to mean that there is none.
  const SnackTicket ticket = ++_lastTicket;
  _queue.enqueue(Entry{ticket, text, std::move(options)});
  if (!isVisible() && !_hideTimer.isActive()) showNext();
  return ticket;
}

void SnackMessenger::withdraw(SnackTicket ticket) {
  // _currentTicket is also 0 when nothing is shown, so without this check a zero ticket would
  // match it and run hideCurrent.
  if (ticket == 0) return;
  if (ticket == _currentTicket) {
    _hideTimer.stop();
    hideCurrent();
    return;
  }
  // Tickets are not shared between entries, so at most one is removed, and a ticket already gone
  // matches nothing.
  _queue.removeIf([ticket](const Entry& e) { return e.ticket == ticket; });
}

QString SnackMessenger::currentText() const { return isVisible() ? _label->text() : QString(); }

std::optional<SnackIcon> SnackMessenger::currentIcon() const {
  return isVisible() ? _iconShown : std::nullopt;
}

void SnackMessenger::showNext() {
  if (_queue.isEmpty()) return;
  const SnackBarThemeData& theme = AppTheme::of(this).snackBar;
  Entry entry = _queue.dequeue();
  _currentTicket = entry.ticket;
  _label->setText(entry.text);
  theme.contentTextStyle.applyTo(_label);
  _iconShown = entry.options.icon;
  // The icon's and buttons' visibility has to be settled before layoutInHost, which reserves room
  // only for those not hidden.
  _icon->setVisible(_iconShown.has_value());
  _icon->update();
  _onAction = entry.options.action ? entry.options.action->onPressed : nullptr;
  _action->setText(entry.options.action ? entry.options.action->label : QString());
  _action->setVisible(entry.options.action.has_value());
  _close->setVisible(entry.options.persist);
  const QColor actionColor = theme.actionTextColor;
  // The close button takes the text's colour, or the scheme's colour for inverse surfaces when the
  // text style sets none.
  const QColor closeColor = theme.contentTextStyle.color.value_or(AppTheme::of(this).colorScheme.onInverseSurface);
  _action->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 8px 12px;"
                                        " color: %1; font-weight: 600; }")
                             .arg(cssRgba(actionColor)));
  _close->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 8px;"
                                       " color: %1; }")
                            .arg(cssRgba(closeColor)));
  // Created on the first show and kept for later ones. An elevation of 6 gives a blur radius of 12
  // and an offset of 2.
  if (!graphicsEffect()) {
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(theme.elevation * 2);
    shadow->setOffset(0, theme.elevation / 3);
    shadow->setColor(QColor(0, 0, 0, 60));
    setGraphicsEffect(shadow);
  }
  layoutInHost();
  show();
  raise();
  // A duration of 0 or less falls back to _displayMs. A persistent entry starts no timer and waits
  // for a button or withdraw.
  if (!entry.options.persist) _hideTimer.start(entry.options.durationMs > 0 ? entry.options.durationMs : _displayMs);
  // When showSnackBar starts the display itself, both signals are emitted before it returns, so
  // its caller does not have the ticket yet when ticketShown arrives.
  Q_EMIT snackShown(entry.text, _iconShown);
  Q_EMIT ticketShown(entry.ticket);
}

// Callers other than the timeout stop the timer first. The old state is cleared before showNext,
// so with an empty queue no ticket, text or callback is left behind.
void SnackMessenger::hideCurrent() {
  hide();
  _currentTicket = 0;
  _label->clear();
  _iconShown.reset();
  _icon->hide();
  _onAction = nullptr;
  _action->hide();
  _close->hide();
  showNext();
}

void SnackMessenger::layoutInHost() {
  if (!_host) return;
  const int width = _host->width();
  int buttonsWidth = 0;
  for (QPushButton* b : {_action, _close})
    if (!b->isHidden()) buttonsWidth += b->sizeHint().width();
  const int iconWidth = _icon->isHidden() ? 0 : kSnackIconSize + kSnackIconGap;
  // The label gets what the rest leaves over: a host 400 wide with an 80 wide action and no icon
  // gives 400 - 16 - 8 - 80 = 296, and an icon takes 30 more. qMax keeps a very narrow host from
  // giving a negative width.
  const int labelWidth = qMax(0, width - kSnackPaddingStart - kSnackPaddingEnd - buttonsWidth - iconWidth);
  // heightForWidth gives a negative number when a height cannot be derived from the width; the
  // size hint stands in then.
  const int labelHeight = _label->heightForWidth(labelWidth) > 0 ? _label->heightForWidth(labelWidth)
                                                                   : _label->sizeHint().height();
  // A label 20 high gives 20 + 28 = 48, just the minimum, and one 40 high gives 68. The bar grows
  // upwards, as its bottom edge stays on the host's.
  const int height = qMax(kSnackMinHeight, labelHeight + 2 * kSnackPaddingVertical);
  setGeometry(0, _host->height() - height, width, height);
  if (iconWidth > 0) {
    // Positions are worked out left to right and mirrored for right-to-left layouts: in a bar 400
    // wide, the icon at x 16 moves to 400 - 16 - 20 = 364.
    _icon->setGeometry(QStyle::visualRect(
        layoutDirection(), rect(),
        QRect(kSnackPaddingStart, (height - kSnackIconSize) / 2, kSnackIconSize, kSnackIconSize)));
  }
  _label->setGeometry(QStyle::visualRect(
      layoutDirection(), rect(),
      QRect(kSnackPaddingStart + iconWidth, (height - labelHeight) / 2, labelWidth, labelHeight)));
  // Buttons follow the label in reading order. In the example above the action starts at 16 + 296
  // = 312 and ends at 392, leaving the end padding of 8.
  int x = kSnackPaddingStart + iconWidth + labelWidth;
  for (QPushButton* b : {_action, _close}) {
    if (b->isHidden()) continue;
    const QSize hint = b->sizeHint();
    b->setGeometry(QStyle::visualRect(layoutDirection(), rect(), QRect(x, (height - hint.height()) / 2, hint.width(), hint.height())));
    x += hint.width();
  }
}

bool SnackMessenger::eventFilter(QObject* watched, QEvent* event) {
  // A new width can wrap the text differently, so height and positions are worked out afresh.
  if (watched == _host && event->type() == QEvent::Resize && isVisible()) layoutInHost();
  return QWidget::eventFilter(watched, event);
}

void SnackMessenger::paintEvent(QPaintEvent*) {
  const SnackBarThemeData& theme = AppTheme::of(this).snackBar;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme.backgroundColor);
  painter.drawRoundedRect(QRectF(rect()), theme.borderRadius, theme.borderRadius);
}

namespace app_messenger {

void showAppSnack(QWidget* context, const QString& text, SnackOptions options) {
  if (SnackMessenger* messenger = SnackMessenger::of(context)) messenger->showSnackBar(text, std::move(options));
}

Task<bool> confirmDialog(QWidget* context, const QString& title, const QString& message,
                         const QString& confirmLabel, const QString& cancelLabel, bool destructive) {
  const AppTheme& theme = AppTheme::of(context);
  const AppColorScheme& cs = theme.colorScheme;

  // Owned by `context`, so it is destroyed with its owner if no answer comes before that.
  auto* dialog = new QDialog(context);
  dialog->setObjectName(QStringLiteral("confirmDialog"));
  dialog->setAttribute(Qt::WA_WindowPropagation);
  dialog->setWindowTitle(title);
  dialog->setMinimumWidth(280);
  dialog->setMaximumWidth(560);

  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(0);
  auto* titleLabel = new QLabel(title, dialog);
  titleLabel->setObjectName(QStringLiteral("confirmDialogTitle"));
  titleLabel->setWordWrap(true);
  theme.textTheme.headlineSmall.applyTo(titleLabel);
  auto* messageLabel = new QLabel(message, dialog);
  messageLabel->setObjectName(QStringLiteral("confirmDialogMessage"));
  messageLabel->setWordWrap(true);
  messageLabel->setTextFormat(Qt::PlainText);
  titleLabel->setTextFormat(Qt::PlainText);
  theme.textTheme.bodyMedium.withColor(cs.onSurfaceVariant).applyTo(messageLabel);

  auto* cancel = new QPushButton(cancelLabel, dialog);
  cancel->setObjectName(QStringLiteral("confirmDialogCancel"));
  auto* confirm = new QPushButton(confirmLabel, dialog);
  confirm->setObjectName(QStringLiteral("confirmDialogConfirm"));
  for (QPushButton* b : {cancel, confirm}) {
    // Keeps Enter from pressing a button merely because the dialog picked it as its default.
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    theme.textTheme.labelLarge.applyTo(b);
  }
  const QColor confirmBg = destructive ? cs.error : cs.primary;
  const QColor confirmFg = destructive ? cs.onError : cs.onPrimary;
  QColor hover = cs.primary;
  hover.setAlphaF(0.08);
  // The selectors match the object names set above; renaming a widget there would drop its styling
  // here.
  dialog->setStyleSheet(
      QStringLiteral("QDialog#confirmDialog { background-color: %1; }\n"
                     "QPushButton#confirmDialogCancel { background: transparent; color: %2; border: none;"
                     " border-radius: 20px; padding: 10px 12px; }\n"
                     "QPushButton#confirmDialogCancel:hover { background: %3; }\n"
                     "QPushButton#confirmDialogConfirm { background: %4; color: %5; border: none;"
                     " border-radius: 20px; padding: 10px 24px; }\n")
          .arg(cssRgba(cs.surfaceContainerHigh), cssRgba(cs.primary), cssRgba(hover), cssRgba(confirmBg), cssRgba(confirmFg)));

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  // A dialog without a title shows only its message.
  if (title.isEmpty()) {
    // The label is a child of the dialog but in no layout, so left visible it would lie over the
    // message.
    titleLabel->hide();
  } else {
    layout->addWidget(titleLabel);
    layout->addSpacing(16);
  }
  layout->addWidget(messageLabel);
  layout->addSpacing(24);
  layout->addLayout(buttons);

  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);

  // The answer is settled once: by the dialog's result, or as "no" when the dialog is destroyed
  // with its owner before an answer.
  auto promise = std::make_shared<QPromise<bool>>();
  QFuture<bool> answer = promise->future();
  // Started before the dialog opens, so the future is already running when an answer comes.
  promise->start();
  auto settle = [promise](bool value) {
    // The first answer wins. After Confirm, finished settles true, and the deferred delete later
    // emits destroyed, whose false is ignored here.
    if (promise->future().isFinished()) return;
    promise->addResult(value);
    promise->finish();
  };
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, settle](int result) {
    settle(result == QDialog::Accepted);
    dialog->deleteLater();
  });
  // By the time destroyed is emitted the QDialog part is gone, so this handler uses only the
  // shared promise and not the dialog.
  QObject::connect(dialog, &QObject::destroyed, [settle] { settle(false); });
  // Returns at once; the coroutine does the waiting, with no nested event loop.
  dialog->open();

  // The reference parameters and the theme may be gone when the coroutine resumes, so nothing
  // after this point reads them.
  const bool confirmed = co_await answer;
  co_return confirmed;
}

}  // namespace app_messenger
