// The settings screen's account, plan, appearance and help cards in a real window on an X server,
// for a look by eye, in the light and the dark theme and in Arabic from right to left: the account
// card signed out, as a clinic member and as an administrator with two join requests (user
// documents in the document-database emulator), the plan card in both plans, and the two small
// cards. scripts/lib/settings_cards_gallery.sh runs it under xvfb-run with the emulator.
#include <QApplication>
#include <QGridLayout>
#include <QVBoxLayout>
#include <cstdio>

#include "accounts/users_repo.h"
#include "base/prefs/preferences.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_database.h"
#include "onboarding/local_model_download_card.h"
#include "onboarding/local_model_download_controller.h"
#include "onboarding/model_card_fakes.h"
#include "recording/views/voice_profile_card.h"
#include "settings/settings_account_card.h"
#include "settings/settings_appearance_card.h"
#include "settings/settings_help_card.h"
#include "settings/settings_plan_card.h"
#include "support/async_test.h"
#include "support/still_voice_profile.h"
#include "support/fake_signed_in_user.h"
#include "support/firestore_emulator.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/locale_service.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_mode_service.h"
#include "ui/theme/theme_preferences_repo.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace settings_cards_gallery {

namespace {

// The sample words for one look. Both constants below fill it by position, so the order of the
// fields matters. `member` is used twice: as the member's signature and as the name on the first
// join request the administrator sees.
struct Texts {
  QString locale;
  QString clinic;
  QString member;
  QString admin;
};
const Texts kEnglish{QStringLiteral("en"), QStringLiteral("Northside Dental"), QStringLiteral("Dr Anna Berg"),
                     QStringLiteral("Dr Bo Ek")};
const Texts kArabic{QStringLiteral("ar"), QStringLiteral("عيادة الشمال للأسنان"), QStringLiteral("د. آنا"),
                    QStringLiteral("د. بو")};

using Voice = StillVoiceProfile;

// One signed-in user of the account card, with their own repository.
struct Account {
  FakeSignedInUser auth;
  std::unique_ptr<UsersRepo> repo;
  KvTextController signature;
};

// Holds everything one look needs: the emulator with its user documents, three accounts, and one
// window with three pages of which one shows at a time. The constructor leaves the account page
// visible; `main` then switches to the plan page and the small cards. Member order carries
// meaning, since `client` is made from `emulator` and `db` from `client`.
struct Gallery {
  std::unique_ptr<FirestoreEmulator> emulator = std::make_unique<FirestoreEmulator>();
  std::unique_ptr<FirestoreRestClient> client = emulator->makeClient();
  std::unique_ptr<FsDatabase> db = std::make_unique<FsDatabase>(FsDatabase::Options{client.get()});
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  Account signedOut, member, admin;
  // In the order signed out, member, administrator; `main` reads the panels by index 1 and 2. The
  // pointers don't own the cards, which belong to `accountPage` and go with the window.
  std::vector<SettingsAccountCard*> accountCards;
  QWidget* accountPage = nullptr;
  QWidget* planPage = nullptr;
  QWidget* smallPage = nullptr;
  model_card_fakes::Recognition recognition;
  Voice voice;
  // Declared before `themes` and `locales`, whose repositories are both built over it.
  MemoryPreferences prefs;
  ThemeModeService themes{ThemePreferencesRepo(prefs), [] {}};
  LocaleService locales{LocalePreferencesRepo(prefs)};

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    // The last part of the path, `member`, is the same id the account signs in with below; the
    // administrator's document follows the same rule. A changed id has to change in both places,
    // or the wait in `main` for the memberships runs out.
    runTask(client->setDocument(QStringLiteral("users/member"),
                                DocMap{{"organizationId", "org1"}, {"organizationStatus", "active"},
                                       {"organization", DocMap{{"name", x.clinic}}}},
                                false));
    // Two pending requests, one with a display name and one with an email only, so the picture
    // shows both kinds of row. `main` waits for exactly two pending requests, so adding or
    // removing one here means changing that number too.
    runTask(client->setDocument(
        QStringLiteral("users/admin"),
        DocMap{{"organizationId", "org1"}, {"organizationRole", "admin"}, {"organization", DocMap{{"name", x.clinic}}},
               {"organizationJoinRequests",
                DocList{DocMap{{"uid", "u1"}, {"displayName", x.member}, {"email", "anna.berg@northside.se"},
                               {"status", "pending"}, {"requestedAt", "2026-03-03T10:00:00Z"}},
                        DocMap{{"uid", "u2"}, {"email", "reception@northside.se"}, {"status", "pending"},
                               {"requestedAt", "2026-03-01T10:00:00Z"}}}}},
        false));
    member.auth.signIn({QStringLiteral("member"), QStringLiteral("anna.berg@northside.se"), std::nullopt});
    admin.auth.signIn({QStringLiteral("admin"), QStringLiteral("bo.ek@northside.se"), std::nullopt});
    member.signature.setText(x.member);
    admin.signature.setText(x.admin);
    // The signed-out account gets a repository as well, though it never signs in; its card is
    // built by the same code as the other two.
    for (Account* a : {&signedOut, &member, &admin}) {
      a->repo = std::make_unique<UsersRepo>(a->auth.usersRepoOptions(db.get(), client.get()));
    }

