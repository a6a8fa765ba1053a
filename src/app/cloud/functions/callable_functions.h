// The cloud SDK's callable-functions client. Its calls go to the client's native side over the
// channel "plugins/cloud_functions"; the desktop host registers nothing there, so every call meets
// the platform's missing-implementation error, which the client reports as its own failure:
// FirebaseFunctionsException "unknown" ("Unable to establish connection on channel: …", no
// details). Callers pass it on or wrap it in failures of their own.
#pragma once

#include <QString>
#include <QVariant>
#include <chrono>

#include "base/async/task.h"
#include "base/errors/app_exception.h"

inline constexpr const char* kCloudFunctionsChannel = "plugins/cloud_functions";

// A failure of a callable function as the client reports it: a code, a message and details.
class FirebaseFunctionsException : public AppException {
 public:
  FirebaseFunctionsException(QString code, QString message, QVariant details = {});
  const QString& code() const { return _code; }
  const QString& detail() const { return _detail; }
  const QVariant& details() const { return _details; }

 private:
  QString _code;
  QString _detail;
  QVariant _details;
};

struct HttpsCallableOptions {
  std::chrono::milliseconds timeout{std::chrono::seconds(60)};
  bool limitedUseAppCheckToken = false;
};

struct HttpsCallableResult {
  QVariant data;
};

// A callable function by name and region.
class HttpsCallable {
 public:
  HttpsCallable(QString name, QString region, HttpsCallableOptions options = {});

  const QString& name() const { return _name; }
  const QString& region() const { return _region; }
  const HttpsCallableOptions& options() const { return _options; }

  // Sends the payload and gives the function's answer.
  Task<HttpsCallableResult> call(QVariant payload = {}) const;

 private:
  QString _name;
  QString _region;
  HttpsCallableOptions _options;
};
