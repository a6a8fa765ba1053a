// Snack bars and confirmation dialogs shown on behalf of a page.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "base/async/task.h"
#include "ui/theme/material_symbols.h"

class QPushButton;

// A button at the end of a snack bar; pressing it hides the snack bar, then runs `onPressed`.
struct SnackAction {
  QString label;
  std::function<void()> onPressed;
};

// A glyph before the text of a snack bar, in its own colour.
struct SnackIcon {
  SymbolIcon glyph;
  QColor color;
  bool filled = false;

  // A filled check mark in sage, and an outlined error sign in amber: the outcome of an action.
  static SnackIcon success();
  static SnackIcon failure();
};

// Names one snack bar asked for, so that its asker can follow it on screen or take it back.
using SnackTicket = quint64;

struct SnackOptions {
  std::optional<SnackAction> action;
  int durationMs = 0;    // 0: the messenger's display duration
  bool persist = false;  // stays, with a close button, until dismissed or its action is pressed
  std::optional<SnackIcon> icon;  // none: the text alone
};

// Shows snack bars along the bottom edge of its host, one at a time, in the order they were
// asked for. The root view puts one over its content; pages find the nearest one through
// `SnackMessenger::of`.
class SnackMessenger : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDefaultDisplayMs = 4000;

  explicit SnackMessenger(QWidget* host);

  // The messenger of the nearest of `context` and its ancestors; none when there is none.
  static SnackMessenger* of(const QWidget* context);

  // Queues a snack bar with the plain text, docked to the bottom edge across the host's width.
  SnackTicket showSnackBar(const QString& text, SnackOptions options = {});
  // Takes back the snack bar of `ticket`: out of the queue, or off the screen with the next one
  // following. Nothing when it has gone already.
  void withdraw(SnackTicket ticket);

  // The text on screen now (empty when no snack bar is shown).
  QString currentText() const;
  // The icon of the snack bar on screen (none when it has none or no snack bar is shown).
  std::optional<SnackIcon> currentIcon() const;
  int queuedCount() const { return _queue.size(); }
  // The ticket of the snack bar shown now, also while the host is hidden (0 when none is).
  SnackTicket currentTicket() const { return _currentTicket; }
  // The action button and the close button of the snack bar on screen.
  QPushButton* actionButton() const { return _action; }
  QPushButton* closeButton() const { return _close; }

  // How long each snack bar stays on screen.
  void setDisplayDuration(int ms) { _displayMs = ms; }

 Q_SIGNALS:
  // A snack bar came on screen with this text (and icon): what was said, however briefly it stayed.
  void snackShown(const QString& text, const std::optional<SnackIcon>& icon);
  // The snack bar of `ticket` came on screen.
  void ticketShown(SnackTicket ticket);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void showNext();
  void hideCurrent();
  void layoutInHost();

  struct Entry {
    SnackTicket ticket = 0;
    QString text;
    SnackOptions options;
  };

  QWidget* _host;
  QWidget* _icon;
  std::optional<SnackIcon> _iconShown;
  QLabel* _label;
  QPushButton* _action;
  QPushButton* _close;
  std::function<void()> _onAction;
  QQueue<Entry> _queue;
  SnackTicket _currentTicket = 0;
  SnackTicket _lastTicket = 0;
  QTimer _hideTimer;
  int _displayMs = kDefaultDisplayMs;
};

namespace app_messenger {

// Shows `text` through the nearest snack-bar messenger of `context`; nothing when there is none.
void showAppSnack(QWidget* context, const QString& text, SnackOptions options = {});

// A modal dialog with the title, the message and two buttons: the cancel label (answers false)
// and the confirm label (answers true; on the theme's error colour when `destructive`). Closing it
// any other way (Escape, the window's close button, the owner going away) answers false. An empty
// title shows the message alone.
Task<bool> confirmDialog(QWidget* context, const QString& title, const QString& message,
                         const QString& confirmLabel, const QString& cancelLabel, bool destructive);

}  // namespace app_messenger
