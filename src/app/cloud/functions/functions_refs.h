// Callable references of the cloud SDK's callable-functions client.
#pragma once

#include <QString>
#include <optional>

#include "cloud/functions/callable_functions.h"

class FunctionsRefs {
 public:
  // The callable `name` of `region`; without options the client's defaults (60 s, no limited-use
  // App Check token).
  static HttpsCallable callable(const QString& name, const QString& region,
                                std::optional<HttpsCallableOptions> options = std::nullopt);
};
