// The account card in a small host that hands it its inputs and records its callbacks (offscreen),
// with the user documents in the document-database emulator: the signed-in status, the signature
// name's commits, and the clinic membership views with the administrator's join requests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include "accounts/login/login_input_field.h"
#include "accounts/users_repo.h"
#include "cloud/firestore/fs_database.h"
#include "settings/organization_access_panel.h"
#include "settings/settings_account_card.h"
#include "support/async_test.h"
#include "support/fake_signed_in_user.h"
#include "support/fake_timers.h"
#include "support/firestore_emulator.h"
#include "ui/kv/kv_avatar.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/settings_kit/pill_button.h"
#include "ui/settings_kit/settings_glyph.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace settings_account_card_test {

using namespace std::chrono_literals;

namespace {

struct Review {
  QString organizationId;
  QString uid;
  bool approve;
  bool operator==(const Review&) const = default;
};

// The page's part: the inputs of the card and what its callbacks were called with.
struct Host {
  explicit Host(const UsersRepo* repo) : users(repo) {
    theme_install::install(AppTheme::forBrightness(Brightness::Light), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en")));
    window.resize(640, 700);
    outside = new QWidget(&window);
    outside->setObjectName(QStringLiteral("outside"));
    outside->setGeometry(0, 640, 640, 60);
    window.show();
    window.activateWindow();
  }

  SettingsAccountCard::Props props(const SettingsUserState& user) {
    return {.userState = user,
            .signatureName = &signature,
            .usersRepo = users,
            .reviewingUids = reviewing,
            .onAuthButton = [this](bool signedIn) { authPresses.push_back(signedIn); },
            .onCommitSignatureName = [this](const QString& name) { commits << name; },
            .onReviewRequest = [this](const QString& org, const QString& uid, bool approve) {
              reviews.push_back({org, uid, approve});
            }};
  }
  SettingsAccountCard* show(const SettingsUserState& user) {
    card = new SettingsAccountCard(props(user), &window);
    card->setGeometry(0, 0, 640, 620);
    card->show();
    return card;
  }

  QWidget window;
  QWidget* outside;
  const UsersRepo* users;
  KvTextController signature;
  QSet<QString> reviewing;
  SettingsAccountCard* card = nullptr;
  std::vector<bool> authPresses;
  QStringList commits;
  std::vector<Review> reviews;
};

const SettingsUserState kSignedOut{};
SettingsUserState signedIn(std::optional<QString> email, bool cloud = true) {
  return {.email = email, .hasCurrentFirebaseUser = cloud, .isSignedIn = true, .label = email,
          .supportsFirebaseBackedFeatures = cloud};
}

// The texts of a status box or the administrator's panel.
QString textOf(QWidget* view, const char* name) {
  auto* label = view ? view->findChild<KvLabel*>(QString::fromLatin1(name)) : nullptr;
  return label ? label->text() : QStringLiteral("<none>");
}

QList<OrganizationRequestRow*> rowsOf(OrganizationAccessPanel* panel) {
  return panel && panel->content() ? panel->content()->findChildren<OrganizationRequestRow*>() : QList<OrganizationRequestRow*>{};
}

}  // namespace

TEST(SettingsAccountStatusText, CaptionIsTheFirstLineAndTheDetailTheRest) {
  struct Case {
    const char* email;
    bool signedIn;
    const char* status;
    SettingsAccountStatusText expected;
  };
  const Case cases[] = {
      {"a@clinic.se", true, "Signed in as\na@clinic.se", {"Signed in as", "a@clinic.se"}},
      {"", true, "Signed in as\n", {"Signed in as", ""}},
      {"", false, "Not signed in", {"Not signed in", ""}},
      // A one-line status of a signed-in user takes the e-mail as its detail.
      {"a@clinic.se", true, "Signed in", {"Signed in", "a@clinic.se"}},
      {"x", true, "A\nB\nC", {"A", "B\nC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(SettingsAccountStatusText::fromLocalizedStatus(QString::fromUtf8(c.email), c.signedIn,
                                                             QString::fromUtf8(c.status)),
              c.expected);
  }
}

TEST(SettingsAccountCardHeader, ShowsTheSignInStateAndForwardsTheButton) {
  Host host(nullptr);
  SettingsAccountCard* card = host.show(kSignedOut);

  EXPECT_TRUE(card->avatarPlaceholder()->isVisible());
  EXPECT_FALSE(card->avatar()->isVisible());
  EXPECT_EQ(card->captionView()->text(), "NOT SIGNED IN");
  EXPECT_FALSE(card->detailView()->isVisible());
  EXPECT_EQ(card->authButton()->props().label, "Sign in");
  EXPECT_EQ(card->authButton()->props().variant, PillVariant::solid);
  EXPECT_EQ(card->signatureField(), nullptr);
  EXPECT_EQ(card->organizationPanel(), nullptr);
  QTest::mouseClick(card->authButton(), Qt::LeftButton);
  EXPECT_EQ(host.authPresses, std::vector<bool>{false});

  // Signed in without an e-mail address: the caption alone.
  card->setProps(host.props(signedIn(std::nullopt, false)));
  EXPECT_EQ(card->captionView()->text(), "SIGNED IN AS");
  EXPECT_FALSE(card->detailView()->isVisible());
  EXPECT_TRUE(card->avatar()->isVisible());
  EXPECT_FALSE(card->avatarPlaceholder()->isVisible());

  // With an address, and without a cloud account: the field, but no organisation panel.
  card->setProps(host.props(signedIn(QStringLiteral("anna@clinic.se"), false)));
  EXPECT_EQ(card->captionView()->text(), "SIGNED IN AS");
  EXPECT_EQ(card->detailView()->text(), "anna@clinic.se");
  EXPECT_TRUE(card->detailView()->isVisible());
  EXPECT_EQ(card->avatar()->props().name, "anna@clinic.se");
  EXPECT_EQ(card->authButton()->props().label, "Sign out");
  EXPECT_EQ(card->authButton()->props().variant, PillVariant::ghost);
  ASSERT_NE(card->signatureField(), nullptr);
  EXPECT_EQ(card->organizationPanel(), nullptr);
  QTest::mouseClick(card->authButton(), Qt::LeftButton);
  EXPECT_EQ(host.authPresses, (std::vector<bool>{false, true}));

  // Signing out again takes the field away.
  card->setProps(host.props(kSignedOut));
  EXPECT_TRUE(spinUntil([&] { return card->signatureField() == nullptr; }));
}

TEST(SettingsAccountCardSignature, CommitsOnSubmitAndOnATapOutsideTheFocusedField) {
  Host host(nullptr);
  host.signature.setText(QStringLiteral("Dr A"));
  SettingsAccountCard* card = host.show(signedIn(QStringLiteral("anna@clinic.se"), false));
  LoginInputField* field = card->signatureField();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), "Dr A");
  EXPECT_EQ(field->label(), "Signature name (caregiver)");

  // Taps while the field has no focus commit nothing.
  QTest::mouseClick(host.outside, Qt::LeftButton);
  QTest::mouseClick(card->captionView(), Qt::LeftButton);
  EXPECT_TRUE(host.commits.isEmpty());

  // Typing alone writes the owner's text and commits nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
  field->setFocus();
  ASSERT_TRUE(spinUntil([&] { return field->hasFocus(); }));
  QTest::keyClicks(field, QStringLiteral("x"));
  EXPECT_EQ(host.signature.text(), "Dr Ax");
  EXPECT_TRUE(host.commits.isEmpty());
  // A tap on the field itself keeps the focus and commits nothing.
  QTest::mouseClick(field, Qt::LeftButton);
  EXPECT_TRUE(host.commits.isEmpty());

  // Submitting commits the field's text.
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(host.commits, QStringList{"Dr Ax"});

  // A tap outside while focused takes the focus away and commits the typed text, once.
  QTest::keyClicks(field, QStringLiteral("y"));
  QTest::mouseClick(host.outside, Qt::LeftButton);
  EXPECT_EQ(host.commits, (QStringList{"Dr Ax", "Dr Axy"}));
  EXPECT_FALSE(field->hasFocus());
  QTest::mouseClick(host.outside, Qt::LeftButton);
  EXPECT_EQ(host.commits.size(), 2);

  // The owner's text changed elsewhere shows in the field.
  host.signature.setText(QStringLiteral("Dr B"));
  EXPECT_EQ(field->text(), "Dr B");
}

