// The setup guide dialog, offscreen, over the document-database emulator: the step lists of both
// modes, the choices that take effect at once (plan into the user document, audit switch into its
// store, the health form on the device and in the user document), the ways it closes and the tour
// it may start. The microphone and the model downloads are scripted; everything else is real.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "accounts/plan_mode_service.h"
#include "accounts/user_settings_service.h"
#include "accounts/whisper_preferences_repo.h"
#include "audits/visit_audit_repo.h"
#include "audits/visit_audit_store.h"
#include "base/errors/app_exception.h"
#include "base/prefs/preferences.h"
#include "base/prefs/prefs_keys.h"
#include "forms/default_health_declaration.h"
#include "forms/health_form_builder_store.h"
#include "forms/health_form_settings_service.h"
#include "forms/views/fb_frame.h"
#include "onboarding/local_model_download_card.h"
#include "onboarding/mic_test_fakes.h"
#include "onboarding/mic_test_step.h"
#include "onboarding/model_card_fakes.h"
#include "onboarding/setup_guide_dialog.h"
#include "onboarding/setup_guide_service.h"
#include "support/async_test.h"
#include "support/emulator_client_fixture.h"
#include "support/fake_signed_in_user.h"
#include "support/log_capture.h"
#include "support/snack_log.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_switch.h"
#include "ui/l10n/app_localizations.h"
#include "ui/settings_kit/kv_field_menu.h"
#include "ui/settings_kit/pill_button.h"
#include "ui/settings_kit/plan_switch.h"
#include "ui/settings_kit/settings_switch_row.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/reduced_motion.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace setup_guide_dialog_test {

namespace {

// Opens the guide in an offscreen window, walks it by clicks and checks what it shows, what
// reaches the user document and what stays in the device preferences. The fixture builds the plan,
// settings, audit and form services around one signed-in user and passes them to the dialog
// through services(). A test calls open() first, since the helpers that press buttons or read the
// step go through the dialog pointer, which turns null when the guide has closed. Loads and saves
// end later than the click that starts them, so tests wait for a result with spinUntil and watch
// for an unwanted one with holdsFor.
const FakeSignedInUser::User kAnna{"uidAnna", QStringLiteral("anna@clinic.se"), std::nullopt};

// Device preferences whose health-form entries can be made to fail.
class FormFailingPreferences : public MemoryPreferences {
 public:
  // Only a read of this user's template list throws, and only while the flag is set; other keys
  // still come from memory, so the rest of the guide works during the failure.
  std::optional<QVariant> value(const QString& key) const override {
    if (failForms && key == HealthFormTemplatesRepo::templatesKey(kAnna.uid)) {
      throw AppException(QStringLiteral("form store unreadable"));
    }
    return MemoryPreferences::value(key);
  }
  // Set before open(), because the guide's first load of the forms is the one meant to meet it.
  bool failForms = false;
};

QStringList texts(const QList<KvLabel*>& labels) {
  QStringList out;
  for (const KvLabel* l : labels) out << l->text();
  return out;
}

}  // namespace

