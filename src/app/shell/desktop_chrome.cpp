/*
 * Frames the application's content with a title bar, eight resize bands and shortcuts, and holds
 * back the window's closing until it may go ahead. quit() and the window system's close button
 * both end in a close event, which eventFilter catches on the top-level window. Up to three checks
 * there refuse the event and start a coroutine; it asks or waits, records the outcome in a flag
 * and closes again, so that the next event gets one check further. _asking is shared by the three
 * coroutines and keeps a second from starting while one is under way.
 */
#include "shell/desktop_chrome.h"

#include <QCloseEvent>
#include <QCoroFuture>
#include <QMouseEvent>
#include <QPromise>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "base/async/stream.h"
#include "jobs/local_pipeline_service.h"
#include "shell/desktop_title_bar.h"
#include "shell/recorder_pill_props.h"
#include "shell/shell_log.h"
#include "shell/title_bar_dialogs.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/widgets/modal_overlay.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_tokens.h"

using Edge = WindowManager::ResizeEdge;

// A transparent strip along an edge (or a square at a corner) that resizes the window: through the
// window system where it can, else by hand from the pointer's moves.
class DesktopChrome::ResizeHandle : public QWidget {
 public:
  // The window manager is borrowed, not owned. _window is that manager, whereas window() in this
  // class is QWidget's top-level widget.
  ResizeHandle(Edge edge, WindowManager* window, QWidget* parent) : QWidget(parent), _edge(edge), _window(window) {
    setObjectName(QStringLiteral("resizeHandle"));
    setCursor(cursorFor(edge));
    setMouseTracking(true);
  }
  Edge edge() const { return _edge; }
  bool resizingByHand() const { return _byHand; }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    // Whether the window system takes the drag is known only later, so each press starts with
    // _byHand false. Pointer and geometry are noted now in case the drag has to be done by hand.
    _pressed = true;
    _byHand = false;
    _pressGlobal = event->globalPosition().toPoint();
    _pressGeometry = window()->geometry();
    detach(startResize(QPointer<ResizeHandle>(this), _window, _edge), "chrome: resize the window");
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // Moves are ignored until the window system has declined. Nothing is lost by that: the
    // distance is measured from the press, so the first move handled catches up with the pointer.
    if (_pressed && _byHand) resizeBy(event->globalPosition().toPoint() - _pressGlobal);
  }
  void mouseReleaseEvent(QMouseEvent*) override { _pressed = false; }

 private:
  static Qt::CursorShape cursorFor(Edge edge) {
    switch (edge) {
      case Edge::Top:
      case Edge::Bottom: return Qt::SizeVerCursor;
      case Edge::Left:
      case Edge::Right: return Qt::SizeHorCursor;
      case Edge::TopLeft:
      case Edge::BottomRight: return Qt::SizeFDiagCursor;
      case Edge::TopRight:
      case Edge::BottomLeft: return Qt::SizeBDiagCursor;
    }
    return Qt::ArrowCursor;
  }

  // Static, with a guarded pointer, because the handle may be destroyed while the call is awaited.
  // A throw counts as a refusal, and the drag goes on by hand.
  static Task<void> startResize(QPointer<ResizeHandle> self, WindowManager* window, Edge edge) {
    bool bySystem = false;
    try {
      bySystem = co_await window->startResizing(edge);
    } catch (...) {
      qCDebug(lcShell).noquote() << QStringLiteral("System resize unavailable: ") +
                                        describeError(std::current_exception());
    }
    // If the button was released before the answer came, the drag is over and manual resizing must
    // not begin.
    if (self && self->_pressed && !bySystem) self->_byHand = true;
  }

  // The pressed edges follow the pointer; the window keeps its minimum size.
  void resizeBy(QPoint delta) {
    QWidget* w = window();
    // Each move starts again from the geometry at the press, so a drag past the minimum size and
    // back brings the edge under the pointer again.
    QRect g = _pressGeometry;
    const QSize min = w->minimumSize();
    const bool left = _edge == Edge::Left || _edge == Edge::TopLeft || _edge == Edge::BottomLeft;
    const bool right = _edge == Edge::Right || _edge == Edge::TopRight || _edge == Edge::BottomRight;
    const bool top = _edge == Edge::Top || _edge == Edge::TopLeft || _edge == Edge::TopRight;
    const bool bottom = _edge == Edge::Bottom || _edge == Edge::BottomLeft || _edge == Edge::BottomRight;
    // QRect's right() is left + width - 1, hence the 1 in these limits. With left 100, width 800
    // and a minimum of 600, right() is 899 and the left edge stops at 899 + 1 - 600 = 300, which
    // leaves exactly 600. The opposite edge stays put; a corner moves one edge in each direction.
    if (left) g.setLeft(std::min(g.left() + delta.x(), g.right() + 1 - min.width()));
    if (right) g.setRight(std::max(g.right() + delta.x(), g.left() + min.width() - 1));
    if (top) g.setTop(std::min(g.top() + delta.y(), g.bottom() + 1 - min.height()));
    if (bottom) g.setBottom(std::max(g.bottom() + delta.y(), g.top() + min.height() - 1));
    w->setGeometry(g);
  }

  Edge _edge;
  WindowManager* _window;
  bool _pressed = false;
  bool _byHand = false;
  QPoint _pressGlobal;
  QRect _pressGeometry;
};

