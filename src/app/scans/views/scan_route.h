// Full-window pages of the scan screens: a page is pushed over the application's window and popped
// again; a page asks whether it is still shown before it acts on an answer that came late. Also the
// floating messages of the scan pages and the error text they may show.
#pragma once

#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

#include "base/async/task.h"
#include "ui/widgets/app_messenger.h"

class ModalOverlay;

namespace scan_route {

// Shows the page that `build` makes (given its parent) over the whole window of `anchor`.
ModalOverlay* push(QWidget* anchor, const QString& name, const std::function<QWidget*(QWidget* parent)>& build);
// Closes the route that shows `page`. Nothing (false) when the page is on none.
bool maybePop(QWidget* page);
// The page exists and its route is not closing.
bool isShown(const QWidget* page);

// A floating message of the window of `context` (it outlives the page that asks for it).
void showSnack(QWidget* context, const QString& text, SnackOptions options = {});

// The text of a failure as a page may show it: an address keeps its host and path but loses its
// query and fragment, which may hold an access token.
QString shownErrorText(const std::exception_ptr& error);
QString withoutUrlQueries(const QString& text);
// The failure of an upload as the page of `view` shows it: the scan service's refusal in the user's
// words (its status and answer go to the log only), any other failure as shownErrorText.
QString uploadErrorText(const QWidget* view, const std::exception_ptr& error);

// The download address of a picture, or none and the failure as a page may show it (logged
// without the address).
struct PictureAddress {
  std::optional<QString> url;
  QString failure;
};
Task<PictureAddress> awaitPictureAddress(Task<QString> address);

}  // namespace scan_route