TEST(SetupGuideSteps, EachModeHasSixStepsFromThePlanToTheEnd) {
  using S = SetupGuideStep;
  // The mode is compared exactly: an empty string and "Plus" with a capital both give the free
  // list. Plus leaves out the model step and adds the compliance step before the end, which keeps
  // both lists at six.
  const struct {
    const char* mode;
    QList<SetupGuideStep> steps;
  } cases[] = {
      {"free", {S::plan, S::model, S::mic, S::audit, S::healthForm, S::done}},
      {"plus", {S::plan, S::mic, S::audit, S::healthForm, S::compliance, S::done}},
      {"", {S::plan, S::model, S::mic, S::audit, S::healthForm, S::done}},
      {"Plus", {S::plan, S::model, S::mic, S::audit, S::healthForm, S::done}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(setupGuideSteps(QString::fromLatin1(c.mode)), c.steps);
  }
  EXPECT_EQ(setupGuideStepName(S::healthForm), "SetupGuideStep.healthForm");
}

TEST(SetupGuideTexts, TheComplianceNoteNamesTheTabsAsTheyReadInEachLanguage) {
  const struct {
    const char* language;
    const char* path;
  } cases[] = {
      {"en", "Report → Compliance"},
      {"sv", "Rapport → Efterlevnad"},
      {"uk", "Звіт → Відповідність"},
      {"ar", "التقرير ← الامتثال"},
  };
  for (const auto& c : cases) {
    const auto l10n = lookupAppLocalizations(QString::fromLatin1(c.language));
    // The note receives the tab names as arguments, from the same texts the tabs use, so a renamed
    // tab changes the note too. In Arabic the expected arrow points left, along the reading
    // direction.
    const QString note = l10n->setup_guide_complianceBox(l10n->shell_tabReport(), l10n->analytics_tabCompliance());
    EXPECT_TRUE(note.contains(QString::fromUtf8(c.path))) << c.language << ": " << note.toStdString();
  }
}

namespace {

class SetupGuideDialogTest : public EmulatorClientFixture {
 protected:
  void SetUp() override {
    EmulatorClientFixture::SetUp();
    // A fatal failure in the base SetUp returns only from that function; without this check the
    // lines below would go on with a client that may not exist.
    if (HasFatalFailure()) return;
    reduced_motion::setOverride(std::nullopt);
    auth.signIn(kAnna);
    settings = std::make_unique<UserSettingsService>(users(), WhisperPreferencesRepo(prefs));
    // The plan service is given the settings service by reference, so the settings are created
    // first.
    plan = std::make_unique<PlanModeService>(users(), *settings);
    // Asks for the user at each call instead of keeping an id, so a later sign-out or sign-in
    // reaches repositories that are already built.
    auto uid = [this] { return auth.uid(); };
    auditRepo = std::make_shared<VisitAuditRepo>(VisitAuditRepo::Options{uid, [] { return true; }, db.get(), timers.factory()});
    audits = std::make_unique<VisitAuditStore>(VisitAuditStore::Options{uid, &prefs, auditRepo, {}});
    formsRepo = std::make_shared<HealthFormTemplatesRepo>(uid, &prefs);
    window = std::make_unique<QWidget>();
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    theme_install::install(AppTheme::forBrightness(Brightness::Light), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QStringLiteral("en")));
    window->resize(1180, 860);
    window->show();
  }
  void TearDown() override {
    // Nothing the guide started may still be running when its services go.
    spinUntil([&] { return !ModalOverlay::find(window.get(), QString::fromLatin1(SetupGuideDialog::kOverlayName)); }, 200);
    // The window goes first and takes any dialog still open with it. The events pumped next let
    // work that was already posted run while the services and the database client still exist.
    window.reset();
    pumpEvents(50);
    // The override is global and would otherwise carry over into the next test.
    reduced_motion::setOverride(std::nullopt);
    EmulatorClientFixture::TearDown();
  }

  UsersRepo users() const { return UsersRepo(auth.usersRepoOptions(db.get(), rest.get())); }
  // A missing document reads as an empty map, so "nothing stored" covers both a document without
  // the field and no document at all.
  DocMap stored() { return runTask(owner->getDocument("users/" + kAnna.uid)).value_or(DocMap()); }

  SetupGuideDialog::Services services() {
    SetupGuideDialog::Services s;
    s.guide.users = auth.usersRepoOptions(db.get(), rest.get());
    s.guide.planMode = plan.get();
    s.guide.forms = std::make_shared<HealthFormSettingsService>(*formsRepo, users(), settings.get());
    s.guide.settings = settings.get();
    s.guide.audits = audits.get();
    s.microphone = rig.services();
    s.models = recognition.services();
    // New forms get the ids new-1, new-2 and so on, which keeps runs repeatable.
    s.builder = {std::make_shared<HealthFormRepoBuilderStore>(formsRepo), [this] { return QStringLiteral("new-%1").arg(++ids); }};
    // Whether the dialog had gone is recorded at the moment of the call; a check made later could
    // not tell which came first.
    s.startTour = [this] {
      ++toursStarted;
      dialogGoneAtTour = dialog.isNull() && !overlay();
    };
    return s;
  }

  // Opens the guide and, unless told not to, lets the posted events run.
  SetupGuideDialog* open(bool settle = true) {
    dialog = openSetupGuideDialog(window.get(), services(), &guide);
    // Skipped by a test that wants to see the dialog as it is built, before posted events such as
    // the sign-in state change it.
    if (settle) QApplication::processEvents();
    return dialog;
  }
  ModalOverlay* overlay() const {
    return ModalOverlay::find(window.get(), QString::fromLatin1(SetupGuideDialog::kOverlayName));
  }
  SetupGuideController& controller() const { return dialog->controller(); }
  QString counter() const { return dialog->counterView()->text(); }
  SetupGuideStep step() const { return controller().current(); }
  void press(QAbstractButton* button) {
    // A step's buttons show once its content has been laid out, which on a busy machine can take
    // a turn of the event loop or more.
    ASSERT_TRUE(spinUntil([&] { return button->isVisible(); })) << button->objectName().toStdString();
    button->click();
    QApplication::processEvents();
  }
  void continueTo(SetupGuideStep target) {
    // The bound ends the loop when "Continue" does not advance; from the first of six steps five
    // presses are enough. It only moves forward, so a target behind the current step fails at the
    // ASSERT below.
    for (int i = 0; i < 8 && step() != target; ++i) press(dialog->continueButton());
    ASSERT_EQ(step(), target);
  }
  void choosePlan(int segment) {
    // Segment 0 is Free and 1 is Plus. The second exists only once the sign-in state has arrived,
    // so a caller waits for two options before choosing it.
    QWidget* s = dialog->planSwitch()->segmented()->segments().at(segment);
    QTest::mouseClick(s, Qt::LeftButton, {}, s->rect().center());
    QApplication::processEvents();
  }
  // Both have to go: the guarded pointer shows that the dialog object is destroyed, the overlay
  // lookup that nothing is left over the window.
  bool guideGone() { return dialog.isNull() && !overlay(); }

  FakeSignedInUser auth;
  FormFailingPreferences prefs;
  // Built from the preferences, which therefore have to be declared above it.
  SetupGuideService guide{SetupGuidePreferencesRepo(prefs)};
  std::unique_ptr<UserSettingsService> settings;
  std::unique_ptr<PlanModeService> plan;
  std::shared_ptr<VisitAuditRepo> auditRepo;
  std::unique_ptr<VisitAuditStore> audits;
  std::shared_ptr<HealthFormTemplatesRepo> formsRepo;
  mic_test_fakes::Rig rig;
  model_card_fakes::Recognition recognition;
  // Declared after the services, so that even without the reset in TearDown the widgets would be
  // destroyed before what they use.
  std::unique_ptr<QWidget> window;
  QPointer<SetupGuideDialog> dialog;
  int ids = 0;
  int toursStarted = 0;
  bool dialogGoneAtTour = false;
};

}  // namespace