class SettingsAccountCardOrganization : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = FirestoreEmulator::missingReason()) FAIL() << why->toStdString();
    emulator = std::make_unique<FirestoreEmulator>();
    rest = emulator->makeClient();
    db = std::make_unique<FsDatabase>(FsDatabase::Options{rest.get(), 30s, timers.factory()});
    repo = std::make_unique<UsersRepo>(auth.usersRepoOptions(db.get(), rest.get()));
  }
  void TearDown() override {
    if (emulator) runTask(emulator->reset());
  }
  void write(const QString& uid, DocMap data, bool merge = false) {
    runTask(rest->setDocument("users/" + uid, std::move(data), merge));
  }
  // Signs `uid` in and shows the card for them; waits for the user's first membership value.
  OrganizationAccessPanel* showSignedIn(Host& host, const QString& uid) {
    auth.signIn({uid, QStringLiteral("anna@clinic.se"), std::nullopt});
    SettingsAccountCard* card = host.show(signedIn(QStringLiteral("anna@clinic.se")));
    OrganizationAccessPanel* panel = card->organizationPanel();
    EXPECT_NE(panel, nullptr);
    return panel;
  }

  FakeTimers timers;
  FakeSignedInUser auth;
  std::unique_ptr<FirestoreEmulator> emulator;
  std::unique_ptr<FirestoreRestClient> rest;
  std::unique_ptr<FsDatabase> db;
  std::unique_ptr<UsersRepo> repo;
};

