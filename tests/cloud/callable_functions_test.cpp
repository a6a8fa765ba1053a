#include <gtest/gtest.h>

#include "cloud/functions/functions_refs.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace callable_functions_test {

// The desktop host registers no native side for the callable-functions client: every call fails
// as the client reports an unreachable channel, which callers turn into their own failures.
TEST(CallableFunctions, EveryCallFailsForWantOfTheNativeSide) {
  const std::pair<const char*, const char*> callables[] = {
      {"getTolbekTemplates", "europe-west1"},
      {"provisionClinicAnalytics", "europe-west3"},
  };
  for (const auto& [name, region] : callables) {
    HttpsCallableOptions options;
    options.timeout = std::chrono::seconds(540);
    const HttpsCallable callable = FunctionsRefs::callable(QString::fromLatin1(name), QString::fromLatin1(region), options);
    try {
      runTask(callable.call(QVariantMap{{"clinicId", "c1"}}));
      ADD_FAILURE() << name << " answered";
    } catch (const FirebaseFunctionsException& e) {
      EXPECT_EQ(e.code(), QStringLiteral("unknown"));
      EXPECT_EQ(e.detail(), QStringLiteral("Unable to establish connection on channel: \"plugins/cloud_functions\"."));
      EXPECT_FALSE(e.details().isValid());
    }
  }
}

}  // namespace callable_functions_test
