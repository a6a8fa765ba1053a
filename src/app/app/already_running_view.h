// What a start shows in place of the application when it cannot hold the user's documents folder:
// a small dialog of its own (title bar, the application's icon, a focused default button, Esc
// closes it), in the user's language. Nothing else of the application is started behind it.
//   - A running process of this computer holds the folder: the application is open already; this
//     start can only be closed.
//   - The folder's lock names another computer, or cannot be read: which computer holds it and
//     since when, as far as the lock tells, and that the application must be closed there first.
//     The user may open the folder here anyway; a second question says what that risks, and only
//     its confirmation takes the lock over.
// Closing the dialog (its button, Esc, the title bar) rejects it: the start ends.
#pragma once

#include <QDialog>
#include <QLocale>
#include <QPointer>
#include <functional>

#include "base/files/data_folder_lock.h"
#include "ui/theme/app_theme.h"

class QLabel;
class QPushButton;

class AlreadyRunningView : public QDialog {
  Q_OBJECT
 public:
  struct Options {
    QLocale locale;  // the user's language, one of the supported ones
    Brightness brightness = Brightness::Light;
    // runningHere, or heldElsewhere with its holder.
    data_folder_lock::Claim claim = data_folder_lock::Claim::runningHere;
    data_folder_lock::Holder holder;
    // Takes the folder over once the user confirmed (data_folder_lock::takeOver in the product).
    std::function<data_folder_lock::Claim(data_folder_lock::Holder*)> takeOver;
  };

  explicit AlreadyRunningView(Options options, QWidget* parent = nullptr);

  // The question before taking the folder over, while it is open.
  QDialog* confirmation() const { return _confirmation; }

 Q_SIGNALS:
  // The user opened the folder here: this process holds it now (or, where the lock file cannot be
  // made at all, runs without it as any start would). The dialog stays, inert, until the caller
  // accepts it once the application's window shows.
  void openedHere();

 public Q_SLOTS:
  void reject() override;

 private:
  void showHolder();
  void askToOpenHere();
  void openHere();

  Options _options;
  QLabel* _title = nullptr;
  QLabel* _body = nullptr;
  QLabel* _hint = nullptr;
  QLabel* _problem = nullptr;
  QPushButton* _openAnyway = nullptr;
  QPushButton* _close = nullptr;
  QPointer<QDialog> _confirmation;
  bool _opening = false;
};
