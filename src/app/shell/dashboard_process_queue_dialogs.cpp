/*
 * Builds the notices, the file sheet and the result dialog of the process queue. The sheet is a
 * chain of widgets inside a modal overlay: a host that fills it, the sheet at its bottom and a
 * button for each file. A click, a press beside the sheet or the end of the overlay all lead to
 * one promise, which chooseItem awaits; the first answer counts. The result dialog runs detached,
 * so showResult returns at once.
 */
#include "shell/dashboard_process_queue_dialogs.h"

#include <QAbstractButton>
#include <QCoroFuture>
#include <QFrame>
#include <QFuture>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QVBoxLayout>
#include <memory>

#include "ui/kv/kv_button.h"
#include "ui/kv/kv_modal.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/material_symbols.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"
#include "ui/widgets/view_helpers.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"

namespace {

constexpr SymbolIcon kAudioIcon{0xE405};  // music_note
constexpr int kSheetMaxWidth = 640;

// One queued file: the audio icon and the file name.
class SheetRow : public QAbstractButton {
 public:
  // The name is set as button text, which paintEvent reads back, and as the accessible name for
  // screen readers.
  SheetRow(const QString& fileName, QWidget* parent) : QAbstractButton(parent) {
    setText(fileName);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(48);
    setAccessibleName(fileName);
  }
  QSize sizeHint() const override { return {320, 52}; }

 protected:
  // Paints the whole row itself, so the hover and focus highlight must be drawn here too; the same
  // fill serves both, which keeps keyboard focus visible.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = KvTokens::of(this);
    if (underMouse() || hasFocus()) {
      QPainterPath path;
      path.addRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 10, 10);
      p.fillPath(path, t.raisedSurface);
    }
    // The layout is mirrored by hand. In a row 320 wide, left to right puts the icon at 20 and the
    // text from 60 to 304; right to left puts the icon at 276 and the text from 16 to 260.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF icon(rtl ? width() - 20 - 24 : 20, (height() - 24) / 2.0, 24, 24);
    material_symbols::paint(p, icon, kAudioIcon, t.mutedText, layoutDirection());
    QFont f = font();
    f.setPixelSize(15);
    p.setFont(f);
    p.setPen(t.text);
    const QRectF textRect = rtl ? QRectF(16, 0, width() - 16 - 60, height()) : QRectF(60, 0, width() - 60 - 16, height());
    p.drawText(textRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               fontMetrics().elidedText(text(), Qt::ElideMiddle, int(textRect.width())));
  }
  // The highlight depends on underMouse(), so the row is repainted when the pointer enters and
  // again when it leaves.
  void enterEvent(QEnterEvent* e) override {
    QAbstractButton::enterEvent(e);
    update();
  }
  void leaveEvent(QEvent* e) override {
    QAbstractButton::leaveEvent(e);
    update();
  }
};

// The sheet: page-coloured, rounded at the top, at the bottom of the window.
class Sheet : public QWidget {
 public:
  explicit Sheet(QWidget* parent) : QWidget(parent) { setObjectName(QString::fromLatin1(process_queue_views::kSheetName)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r = rect();
    // The shape reaches 24 pixels below the widget, as much as the corner radius, so the lower
    // corners are cut off and only the upper ones look round.
    path.addRoundedRect(r.adjusted(0, 0, 0, 24), 24, 24);
    p.fillPath(path, KvTokens::of(this).surface);
  }
};

// Covers the window; a press beside the sheet closes it.
class SheetHost : public QWidget {
 public:
  SheetHost(QWidget* parent, std::function<void()> close) : QWidget(parent), _close(std::move(close)) {}

 protected:
  // A press on the sheet's own background is not handled there and travels up to this host, so the
  // position has to be tested. Both the position and the sheet's geometry are in the host's
  // coordinates.
  void mousePressEvent(QMouseEvent* event) override {
    QWidget* sheet = findChild<QWidget*>(QString::fromLatin1(process_queue_views::kSheetName));
    if (!sheet || !sheet->geometry().contains(event->position().toPoint())) _close();
  }

 private:
  std::function<void()> _close;
};

// The colour is taken from the theme once, at creation; an open dialog keeps it.
QLabel* heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  QFont f = label->font();
  f.setPixelSize(12);
  f.setWeight(QFont::Bold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(cssArgb(KvTokens::of(parent).mutedText)));
  return label;
}

// Plain text format keeps markup in a transcript or summary from being interpreted, and the
// selection flags let it be copied by mouse or keyboard.
QLabel* selectableText(const QString& text, const QString& name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QFont f = label->font();
  f.setPixelSize(14);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(cssArgb(KvTokens::of(parent).text)));
  return label;
}

}  // namespace