DesktopChrome::DesktopChrome(QWidget* child, QWidget* parent) : DesktopChrome(child, ChromeServices{}, parent) {}

DesktopChrome::DesktopChrome(QWidget* child, ChromeServices services, QWidget* parent)
    : QWidget(parent), _services(services.resolved()), _child(child) {
  setObjectName(QStringLiteral("DesktopChrome"));
  desktopAppNavigatorKey().attach(child);
  // The actions below are handed to the title bar and the shortcuts, so each checks that the
  // chrome still exists before using it.
  const QPointer<DesktopChrome> guard(this);
  auto showShortcuts = [guard] {
    if (guard) showTitleBarShortcutsModal(guard);
  };
  auto quit = [guard] {
    if (guard) guard->quit();
  };
  DesktopTitleBar::Actions actions;
  actions.overlay = this;
  actions.quit = quit;
  actions.showShortcuts = showShortcuts;
  actions.showAbout = [guard] {
    if (guard) showTitleBarAboutModal(guard);
  };
  // The resolved services in the member are passed on here, not the constructor's parameter.
  _titleBar = new DesktopTitleBar(_services.navigate, _services, actions, this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(_titleBar);
  layout->addWidget(child, 1);

  // Over every page of the window (a dialog over it rests them); each needs Control alone (a held
  // key repeats).
  for (const title_bar::Shortcut& s : title_bar::shortcuts(_services.navigate, showShortcuts, quit)) {
    auto* shortcut = new QShortcut(s.keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(true);
    connect(shortcut, &QShortcut::activated, this, s.action);
    _shortcuts << shortcut;
  }

  // Must name as many edges as _handles has places. The order is free, since resizeHandle and
  // placeHandles go by each handle's own edge.
  const Edge edges[] = {Edge::Top,     Edge::Bottom,   Edge::Left,       Edge::Right,
                        Edge::TopLeft, Edge::TopRight, Edge::BottomLeft, Edge::BottomRight};
  for (size_t i = 0; i < _handles.size(); ++i) _handles[i] = new ResizeHandle(edges[i], _services.window, this);
  placeHandles();
}

QWidget* DesktopChrome::resizeHandle(WindowManager::ResizeEdge edge) const {
  for (ResizeHandle* h : _handles)
    if (h->edge() == edge) return h;
  return nullptr;
}

bool DesktopChrome::isResizingByHand() const {
  for (ResizeHandle* h : _handles)
    if (h->resizingByHand()) return true;
  return false;
}

void DesktopChrome::resizeEvent(QResizeEvent* event) {
  // The bands are not in the layout, so they have to be placed by hand at each change of size.
  QWidget::resizeEvent(event);
  placeHandles();
  keepTitleBarUncovered();
}

// Pages and dialogs open over the content below the title bar, never over the bar itself: its
// menus and the window's buttons stay within reach.
void DesktopChrome::keepTitleBarUncovered() {
  QWidget* host = ModalOverlay::hostFor(this);
  // mapTo needs the chrome itself or one of its ancestors; for an overlay host elsewhere there is
  // no inset to set.
  if (!host || (host != this && !host->isAncestorOf(this))) return;
  // The bar's lower edge in the host's coordinates: for a chrome 10 px below the host's top and a
  // bar 40 px high, the inset would be 50.
  ModalOverlay::setTopInset(host, mapTo(host, QPoint(0, DesktopTitleBar::kHeight)).y());
}

// The strips stop short of the corners so that no two bands overlap. At 1000 by 700 the top strip
// runs from x = 8 for 984 px, the right strip starts at x = 992 and is 684 px high, and each
// corner is 8 by 8.
void DesktopChrome::placeHandles() {
  const int b = kResizeBand;
  const int w = width(), h = height();
  for (ResizeHandle* handle : _handles) {
    QRect r;
    switch (handle->edge()) {
      case Edge::Top: r = QRect(b, 0, w - 2 * b, b); break;
      case Edge::Bottom: r = QRect(b, h - b, w - 2 * b, b); break;
      case Edge::Left: r = QRect(0, b, b, h - 2 * b); break;
      case Edge::Right: r = QRect(w - b, b, b, h - 2 * b); break;
      case Edge::TopLeft: r = QRect(0, 0, b, b); break;
      case Edge::TopRight: r = QRect(w - b, 0, b, b); break;
      case Edge::BottomLeft: r = QRect(0, h - b, b, b); break;
      case Edge::BottomRight: r = QRect(w - b, h - b, b, b); break;
    }
    handle->setGeometry(r);
    // The bands lie over the title bar and the content; below them they would not get the pointer.
    handle->raise();
  }
}

void DesktopChrome::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Every way of closing the window (the system's included) passes here.
  if (_watchedWindow != window()) {
    if (_watchedWindow) _watchedWindow->removeEventFilter(this);
    _watchedWindow = window();
    _watchedWindow->installEventFilter(this);
  }
  placeHandles();
  keepTitleBarUncovered();
}

bool DesktopChrome::recordingRuns() const {
  const ValueNotifier<bool>* active = _services.recordingSession().active;
  // A session without an active notifier counts as not recording.
  return active && active->value();
}

// Asks nothing itself: the questions come from eventFilter once the close event arrives.
void DesktopChrome::quit() { detach(_services.window->close(), "chrome: close the window"); }

bool DesktopChrome::eventFilter(QObject* watched, QEvent* event) {
  // The checks run in this order because stopping a recording can bring new work for the store. A
  // quit during a recording may thus take several rounds: confirm and stop, wait for the write,
  // then ask again if the store cannot be written. While a question or wait is open, further close
  // events are swallowed.
  if (watched == _watchedWindow.data() && event->type() == QEvent::Close && !_closeConfirmed && recordingRuns()) {
    // Closing now would lose the visit being recorded: ask first.
    event->ignore();
    if (!_asking) {
      _asking = true;
      detach(askThenQuit(QPointer<DesktopChrome>(this), _services), "chrome: quit while recording");
    }
    return true;
  }
  LocalPipelineService* jobs =
      watched == _watchedWindow.data() && event->type() == QEvent::Close && !_storeSettled ? _services.jobStore() : nullptr;
  if (jobs && jobs->hasPendingWrite()) {
    // A change made just before quitting may not be on disk yet: the window goes once it is.
    event->ignore();
    if (!_asking) {
      _asking = true;
      detach(quitAfterStoreWrites(QPointer<DesktopChrome>(this), _services), "chrome: quit after the store's write");
    }
    return true;
  }
  LocalPipelineService* unsaved =
      watched == _watchedWindow.data() && event->type() == QEvent::Close && !_unsavedConfirmed ? _services.jobStore() : nullptr;
  if (unsaved && unsaved->storeUnwritable.value()) {
    // The last write failed and its retry is still due: what changed since lives in memory only.
    event->ignore();
    if (!_asking) {
      _asking = true;
      // The coroutine takes the reason by value, so its text holds even if the store's state
      // changes while the question is open.
      detach(askThenQuitUnsaved(QPointer<DesktopChrome>(this), _services, *unsaved->storeUnwritable.value()),
             "chrome: quit with visits not saved");
    }
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

namespace {
// Calls `then` once the task ended, however it ended.
Task<void> awaitThen(Task<void> task, std::function<void()> then) {
  try {
    co_await std::move(task);
  } catch (...) {
    qCWarning(lcShell).noquote() << QStringLiteral("Waiting for the job store failed: ") +
                                        describeError(std::current_exception());
  }
  then();
}
}  // namespace

// Lets the write race a timer: a write done after 200 ms lets the quit go on then, one that hangs
// holds it for kQuitStoreWait, 5 seconds. Either way the window is closed again afterwards.
Task<void> DesktopChrome::quitAfterStoreWrites(QPointer<DesktopChrome> self, ChromeServices services) {
  auto settled = std::make_shared<QPromise<void>>();
  settled->start();
  // Both the write and the timer may call this, and the later call does nothing. The shared
  // pointer keeps the promise alive for a write that ends after this coroutine has returned.
  const std::function<void()> finish = [settled] {
    if (!settled->future().isFinished()) settled->finish();
  };
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, finish);
  limit.start(kQuitStoreWait);
  LocalPipelineService* jobs = services.jobStore();
  if (jobs)
    detach(awaitThen(jobs->awaitPendingWrites(), finish), "chrome: the store's write before quitting");
  else
    finish();
  const QFuture<void> done = settled->future();
  co_await done;
  if (!self) co_return;
  // Cleared before closing, because the new close event may need to open the question about
  // unsaved visits, which it does only while _asking is false.
  self->_asking = false;
  // Set even when the time ran out, so that the same slow write does not hold up the next close
  // event too.
  self->_storeSettled = true;
  Task<void> closing = services.window->close();
  co_await std::move(closing);
}

// Returns to an open window unless the user confirms. The texts are fetched up front and captured
// by value, so the builders do not depend on this coroutine's locals.
Task<void> DesktopChrome::askThenQuitUnsaved(QPointer<DesktopChrome> self, ChromeServices services, QString reason) {
  QWidget* context = title_bar::dialogContext(self);
  const AppLocalizations& l10n = l10n::catalogueFor(context);
  const QString body = l10n.visit_keeping_quitUnsavedBody(reason);
  const QString wait = l10n.visit_keeping_quitUnsavedWait();
  const QString confirm = l10n.visit_keeping_quitUnsavedConfirm();
  const QString title = l10n.visit_keeping_quitUnsavedTitle();
  std::function<QWidget*(const KvModalRoute<bool>&)> builder = [body](const KvModalRoute<bool>& route) -> QWidget* {
    return new KvLabel({.text = body, .fontSize = 14, .color = &KvTokens::mutedText, .maxLines = 8}, route.context());
  };
  KvModalOptions<bool> options;
  options.actionsBuilder = [wait, confirm](const KvModalRoute<bool>& route) {
    auto* stay = new KvButton({.label = wait, .onPressed = [route] { route.dismiss(); }, .primary = true},
                              route.context());
    stay->setObjectName(QStringLiteral("waitForSaving"));
    auto* quit = new KvButton({.label = confirm, .onPressed = [route] { route.pop(true); }}, route.context());
    quit->setObjectName(QStringLiteral("quitUnsaved"));
    return QList<QWidget*>{stay, quit};
  };
  Task<std::optional<bool>> asking = showKvModal<bool>(context, builder, title, options);
  const std::optional<bool> answer = co_await std::move(asking);
  if (!self) co_return;
  self->_asking = false;
  // Waiting keeps the window open; the store goes on being written again in the background, and
  // the next quit waits for a write in flight again.
  if (!answer.value_or(false)) {
    self->_storeSettled = false;
    co_return;
  }
  // Lets the next close event pass the last check; a write in flight at that moment may still be
  // waited for.
  self->_unsavedConfirmed = true;
  qCWarning(lcShell).noquote() << QStringLiteral("Quitting with visits not saved, as the user chose");
  Task<void> closing = services.window->close();
  co_await std::move(closing);
}

Task<void> DesktopChrome::askThenQuit(QPointer<DesktopChrome> self, ChromeServices services) {
  QWidget* context = title_bar::dialogContext(self);
  const AppLocalizations& l10n = l10n::catalogueFor(context);
  const QString body = l10n.shell_quitWhileRecordingBody();
  const QString keep = l10n.shell_quitWhileRecordingCancel();
  const QString confirm = l10n.shell_quitWhileRecordingConfirm();
  const QString title = l10n.shell_quitWhileRecordingTitle();
  std::function<QWidget*(const KvModalRoute<bool>&)> builder = [body](const KvModalRoute<bool>& route) -> QWidget* {
    return new KvLabel({.text = body, .fontSize = 14, .color = &KvTokens::mutedText, .maxLines = 6}, route.context());
  };
  KvModalOptions<bool> options;
  options.actionsBuilder = [keep, confirm](const KvModalRoute<bool>& route) {
    auto* cancel = new KvButton({.label = keep, .onPressed = [route] { route.dismiss(); }}, route.context());
    cancel->setObjectName(QStringLiteral("keepRecording"));
    auto* stop = new KvButton({.label = confirm, .onPressed = [route] { route.pop(true); }, .primary = true},
                              route.context());
    stop->setObjectName(QStringLiteral("stopAndQuit"));
    return QList<QWidget*>{cancel, stop};
  };
  Task<std::optional<bool>> asking = showKvModal<bool>(context, builder, title, options);
  const std::optional<bool> answer = co_await std::move(asking);
  if (!self) co_return;
  // Anything but an explicit yes keeps the recording going, and clearing _asking lets a later
  // close ask again.
  if (!answer.value_or(false)) {
    self->_asking = false;
    co_return;
  }
  try {
    // _asking stays true while the recording stops, so closing again meanwhile starts neither a
    // second question nor a second stop.
    Task<bool> stopping = services.recordingSession().stop();
    co_await std::move(stopping);
  } catch (...) {
    // The visit is not saved: the window stays open, and the user is told.
    qCWarning(lcShell).noquote() << QStringLiteral("Stopping the recording before quitting failed: ") +
                                        describeError(std::current_exception());
    // The chrome may have gone while the stop was awaited, so the guard is checked once more
    // before the message is shown.
    if (self) {
      self->_asking = false;
      showRecorderPillStopFailed(self);
    }
    co_return;
  }
  if (!self) co_return;
  self->_asking = false;
  // Set only after the stop has ended without a throw. The close event that follows then skips the
  // recording check and goes on to those for the job store.
  self->_closeConfirmed = true;
  Task<void> closing = services.window->close();
  co_await std::move(closing);
}