TEST_F(SetupGuideDialogTest, TheFreeGuideWalksSixStepsAndItsButtonsStoreNothing) {
  open();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->titleView()->text(), "Set up DizoduRorari");
  EXPECT_EQ(dialog->closeButton()->props().tooltip, "Skip setup");
  EXPECT_EQ(step(), SetupGuideStep::plan);
  EXPECT_EQ(counter(), "Step 1 of 6");
  EXPECT_FALSE(dialog->backButton()->isVisible());
  EXPECT_TRUE(dialog->skipButton()->isVisible());
  EXPECT_TRUE(dialog->continueButton()->isVisible());
  EXPECT_FALSE(dialog->tourButton()->isVisible());
  const QColor primary = AppTheme::forBrightness(Brightness::Light).colorScheme.primary;
  EXPECT_EQ(dialog->progressBar()->segmentColor(0), primary);
  EXPECT_NE(dialog->progressBar()->segmentColor(1), primary);
  EXPECT_LE(dialog->card()->width(), SetupGuideDialog::kMaxWidth);
  EXPECT_LE(dialog->card()->height(), SetupGuideDialog::kMaxHeight);

  // The step's content cross-fades; without animations it is replaced at once.
  press(dialog->continueButton());
  EXPECT_EQ(step(), SetupGuideStep::model);
  // Checked right after the press, while the old content is still fading out; the model card of
  // the new step already exists by then.
  EXPECT_TRUE(dialog->isCrossFading());
  ASSERT_TRUE(dialog->modelCard());
  // The window is in English, so the card's language is not taken from the interface.
  EXPECT_EQ(dialog->modelCard()->controller().language(), "sv");
  EXPECT_EQ(counter(), "Step 2 of 6");
  EXPECT_EQ(dialog->progressBar()->segmentColor(1), primary);
  EXPECT_TRUE(dialog->backButton()->isVisible());
  ASSERT_TRUE(spinUntil([&] { return !dialog->isCrossFading(); }));

  reduced_motion::setOverride(true);
  // "Skip" moves on by one step just as "Continue" does; it does not end the guide.
  press(dialog->skipButton());
  EXPECT_FALSE(dialog->isCrossFading());
  EXPECT_EQ(step(), SetupGuideStep::mic);
  EXPECT_TRUE(dialog->micTest());
  EXPECT_FALSE(dialog->modelCard()) << "the model card goes with its step";

  press(dialog->backButton());
  EXPECT_EQ(step(), SetupGuideStep::model);
  continueTo(SetupGuideStep::done);
  EXPECT_EQ(counter(), "Step 6 of 6");
  // One row for each step before the last, in the order of the steps.
  EXPECT_EQ(texts(dialog->doneLabels()), (QStringList{"Plan", "Model", "Microphone", "Audits", "Health form"}));
  // Only what was done is ticked: no model was downloaded, the microphone test was not run.
  EXPECT_FALSE(dialog->doneRowTicked(SetupGuideStep::model));
  EXPECT_FALSE(dialog->doneRowTicked(SetupGuideStep::mic));
  // The plan and the health form count as done without any choice, unlike the model and the
  // microphone, which need a download and a take.
  EXPECT_TRUE(dialog->doneRowTicked(SetupGuideStep::plan));
  EXPECT_TRUE(dialog->doneRowTicked(SetupGuideStep::healthForm));
  // A model on disk ticks its row when the step is shown again.
  recognition.onDisk = {QStringLiteral("kb-whisper-small-int8")};
  press(dialog->backButton());
  press(dialog->continueButton());
  ASSERT_EQ(step(), SetupGuideStep::done);
  // The look at the disk is asynchronous, so the tick may come after the step is shown.
  EXPECT_TRUE(spinUntil([&] { return dialog->doneRowTicked(SetupGuideStep::model); }));
  EXPECT_FALSE(dialog->doneRowTicked(SetupGuideStep::mic));
  EXPECT_FALSE(dialog->skipButton()->isVisible());
  EXPECT_FALSE(dialog->continueButton()->isVisible());
  EXPECT_TRUE(dialog->finishButton()->isVisible());
  EXPECT_TRUE(dialog->tourButton()->isVisible());
  EXPECT_EQ(dialog->tourButton()->props().label, "Take the tour");

  // The check that nothing was stored means something only after the loads have ended; before that
  // it could pass because they had not got that far.
  ASSERT_TRUE(spinUntil([&] { return controller().formsLoaded() && audits->isLoaded(); }));
  EXPECT_FALSE(stored().contains("planMode")) << "moving between steps stores no mode";
  EXPECT_TRUE(audits->autoAudit());
  EXPECT_EQ(plan->mode().value(), "free");
}

