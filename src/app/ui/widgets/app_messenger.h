// Snack bars and confirmation dialogs shown on behalf of a page.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "base/async/task.h"

class QPushButton;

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
  void showSnackBar(const QString& text);
  // Queues a snack bar with the text and an action button. It stays until the action is pressed
  // (which runs `onAction`) or the user clicks the bar away.
  void showSnackBar(const QString& text, const QString& actionLabel, std::function<void()> onAction);

  // The text on screen now (empty when no snack bar is shown).
  QString currentText() const;
  int queuedCount() const { return _queue.size(); }
  // The action button of the snack bar on screen; none without an action.
  QPushButton* currentAction() const;

  // How long each snack bar stays on screen.
  void setDisplayDuration(int ms) { _displayMs = ms; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  struct Snack {
    QString text;
    QString actionLabel;  // empty: a plain snack bar that hides after the display time
    std::function<void()> onAction;
  };

  void showNext();
  void hideCurrent();
  void layoutInHost();

  QWidget* _host;
  QLabel* _label;
  QPushButton* _action;
  std::function<void()> _onAction;
  QQueue<Snack> _queue;
  QTimer _hideTimer;
  int _displayMs = kDefaultDisplayMs;
};

namespace app_messenger {

// Shows `text` through the nearest snack-bar messenger of `context`; nothing when there is none.
void showAppSnack(QWidget* context, const QString& text);

// A modal dialog with the title, the message and two buttons: the cancel label (answers false)
// and the confirm label (answers true; on the theme's error colour when `destructive`). Closing it
// any other way (Escape, the window's close button, the owner going away) answers false.
Task<bool> confirmDialog(QWidget* context, const QString& title, const QString& message,
                         const QString& confirmLabel, const QString& cancelLabel, bool destructive);

}  // namespace app_messenger
