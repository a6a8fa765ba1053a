/*
 * Makes HttpsCallable values, filling in default-constructed options where the caller gives none.
 */
#include "cloud/functions/functions_refs.h"

HttpsCallable FunctionsRefs::callable(const QString& name, const QString& region,
                                      std::optional<HttpsCallableOptions> options) {
  return HttpsCallable(name, region, options.value_or(HttpsCallableOptions{}));
}