TEST_F(SetupGuideDialogTest, ChoosingPlusStaysOnThePlanStepAndTheChoiceLandsInTheUserDocument) {
  open(/*settle=*/false);
  // Events have not run yet, so the list still lacks the second option.
  ASSERT_EQ(dialog->planSwitch()->props().options.size(), 1) << "before the sign-in state, only Free";
  EXPECT_EQ(dialog->planSwitch()->props().options.at(0).label, "Free");
  ASSERT_TRUE(spinUntil([&] { return dialog->planSwitch()->props().options.size() == 2; }));
  EXPECT_EQ(dialog->planSwitch()->props().options.at(1).subtitle, "Cloud AI");

  choosePlan(1);
  EXPECT_EQ(controller().planMode(), "plus");
  // The mode applies before the document holds it; the save is waited for separately below.
  EXPECT_EQ(plan->mode().value(), "plus") << "in force at once";
  EXPECT_EQ(step(), SetupGuideStep::plan);
  EXPECT_EQ(counter(), "Step 1 of 6");
  EXPECT_EQ(dialog->planSwitch()->props().selected, "plus");
  ASSERT_TRUE(spinUntil([&] { return stored().value("planMode") == DocValue("plus"); }));

  press(dialog->continueButton());
  EXPECT_EQ(step(), SetupGuideStep::mic) << "no model step with Plus";
  continueTo(SetupGuideStep::compliance);
  ASSERT_TRUE(dialog->content()->findChild<QWidget*>(QStringLiteral("complianceBox")));
  // It names the tabs as they read: the shell's Report tab, then the Report page's Compliance tab.
  const QList<KvLabel*> notes = dialog->content()->findChild<QWidget*>(QStringLiteral("complianceBox"))->findChildren<KvLabel*>();
  ASSERT_EQ(notes.size(), 1);
  EXPECT_EQ(notes.front()->text(), "You'll find it any time under Report → Compliance.");
  continueTo(SetupGuideStep::done);
  EXPECT_EQ(texts(dialog->doneLabels()), (QStringList{"Plan", "Microphone", "Audits", "Health form", "Compliance"}));
  // Lets the load of the forms end before the fixture takes its services down.
  ASSERT_TRUE(spinUntil([&] { return controller().formsLoaded(); }));
}