    gallery::dressWindow(window.get(), brightness, direction, x.locale);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(32, 32, 32, 32);

    accountPage = new QWidget(window.get());
    auto* accounts = new QGridLayout(accountPage);
    accounts->setSpacing(24);
    int column = 0;
    for (Account* a : {&signedOut, &member, &admin}) {
      // Told by address: just the `signedOut` member gives false. It drives all three flags of the
      // user state, while `email` is empty for that account because it has no user.
      const bool in = a != &signedOut;
      const std::optional<QString> email = a->auth.user() ? a->auth.user()->email : std::nullopt;
      auto* card = new SettingsAccountCard({.userState = {.email = email, .hasCurrentFirebaseUser = in, .isSignedIn = in,
                                                          .label = email, .supportsFirebaseBackedFeatures = in},
                                            .signatureName = &a->signature,
                                            .usersRepo = a->repo.get(),
                                            .reviewingUids = {},
                                            .onAuthButton = [](bool) {},
                                            .onCommitSignatureName = [](const QString&) {},
                                            .onReviewRequest = [](const QString&, const QString&, bool) {}},
                                           accountPage);
      // Aligned to the top, so each card keeps its own height instead of stretching to the tallest
      // in the row.
      accounts->addWidget(card, 0, column++, Qt::AlignTop);
      accountCards.push_back(card);
    }
    layout->addWidget(accountPage);

    planPage = new QWidget(window.get());
    auto* plans = new QVBoxLayout(planPage);
    plans->setContentsMargins(0, 0, 0, 0);
    plans->setSpacing(24);
    // One card per plan mode, one above the other, with all other options equal, so differences in
    // the picture come from the mode.
    for (const char* mode : {"free", "plus"}) {
      // The factories capture `this` and use the gallery's own `recognition` and `voice`, so the
      // gallery must stay in place and outlive the cards they make.
      SettingsPlanCard::Embedded embedded{
          .makeModelCard = [this](std::optional<QString> lang, QWidget* parent) {
          return new LocalModelDownloadCard(std::move(lang), recognition.services(), parent);
        },
          .makeVoiceProfileCard = [this](QWidget* parent) -> QWidget* { return new VoiceProfileCard(voice.services(), parent); }};
      plans->addWidget(new SettingsPlanCard({.planMode = QString::fromLatin1(mode),
                                             .hasCloudUser = true,
                                             .languages = {{"sv", "Swedish"}, {"en", "English"}},
                                             .transcriptionLanguage = QStringLiteral("sv"),
                                             .helpImprove = true},
                                            embedded, planPage));
    }
    plans->addStretch(1);
    layout->addWidget(planPage);
    // A hidden page takes no room in the layout, so the visible one moves to the top of the
    // window.
    planPage->hide();