TEST_F(SettingsAccountCardOrganization, EachMembershipGetsItsView) {
  using View = OrganizationAccessPanel::View;
  struct Case {
    const char* uid;
    DocMap data;
    View view;
    const char* title;
    const char* body;
  };
  const Case cases[] = {
      {"admin", DocMap{{"organizationId", "org1"}, {"organizationRole", "admin"}}, View::admin, "Organization admin",
       "You manage access for Unknown clinic."},
      // The administrator's test comes first, whatever the status says.
      {"adminPending",
       DocMap{{"organizationId", "org1"}, {"organizationRole", "admin"}, {"organizationStatus", "pending"},
              {"organization", DocMap{{"name", "Tandvård Syd"}}}},
       View::admin, "Organization admin", "You manage access for Tandvård Syd."},
      {"pending", DocMap{{"organizationId", "org1"}, {"organizationStatus", "pending"}, {"organization", DocMap{{"name", "Tandvård Syd"}}}},
       View::pending, "Waiting for admin approval", "Your access request for Tandvård Syd is pending."},
      {"rejected", DocMap{{"organizationId", "org1"}, {"organizationStatus", "rejected"}, {"organization", DocMap{{"name", "Tandvård Syd"}}}},
       View::rejected, "Access request rejected",
       "Your request for Tandvård Syd was rejected. Contact the clinic admin if this looks wrong."},
      {"member", DocMap{{"organizationId", "org1"}, {"organizationStatus", "active"}, {"organization", DocMap{{"name", "Tandvård Syd"}}}},
       View::member, "Clinic access active", "You are registered under Tandvård Syd."},
      {"none", DocMap{{"displayName", "Anna"}}, View::none, "Clinic organization",
       "Register or join a clinic from the login popup to connect this account."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uid);
    write(QString::fromLatin1(c.uid), c.data);
    Host host(repo.get());
    OrganizationAccessPanel* panel = showSignedIn(host, QString::fromLatin1(c.uid));
    ASSERT_NE(panel, nullptr);
    // Before the first value the membership counts as empty.
    if (c.view != View::none) {
      ASSERT_TRUE(spinUntil([&] { return OrganizationAccessPanel::viewFor(panel->access()) == c.view; }));
    } else {
      ASSERT_TRUE(spinUntil([&] { return timers.activeCount() == 1; }));
    }
    QWidget* content = panel->content();
    EXPECT_EQ(textOf(content, "organizationTitle"), QString::fromUtf8(c.title));
    EXPECT_EQ(textOf(content, "organizationBody"), QString::fromUtf8(c.body));
    EXPECT_EQ(qobject_cast<OrganizationAdminPanel*>(content) != nullptr, c.view == View::admin);
    auto* icon = content->findChild<SettingsGlyph*>(QStringLiteral("organizationIcon"));
    ASSERT_NE(icon, nullptr);
    const AppColorScheme& cs = AppTheme::of(content).colorScheme;
    EXPECT_EQ(icon->props().color.resolve(content), c.view == View::rejected ? cs.error : cs.primary);
    if (c.view == View::admin) {
      EXPECT_EQ(textOf(content, "noPendingRequests"), "No pending access requests.");
    }
  }
}

