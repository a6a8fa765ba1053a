// Collects the debug output written while it lives (all categories and levels), one entry per
// message, and passes nothing on to the console. The system's own categories ("app.…") are
// switched on at every level meanwhile, whatever the logging rules of the environment say.
// Messages may come from any thread (background workers log too).
#pragma once

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <cstring>
#include <utility>
#include <vector>

class LogCapture {
 public:
  LogCapture() {
    {
      QMutexLocker lock(&mutex());
      entries().clear();
    }
    _previous = qInstallMessageHandler(&LogCapture::handle);
    previousFilter() = QLoggingCategory::installFilter(&LogCapture::filter);
  }
  ~LogCapture() {
    QLoggingCategory::installFilter(previousFilter());
    previousFilter() = nullptr;
    qInstallMessageHandler(_previous);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  QStringList messages() const {
    QMutexLocker lock(&mutex());
    QStringList out;
    for (const auto& [category, message] : entries()) out << message;
    return out;
  }
  // The messages that start with `prefix`.
  QStringList startingWith(const QString& prefix) const {
    QMutexLocker lock(&mutex());
    QStringList out;
    for (const auto& [category, message] : entries())
      if (message.startsWith(prefix)) out << message;
    return out;
  }
  // The messages written under the logging category `category` ("default" for plain qWarning …).
  QStringList inCategory(const QString& category) const {
    QMutexLocker lock(&mutex());
    QStringList out;
    for (const auto& [c, message] : entries())
      if (c == category) out << message;
    return out;
  }

 private:
  static std::vector<std::pair<QString, QString>>& entries() {
    static std::vector<std::pair<QString, QString>> captured;
    return captured;
  }
  static QMutex& mutex() {
    static QMutex guard;
    return guard;
  }
  static QLoggingCategory::CategoryFilter& previousFilter() {
    static QLoggingCategory::CategoryFilter filter = nullptr;
    return filter;
  }
  static void filter(QLoggingCategory* category) {
    if (previousFilter()) previousFilter()(category);
    if (std::strncmp(category->categoryName(), "app.", 4) == 0) {
      for (QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg}) category->setEnabled(type, true);
    }
  }
  static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
    QMutexLocker lock(&mutex());
    entries().emplace_back(QString::fromUtf8(context.category ? context.category : "default"), message);
  }

  QtMessageHandler _previous = nullptr;
};