namespace process_queue_views {

// Does nothing for a null widget or when no messenger is found, so callers may pass a pointer that
// has been cleared.
void notice(QWidget* context, const QString& text, int durationMs) {
  if (!context) return;
  SnackMessenger* messenger = SnackMessenger::of(context);
  if (!messenger) return;
  messenger->showSnackBar(text, SnackOptions{std::nullopt, durationMs, false});
}

// Turns the sheet's callbacks into one awaited answer. The promise is shared because the row
// handlers and the overlay's signals hold it independently of this coroutine.
Task<std::optional<ProcessQueueItem>> chooseItem(QWidget* context, QList<ProcessQueueItem> items) {
  auto promise = std::make_shared<QPromise<std::optional<ProcessQueueItem>>>();
  promise->start();
  // Only the first call has an effect. Later ones are expected, since closing the overlay after a
  // choice settles again with none.
  auto settle = [promise](std::optional<ProcessQueueItem> item) {
    if (promise->future().isFinished()) return;
    promise->addResult(std::move(item));
    promise->finish();
  };
  ModalOverlay::Options options;
  options.barrierColor = QColor(0, 0, 0, 90);
  options.barrierDismissible = true;
  options.slideFraction = 0.3;
  options.transitionMs = 180;
  ModalOverlay* overlay = ModalOverlay::open(context, options, [&](QWidget* parent) -> QWidget* {
    // The overlay is the host's parent widget, and closing it is what reports a dismissed sheet;
    // the host itself never settles the promise.
    auto* host = new SheetHost(parent, [parent] {
      if (auto* o = qobject_cast<ModalOverlay*>(parent)) o->close();
    });
    auto* outer = new QVBoxLayout(host);
    outer->setContentsMargins(0, 0, 0, 0);
    // The stretch takes all free height and so pushes the sheet to the bottom edge.
    outer->addStretch(1);
    auto* sheet = new Sheet(host);
    sheet->setMaximumWidth(kSheetMaxWidth);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(8, 20, 8, 16);
    column->setSpacing(2);
    auto* title = new QLabel(l10n::catalogueFor(sheet).shell_processSheetHeading(), sheet);
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("processQueueSheetHeading"));
    QFont f = title->font();
    f.setPixelSize(16);
    f.setWeight(QFont::Bold);
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: %1; padding: 0 16px 8px 16px;").arg(cssArgb(KvTokens::of(sheet).text)));
    column->addWidget(title);
    for (const ProcessQueueItem& item : items) {
      auto* row = new SheetRow(item.fileName, sheet);
      row->setObjectName(QStringLiteral("processQueueRow"));
      QObject::connect(row, &QAbstractButton::clicked, row, [settle, item, parent] {
        // The choice must be settled before the overlay closes; the other way round, the closed
        // signal could settle with none first and the choice would be lost.
        settle(item);
        if (auto* o = qobject_cast<ModalOverlay*>(parent)) o->close();
      });
      column->addWidget(row);
    }
    outer->addWidget(sheet, 0, Qt::AlignHCenter);
    // The sheet fills a narrow window and stops at the maximum: a parent 500 wide gives 500, one
    // 1200 wide gives 640. The width is taken once, when the sheet is built.
    sheet->setMinimumWidth(qMin(kSheetMaxWidth, parent->width()));
    return host;
  });
  // Without an overlay no signal would ever come, and the await below would not end.
  if (!overlay) {
    settle(std::nullopt);
  } else {
    QObject::connect(overlay, &ModalOverlay::closed, [settle] { settle(std::nullopt); });
    // Covers an overlay that is destroyed without reporting closed, for instance together with its
    // window.
    QObject::connect(overlay, &QObject::destroyed, [settle] { settle(std::nullopt); });
  }
  QFuture<std::optional<ProcessQueueItem>> chosen = promise->future();
  std::optional<ProcessQueueItem> item = co_await chosen;
  co_return item;
}

void showResult(QWidget* context, const QString& fileName, const ProcessQueueResult& result) {
  if (!context) return;
  // The builder holds its own copies of both texts, because the result is only a reference from
  // the caller.
  const QString transcript = result.transcript;
  // A run without a summary shows a replacement text; a summary that is present but empty is shown
  // as it is.
  const QString summary = result.summary.value_or(l10n::catalogueFor(context).shell_processNoSummary());
  std::function<QWidget*(const KvModalRoute<bool>&)> builder = [transcript, summary](const KvModalRoute<bool>& route) {
    auto* body = new QWidget(route.context());
    body->setObjectName(QStringLiteral("processQueueResult"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(heading(l10n::catalogueFor(body).shell_processTranscriptHeading(), body));
    column->addWidget(selectableText(transcript, QStringLiteral("processQueueTranscript"), body));
    auto* divider = new QFrame(body);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(cssArgb(KvTokens::of(body).line)));
    column->addSpacing(6);
    column->addWidget(divider);
    column->addSpacing(6);
    column->addWidget(heading(l10n::catalogueFor(body).shell_processSummaryHeading(), body));
    column->addWidget(selectableText(summary, QStringLiteral("processQueueSummary"), body));
    return static_cast<QWidget*>(body);
  };
  KvModalOptions<bool> options;
  options.width = 720;
  // The route is copied into the button's action, so the press can close the dialog after this
  // builder has returned.
  options.actionsBuilder = [](const KvModalRoute<bool>& route) -> QList<QWidget*> {
    auto* close = new KvButton({l10n::catalogueFor(route.context()).shell_processClose(), {}, [route] { route.pop(true); }, false, false, false},
                               route.context());
    close->setObjectName(QStringLiteral("processQueueClose"));
    return {close};
  };
  // Nobody waits for the dialog's answer, so the task is detached under a name.
  detach(showKvModal<bool>(context, builder, fileName, options), "process queue: result dialog");
}

}  // namespace process_queue_views