    smallPage = new QWidget(window.get());
    auto* small = new QHBoxLayout(smallPage);
    small->setSpacing(24);
    // The card receives the addresses of values inside `themes` and `locales`, not copies, so both
    // services must outlive it.
    small->addWidget(new SettingsAppearanceCard({.themeMode = &themes.mode(), .appLocale = &locales.locale()}, smallPage), 1,
                     Qt::AlignTop);
    small->addWidget(new SettingsHelpCard({.onStartTour = [] {}, .onOpenSetupGuide = [] {}}, smallPage), 1, Qt::AlignTop);
    layout->addWidget(smallPage);
    smallPage->hide();
    layout->addStretch(1);
  }

  // The window goes first, by hand. It is declared before the accounts, `recognition`, `voice`,
  // `themes` and `locales`, so the default order would destroy those while cards pointing at them
  // still existed. `release` leaves the pointer null, which prevents a second delete. The emulator
  // is still alive for the reset, as members are destroyed after this body.
  ~Gallery() {
    delete window.release();
    runTask(emulator->reset());
  }
};

}  // namespace

// Returns 2 when there is no picture folder, 1 when a look failed and 0 when all were saved.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolderOverEmulator(argc, argv, "settings_cards_gallery");
  if (!pictures) return 2;
  const QString& folder = *pictures;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& g, const auto& v) {
    const QString look = QString::fromLatin1(v.name);
    // The panels are fetched anew on each poll and tested for null before use, since a card may
    // not have one yet. Index 0, the signed-out card, has no membership to wait for.
    const auto loaded = [&] {
      OrganizationAccessPanel* m = g.accountCards[1]->organizationPanel();
      OrganizationAccessPanel* a = g.accountCards[2]->organizationPanel();
      return m && a && m->access().hasOrganization() && a->access().pendingRequests.size() == 2;
    };
    if (!spinUntil(loaded, 20000)) {
      std::fprintf(stderr, "the memberships did not load\n");
      return false;
    }
    // `saved` gathers the results with `&=`, so one failed picture doesn't stop the later ones,
    // but still makes the look fail. A wait that times out returns at once instead.
    bool saved = gallery::shoot(folder, QStringLiteral("settings-account-%1").arg(look));
    g.accountPage->hide();
    g.planPage->show();
    // The on-device plan is taller than the screen: the window is drawn whole at its full height.
    g.window->resize(1280, 1500);
    // The embedded model cards have made their first check of every model on disk.
    const auto checked = [&] {
      // A plan card without a model card has nothing to wait for and is skipped. For the rest, an
      // empty `downloaded` means not checked yet, while false is a finished answer: a model that
      // isn't on disk counts as checked.
      for (SettingsPlanCard* card : g.planPage->findChildren<SettingsPlanCard*>()) {
        if (!card->modelCard()) continue;
        const LocalModelDownloadController& models = card->modelCard()->controller();
        for (const WhisperModel& model : models.visibleModels())
          if (!models.row(model.id).downloaded.has_value()) return false;
      }
      return true;
    };
    if (!spinUntil(checked, 20000)) {
      std::fprintf(stderr, "the model cards did not check their models\n");
      return false;
    }
    gallery::paintNow();
    const QString planPath = folder + QStringLiteral("/settings-plan-%1.png").arg(look);
    // `grab` renders the widget itself, not the screen, so the part below the screen's edge is in
    // the picture too.
    const bool planSaved = g.window->grab().save(planPath);
    std::printf("%s %s\n", planSaved ? "saved" : "FAILED", qPrintable(planPath));
    saved &= planSaved;
    // Back to the normal size before the next picture, which is taken with `gallery::shoot` again.
    g.window->resize(1280, 900);
    g.planPage->hide();
    g.smallPage->show();
    saved &= gallery::shoot(folder, QStringLiteral("settings-appearance-help-%1").arg(look));
    return saved;
  });
  return ok ? 0 : 1;
}

}  // namespace settings_cards_gallery
