// Calls on the host's named channels from the module, as awaitable operations.
#pragma once

#include <QString>
#include <QVariant>

#include "base/async/stream.h"
#include "base/async/task.h"
#include "base/errors/app_exception.h"

// The host answered a call with an error.
class PlatformException : public AppException {
 public:
  PlatformException(QString code, QString message, QVariant details = {});
  const QString& code() const { return _code; }
  const QString& errorMessage() const { return _errorMessage; }
  const QVariant& details() const { return _details; }

 private:
  QString _code;
  QString _errorMessage;
  QVariant _details;
};

// Nobody on the host answers the channel, or its handler does not know the method.
class MissingPluginException : public AppException {
 public:
  using AppException::AppException;
};

namespace platform {

// Invokes `method` on the method channel and gives the answer. Fails with PlatformException on an
// error answer and MissingPluginException when the channel or the method has no handler.
Task<QVariant> invokeMethod(const QString& channel, const QString& method, const QVariant& arguments = {});

// Listens on an event channel with the given argument. Events arrive as values; an error event
// arrives as a PlatformException on the error path and the stream goes on; the stream ends when
// the host ends it. Cancelling the subscription cancels the listen on the host.
Stream<QVariant> receiveBroadcastStream(const QString& channel, const QVariant& arguments = {});

// The type name of an event that a stream's reader did not expect, for its error message ("Null" for
// a null value).
QString eventTypeName(const QVariant& event);

}  // namespace platform
