// Collects the debug output written while it lives (all categories and levels), one entry per
// message, and passes nothing on to the console.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class LogCapture {
 public:
  LogCapture() {
    lines().clear();
    _previous = qInstallMessageHandler(&LogCapture::handle);
  }
  ~LogCapture() { qInstallMessageHandler(_previous); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  QStringList messages() const { return lines(); }
  // The messages that start with `prefix`.
  QStringList startingWith(const QString& prefix) const {
    QStringList out;
    for (const QString& m : lines())
      if (m.startsWith(prefix)) out << m;
    return out;
  }

 private:
  static QStringList& lines() {
    static QStringList captured;
    return captured;
  }
  static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { lines() << message; }

  QtMessageHandler _previous = nullptr;
};