TEST_F(SetupGuideDialogTest, AFailedModeSaveIsLoggedAndTheChosenModeStays) {
  open();
  ASSERT_TRUE(spinUntil([&] { return dialog->planSwitch()->props().options.size() == 2; }));
  // The rules are closed only after both options are there, so the refusal hits the save and not
  // what had to be read before it.
  runTask(emulator->setRules(kDenyAll));
  LogCapture logs;
  choosePlan(1);
  ASSERT_TRUE(spinUntil([&] { return logs.startingWith(QStringLiteral("⚠️ [setupGuide] plan save failed: ")).size() == 1; }));
  // The refused save is not rolled back: the controller, the plan service and the switch all keep
  // Plus, and the steps that follow are those of Plus.
  EXPECT_EQ(controller().planMode(), "plus");
  EXPECT_EQ(plan->mode().value(), "plus");
  EXPECT_EQ(dialog->planSwitch()->props().selected, "plus");
  press(dialog->continueButton());
  EXPECT_EQ(step(), SetupGuideStep::mic);
  ASSERT_TRUE(spinUntil([&] { return controller().formsLoaded(); }));
}

TEST_F(SetupGuideDialogTest, ClosingEndsTheGuideAsCompletedAndOnlyTheTourButtonStartsTheTour) {
  // The close button on the first step.
  open();
  press(dialog->closeButton());
  ASSERT_TRUE(spinUntil([&] { return guideGone(); }));
  ASSERT_TRUE(spinUntil([&] { return prefs.getBool(QString(PrefsKeys::setupGuideDone)) == true; }));
  // A fresh service over the same preferences plays the next run, so the answer has to come from
  // what was stored and not from the state of `guide`.
  SetupGuideService nextRun{SetupGuidePreferencesRepo(prefs)};
  EXPECT_FALSE(runTask(nextRun.shouldAutoShow())) << "the next run does not open it by itself";

  // "Finish" closes it and starts nothing.
  open();
  // The guide opens although its completion is stored, because this helper opens it directly and
  // does not ask shouldAutoShow().
  continueTo(SetupGuideStep::done);
  press(dialog->finishButton());
  ASSERT_TRUE(spinUntil([&] { return guideGone(); }));
  // A tour started by mistake could come a little after the dialog has gone, so the count is
  // watched for a while instead of read once.
  EXPECT_TRUE(holdsFor(100, [&] { return toursStarted == 0; }));

  // "Take the tour" starts the tour once the dialog has gone.
  open();
  continueTo(SetupGuideStep::done);
  press(dialog->tourButton());
  // The press has already run the posted events once, and the tour still has not started: it waits
  // for the dialog to go.
  EXPECT_EQ(toursStarted, 0);
  ASSERT_TRUE(spinUntil([&] { return toursStarted == 1; }));
  EXPECT_TRUE(dialogGoneAtTour);
  EXPECT_TRUE(holdsFor(50, [&] { return toursStarted == 1; }));
}

