/*
 * Checks how a user document is turned into the user's organization membership and the list of
 * join requests waiting for approval. Membership is read from top-level keys and from a nested
 * organization map, and a value of the wrong kind there throws. Join requests are read more
 * leniently: they may come as a map or a list, unusable entries are skipped, and the rest are
 * ordered by date. The tests work on document maps built in place, so they need no database and
 * share no state.
 */
#include <gtest/gtest.h>

#include "base/errors/format_error.h"
#include "base/errors/range_error.h"
#include "base/time/precise_date_time.h"
#include "accounts/organization_access.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace organization_access_test {

namespace {

// The texts passed in end in Z and are parsed as UTC, then converted, so the expected values hold
// in whatever time zone the tests run.
QDateTime localAt(const char* iso) { return QDateTime::fromString(QString::fromUtf8(iso), Qt::ISODate).toLocalTime(); }

// Keeps the order of the requests, because the sorting test compares the order and not just the
// set of uids.
std::vector<QString> uidsOf(const UserOrganizationAccess& a) {
  std::vector<QString> out;
  for (const auto& r : a.pendingRequests) out.push_back(r.uid);
  return out;
}

}  // namespace

TEST(UserOrganizationAccessParse, MembershipKeysFromTopLevelAndOrganizationMap) {
  struct Case {
    const char* name;
    // Nullopt stands for a document that does not exist, as opposed to one that exists without
    // keys; both must give the empty access.
    std::optional<DocMap> doc;
    UserOrganizationAccess expected;
  };
  const Case cases[] = {
      {"missing document", std::nullopt, UserOrganizationAccess::empty()},
      {"empty document", DocMap{}, UserOrganizationAccess::empty()},
      {"organization map only",
       DocMap{{"organization", DocMap{{"id", "org1"}, {"name", "Tandvård AB"}, {"role", "admin"}, {"status", "active"}}}},
       {"org1", "Tandvård AB", "admin", "active", {}}},
      {"top-level keys win",
       DocMap{{"organizationId", "org2"},
              {"organizationRole", "member"},
              {"organizationStatus", "pending"},
              {"organization", DocMap{{"id", "org1"}, {"name", "Clinic"}, {"role", "admin"}, {"status", "active"}}}},
       {"org2", "Clinic", "member", "pending", {}}},
      {"nulls count as absent",
       DocMap{{"organizationId", nullptr}, {"organization", nullptr}, {"organizationJoinRequests", nullptr}},
       UserOrganizationAccess::empty()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each key is resolved by itself. In the "top-level keys win" case the id, role and status
    // come from the top level as org2, member and pending, while the name "Clinic" still comes
    // from the map.
    EXPECT_EQ(UserOrganizationAccess::fromData(c.doc), c.expected);
  }

  const auto admin = UserOrganizationAccess::fromData(DocMap{{"organization", DocMap{{"id", "org1"}, {"role", "admin"}}}});
  EXPECT_TRUE(admin.isAdmin());
  EXPECT_TRUE(admin.hasOrganization());
  EXPECT_FALSE(admin.isPending());
  // An empty id is a valid string and does not throw, but it counts as having no organization.
  EXPECT_FALSE(UserOrganizationAccess::fromData(DocMap{{"organizationId", ""}}).hasOrganization());
  EXPECT_TRUE(UserOrganizationAccess::fromData(DocMap{{"organizationStatus", "rejected"}}).isRejected());
}

TEST(UserOrganizationAccessParse, MembershipValueOfTheWrongKindFails) {
  // Null is accepted as absent, but another kind is an error, at the top level, for the
  // organization value itself and for a key inside it.
  const DocMap bad[] = {
      DocMap{{"organizationId", 42}},
      DocMap{{"organizationRole", true}},
      DocMap{{"organization", "org1"}},
      DocMap{{"organization", DocMap{{"name", DocList{"a"}}}}},
  };
  for (const auto& doc : bad) {
    SCOPED_TRACE(DocValue(doc).toDebugString().toStdString());
    EXPECT_THROW(UserOrganizationAccess::fromData(doc), TypeError);
  }
}

TEST(OrganizationJoinRequestParse, MapFormTakesKeysAsUidAndKeepsOnlyPending) {
  const DocMap doc{{"organizationJoinRequests",
                    DocMap{{"uA", DocMap{{"status", "pending"}, {"email", "a@x.se"}, {"displayName", "Anna"}}},
                           {"uB", DocMap{{"status", "approved"}, {"email", "b@x.se"}}},
                           {"uC", DocMap{{"status", "pending"}, {"uid", "explicit"}}},
                           {"uD", "not a map"},
                           {"uE", DocMap{{"status", "PENDING"}}}}}};
  // Five entries go in and two come out: "approved" is not pending, uD is no map, and "PENDING"
  // fails because the status is compared with its letter case.
  const auto requests = OrganizationJoinRequest::pendingFromUserData(doc);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], (OrganizationJoinRequest{"uA", "a@x.se", QStringLiteral("Anna"), std::nullopt}));
  // Missing fields: empty e-mail, no display name; an explicit uid wins over the key.
  EXPECT_EQ(requests[1], (OrganizationJoinRequest{"explicit", "", std::nullopt, std::nullopt}));
}

