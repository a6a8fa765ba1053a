// The kit's modal dialog: a card over the dimmed, blurred window with a header (optional eyebrow,
// title, close button), a scrolling body and optional actions at the end of the footer. The call
// completes with the result an action closes the dialog with, or with none when it was closed by
// the close button, a click beside the card or the Escape key.
#pragma once

#include <QCoroFuture>
#include <QFuture>
#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QWidget>
#include <any>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/task.h"

class KvIconButton;
class KvLabel;
class ModalOverlay;
class QScrollArea;

// The page of an open dialog: scrim, blurred backdrop and the card.
class KvModalPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kOverlayName = "kvModal";
  static constexpr int kTransitionMs = 220;
  static constexpr double kSlideFraction = 0.01;
  static constexpr int kEdge = 24;
  static constexpr double kMaxHeightFraction = 0.85;
  static constexpr double kRadius = 20;
  static constexpr int kPadding = 28;
  static constexpr QRgb kScrim = 0x731A1612;
  static constexpr double kBlurSigma = 2;

  struct Setup {
    QString title;
    QString eyebrow;  // none when empty
    int width = 480;
  };

  // The page of the open dialog of `anchor`'s window, or none.
  static KvModalPage* find(const QWidget* anchor);

  ~KvModalPage() override;

  // Views made by the builders go inside the card.
  QWidget* card() const { return _card; }
  QScrollArea* bodyScroll() const { return _bodyScroll; }
  KvIconButton* closeButton() const { return _close; }
  KvLabel* titleView() const { return _title; }
  ModalOverlay* overlay() const;
  // The backdrop is blurred (on a worker) once it has been taken.
  bool backdropBlurred() const { return _backdropBlurred; }

  // Closes the dialog, with `result` or without one; only the first close counts.
  void close(std::optional<std::any> result);
  bool isClosing() const { return _settled; }

  // Opens a dialog over the window of `anchor`. `populate` fills the card through `setBody` and
  // `setActions` before it is shown; `settled` hears the result once, at the close, or none when the
  // dialog goes away unclosed.
  static KvModalPage* open(QWidget* anchor, const Setup& setup, const std::function<void(KvModalPage*)>& populate,
                           std::function<void(std::optional<std::any>)> settled);
  void setBody(QWidget* body);
  void setActions(const QList<QWidget*>& actions);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Card;
  class BodyScroll;

  KvModalPage(QWidget* parent, const Setup& setup, std::function<void(std::optional<std::any>)> settled);
  void placeCard();
  void scheduleBackdrop();
  void takeBackdrop();

  Setup _setup;
  std::function<void(std::optional<std::any>)> _settledCallback;
  bool _settled = false;
  QWidget* _card;
  KvLabel* _title;
  KvIconButton* _close;
  QScrollArea* _bodyScroll;
  QWidget* _footer = nullptr;
  QImage _backdrop;
  bool _backdropBlurred = false;
  bool _backdropScheduled = false;
  QPointer<QFutureWatcher<QImage>> _blur;
};

// What the builders get: the place for their views and the way to close the dialog.
template <typename T>
class KvModalRoute {
 public:
  explicit KvModalRoute(KvModalPage* page) : _page(page) {}

  // The parent for the views made by the builders (inside the dialog's theme and language).
  QWidget* context() const { return _page ? _page->card() : nullptr; }
  // Closes the dialog; the call completes with `result`.
  void pop(T result) const {
    if (_page) _page->close(std::any(std::move(result)));
  }
  // Closes the dialog; the call completes with none.
  void dismiss() const {
    if (_page) _page->close(std::nullopt);
  }

 private:
  QPointer<KvModalPage> _page;
};

template <typename T>
struct KvModalOptions {
  int width = 480;      // the card's largest width
  QString eyebrow;      // a caption over the title; none when empty
  // The footer's actions, at its end; an action that expands horizontally takes the free room
  // instead (a gap between actions at the start and at the end).
  std::function<QList<QWidget*>(const KvModalRoute<T>&)> actionsBuilder;
};

// Opens the dialog over the window of `context` and completes when it closes.
template <typename T>
Task<std::optional<T>> showKvModal(QWidget* context, std::function<QWidget*(const KvModalRoute<T>&)> builder,
                                   QString title, KvModalOptions<T> options = {}) {
  auto promise = std::make_shared<QPromise<std::optional<T>>>();
  QFuture<std::optional<T>> future = promise->future();
  promise->start();
  auto settled = [promise](std::optional<std::any> result) {
    if (promise->future().isFinished()) return;
    std::optional<T> value;
    if (result) value = std::any_cast<T>(std::move(*result));  // only the route's `pop` puts one there
    promise->addResult(std::move(value));
    promise->finish();
  };
  const KvModalPage::Setup setup{title, options.eyebrow, options.width};
  auto populate = [&builder, &options](KvModalPage* page) {
    const KvModalRoute<T> route(page);
    page->setBody(builder(route));
    if (options.actionsBuilder) page->setActions(options.actionsBuilder(route));
  };
  KvModalPage::open(context, setup, populate, settled);
  std::optional<T> result = co_await future;
  co_return result;
}
