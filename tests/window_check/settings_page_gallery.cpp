// The Settings tab in a real window on an X server, for a look by eye: signed out (the locked
// cards with their pills) and signed in, two columns at 1120 px and one at 1119 px, in the light
// and dark theme and in Arabic from right to left. The user document lives in the
// document-database emulator. scripts/lib/settings_page_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QVBoxLayout>
#include <cstdio>

#include "accounts/developer_mode_service.h"
#include "accounts/plan_mode_service.h"
#include "accounts/user_settings_service.h"
#include "accounts/users_repo.h"
#include "audits/visit_audit_repo.h"
#include "audits/visit_audit_store.h"
#include "base/prefs/preferences.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_database.h"
#include "onboarding/local_model_download_card.h"
#include "onboarding/local_model_download_controller.h"
#include "onboarding/model_card_fakes.h"
#include "onboarding/tour_controller.h"
#include "recording/views/voice_profile_card.h"
#include "settings/settings_page.h"
#include "support/async_test.h"
#include "support/fake_signed_in_user.h"
#include "support/firestore_emulator.h"
#include "support/still_voice_profile.h"
#include "ui/l10n/locale_service.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_mode_service.h"
#include "ui/theme/theme_preferences_repo.h"
#include "ui/widgets/app_messenger.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace settings_page_gallery {

namespace {

// The locale code sets the language and number formats of the window. The signature goes into the
// user document, and main waits for it to appear, so it must not be empty.
struct Texts {
  QString locale;
  QString signature;
};
const Texts kEnglish{QStringLiteral("en"), QStringLiteral("Dr Anna Berg")};
const Texts kArabic{QStringLiteral("ar"), QStringLiteral("د. آنا")};

// The order of the members matters. They are built from top to bottom and destroyed in reverse:
// the database uses the client, and the theme, locale and tour objects use prefs, so each stands
// below what it needs. Several lambdas hold this, so a gallery must stay at its address.
struct Gallery {
  std::unique_ptr<FirestoreEmulator> emulator = std::make_unique<FirestoreEmulator>();
  std::unique_ptr<FirestoreRestClient> client = emulator->makeClient();
  std::unique_ptr<FsDatabase> db = std::make_unique<FsDatabase>(FsDatabase::Options{client.get()});
  FakeSignedInUser user;
  MemoryPreferences prefs;
  std::unique_ptr<UserSettingsService> settings;
  std::unique_ptr<PlanModeService> planMode;
  DeveloperModeService developer;
  ThemeModeService themes{ThemePreferencesRepo(prefs), [] {}};
  LocaleService locales{LocalePreferencesRepo(prefs)};
  std::unique_ptr<VisitAuditStore> audits;
  TourController tour{TourController::Options{.preferences = &prefs}};
  model_card_fakes::Recognition recognition;
  StillVoiceProfile voice;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  SettingsPage* page = nullptr;

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    // The document is written before any service exists. Its id, u1, has to match the user that
    // main signs in later, or the signed-in page would find no signature.
    runTask(client->setDocument(QStringLiteral("users/u1"),
                                DocMap{{"signatureName", x.signature}, {"journalIntegration", "DizoduRorari"},
                                       {"transcriptionLanguage", "sv"}},
                                false));
    // Builds fresh options on each call, because two services and the page each need their own
    // set.
    const auto users = [this] { return user.usersRepoOptions(db.get(), client.get()); };
    settings = std::make_unique<UserSettingsService>(UsersRepo(users()), WhisperPreferencesRepo(prefs));
    // Takes a reference to the settings service, so that one has to be created first and outlive
    // this one.
    planMode = std::make_unique<PlanModeService>(UsersRepo(users()), *settings);
    // The user id is read through a lambda at the time of use, so the store follows the sign-in
    // that happens after it was built.
    audits = std::make_unique<VisitAuditStore>(VisitAuditStore::Options{
        [this] { return user.uid(); }, &prefs,
        std::make_shared<VisitAuditRepo>(VisitAuditRepo::Options{[this] { return user.uid(); }, [] { return true; }, db.get(), {}}),
        {}});

    window->setLocale(QLocale(x.locale));
    gallery::dressWindow(window.get(), brightness, direction, x.locale);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    new SnackMessenger(window.get());