TEST_F(SettingsAccountCardOrganization, AdministratorReviewsTheRequestsAndTheWatchEndsWithTheSignOut) {
  const DocValue requests = DocList{
      DocMap{{"uid", "uSpaces"}, {"email", "spaces@clinic.se"}, {"displayName", "   "}, {"status", "pending"},
             {"requestedAt", "2026-03-03T10:00:00Z"}},
      DocMap{{"email", "nouid@clinic.se"}, {"displayName", "No Id"}, {"status", "pending"},
             {"requestedAt", "2026-03-02T10:00:00Z"}},
      DocMap{{"uid", "uBo"}, {"displayName", " Bo Ek "}, {"status", "pending"}, {"requestedAt", "2026-03-01T10:00:00Z"}},
      DocMap{{"uid", "uDone"}, {"email", "done@clinic.se"}, {"status", "approved"}},
  };
  write(QStringLiteral("boss"), DocMap{{"organizationId", "org1"}, {"organizationRole", "admin"},
                                       {"organization", DocMap{{"name", "Tandvård Syd"}}}, {"organizationJoinRequests", requests}});
  Host host(repo.get());
  host.reviewing = {QStringLiteral("uBo")};
  OrganizationAccessPanel* panel = showSignedIn(host, QStringLiteral("boss"));
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(spinUntil([&] { return rowsOf(panel).size() == 3; }));
  EXPECT_EQ(textOf(panel->content(), "organizationBody"), "You manage access for Tandvård Syd.");
  EXPECT_EQ(panel->content()->findChildren<QWidget*>(QStringLiteral("requestDivider")).size(), 2);

  struct Shown {
    QString name;
    QString second;
    bool enabled;
    bool operator==(const Shown&) const = default;
  };
  std::vector<Shown> shown;
  for (OrganizationRequestRow* row : rowsOf(panel)) {
    auto* second = row->findChild<KvLabel*>(QStringLiteral("requestEmail"));
    EXPECT_EQ(row->approveButton()->isEnabled(), row->rejectButton()->isEnabled());
    shown.push_back({textOf(row, "requestName"), second ? second->text() : QStringLiteral("-"),
                     row->approveButton()->isEnabled()});
  }
  EXPECT_EQ(shown, (std::vector<Shown>{{"spaces@clinic.se", "-", true},
                                       {"No Id", "nouid@clinic.se", false},
                                       {"Bo Ek", "Unknown user", false}}));
  // The divider stands between rows, never after the last one (once the layout has placed them).
  QWidget* lastDivider = panel->content()->findChildren<QWidget*>(QStringLiteral("requestDivider")).last();
  EXPECT_TRUE(spinUntil([&] { return rowsOf(panel).last()->y() > 0; }));
  EXPECT_LT(lastDivider->y(), rowsOf(panel).last()->y());

  QTest::mouseClick(rowsOf(panel).first()->approveButton(), Qt::LeftButton);
  QTest::mouseClick(rowsOf(panel).first()->rejectButton(), Qt::LeftButton);
  EXPECT_EQ(host.reviews, (std::vector<Review>{{"org1", "uSpaces", true}, {"org1", "uSpaces", false}}));
  // Disabled buttons forward nothing.
  QTest::mouseClick(rowsOf(panel).last()->approveButton(), Qt::LeftButton);
  EXPECT_EQ(host.reviews.size(), 2u);

  // The review runs: the owner puts the user under review, and the row's buttons are disabled.
  host.reviewing << QStringLiteral("uSpaces");
  host.card->setProps(host.props(signedIn(QStringLiteral("anna@clinic.se"))));
  ASSERT_TRUE(spinUntil([&] { return rowsOf(panel).size() == 3 && !rowsOf(panel).first()->approveButton()->isEnabled(); }));

  // The server changes the user document: the request leaves the list.
  write(QStringLiteral("boss"),
        DocMap{{"organizationJoinRequests",
                DocList{DocMap{{"uid", "uBo"}, {"displayName", "Bo Ek"}, {"status", "pending"}}}}},
        /*merge=*/true);
  timers.advance(30s);
  ASSERT_TRUE(spinUntil([&] { return rowsOf(panel).size() == 1; }));
  EXPECT_TRUE(panel->content()->findChildren<QWidget*>(QStringLiteral("requestDivider")).isEmpty());
  EXPECT_GE(timers.activeCount(), 1);

  // Signing out: the panel goes, and so does its watch of the user document (the card ends it
  // before the repository hears of the sign-out).
  QPointer<OrganizationAccessPanel> gone(panel);
  host.card->setProps(host.props(kSignedOut));
  EXPECT_EQ(host.card->organizationPanel(), nullptr);
  EXPECT_EQ(timers.activeCount(), 0);
  EXPECT_TRUE(spinUntil([&] { return gone.isNull(); }));
  auth.signOut();
}

}  // namespace settings_account_card_test
