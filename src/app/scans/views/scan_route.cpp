/*
 * Opens and closes full-window pages and prepares error texts for them. A page finds its route by
 * walking up its parents to a ModalOverlay, and both popping and the check for late answers rest
 * on that walk. Failures pass through one function that cuts the queries off addresses, for the
 * page and the log alike.
 */
#include "scans/views/scan_route.h"

#include <QRegularExpression>

#include "base/async/stream.h"
#include "scans/scans_log.h"
#include "scans/scans_repo.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"

namespace scan_route {

namespace {

// Starts at the parent, so an overlay is not its own route, and returns the nearest one when
// overlays are nested.
ModalOverlay* routeOf(const QWidget* page) {
  for (QWidget* w = page ? page->parentWidget() : nullptr; w; w = w->parentWidget()) {
    if (auto* overlay = qobject_cast<ModalOverlay*>(w)) return overlay;
  }
  return nullptr;
}

}  // namespace

ModalOverlay* push(QWidget* anchor, const QString& name, const std::function<QWidget*(QWidget* parent)>& build) {
  ModalOverlay::Options options;
  options.barrierColor = Qt::transparent;
  options.transitionMs = 160;
  ModalOverlay* overlay = ModalOverlay::open(anchor, options, build);
  overlay->setObjectName(name);
  return overlay;
}

bool maybePop(QWidget* page) {
  ModalOverlay* overlay = routeOf(page);
  // Only the overlay's direct content may close it; a widget deeper inside the page gets false, so
  // callers have to pass the page itself.
  if (!overlay || overlay->content() != page) return false;
  overlay->close();
  return true;
}

bool isShown(const QWidget* page) {
  if (!page) return false;
  const ModalOverlay* overlay = routeOf(page);
  // A page on no route counts as shown, which lets the same check serve a page embedded elsewhere.
  return !overlay || !overlay->isClosing();
}

void showSnack(QWidget* context, const QString& text, SnackOptions options) {
  // The window's messenger, past the route's own widgets, so that the message stays after a pop.
  QWidget* host = ModalOverlay::hostFor(context);
  app_messenger::showAppSnack(host ? host : context, text, std::move(options));
}

QString withoutUrlQueries(const QString& text) {
  static const QRegularExpression url(QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://[^\s?#]*)[?#][^\s]*)"));
  QString out = text;
  // Keeps group 1, the part before the first ? or #, and drops the rest up to the next white
  // space: a path ending in /a.png?k=1#p is left ending in /a.png.
  out.replace(url, QStringLiteral("\\1"));
  return out;
}

QString shownErrorText(const std::exception_ptr& error) { return withoutUrlQueries(describeError(error)); }

QString uploadErrorText(const QWidget* view, const std::exception_ptr& error) {
  try {
    // Rethrown to pick the text by exception type; `error` must not be null, since rethrowing a
    // null pointer is undefined.
    std::rethrow_exception(error);
  } catch (const ScanServiceUnavailable&) {
    return l10n::catalogueFor(view).serviceUnavailable_scans();
  } catch (...) {
    return shownErrorText(error);
  }
}

// Turns an exception into a value, so the caller tests `url` and needs no try block; on failure
// `url` stays unset.
Task<PictureAddress> awaitPictureAddress(Task<QString> address) {
  PictureAddress out;
  try {
    QString url = co_await std::move(address);
    out.url = std::move(url);
  } catch (...) {
    out.failure = shownErrorText(std::current_exception());
    qCInfo(lcScans).noquote() << QStringLiteral("No address for a scan picture: ") + out.failure;
  }
  co_return out;
}

}  // namespace scan_route