TEST_F(SetupGuideDialogTest, AFormSavedInTheBuilderIsTheSelectedOneOnceTheBuilderCloses) {
  open();
  continueTo(SetupGuideStep::healthForm);
  // The load publishes nothing, so it may already have ended here (the user document is read
  // while the earlier steps are shown): while it runs, the step shows the spinner alone.
  if (!controller().formsLoaded()) {
    EXPECT_TRUE(dialog->formsSpinner());
    EXPECT_FALSE(dialog->formField());
    EXPECT_FALSE(dialog->builderButton());
  }

  ASSERT_TRUE(spinUntil([&] { return dialog->formField() != nullptr; }));
  EXPECT_FALSE(dialog->formsSpinner());
  ASSERT_EQ(dialog->formField()->props().items.size(), 1);
  EXPECT_EQ(dialog->formField()->props().selectedValue, QString(kDefaultEuHealthDeclarationId));
  EXPECT_EQ(dialog->formField()->props().label, "Form to use");

  press(dialog->builderButton());
  QPointer<HealthFormBuilderPage> builder;
  // The page appears before it has loaded its form, so the wait also asks for the template id; a
  // name set earlier could be overwritten by the load.
  ASSERT_TRUE(spinUntil([&] {
    builder = window->findChild<HealthFormBuilderPage*>();
    return builder && builder->state().templateId() == QString(kDefaultEuHealthDeclarationId);
  }));
  builder->state().setName(QStringLiteral("Clinic form"));
  QApplication::processEvents();
  // The bar that carries the save button is not necessarily there right after the edit.
  ASSERT_TRUE(spinUntil([&] { return builder->bottomBar() != nullptr; }));
  QWidget* save = builder->bottomBar()->saveButton();
  QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
  ASSERT_TRUE(spinUntil([&] { return builder.isNull(); }));
  // The field is tested for null first because the dialog may be rebuilding its content after the
  // builder has closed.
  ASSERT_TRUE(spinUntil([&] { return dialog->formField() && dialog->formField()->props().valueText == "Clinic form"; }));
  // The built-in form was edited under its own id: only its name changed, and no copy was made.
  EXPECT_EQ(dialog->formField()->props().selectedValue, QString(kDefaultEuHealthDeclarationId));
  EXPECT_EQ(formsRepo->readSelectedFormIdForCurrentUser(), QString(kDefaultEuHealthDeclarationId));
}

