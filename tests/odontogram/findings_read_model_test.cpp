/*
 * Checks the two parts a findings repository builds on: the per-tooth index that merges stored
 * findings with session drafts, and the cache that keeps findings as JSON text in the preferences.
 * The index tests fill the model directly, with no database or repository involved. The cache test
 * writes and reads through in-memory preferences, then plants damaged text under the same key to
 * see what is skipped and what throws.
 */
#include <gtest/gtest.h>

#include "base/errors/format_error.h"
#include "odontogram/findings_cache.h"
#include "odontogram/findings_read_model.h"
#include "findings_test_support.h"
#include "odontogram_test_support.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace findings_read_model_test {

namespace {

// The read model with its stored findings set directly, as a snapshot would set them.
struct ReadModel : FindingsRepositoryReadModel {
  // The tooth index is derived from the stored findings and the drafts, so it has to be rebuilt
  // after either changes; otherwise forFdi would still answer from the earlier contents.
  void store(const QList<Finding>& findings) {
    _stored.clear();
    for (const Finding& f : findings) _stored.put(f);
    _rebuildByFdi();
  }
  // Replaces the whole set of drafts and leaves the stored findings as they are.
  void drafts(const QList<Finding>& drafts) {
    _replaceDrafts(drafts);
    _rebuildByFdi();
  }
};

}  // namespace

// A stored finding takes precedence over a draft with the same id, even when it is deleted, so the
// draft of "gone" must not bring that finding back on the tooth.
TEST(FindingsReadModel, ToothIndexShowsStoredThenDraftsNewestFirstAndHidesDeletedAndTwins) {
  ReadModel model;
  model.store({
      findingOf(R"({"id":"old","fdi":16,"createdAt":"2024-01-01T10:00:00Z"})"),
      findingOf(R"({"id":"gone","fdi":16,"createdAt":"2024-03-01T10:00:00Z","deleted":true,
                   "deletedAt":"2024-03-02T10:00:00Z"})"),
      findingOf(R"({"id":"gone2","fdi":16,"createdAt":"2024-04-01T10:00:00Z","deleted":true})"),
      findingOf(R"({"id":"same1","fdi":16,"createdAt":"2024-02-01T10:00:00Z"})"),
      findingOf(R"({"id":"lower","fdi":36,"createdAt":"2024-02-01T10:00:00Z"})"),
  });
  // Drafts are held one per id: the second d2 moves the draft from tooth 17 to 18, which leaves 17
  // empty. Only d1 and d2 stay visible as drafts, as the ids "old" and "gone" are already stored.
  model.drafts({
      findingOf(R"({"id":"d1","fdi":16,"createdAt":"2024-02-01T10:00:00Z"})"),
      findingOf(R"({"id":"old","fdi":16,"createdAt":"2025-01-01T10:00:00Z"})"),   // saved since: shown once
      findingOf(R"({"id":"gone","fdi":16,"createdAt":"2025-01-01T10:00:00Z"})"),  // its stored twin is deleted
      findingOf(R"({"id":"d2","fdi":17,"createdAt":"2024-02-01T10:00:00Z"})"),
      findingOf(R"({"id":"d2","fdi":18,"createdAt":"2024-02-01T10:00:00Z"})"),  // a later duplicate replaces
  });

  // Equal times keep stored findings before drafts.
  EXPECT_EQ(idsOf(model.forFdi(16)), (QStringList{"same1", "d1", "old"}));
  // The draft of "old" is dated 2025 and would have sorted first; its last place and the year 2024
  // show that the stored one was used.
  EXPECT_EQ(model.forFdi(16).last().createdAt.dateTime().date().year(), 2024) << "the stored finding, not its draft";
  EXPECT_TRUE(model.forFdi(17).isEmpty());
  EXPECT_EQ(idsOf(model.forFdi(18)), QStringList{"d2"});
  EXPECT_TRUE(model.forFdi(11).isEmpty());
  // By deletedAt, or createdAt without one.
  EXPECT_EQ(idsOf(model.deletedForFdi(16)), (QStringList{"gone2", "gone"}));

  // A draft hidden by its stored twin no longer counts as a draft.
  EXPECT_TRUE(model.isDraft("d1"));
  EXPECT_FALSE(model.isDraft("old"));
  EXPECT_FALSE(model.isDraft("gone"));
  EXPECT_FALSE(model.isDraft("lower"));
  EXPECT_EQ(model.visibleDraftCount(), 2);

  EXPECT_EQ(model.countInQuadrant(Quadrant::upperRight), 4) << "16 × 3 and the draft on 18; never deleted ones";
  EXPECT_EQ(model.countInQuadrant(Quadrant::lowerLeft), 1);
  EXPECT_EQ(model.countInQuadrant(Quadrant::upperLeft), 0);
}

// The key joins user and patient, so each pair has its own copy, and a missing part gets a fixed
// word in its place.
TEST(FindingsCache, KeyAndEntriesReadAsStoredOrFailWhole) {
  EXPECT_EQ(FindingsRepositoryCache::_cacheKey(QStringLiteral("u1"), QStringLiteral("p1")), "odoFindings:u1:p1");
  EXPECT_EQ(FindingsRepositoryCache::_cacheKey(std::nullopt, std::nullopt), "odoFindings:noauth:nopatient");

  MemoryPreferences prefs;
  // Nothing stored is reported as no value, which differs from an empty list and from an error.
  EXPECT_EQ(FindingsRepositoryCache::read(prefs, "k"), std::nullopt);

  const QList<Finding> findings{findingOf(R"({"id":"a","fdi":16,"type":"caries","surfaces":["M"],"revision":3})"),
                                findingOf(R"({"id":"b","fdi":11,"deleted":true})")};
  FindingsRepositoryCache::write(prefs, "k", findings);
  const auto back = FindingsRepositoryCache::read(prefs, "k");
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2);
  // Compared as JSON because == on findings ignores metadata such as createdAt and source. The
  // deleted finding is kept in the cache too.
  EXPECT_EQ((*back)[0].toJson(), findings[0].toJson());
  EXPECT_EQ((*back)[1].toJson(), findings[1].toJson());

  prefs.setString("k", R"([{"id":"a","fdi":16},{"id":7},{"fdi":11}])");
  EXPECT_EQ(idsOf(*FindingsRepositoryCache::read(prefs, "k")), QStringList{"a"}) << "unreadable objects are skipped";

  // Text that is not JSON, a top level that is not an array, or an element that is not an object
  // fails the whole read, even when a good finding comes first, as in the last case.
  for (const char* bad : {"not json", R"({"id":"a"})", R"([{"id":"a","fdi":16}, 3])"}) {
    SCOPED_TRACE(bad);
    prefs.setString("k", QString::fromUtf8(bad));
    EXPECT_THROW(FindingsRepositoryCache::read(prefs, "k"), FormatError);
  }

  // A refused write reaches the caller as an exception instead of being swallowed.
  prefs.setFailing(true);
  EXPECT_THROW(FindingsRepositoryCache::write(prefs, "k", findings), PreferencesWriteError);
}

}  // namespace findings_read_model_test
