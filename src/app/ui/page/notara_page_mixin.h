// Shared state operations of the pages: every subscription, listener and timer a page opens is
// released when the page goes away, callbacks never reach a page that is gone, and the pages have
// one way to show a message and to ask for confirmation.
//
// Use: derive the page from QWidget (first) and NotaraPageMixin, pass `this` to the mixin, and
// call `initState()` first in the page's constructor:
//
//   class SchedulePage : public QWidget, public NotaraPageMixin {
//    public:
//     SchedulePage() : NotaraPageMixin(this) { initState(); mirror(svc.mode(), [this](auto m) { … }); }
//     ~SchedulePage() override { dispose(); }  // before the page's own members go
//   };
//
// The destructor of the mixin disposes at the latest; a page whose disposers or callbacks use its
// own members calls `dispose()` at the start of its destructor.
#pragma once

#include <QDebug>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "base/async/stream.h"
#include "base/async/task.h"
#include "base/async/value_notifier.h"
#include "base/events/app_event_bus.h"

struct AppColorScheme;

// Stays valid after the page is destroyed, so code after an await can ask whether its page is
// still there before touching it.
class PageLifetime {
 public:
  PageLifetime() = default;
  explicit PageLifetime(std::weak_ptr<const bool> mounted) : _mounted(std::move(mounted)) {}
  bool mounted() const {
    auto flag = _mounted.lock();
    return flag && *flag;
  }

 private:
  std::weak_ptr<const bool> _mounted;
};

class NotaraPageMixin {
 public:
  NotaraPageMixin(const NotaraPageMixin&) = delete;
  NotaraPageMixin& operator=(const NotaraPageMixin&) = delete;

  // The page exists and its disposal has not begun.
  bool mounted() const;
  PageLifetime lifetime() const { return PageLifetime(_mounted); }

  // Runs the disposers from the last registered to the first and empties the list. Every
  // disposer runs: one that fails is logged and the next one still runs.
  void dispose();

 protected:
  explicit NotaraPageMixin(QWidget* page);
  virtual ~NotaraPageMixin();

  // The page's start: runs the application's run-once bootstrap.
  void initState();

  QWidget* page() const { return _page; }

  // The colour scheme of the theme that applies to the page.
  const AppColorScheme& cs() const;

  // A periodic timer whose ticks call `onTick` while the page is mounted, shown or not (a tab kept
  // alive behind another keeps ticking). The timer stops when the page is disposed.
  QTimer* every(std::chrono::milliseconds period, std::function<void(QTimer*)> onTick);

  // Listens to `stream`; the subscription ends when the page is disposed. The stream's errors are
  // not handled here: they are logged as unhandled.
  template <typename T>
  void listenStream(const Stream<T>& stream, std::function<void(const T&)> onData);

  // Calls `onData` for every event of type T on the application event bus while the page lives.
  template <typename T>
  void onEvent(std::function<void(const T&)> onData) {
    listenStream<std::shared_ptr<const T>>(AppEventBus::instance().on<T>(),
                                           [onData = std::move(onData)](const std::shared_ptr<const T>& e) {
                                             onData(*e);
                                           });
  }

  // Calls `listener` on every change of `notifier` until the page is disposed.
  template <typename T>
  void listenTo(ValueNotifier<T>& notifier, std::function<void()> listener);
  // The same for a change signal of a QObject (a controller's `changed`, …).
  template <typename Sender, typename Signal>
  void listenTo(Sender* sender, Signal signal, std::function<void()> listener);

  // Calls `apply` with the current value now, then with every new value while the page is
  // mounted, followed by a rebuild of the page. Ends when the page is disposed.
  template <typename T>
  void mirror(ValueNotifier<T>& notifier, std::function<void(const T&)> apply);

  // Shows `text` in a snack bar of the nearest messenger while the page is mounted.
  void showSnack(const QString& text);

  // Asks with a modal dialog; true only when the confirm button was pressed. Ask only while
  // mounted, and check `lifetime()` after awaiting the answer.
  Task<bool> confirm(const QString& title, const QString& message, const QString& confirmLabel,
                     const QString& cancelLabel, bool destructive);

  // Registers a release step to run when the page is disposed.
  void addDisposer(std::function<void()> disposer);

  // Applies `change` and rebuilds the page.
  void setState(const std::function<void()>& change);
  // Brings the page's widgets up to date with its state; by default repaints the page.
  virtual void rebuild();

 private:
  // Wraps a callback so that it runs only while the mixin exists and is not disposed.
  template <typename... Args>
  std::function<void(Args...)> whileMounted(std::function<void(Args...)> fn) const {
    std::weak_ptr<const bool> mounted = _mounted;
    const NotaraPageMixin* self = this;
    return [mounted, self, fn = std::move(fn)](Args... args) {
      auto flag = mounted.lock();
      if (!flag || !*flag || !self->_page) return;
      fn(args...);
    };
  }

  static void logUnhandledStreamError(std::exception_ptr error);

  QPointer<QWidget> _page;
  std::vector<std::function<void()>> _disposers;
  std::shared_ptr<bool> _mountedFlag = std::make_shared<bool>(true);
  std::shared_ptr<const bool> _mounted = _mountedFlag;
};

template <typename T>
void NotaraPageMixin::listenStream(const Stream<T>& stream, std::function<void(const T&)> onData) {
  auto subscription = std::make_shared<Subscription>(
      stream.listen(whileMounted<const T&>(std::move(onData)), &NotaraPageMixin::logUnhandledStreamError));
  addDisposer([subscription] { subscription->cancel(); });
}

template <typename T>
void NotaraPageMixin::listenTo(ValueNotifier<T>& notifier, std::function<void()> listener) {
  auto guarded = whileMounted<>(std::move(listener));
  auto subscription = std::make_shared<Subscription>(notifier.listen([guarded](const T&) { guarded(); }));
  addDisposer([subscription] { subscription->cancel(); });
}

template <typename Sender, typename Signal>
void NotaraPageMixin::listenTo(Sender* sender, Signal signal, std::function<void()> listener) {
  auto guarded = whileMounted<>(std::move(listener));
  const QMetaObject::Connection connection = QObject::connect(sender, signal, _page, [guarded] { guarded(); });
  addDisposer([connection] { QObject::disconnect(connection); });
}

template <typename T>
void NotaraPageMixin::mirror(ValueNotifier<T>& notifier, std::function<void(const T&)> apply) {
  apply(notifier.value());
  auto onChange = whileMounted<const T&>(
      std::function<void(const T&)>([this, apply](const T& value) { setState([&] { apply(value); }); }));
  auto subscription = std::make_shared<Subscription>(notifier.listen(onChange));
  addDisposer([subscription] { subscription->cancel(); });
}