// A new computer: the guide opens at the first sign-in while the user document already holds the
// clinic's form. The guide shows and selects that form, and the user document keeps it: the
// built-in form is not published over it, nor is anything published before the user chooses.
TEST_F(SetupGuideDialogTest, ANewComputersGuideTakesTheClinicsFormAndPublishesNothingOverIt) {
  const HealthFormTemplate clinic = HealthFormTemplate::fromJson({{"id", "clinic"}, {"name", "Clinic form"}});
  // Stored before the guide opens, as if from another computer, while the device preferences hold
  // no form yet.
  ASSERT_TRUE(runTask(users().saveHealthDeclarationTemplateForCurrentUser(clinic)));
  const auto publishedId = [&] { return stored().value("healthDeclarationTemplate").toMap().value("id").toString(); };
  // Confirms the starting point, so that the last check compares with something that was really
  // there.
  ASSERT_EQ(publishedId(), "clinic");

  open();
  continueTo(SetupGuideStep::healthForm);
  ASSERT_TRUE(spinUntil([&] { return dialog->formField() != nullptr; }));
  EXPECT_EQ(dialog->formField()->props().selectedValue, "clinic");
  EXPECT_EQ(dialog->formField()->props().valueText, "Clinic form");
  EXPECT_EQ(dialog->formField()->props().items.size(), 2) << "the built-in form and the clinic's";
  // The clinic's form also becomes the selection stored on this device, not only the one shown in
  // the dropdown.
  EXPECT_EQ(formsRepo->readSelectedFormIdForCurrentUser(), "clinic");
  // A wrong publish would arrive asynchronously, so one look right after the load could miss it.
  EXPECT_TRUE(holdsFor(300, [&] { return publishedId() == "clinic"; })) << publishedId().toStdString();
}

// A first sign-in whose user document holds no form: the guide selects the built-in one on this
// device and publishes nothing until the user chooses.
TEST_F(SetupGuideDialogTest, TheGuidesDefaultSelectionIsPublishedOnlyOnceTheUserChooses) {
  open();
  continueTo(SetupGuideStep::healthForm);
  ASSERT_TRUE(spinUntil([&] { return dialog->formField() != nullptr; }));
  EXPECT_EQ(dialog->formField()->props().selectedValue, QString(kDefaultEuHealthDeclarationId));
  EXPECT_TRUE(holdsFor(300, [&] { return !stored().contains("healthDeclarationTemplate"); }));

  // This form is already the selected one, yet choosing it publishes it: what counts is the user's
  // choice, not a change of selection.
  runTask(controller().selectHealthForm(QString(kDefaultEuHealthDeclarationId)));
  EXPECT_EQ(stored().value("healthDeclarationTemplate").toMap().value("id").toString(), kDefaultEuHealthDeclarationId);
}

TEST_F(SetupGuideDialogTest, AFailedFirstLoadLeavesAnEmptyDropdownAndTheBuilder) {
  prefs.failForms = true;
  // Started before the guide opens, because the load may fail and log while the earlier steps are
  // still being passed.
  LogCapture logs;
  open();
  continueTo(SetupGuideStep::healthForm);
  ASSERT_TRUE(spinUntil([&] { return dialog->formField() != nullptr; }));
  EXPECT_EQ(logs.startingWith(QStringLiteral("⚠️ [setupGuide] health forms load failed: ")).size(), 1);
  // The load failed as a whole, so not even the built-in form is offered; the builder button stays
  // usable all the same.
  EXPECT_TRUE(dialog->formField()->props().items.isEmpty());
  EXPECT_TRUE(dialog->formField()->props().valueText.isEmpty());
  EXPECT_TRUE(dialog->builderButton());
  EXPECT_FALSE(dialog->formsSpinner());
}

