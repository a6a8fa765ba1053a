// The setup guide in the real shell, offscreen, over the document-database emulator: on a fresh
// device it opens a second after the first signed-in frame in place of the tour's welcome; once
// closed, the next run offers the welcome and no guide.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "accounts/login/login_test_window.h"
#include "accounts/plan_mode_service.h"
#include "accounts/user_settings_service.h"
#include "accounts/whisper_preferences_repo.h"
#include "audits/visit_audit_repo.h"
#include "audits/visit_audit_store.h"
#include "base/prefs/preferences.h"
#include "base/prefs/prefs_keys.h"
#include "forms/health_form_settings_service.h"
#include "onboarding/mic_test_fakes.h"
#include "onboarding/model_card_fakes.h"
#include "onboarding/setup_guide_service.h"
#include "onboarding/tour_shell_hooks.h"
#include "onboarding/tour_shell_rig.h"
#include "onboarding/tour_view_rig.h"
#include "recording/recording_state.h"
#include "shell/desktop_chrome.h"
#include "shell/home_scaffold.h"
#include "support/async_test.h"
#include "support/emulator_client_fixture.h"
#include "support/fake_signed_in_user.h"
#include "support/fake_timers.h"
#include "ui/kv/kv_button.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace setup_guide_in_shell_test {

namespace {

// Handed to the run's Desktop below; the card-fit tests use a different channel name for theirs.
const QString kWindowChannel = QStringLiteral("test.onboarding.guide_window_manager");

// What one run of the program keeps: its own guide service and tour controller on the device's
// preferences, and the shell.
struct ShellRun {
  // The order matters: the plan service takes a reference to the settings service, so that one is
  // made first, and the guide's hook is set before the shell is mounted on those hooks.
  ShellRun(FakeSignedInUser& user, MemoryPreferences& prefs, FsDatabase* database, FirestoreRestClient* rest)
      : prefs(prefs), user(user) {
    usersOptions = user.usersRepoOptions(database, rest);
    settings = std::make_unique<UserSettingsService>(UsersRepo(usersOptions), WhisperPreferencesRepo(prefs));
    plan = std::make_unique<PlanModeService>(UsersRepo(usersOptions), *settings);
    // Reads the id from the user at each call instead of copying it now, so the user must outlive
    // the run.
    auto uid = [&user] { return user.uid(); };
    auditRepo = std::make_shared<VisitAuditRepo>(VisitAuditRepo::Options{uid, [] { return true; }, database, timers.factory()});
    audits = std::make_unique<VisitAuditStore>(VisitAuditStore::Options{uid, &prefs, auditRepo, {}});
    // The services are put together when this is called, not here. They carry raw pointers to the
    // plan, settings and audit objects, so a guide must not outlive the run that opened it.
    hooks.setSetupGuide({&guide, [this, uid] {
                           SetupGuideDialog::Services s;
                           s.guide.users = usersOptions;
                           s.guide.planMode = plan.get();
                           // The member is named through this because the constructor's parameter
                           // of the same name hides it and is not captured.
                           s.guide.forms = std::make_shared<HealthFormSettingsService>(
                               HealthFormTemplatesRepo(uid, &this->prefs), UsersRepo(usersOptions), settings.get());
                           s.guide.audits = audits.get();
                           s.microphone = rig.services();
                           s.models = recognition.services();
                           return s;
                         }});
    // Started before mounting, so the time measured includes the mount and can only be longer than
    // the wait after the first frame.
    built.start();
    desktop.mount(window, hooks, usersOptions, shell, chrome);
  }
  // The chrome is deleted in the body, while the window, hooks and controller it was mounted with
  // still exist; members are destroyed only afterwards. The recording flag is shared beyond this
  // object, so it is cleared for the next run.
  ~ShellRun() {
    delete chrome;
    RecordingState::setRecording(false);
  }

  // Null while no guide is open, which the test uses to wait for both its opening and its closing.
  ModalOverlay* guideOverlay() const {
    return ModalOverlay::find(&window.window, QString::fromLatin1(SetupGuideDialog::kOverlayName));
  }

  // References, so what one run stores is there for the next. Members below are built in this
  // order and destroyed in reverse, so those that use others must stay after them.
  MemoryPreferences& prefs;
  FakeSignedInUser& user;
  UsersRepo::Options usersOptions;
  FakeTimers timers;
  std::unique_ptr<UserSettingsService> settings;
  std::unique_ptr<PlanModeService> plan;
  std::shared_ptr<VisitAuditRepo> auditRepo;
  std::unique_ptr<VisitAuditStore> audits;
  mic_test_fakes::Rig rig;
  model_card_fakes::Recognition recognition;
  // The finished mark goes to the preferences, but whether the guide was shown this session
  // belongs to this object and starts afresh with each run.
  SetupGuideService guide{SetupGuidePreferencesRepo(prefs)};
  tour_shell_rig::Desktop desktop{prefs, kWindowChannel};
  TourAnchorKeys anchors;
  TourController controller{tour_view_rig::controllerOptions(prefs, timers, anchors)};
  TourShellHooks hooks{controller};
  LoginTestWindow window;
  QElapsedTimer built;
  HomeScaffold* shell = nullptr;
  DesktopChrome* chrome = nullptr;
};

// Holds what outlasts a single run: the signed-in user and the device's preferences.
class SetupGuideInShell : public EmulatorClientFixture {
 protected:
  FakeSignedInUser user;
  MemoryPreferences prefs;
};

}  // namespace

TEST_F(SetupGuideInShell, OpensASecondAfterTheFirstSignedInFrameOnAFreshDeviceAndNotInALaterRun) {
  user.signIn({"uidAnna", "anna@clinic.se", "Anna"});
  {
    // The inner block destroys this run before the next is built.
    ShellRun run(user, prefs, db.get(), rest.get());
    ASSERT_TRUE(spinUntil([&] { return run.guideOverlay() != nullptr; }));
    // Only a lower bound: an overlay seen at 1200 ms passes, one at 900 ms fails.
    EXPECT_GE(run.built.elapsed(), 1000) << "a second after the first frame";
    EXPECT_TRUE(run.guide.shownThisSession());
    EXPECT_EQ(run.controller.phase(), TourPhase::idle) << "no welcome beside the guide";

    auto* close = run.guideOverlay()->findChild<KvIconButton*>(QStringLiteral("setupGuideClose"));
    ASSERT_TRUE(close);
    ASSERT_TRUE(spinUntil([&] { return close->isVisible(); }));
    close->click();
    ASSERT_TRUE(spinUntil([&] { return !run.guideOverlay(); }));
    // The overlay's going does not show that the mark is stored. Without this wait the second run
    // could still find a fresh device.
    ASSERT_TRUE(spinUntil([&] { return prefs.getBool(QString(PrefsKeys::setupGuideDone)) == true; }));
    // The phase is idle already, so waiting for it would pass at once; it has to stay idle for the
    // whole 100 ms.
    EXPECT_TRUE(holdsFor(100, [&] { return run.controller.phase() == TourPhase::idle; }))
        << "closing the guide offers no welcome in this run";
    // The guide's health-form step published a default selection from its start: let it end.
    pumpEvents(200);
  }

  ShellRun next(user, prefs, db.get(), rest.get());
  // Reaching the welcome comes first, so that the guide's absence is checked after the shell has
  // made its choice and not merely before anything opened.
  ASSERT_TRUE(spinUntil([&] { return next.controller.phase() == TourPhase::welcome; }));
  EXPECT_FALSE(next.guideOverlay());
  EXPECT_FALSE(next.guide.shownThisSession());
}

}  // namespace setup_guide_in_shell_test
