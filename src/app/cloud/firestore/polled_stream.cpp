/*
 * Holds the parts of the polling stream that do not depend on its value type: the timeout error
 * and the log lines around a run of unanswered polls.
 */
#include "cloud/firestore/polled_stream.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPolledStream, "app.cloud.firestore.poll")

PollTimeoutException::PollTimeoutException(std::chrono::milliseconds waited)
    : AppException(QStringLiteral("PollTimeoutException: no answer within %1 ms").arg(waited.count())) {}

namespace polled_stream_detail {

// A 15 s interval is logged as 30000 ms.
void logGiveUp(std::chrono::milliseconds waited) {
  qCWarning(lcPolledStream).noquote()
      << QStringLiteral("A poll got no answer within %1 ms: given up, polling goes on").arg(waited.count());
}

void logRecovered() { qCInfo(lcPolledStream).noquote() << QStringLiteral("Polls are answered again"); }

}  // namespace polled_stream_detail
