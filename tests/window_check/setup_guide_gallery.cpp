// The first-run setup guide in a real window on an X server, for a look by eye: every step of the
// on-device guide, then the cloud guide's compliance and last steps, over a window of the app's
// background. The microphone and the model downloads are scripted, the user document lives in the
// document-database emulator. In the light and the dark theme and in Arabic from right to left.
// scripts/lib/setup_guide_gallery.sh runs it under xvfb-run and the emulator.
#include <QApplication>
#include <QTest>
#include <cstdio>

#include "accounts/plan_mode_service.h"
#include "accounts/user_settings_service.h"
#include "accounts/whisper_preferences_repo.h"
#include "audits/visit_audit_repo.h"
#include "audits/visit_audit_store.h"
#include "base/prefs/preferences.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_database.h"
#include "forms/health_form_settings_service.h"
#include "onboarding/mic_test_fakes.h"
#include "onboarding/model_card_fakes.h"
#include "cloud/http/http_exchange.h"
#include "onboarding/setup_guide_dialog.h"
#include "onboarding/setup_guide_service.h"
#include "support/async_test.h"
#include "support/fake_signed_in_user.h"
#include "support/firestore_emulator.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/reduced_motion.h"
#include "ui/widgets/modal_overlay.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace setup_guide_gallery {

namespace {

struct Texts {
  QString locale;
};
const Texts kEnglish{QStringLiteral("en")};
const Texts kArabic{QStringLiteral("ar")};

struct Gallery {
  std::unique_ptr<FirestoreEmulator> emulator = std::make_unique<FirestoreEmulator>();
  std::unique_ptr<FirestoreRestClient> client = emulator->makeClient();
  std::unique_ptr<FsDatabase> db = std::make_unique<FsDatabase>(FsDatabase::Options{client.get()});
  FakeSignedInUser auth;
  MemoryPreferences prefs;
  std::unique_ptr<UserSettingsService> settings;
  std::unique_ptr<PlanModeService> plan;
  std::shared_ptr<VisitAuditRepo> auditRepo;
  std::unique_ptr<VisitAuditStore> audits;
  mic_test_fakes::Rig rig;
  model_card_fakes::Recognition recognition;
  SetupGuideService guide{SetupGuidePreferencesRepo(prefs)};
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  QPointer<SetupGuideDialog> dialog;

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    reduced_motion::setOverride(true);  // pictures of the steps, not of their cross-fades
    auth.signIn({QStringLiteral("anna"), QStringLiteral("anna.berg@northside.se"), std::nullopt});
    const auto users = [this] { return UsersRepo(auth.usersRepoOptions(db.get(), client.get())); };
    settings = std::make_unique<UserSettingsService>(users(), WhisperPreferencesRepo(prefs));
    plan = std::make_unique<PlanModeService>(users(), *settings);
    auto uid = [this] { return auth.uid(); };
    auditRepo = std::make_shared<VisitAuditRepo>(VisitAuditRepo::Options{uid, [] { return true; }, db.get(), {}});
    audits = std::make_unique<VisitAuditStore>(VisitAuditStore::Options{uid, &prefs, auditRepo, {}});
    // One model on disk, the recommended one not yet.
    recognition.onDisk = {QStringLiteral("kb-whisper-small-int8")};
    recognition.bytes = {{QStringLiteral("kb-whisper-small-int8"), 260'000'000}};

    gallery::dressWindow(window.get(), brightness, direction, x.locale);
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);

    SetupGuideDialog::Services s;
    s.guide.users = auth.usersRepoOptions(db.get(), client.get());
    s.guide.planMode = plan.get();
    s.guide.forms = std::make_shared<HealthFormSettingsService>(HealthFormTemplatesRepo(uid, &prefs), users(), settings.get());
    s.guide.audits = audits.get();
    s.microphone = rig.services();
    s.models = recognition.services();
    s.startTour = [] {};
    dialog = openSetupGuideDialog(window.get(), s, &guide);
  }
  ~Gallery() { reduced_motion::setOverride(std::nullopt); }

  bool settled() const {
    ModalOverlay* overlay = ModalOverlay::find(window.get(), QString::fromLatin1(SetupGuideDialog::kOverlayName));
    return overlay && !overlay->content()->graphicsEffect();
  }
  void next() {
    dialog->continueButton()->click();
    QApplication::processEvents();
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolderOverEmulator(argc, argv, "setup_guide_gallery");
  if (!pictures) return 2;
  const QString& folder = *pictures;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& g, const auto& v) {
    const QString look = QString::fromLatin1(v.name);
    const auto shoot = [&](const char* step) {
      pumpEvents(30);
      return gallery::shoot(folder, QStringLiteral("setup-guide-%1-%2").arg(QString::fromLatin1(step), look));
    };
    SetupGuideController& c = g.dialog->controller();
    if (!spinUntil([&] { return g.settled() && c.userState() && c.formsLoaded(); }, 20000)) {
      std::fprintf(stderr, "the guide did not settle (shown %d, sign-in state %d, forms %d)\n",
                   int(g.settled()), int(c.userState().has_value()), int(c.formsLoaded()));
      return false;
    }
    bool saved = shoot("1-plan");
    g.next();
    spinUntil([&] { return g.dialog->modelCard() && g.dialog->modelCard()->controller().recommended().has_value(); }, 5000);
    saved &= shoot("2-model");
    // The recommended model's download fails offline: why, and "Retry", in its row.
    g.recognition.failure = std::make_exception_ptr(HttpTransportException(
        QNetworkReply::HostNotFoundError, QUrl(QStringLiteral("https://huggingface.co/KBLab")), QStringLiteral("Host huggingface.co not found")));
    LocalModelDownloadController& models = g.dialog->modelCard()->controller();
    const WhisperModel medium = *WhisperModelRegistry::tryById(QStringLiteral("kb-whisper-medium-int8"));
    detach(models.download(medium), "gallery: failed download");
    spinUntil([&] { return models.row(medium.id).failure.has_value(); }, 5000);
    saved &= shoot("2b-model-failed");
    g.recognition.failure = nullptr;
    g.next();
    saved &= shoot("3-mic");
    g.next();
    spinUntil([&] { return g.audits->isLoaded(); }, 10000);
    saved &= shoot("4-audit");
    g.next();
    saved &= shoot("5-health-form");
    g.next();
    saved &= shoot("6-done");
    // The cloud plan: no model step, the compliance overview before the end.
    g.dialog->controller().goBack();
    for (int i = 0; i < 6 && c.stepIndex() > 0; ++i) c.goBack();
    QWidget* plus = g.dialog->planSwitch()->segmented()->segments().at(1);
    QTest::mouseClick(plus, Qt::LeftButton, {}, plus->rect().center());
    spinUntil([&] { return g.plan->mode().value() == u"plus"; }, 5000);
    saved &= shoot("7-plan-plus");
    while (c.current() != SetupGuideStep::compliance) g.next();
    saved &= shoot("8-compliance");
    g.next();
    saved &= shoot("9-done-plus");
    return saved;
  });
  return ok ? 0 : 1;
}

}  // namespace setup_guide_gallery
