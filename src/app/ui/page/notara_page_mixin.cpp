/*
 * Ties a page's callbacks and resources to the life of its widget. Release steps are collected as
 * disposers, and wrapped callbacks check a shared flag before they run. Disposal clears that flag
 * first and then runs the disposers, so a wrapped callback fired during the release does nothing.
 */
#include "ui/page/notara_page_mixin.h"

#include "base/events/app_bootstrap.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_messenger.h"
#include "ui/ui_log.h"

NotaraPageMixin::NotaraPageMixin(QWidget* page) : _page(page) {}

NotaraPageMixin::~NotaraPageMixin() { dispose(); }

bool NotaraPageMixin::mounted() const { return *_mountedFlag && _page; }

void NotaraPageMixin::initState() { AppBootstrap::ensureStarted(); }

const AppColorScheme& NotaraPageMixin::cs() const { return AppTheme::of(_page).colorScheme; }

QTimer* NotaraPageMixin::every(std::chrono::milliseconds period, std::function<void(QTimer*)> onTick) {
  auto* timer = new QTimer(_page);
  timer->setInterval(period);
  // A page kept alive off screen (a tab behind another) keeps ticking: its clock must be current
  // when it comes back, and only its disposal ends the timer.
  auto tick = whileMounted<>(std::function<void()>([timer, onTick = std::move(onTick)] { onTick(timer); }));
  QObject::connect(timer, &QTimer::timeout, timer, tick);
  timer->start();
  // The timer is a child of the page and can be deleted before disposal; the QPointer is then null
  // and the disposer skips it.
  QPointer<QTimer> guardTimer(timer);
  addDisposer([guardTimer] {
    if (guardTimer) guardTimer->stop();
  });
  return timer;
}

void NotaraPageMixin::showSnack(const QString& text) {
  if (!mounted()) return;
  app_messenger::showAppSnack(_page, text);
}

Task<bool> NotaraPageMixin::confirm(const QString& title, const QString& message, const QString& confirmLabel,
                                    const QString& cancelLabel, bool destructive) {
  return app_messenger::confirmDialog(_page, title, message, confirmLabel, cancelLabel, destructive);
}

void NotaraPageMixin::addDisposer(std::function<void()> disposer) { _disposers.push_back(std::move(disposer)); }

// The change runs even after disposal and only the rebuild is skipped, so `change` must not rely
// on a live page.
void NotaraPageMixin::setState(const std::function<void()>& change) {
  change();
  if (mounted()) rebuild();
}

void NotaraPageMixin::rebuild() {
  if (_page) _page->update();
}

// A second call, such as the destructor's after the page's own, finds the list empty.
void NotaraPageMixin::dispose() {
  *_mountedFlag = false;
  // Last registered first; a disposer that registers another one has it run in this pass too.
  while (!_disposers.empty()) {
    // Taken off the list before it runs, because a disposer may call `addDisposer`, which can
    // reallocate the vector.
    std::function<void()> disposer = std::move(_disposers.back());
    _disposers.pop_back();
    try {
      disposer();
    } catch (...) {
      qCWarning(lcUi).noquote() << QStringLiteral("Page disposer failed: ") + describeError(std::current_exception());
    }
  }
}

void NotaraPageMixin::logUnhandledStreamError(std::exception_ptr error) {
  qCWarning(lcUi).noquote() << QStringLiteral("Unhandled stream error: ") + describeError(error);
}