    SettingsPage::Services s;
    s.state.users = users();
    s.state.settings = settings.get();
    s.state.planMode = planMode.get();
    s.state.developerMode = &developer;
    // Answers each call with an empty map and without a network. The lambda captures nothing, so
    // the coroutine does not depend on the closure staying alive.
    s.state.organizationCalls = [](QString, CallablePayload) -> Task<QVariantMap> { co_return QVariantMap{}; };
    s.auditStore = audits.get();
    s.themes = &themes;
    s.locales = &locales;
    s.tour = &tour;
    // The page gets factories instead of finished cards, so each card is created with the parent
    // that will own it. Both draw on the fakes held by the gallery.
    s.planCards = SettingsPlanCard::Embedded{
        .makeModelCard = [this](std::optional<QString> lang, QWidget* parent) {
          return new LocalModelDownloadCard(std::move(lang), recognition.services(), parent);
        },
        .makeVoiceProfileCard = [this](QWidget* parent) -> QWidget* { return new VoiceProfileCard(voice.services(), parent); }};
    s.openScannedDocuments = [](QWidget*) {};
    // The services are mostly plain pointers to members of the gallery, so the page has to be gone
    // before they are.
    page = new SettingsPage(std::move(s), window.get());
    layout->addWidget(page);
  }

  ~Gallery() {
    // The window goes first, while the services that the page points to still exist and before the
    // emulator's data is cleared. release() empties the member, so it does not delete the window a
    // second time.
    delete window.release();
    runTask(emulator->reset());
  }
};

// The plan card's embedded model rows have made their first check of every model on disk.
bool modelsChecked(Gallery& g) {
  // There is no content until the page has loaded, which counts as not ready. A plan card without
  // a model card has nothing to check and counts as ready.
  SettingsPlanCard* plan = g.page->content() ? g.page->content()->planCard() : nullptr;
  if (!plan) return false;
  if (!plan->modelCard()) return true;
  const LocalModelDownloadController& models = plan->modelCard()->controller();
  // An unset value means the check is still running. Both true and false are answers, so a model
  // that is not on disk does not hold up the picture.
  for (const WhisperModel& model : models.visibleModels())
    if (!models.row(model.id).downloaded.has_value()) return false;
  return true;
}

// The window at `width` × a height that holds every card, drawn whole into a picture.
bool grabAt(Gallery& g, int width, const QString& folder, const QString& name) {
  // The width is set first because the number of columns, and so the height needed, depends on it.
  g.window->resize(width, 900);
  if (!spinUntil([&] { return modelsChecked(g); }, 20000)) {
    std::fprintf(stderr, "the model rows did not check their models\n");
    return false;
  }
  // The rows' layouts are current before the box is measured, and again at the new size.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QWidget* box = g.page->content()->findChild<QWidget*>(QStringLiteral("settingsContentBox"));
  // A box of 1500 px gives a window of 1720 px, and one of 600 px gives 900, the lower limit. If
  // no box has that name, the height is 1800.
  const int height = box ? qMax(900, box->sizeHint().height() + 220) : 1800;
  g.window->resize(width, height);
  if (!spinUntil([&] { return g.window->size() == QSize(width, height); })) return false;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  gallery::paintNow();
  const QString path = folder + QStringLiteral("/%1.png").arg(name);
  // grab() draws the widget itself and does not copy the screen, so a window taller than the
  // screen is still complete. save() takes the format from the .png ending and returns false if it
  // cannot write.
  const bool saved = g.window->grab().save(path);
  std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolderOverEmulator(argc, argv, "settings_page_gallery");
  if (!pictures) return 2;
  const QString& folder = *pictures;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& g, const auto& v) {
    const QString look = QString::fromLatin1(v.name);
    // grabAt uses the content without a null check of its own before the first resize, so the page
    // has to be loaded here.
    if (!spinUntil([&] { return g.page->content() != nullptr; }, 20000)) {
      std::fprintf(stderr, "the page did not load\n");
      return false;
    }
    // The signed-out picture has to come first, since nothing here signs the user out again.
    bool saved = grabAt(g, 1280, folder, QStringLiteral("settings-page-signed-out-%1").arg(look));
    g.user.signIn({QStringLiteral("u1"), QStringLiteral("anna.berg@northside.se"), std::nullopt});
    // The name field fills from the user document, so text in it shows that the document has
    // arrived.
    if (!spinUntil([&] { return g.page->state()->signatureNameController()->text().size() > 0; }, 20000)) {
      std::fprintf(stderr, "the signed-in settings did not load\n");
      return false;
    }
    // With &= the next picture is taken even if this one failed, and one failure is enough to make
    // the look fail.
    saved &= grabAt(g, 1120, folder, QStringLiteral("settings-page-signed-in-1120-%1").arg(look));
    saved &= grabAt(g, 1119, folder, QStringLiteral("settings-page-signed-in-1119-%1").arg(look));
    return saved;
  });
  return ok ? 0 : 1;
}

}  // namespace settings_page_gallery
