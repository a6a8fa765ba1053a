// Every snack bar a messenger put on screen, in order, so that a test waits for what was said and
// not for the moment it is on screen: a snack bar shown for a short display time can come and go
// between two looks on a busy machine, and the next one in the queue takes its place.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "support/async_test.h"
#include "ui/widgets/app_messenger.h"

class SnackLog {
 public:
  struct Said {
    QString text;
    std::optional<SnackIcon> icon;
  };

  explicit SnackLog(SnackMessenger* messenger)
      : _connection(QObject::connect(
            messenger, &SnackMessenger::snackShown, messenger,
            [this](const QString& text, const std::optional<SnackIcon>& icon) { _said.append({text, icon}); })) {}
  ~SnackLog() { QObject::disconnect(_connection); }
  SnackLog(const SnackLog&) = delete;
  SnackLog& operator=(const SnackLog&) = delete;

  // Waits until a snack bar with `text` has been shown since the last one this returned, and
  // returns it; none when it was not shown in time. Earlier snack bars are passed over.
  std::optional<Said> next(const QString& text, int timeoutMs = 15000) {
    qsizetype found = -1;
    spinUntil(
        [&] {
          for (qsizetype i = _read; i < _said.size(); ++i) {
            if (_said[i].text == text) {
              found = i;
              return true;
            }
          }
          return false;
        },
        timeoutMs);
    if (found < 0) return std::nullopt;
    _read = found + 1;
    return _said[found];
  }
  bool saw(const QString& text) { return next(text).has_value(); }

  // Everything shown so far.
  QStringList texts() const {
    QStringList out;
    for (const Said& s : _said) out << s.text;
    return out;
  }

 private:
  QMetaObject::Connection _connection;
  QList<Said> _said;
  qsizetype _read = 0;
};