TEST(OrganizationJoinRequestParse, ListFormHasNoFallbackUid) {
  const DocMap doc{{"organizationJoinRequests",
                    DocList{DocMap{{"status", "pending"}, {"uid", "u1"}, {"email", "one@x.se"}},
                            DocMap{{"status", "pending"}},
                            DocMap{{"status", "rejected"}, {"uid", "u3"}}, 7}}};
  const auto requests = OrganizationJoinRequest::pendingFromUserData(doc);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].uid, "u1");
  // A list entry has no key to fall back on, so a pending request without a uid is kept with an
  // empty one. Callers must be ready for that.
  EXPECT_EQ(requests[1].uid, "");
  // A container of the wrong kind gives no requests instead of throwing, unlike the membership
  // keys.
  EXPECT_TRUE(OrganizationJoinRequest::pendingFromUserData(DocMap{{"organizationJoinRequests", "x"}}).empty());
}

TEST(OrganizationJoinRequestParse, NewestFirstWhateverTheDateFormAndUndatedLast) {
  const qint64 secondMarchMs = QDateTime::fromString("2024-03-02T12:00:00Z", Qt::ISODate).toMSecsSinceEpoch();
  const DocMap doc{{"organizationJoinRequests",
                    DocList{DocMap{{"status", "pending"}, {"uid", "march1-text"}, {"requestedAt", "2024-03-01T09:00:00Z"}},
                            DocMap{{"status", "pending"}, {"uid", "undated"}},
                            DocMap{{"status", "pending"}, {"uid", "unparsable"}, {"requestedAt", "yesterday"}},
                            DocMap{{"status", "pending"}, {"uid", "march3-timestamp"},
                                   {"requestedAt", *PreciseDateTime::fromIsoString(u"2024-03-03T08:00:00Z", PreciseDateTime::TextForm::Rfc3339)}},
                            DocMap{{"status", "pending"}, {"uid", "march2-millis"}, {"requestedAt", secondMarchMs}}}}};
  const auto access = UserOrganizationAccess::fromData(doc);
  // An unreadable date such as "yesterday" does not drop the request but makes it undated. The two
  // undated ones stay in their order in the document, after all dated ones.
  EXPECT_EQ(uidsOf(access),
            (std::vector<QString>{"march3-timestamp", "march2-millis", "march1-text", "undated", "unparsable"}));
  EXPECT_EQ(access.pendingRequests[0].requestedAt, localAt("2024-03-03T08:00:00Z"));
  // Checked separately because QDateTime's equality compares the moment and would accept the same
  // moment in UTC.
  EXPECT_EQ(access.pendingRequests[1].requestedAt->timeSpec(), Qt::LocalTime);
  EXPECT_EQ(access.pendingRequests[1].requestedAt, localAt("2024-03-02T12:00:00Z"));
  EXPECT_FALSE(access.pendingRequests[4].requestedAt.has_value());
}

TEST(OrganizationJoinRequestParse, MillisecondsBeyondTheRepresentableRangeFail) {
  const DocMap request{{"requestedAt", qint64(9'000'000'000'000'000)}};
  // 9,000,000,000,000,000 ms lies beyond the accepted 8,640,000,000,000,000, which is 100,000,000
  // days of 86,400,000 ms. A number out of range throws, whereas unreadable text only leaves the
  // request undated.
  EXPECT_THROW(OrganizationJoinRequest::fromMap(request), RangeError);
  EXPECT_NO_THROW(OrganizationJoinRequest::fromMap(DocMap{{"requestedAt", qint64(8'640'000'000'000'000)}}));
}

}  // namespace organization_access_test
