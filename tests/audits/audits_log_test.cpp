#include <gtest/gtest.h>

#include "audits/audits_log.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace audits_log_test {

TEST(AuditsLog, DebugLinesAreWrittenByDevelopmentBuildsOnly) {
  if (qEnvironmentVariableIsSet("QT_LOGGING_RULES")) GTEST_SKIP() << "the environment sets the logging rules";
#ifdef NDEBUG
  EXPECT_FALSE(lcAudits().isDebugEnabled()) << "a release build";
#else
  EXPECT_TRUE(lcAudits().isDebugEnabled()) << "a development build";
#endif
  EXPECT_TRUE(lcAudits().isInfoEnabled());
  EXPECT_TRUE(lcAudits().isWarningEnabled());
}

}  // namespace audits_log_test