TEST_F(SetupGuideDialogTest, AFailedFormSaveIsLoggedAndTheSelectionStaysOnTheDevice) {
  HealthFormTemplate adults = buildDefaultEuHealthDeclarationTemplate();
  HealthFormTemplate children = adults;
  // The copy needs an id of its own, since the selection is stored and compared by id.
  children.id = QStringLiteral("t2");
  children.name = QStringLiteral("Children");
  formsRepo->saveTemplatesForCurrentUser({adults, children});
  // With the first form selected, choosing the second is a real change.
  formsRepo->saveSelectedFormIdForCurrentUser(adults.id);

  open();
  continueTo(SetupGuideStep::healthForm);
  ASSERT_TRUE(spinUntil([&] { return dialog->formField() != nullptr; }));
  ASSERT_EQ(dialog->formField()->props().items.size(), 2);

  // Closed only after the forms are loaded, so that the save is the only step to be refused.
  runTask(emulator->setRules(kDenyAll));
  LogCapture logs;
  KVField<QString>* field = dialog->formField();
  QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
  // The menu opens after the click and fills its rows, so both are awaited before the second row
  // is taken.
  ASSERT_TRUE(spinUntil([&] { return field->isMenuShowing() && field->menu() && field->menu()->rows().size() == 2; }));
  KVMenuRow* second = field->menu()->rows().at(1);
  QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
  EXPECT_EQ(dialog->formField()->props().valueText, "Children") << "shown at once";
  ASSERT_TRUE(spinUntil([&] { return logs.startingWith(QStringLiteral("⚠️ [setupGuide] health form save failed: ")).size() == 1; }));
  EXPECT_EQ(dialog->formField()->props().selectedValue, "t2");
  // The device keeps the choice although the user document refused it, so the next read on this
  // computer gives "t2".
  EXPECT_EQ(formsRepo->readSelectedFormIdForCurrentUser(), "t2");
  EXPECT_FALSE(dialog->formField()->props().open);
}

// A form chosen while nobody is signed in, or one the user document refuses, is kept on this
// device and the guide says that it was not published.
TEST_F(SetupGuideDialogTest, AFormThatIsNotPublishedIsSaid) {
  SnackLog said(new SnackMessenger(window.get()));
  // Signed out before the guide opens, so the forms are loaded and selected without a user.
  auth.signOut();
  open();
  continueTo(SetupGuideStep::healthForm);
  ASSERT_TRUE(spinUntil([&] { return dialog->formField() != nullptr; }));
  const struct {
    const char* name;
    bool signedIn;
    QString said;
  } cases[] = {
      {"signed out", false, QStringLiteral("Not published — sign in to publish the form to patients.")},
      {"refused", true,
       QStringLiteral("Kept on this computer, but the form could not be published — check your connection and try again.")},
  };
  // The order of the cases matters: the first needs the signed-out state from above, and the
  // second signs in and closes the rules.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.signedIn) {
      auth.signIn(kAnna);
      runTask(emulator->setRules(kDenyAll));
    }
    runTask(controller().selectHealthForm(QString(kDefaultEuHealthDeclarationId)));
    ASSERT_TRUE(said.saw(c.said)) << said.texts().join(u'|').toStdString();
    EXPECT_EQ(formsRepo->readSelectedFormIdForCurrentUser(), kDefaultEuHealthDeclarationId);
  }
  // Opened again before the document is read. It holds no form, so neither of the two attempts
  // published anything.
  runTask(emulator->setRules(kAllowAll));
  EXPECT_FALSE(stored().contains("healthDeclarationTemplate"));
}

TEST_F(SetupGuideDialogTest, TheAuditSwitchFollowsAndChangesTheStore) {
  open();
  continueTo(SetupGuideStep::audit);
  ASSERT_TRUE(dialog->auditRow());
  // The store's value counts only once it is loaded; a comparison made earlier would look at a
  // state that may still change.
  ASSERT_TRUE(spinUntil([&] { return audits->isLoaded(); }));
  EXPECT_TRUE(dialog->auditRow()->props().value);
  EXPECT_EQ(dialog->auditRow()->props().title, "Audit each finished visit automatically");
  EXPECT_EQ(dialog->auditRow()->props().subtitle, audits->activeProfile().name);

  KvSwitch* toggle = dialog->auditRow()->switchView();
  QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
  ASSERT_TRUE(spinUntil([&] { return !audits->autoAudit(); }));
  // The row is waited for separately, since it follows the store and may be redrawn after the
  // store has changed.
  ASSERT_TRUE(spinUntil([&] { return !dialog->auditRow()->props().value; }));

  // The change now comes from the store's side, without a click, and the row has to show it as
  // soon as the call has ended.
  runTask(audits->setAutoAudit(true));
  EXPECT_TRUE(dialog->auditRow()->props().value) << "the row follows the store";
  ASSERT_TRUE(spinUntil([&] { return controller().formsLoaded(); }));
}

}  // namespace setup_guide_dialog_test
