// The whole app walked in each language at the host's window size and at 1280×800 (app_walk.h):
// nothing is drawn short. One case per language, so that the suite runs them side by side.
#include <gtest/gtest.h>

#include "app/app_walk.h"
#include "app/app_walk_fit.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace app_walk_test {

namespace {

void walkIn(const char* language) {
  if (const auto missing = app_walk::missingPeer()) GTEST_FAIL() << missing->toStdString();
  const QList<QSize> whole = {QSize(1280, 800), QSize(1280, 720)};
  QList<QSize> fitting;
  for (const QSize& room : app_walk_fit::screenRooms())
    if (!whole.contains(room)) fitting << room;
  const QStringList findings = app_walk::walk(QString::fromLatin1(language), whole, fitting);
  EXPECT_TRUE(findings.isEmpty()) << findings.size() << " views drawn short:\n" << findings.join(u'\n').toStdString();
}

}  // namespace

TEST(AppWalk, EveryViewIsWholeInEnglish) { walkIn("en"); }
TEST(AppWalk, EveryViewIsWholeInSwedish) { walkIn("sv"); }
TEST(AppWalk, EveryViewIsWholeInUkrainian) { walkIn("uk"); }
TEST(AppWalk, EveryViewIsWholeInArabic) { walkIn("ar"); }

}  // namespace app_walk_test
