// Choosing one file to open: the kit's file chooser (a dialog of the kit over the window, in the
// user's language) behind an interface, so that screens can be driven by a scripted picker. The
// dialog never blocks the caller: the answer comes when the user has chosen or cancelled.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "base/async/task.h"

class QWidget;

struct PickedFile {
  QString name;                     // the file's name without its folder
  std::optional<QByteArray> bytes;  // the content; none when it could not be read
};

class FilePicker {
 public:
  // Where the dialog opens first (never the program's working folder).
  enum class StartIn { home, pictures };

  struct Request {
    QString title;
    QStringList extensions;  // without the dot, e.g. "jpg"; empty: any file
    StartIn startIn = StartIn::home;
  };

  virtual ~FilePicker() = default;
  // One file with its content read; none when the user cancels (or `context` goes first).
  virtual Task<std::optional<PickedFile>> pickFile(QWidget* context, Request request) = 0;

  // The kit's chooser (FilePickerView in a kit dialog). Without `context` it opens over the active
  // window; with no window at all it answers none.
  static FilePicker& kit();
  // The folder the chooser opens in for `startIn`: the user's pictures folder when it exists (else
  // home), or the home folder.
  static QString startFolder(StartIn startIn);
};
