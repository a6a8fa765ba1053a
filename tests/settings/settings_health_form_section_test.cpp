// The settings screen's health forms, headless: the user's templates in device preferences, the
// user document and the clinic's form records in the document-database emulator, and the two form
// services as a loopback server (or their stand-ins in the Functions emulator) so that a run can be
// watched and made to fail.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

#include "accounts/user_settings_service.h"
#include "accounts/users_repo.h"
#include "cloud/auth/cloud_auth.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/http/authed_http.h"
#include "engine/channels.h"
#include "engine/plugin_channels.h"
#include "forms/default_health_declaration.h"
#include "forms/forms_repo.h"
#include "forms/health_form_templates_repo.h"
#include "settings/settings_health_form_section.h"
#include "support/async_test.h"
#include "support/channel_fakes.h"
#include "support/fake_signed_in_user.h"
#include "support/stand_ins_user_fixture.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "ui/l10n/app_localizations.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace settings_health_form_section_test {

namespace {

// The uid doubles as the clinic id: makeSection hands it out through currentClinicId, and the
// tests seed form records under clinics/clinic-1/forms to match. Change one and the other must
// follow.
const FakeSignedInUser::User kClinic{QStringLiteral("clinic-1"), QStringLiteral("c@clinic.se"), std::nullopt};

// The id is also the name and the tail of the English title, so namedForm("x") is titled "Form x"
// and a test can tell from a request which template was sent.
HealthFormTemplate namedForm(const QString& id) {
  return HealthFormTemplate::fromJson(
      {{"id", id.toStdString()}, {"name", id.toStdString()}, {"titles", {{"en", "Form " + id.toStdString()}}}});
}

// The English form title of the template a createform request carried, and of a template as it
// is sent.
QString titleOfBody(const QByteArray& body) {
  // A level that is absent or of another type reads as an empty object, so a body that is not
  // JSON, or has no English title, gives an empty string and not a failure. Two unreadable bodies
  // would therefore compare equal.
  const QJsonObject tmpl = QJsonDocument::fromJson(body).object().value(QStringLiteral("template")).toObject();
  const QJsonObject english = tmpl.value(QStringLiteral("templatesByLang")).toObject().value(QStringLiteral("en")).toObject();
  return english.value(QStringLiteral("titles")).toObject().value(QStringLiteral("form")).toString();
}
QString sentTemplate(const RecordedRequest& request) { return titleOfBody(request.body); }
// The expected title goes through the repo's own payload builder and the same extraction as a
// recorded request, so both sides of a comparison are read alike. The language passed is "sv", yet
// the title read back is the English one.
QString sentAs(const HealthFormTemplate& tmpl) {
  return titleOfBody(FormsRepoCloudRun::createFormPayloadForTemplate(QStringLiteral("sv"), tmpl).toUtf8());
}

}  // namespace

// Sections made in one test share the preferences, the signed-in user, the database and the
// loopback server, so a second section sees what the first one stored, as a later page would. What
// the hooks receive lands in the fixture's lists, which the tests compare whole.
class HealthFormSection : public EmulatorClientFixture {
 protected:
  void SetUp() override {
    EmulatorClientFixture::SetUp();
    // A fatal failure in the base SetUp leaves that function but not this one, so it has to be
    // asked for here before going on.
    if (HasFatalFailure()) return;
    auth.signIn(kClinic);
    catalogue = lookupAppLocalizations(QStringLiteral("en"));
  }

  // A new repo over the same preferences at each call, which lets a test read or change the
  // device's templates behind a section's back. The uid comes through a function, so it is not
  // fixed when the repo is made.
  HealthFormTemplatesRepo local() { return HealthFormTemplatesRepo([this] { return auth.uid(); }, &prefs); }

  // Builds a section as a new page would get it. The choices a test makes through settings and
  // hostPrinting are read here, so they must be set before the call. The hooks hold the fixture's
  // address, so a section must not outlive the fixture.
  std::unique_ptr<SettingsHealthFormSection> makeSection() {
    SettingsHealthFormSection::Services services;
    // settings is null unless the test has assigned it, and the pointer is handed over as it is
    // now: a service created after this call would not reach the section.
    services.forms.emplace(local(), UsersRepo(auth.usersRepoOptions(db.get(), rest.get())), settings.get());
    FormsRepo::Options o;
    o.http = &services_;
    o.currentClinicId = [this] { return auth.uid(); };
    o.database = db.get();
    o.rest = rest.get();
    // Both form services lead to the one loopback server, which tells them apart by path, and its
    // request list shows which of them a run called.
    o.createFormUrl = server.url(QStringLiteral("/createform/"));
    o.uploadQrUrl = server.url(QStringLiteral("/uploadqr/"));
    services.formsRepo = std::make_shared<FormsRepo>(o);
    services.languageCode = [] { return QStringLiteral("sv"); };
    SettingsHealthFormSection::Hooks hooks;
    hooks.texts = [this]() -> const AppLocalizations& { return *catalogue; };
    hooks.showSnack = [this](const QString& text) { snacks << text; };
    // The order matters: the id is noted, inBuilder then acts as the user while the builder is
    // open, and builderResult is read last, so inBuilder could still change it. An empty result
    // means that the builder was left without saving.
    hooks.openBuilder = [this](HealthFormTemplate tmpl) -> Task<std::optional<HealthFormTemplate>> {
      opened << tmpl.id;
      if (inBuilder) inBuilder();
      co_return builderResult;
    };
    hooks.showPreview = [this](HealthFormTemplate tmpl) { previewed << tmpl.id; };
    // With hostPrinting set the hook stays empty and the section prints through the host's
    // channel, where a FakeMethodHandler answers. Otherwise the hook notes title and address and
    // reports success.
    if (!hostPrinting) {
      hooks.printQr = [this](QString title, QString address) -> Task<bool> {
        printed << title + QStringLiteral(" | ") + address;
        co_return true;
      };
    }
    auto section = std::make_unique<SettingsHealthFormSection>(std::move(services), std::move(hooks));
    // Notes generatingForm() at every changed signal, whatever the signal was for, so a test
    // clears the list just before the run it looks at. The raw pointer stays good after the
    // return, because handing over the unique_ptr does not move the section itself.
    QObject::connect(section.get(), &SettingsHealthFormSection::changed,
                     [this, s = section.get()] { generatingSeen << s->generatingForm(); });
    return section;
  }

  // createform answers a form whose id counts up; uploadqr answers its image's address.
  void answerForms(int createStatus = 200) {
    // A later call replaces the handler but leaves formsMade alone, so ids go on counting through
    // a test. The status applies to createform; uploadqr answers 200 in either case.
    server.setHandler([this, createStatus](const RecordedRequest& request) {
      if (request.path().startsWith(QStringLiteral("/createform"))) {
        if (createStatus != 200) return ScriptedResponse::json(createStatus, "boom");
        const QByteArray id = "f" + QByteArray::number(++formsMade);
        return ScriptedResponse::json(200, "{\"formId\":\"" + id + "\",\"formUrl\":\"forms.example.com/" + id + "\"}");
      }
      // Uses the count without raising it, so the image belongs to the form made just before: form
      // f1 gets the address ending in /1.
      return ScriptedResponse::json(200, "{\"qrCodeUrl\":\"https://qr.example.com/" + QByteArray::number(formsMade) + "\"}");
    });
  }
  // Leaves out the uploadqr requests, so the size is the number of createform calls and last() is
  // the newest run's.
  QList<RecordedRequest> createRequests() const {
    QList<RecordedRequest> found;
    for (const RecordedRequest& r : server.requests())
      if (r.path().startsWith(QStringLiteral("/createform"))) found << r;
    return found;
  }

  FakeSignedInUser auth;
  MemoryPreferences prefs;
  LoopbackHttpServer server;
  AuthedHttp services_{AuthedHttp::Options{[](bool) -> Task<std::optional<QString>> { co_return std::nullopt; },
                                           []() -> Task<std::optional<QString>> { co_return std::nullopt; },
                                           [](const QUrl&) { return false; }}};
  std::unique_ptr<AppLocalizations> catalogue;
  int formsMade = 0;
  // Stays in force for later openings of the builder until it is reset; empty stands for leaving
  // with Back.
  std::optional<HealthFormTemplate> builderResult;
  std::function<void()> inBuilder;  // what the user does in the builder before it returns
  std::unique_ptr<UserSettingsService> settings;  // none: the section's service keeps no cached record
  bool hostPrinting = false;  // the section prints through the host's printing channel
  // These gather over all sections of a test and are compared as whole lists, so a message too
  // many fails a test as surely as a missing one. Clear them between steps.
  QStringList snacks, opened, previewed, printed;
  QList<bool> generatingSeen;
};

TEST_F(HealthFormSection, TheBuildersReturnReloadsTheListAndOnlyASaveChangesTheSelection) {
  auto section = makeSection();
  section->loadCustomForms();
  // Gives the section a selection to start from, which the later steps need: one must survive an
  // unsaved visit to the builder, and the builder must open on it.
  runTask(section->restoreSelectedCustomForm(std::nullopt));
  const std::optional<QString> selected = section->selectedFormId();
  ASSERT_TRUE(selected.has_value());

  // Another screen added a template meanwhile; the user leaves the builder without saving.
  HealthFormTemplates stored = section->customForms();
  stored.push_back(namedForm(QStringLiteral("elsewhere")));
  // Written past the section, which still holds its one template in memory. The size of 2 after
  // the builder closes can therefore only come from reading the preferences again.
  local().saveTemplatesForCurrentUser(stored);
  runTask(section->openFormBuilder(section->customForms().front()));
  EXPECT_EQ(section->customForms().size(), 2u) << "the list is read again";
  EXPECT_EQ(section->selectedFormId(), selected);
  EXPECT_TRUE(snacks.isEmpty());

  builderResult = namedForm(QStringLiteral("mine"));
  // This run is not awaited, so the message marks its end, and the selection and the list are
  // expected to be settled by then.
  section->openBuilder();
  ASSERT_TRUE(spinUntil([&] { return !snacks.isEmpty(); }));
  EXPECT_EQ(snacks, QStringList{QStringLiteral("Form saved")});
  EXPECT_EQ(section->selectedFormId(), std::optional<QString>(QStringLiteral("mine")));
  EXPECT_EQ(section->customForms().size(), 3u);
  EXPECT_EQ(opened.last(), *selected) << "the builder opens on the selection";
  EXPECT_TRUE(section->hasSelection());

  section->previewSelectedTemplate();
  EXPECT_EQ(previewed, QStringList{QStringLiteral("mine")});
}

TEST_F(HealthFormSection, GeneratingPicksTheTemplateAndReportsTheRun) {
  answerForms();
  auto section = makeSection();
  // loadCustomForms has not been called yet, so the section's list is empty and the run must stop
  // before any request.
  runTask(section->createSelectedFormAndQr());
  EXPECT_TRUE(server.requests().isEmpty()) << "an empty list generates nothing";

  // No selection: the built-in default (the service always lists it), not the first.
  local().saveTemplatesForCurrentUser({namedForm(QStringLiteral("x")), buildDefaultEuHealthDeclarationTemplate()});
  section->loadCustomForms();
  // Loading the list may have signalled as well; without this, first() could be a false from
  // before the run.
  generatingSeen.clear();
  runTask(section->createSelectedFormAndQr());
  ASSERT_EQ(createRequests().size(), 1);
  EXPECT_EQ(sentTemplate(createRequests().last()), sentAs(buildDefaultEuHealthDeclarationTemplate()));
  EXPECT_EQ(section->formUrl(), std::optional<QString>(QStringLiteral("https://forms.example.com/f1")));
  EXPECT_EQ(section->qrCodeUrl(), std::optional<QString>(QStringLiteral("https://qr.example.com/1")));
  EXPECT_EQ(snacks, QStringList{QStringLiteral("Health declaration form generated")});
  EXPECT_EQ(generatingSeen.first(), true) << "set while it runs";
  EXPECT_EQ(generatingSeen.last(), false);

  // A selection goes first.
  runTask(section->selectForm(QStringLiteral("x")));
  runTask(section->createSelectedFormAndQr());
  EXPECT_EQ(sentTemplate(createRequests().last()), sentAs(namedForm(QStringLiteral("x"))));
  // Pins the expected title to a literal. The comparison above would also hold if both titles came
  // out empty.
  EXPECT_EQ(sentAs(namedForm(QStringLiteral("x"))), QStringLiteral("Form x"));

  // A failed run keeps the addresses it had and says so in a logged line and a message.
  answerForms(500);
  // Two runs have succeeded, so the section shows f2. The failing handler answers before it
  // counts, and f2 must still be shown after this run.
  snacks.clear();
  generatingSeen.clear();
  LogCapture log;
  runTask(section->createSelectedFormAndQr());
  EXPECT_EQ(snacks, QStringList{QStringLiteral("Failed to generate form")});
  EXPECT_EQ(section->formUrl(), std::optional<QString>(QStringLiteral("https://forms.example.com/f2")));
  EXPECT_EQ(log.startingWith(QStringLiteral("Form generation failed:")).size(), 1);
  // Exactly two signals: one when the run starts and one when it ends, also after a failure, so
  // that the busy state does not stay on.
  EXPECT_EQ(generatingSeen, (QList<bool>{true, false}));
}

TEST_F(HealthFormSection, TheNewestFormIsReadOncePerPage) {
  runTask(owner->setDocument(QStringLiteral("clinics/clinic-1/forms/old"),
                             DocMap{{"formUrl", "https://forms.example.com/old"},
                                    {"qrCodeUrl", "https://qr.example.com/old"},
                                    {"createdAt", QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)}},
                             false));
  auth.signOut();
  auto signedOut = makeSection();
  // This call finds nobody signed in and still uses up the section's one read, so the same call
  // after the sign-in must not load anything.
  signedOut->loadQrOnce();
  auth.signIn(kClinic);
  signedOut->loadQrOnce();
  auto later = makeSection();
  later->loadQrOnce();
  // Waits on a section that does load. Its answer shows that the record can be read and gives the
  // earlier section time to show a form wrongly before it is checked for none.
  ASSERT_TRUE(spinUntil([&] { return later->formUrl().has_value(); }));
  EXPECT_EQ(later->qrCodeUrl(), std::optional<QString>(QStringLiteral("https://qr.example.com/old")));
  EXPECT_EQ(signedOut->formUrl(), std::nullopt) << "a page opened signed out shows none after a sign-in";

  // Reading is refused only now, because the sections above need the record. This section calls
  // loadQrIfExists directly, which can be awaited, and the refusal must end in one message and one
  // logged line.
  runTask(emulator->setRules(kDenyAll));
  LogCapture log;
  auto denied = makeSection();
  runTask(denied->loadQrIfExists());
  EXPECT_EQ(snacks, QStringList{QStringLiteral("Cannot load latest form (permissions or missing metadata).")});
  EXPECT_EQ(log.startingWith(QStringLiteral("loadQrIfExists ->")).size(), 1);
  EXPECT_EQ(denied->formUrl(), std::nullopt);
}

TEST_F(HealthFormSection, PrintingAndOpeningNeedAFormAddressAndOpeningAnAcceptedOne) {
  QStringList launched;
  // Stands in for the host's launcher and notes method and address, so an entry reads "launch "
  // followed by the address. It reports success, so an empty list means that the section never
  // asked.
  FakeMethodHandler launcher(QString::fromLatin1(plugin_channels::kUrlLauncher),
                             [&](const QString& method, const QVariant& args) {
                               launched << method + QLatin1Char(' ') + args.toMap().value(QStringLiteral("url")).toString();
                               return engine::MethodResult::success(true);
                             });
  auto section = makeSection();
  LogCapture log;
  // No form has been loaded, so there is no address: printing is skipped with a logged line, and
  // opening does not reach the launcher.
  runTask(section->printQr());
  runTask(section->openFormUrl());
  EXPECT_TRUE(printed.isEmpty()) << "no code of nothing is printed";
  EXPECT_EQ(log.startingWith(QStringLiteral("Print QR skipped")).size(), 1);
  EXPECT_TRUE(launched.isEmpty());

  struct Case {
    QString stored;
    bool opened;
  };
  const Case cases[] = {
      {QStringLiteral("https://forms.example.com/f9"), true},
      {QStringLiteral("file:///etc/passwd"), false},
      {QStringLiteral("javascript:alert(1)"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.toStdString());
    launched.clear();
    printed.clear();
    // The same record is rewritten for each case, so it is the newest form whichever case runs,
    // and a new section reads it without an address left from the case before.
    runTask(owner->setDocument(QStringLiteral("clinics/clinic-1/forms/f9"),
                               DocMap{{"formUrl", c.stored}, {"createdAt", QDateTime::currentDateTimeUtc()}}, false));
    auto shown = makeSection();
    runTask(shown->loadQrIfExists());
    // The address is shown as stored even when it may not be opened. This proves that the launcher
    // stays unused because openFormUrl turned the address down, not because none was loaded.
    ASSERT_EQ(shown->formUrl(), std::optional<QString>(c.stored));
    runTask(shown->openFormUrl());
    EXPECT_EQ(launched, c.opened ? QStringList{QStringLiteral("launch ") + c.stored} : QStringList());
    runTask(shown->printQr());
    EXPECT_EQ(printed, QStringList{QStringLiteral("Scan me and fill in health declaration form | ") + c.stored});
  }
}

// The user document refuses writes: the builder's form and a chosen one are kept on this device
// and stay shown, and the user is told that they were not published (never "Form saved").
TEST_F(HealthFormSection, APublishThatIsRefusedIsSaidAndTheDevicesChoiceStays) {
  auto section = makeSection();
  section->loadCustomForms();
  runTask(section->restoreSelectedCustomForm(std::nullopt));
  // Refused only after the first restore, so that step adds no message of its own to the list
  // compared below.
  runTask(emulator->setRules(kDenyAll));
  const QString notPublished =
      QStringLiteral("Kept on this computer, but the form could not be published — check your connection and try again.");

  builderResult = namedForm(QStringLiteral("mine"));
  runTask(section->openFormBuilder(section->customForms().front()));
  EXPECT_EQ(snacks, QStringList{notPublished});
  EXPECT_EQ(section->selectedFormId(), std::optional<QString>(QStringLiteral("mine")));
  // Read from the preferences and not from the section, to show that the form was really kept on
  // the device and is not just on the screen.
  EXPECT_TRUE(HealthFormTemplateSelection::byId(local().loadTemplatesForCurrentUser(), QStringLiteral("mine")));

  snacks.clear();
  runTask(section->selectForm(QString(kDefaultEuHealthDeclarationId)));
  EXPECT_EQ(snacks, QStringList{notPublished});
  EXPECT_EQ(section->selectedFormId(), std::optional<QString>(QString(kDefaultEuHealthDeclarationId)));
  EXPECT_EQ(local().readSelectedFormIdForCurrentUser(), kDefaultEuHealthDeclarationId);

  // With writes allowed again the same call must be silent, which shows that the message above
  // came from the refusal and not from choosing a form.
  runTask(emulator->setRules(kAllowAll));
  snacks.clear();
  runTask(section->selectForm(QStringLiteral("mine")));
  EXPECT_TRUE(snacks.isEmpty()) << "a choice that is published says nothing";
}

// Nobody is signed in: a chosen form and the builder's form are kept on this device, and the user
// is told that they were not published.
TEST_F(HealthFormSection, APublishWithNobodySignedInIsSaid) {
  auth.signOut();
  auto section = makeSection();
  section->loadCustomForms();
  // Without publishing, this restore has nothing to report, so the two messages expected below
  // belong to the builder's form and to the chosen one.
  runTask(section->restoreSelectedCustomForm(std::nullopt, /*publish=*/false));
  const QString signIn = QStringLiteral("Not published — sign in to publish the form to patients.");
  builderResult = namedForm(QStringLiteral("mine"));
  runTask(section->openFormBuilder(section->customForms().front()));
  runTask(section->selectForm(QString(kDefaultEuHealthDeclarationId)));
  EXPECT_EQ(snacks, (QStringList{signIn, signIn}));
  EXPECT_EQ(local().readSelectedFormIdForCurrentUser(), kDefaultEuHealthDeclarationId);
  EXPECT_TRUE(HealthFormTemplateSelection::byId(local().loadTemplatesForCurrentUser(), QStringLiteral("mine")));
  EXPECT_EQ(requests, 0);
}

// The published form deleted in the builder, which is left with Back: it does not stay selected, no
// other form is published in its place, and the user is told which form is still published.
TEST_F(HealthFormSection, APublishedFormDeletedInTheBuilderStaysPublishedAndIsNoLongerSelected) {
  // Must exist before makeSection, which passes its pointer on. Here the section works with a
  // loaded settings service, unlike the other tests of this fixture.
  settings = std::make_unique<UserSettingsService>(UsersRepo(auth.usersRepoOptions(db.get(), rest.get())),
                                                   WhisperPreferencesRepo(prefs));
  runTask(settings->ensureLoaded());
  const HealthFormTemplate builtIn = buildDefaultEuHealthDeclarationTemplate();
  local().saveTemplatesForCurrentUser({builtIn, namedForm(QStringLiteral("clinic"))});
  auto section = makeSection();
  section->loadCustomForms();
  runTask(section->selectForm(QStringLiteral("clinic")));
  ASSERT_TRUE(snacks.isEmpty());
  // Fetches the user document through a repo of its own at each call, so the answer is what
  // patients would get and not what the section or the settings service remembers.
  const auto published = [&] {
    UsersRepo users(auth.usersRepoOptions(db.get(), rest.get()));
    return UsersRepo::healthDeclarationTemplateFromSettings(runTask(users.fetchUserSettings(kClinic.uid)));
  };
  ASSERT_EQ(published()->id, "clinic");

  // The deletion happens while the builder is open, and the empty result then says that nothing
  // was saved. The section can learn of it only by reading the list again after the builder
  // closes.
  inBuilder = [&] { local().saveTemplatesForCurrentUser({builtIn}); };  // deleted, confirmed
  builderResult.reset();                                                // then Back
  runTask(section->openFormBuilder(namedForm(QStringLiteral("clinic"))));
  // The selection falls back to the built-in form, on the page and on the device, while the
  // published form stays "clinic". The message tells the user about that difference.
  EXPECT_EQ(section->selectedFormId(), std::optional<QString>(builtIn.id));
  EXPECT_EQ(local().readSelectedFormIdForCurrentUser(), builtIn.id);
  EXPECT_EQ(snacks, QStringList{QStringLiteral("“clinic” is still the published form — patients get it until you publish "
                                               "another.")});
  // A wrongful publish could arrive after the builder's run has ended, so the published form is
  // watched for a while instead of being looked at once.
  EXPECT_TRUE(holdsFor(200, [&] { return published() && published()->id == u"clinic"; })) << "nothing published over it";
}

// The host's printer and browser fail: each failure is said. A cancelled print dialog is not one.
TEST_F(HealthFormSection, AFailedPrintOrOpeningIsSaid) {
  // Held by reference, so assigning it changes the next answer without a new handler. A text is
  // answered as an error with that code; an empty one as success with false, which is how a
  // cancelled dialog looks.
  QString printAnswer = QStringLiteral("print-failed");
  FakeMethodHandler printer(QString::fromLatin1(plugin_channels::kPrinting), [&](const QString&, const QVariant&) {
    return printAnswer.isEmpty() ? engine::MethodResult::success(false)
                                 : engine::MethodResult::error(printAnswer, QStringLiteral("the printer refused the job"));
  });
  // Three answers in one variable: true is opened, false is a launcher that opened nothing, and an
  // invalid QVariant is an error from the channel.
  QVariant launchAnswer = false;
  FakeMethodHandler launcher(QString::fromLatin1(plugin_channels::kUrlLauncher), [&](const QString&, const QVariant&) {
    return launchAnswer.isValid() ? engine::MethodResult::success(launchAnswer)
                                  : engine::MethodResult::error(QStringLiteral("launch-failed"));
  });
  runTask(owner->setDocument(QStringLiteral("clinics/clinic-1/forms/f9"),
                             DocMap{{"formUrl", "https://forms.example.com/f9"}, {"createdAt", QDateTime::currentDateTimeUtc()}},
                             false));
  // Has to come before makeSection; set later, the section would keep the hook that reports
  // success and never reach the printer above.
  hostPrinting = true;
  auto section = makeSection();
  runTask(section->loadQrIfExists());
  ASSERT_TRUE(section->formUrl().has_value());

  LogCapture log;
  runTask(section->printQr());
  EXPECT_EQ(snacks, QStringList{QStringLiteral("Could not print the QR code.")});
  EXPECT_EQ(log.startingWith(QStringLiteral("Print QR failed:")).size(), 1);
  printAnswer.clear();  // cancelled
  snacks.clear();
  runTask(section->printQr());
  EXPECT_TRUE(snacks.isEmpty());

  // A launcher that opens nothing and one that fails are different answers from the host, but the
  // user gets the same message for both.
  for (const QVariant& answer : {QVariant(false), QVariant()}) {
    SCOPED_TRACE(answer.isValid() ? "nothing opened" : "launcher failed");
    launchAnswer = answer;
    snacks.clear();
    runTask(section->openFormUrl());
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Could not open the form.")});
  }
  launchAnswer = true;
  snacks.clear();
  runTask(section->openFormUrl());
  EXPECT_TRUE(snacks.isEmpty());
}

namespace {

// Lets a test start a run and go on while it is under way. The tests drop the returned task and
// count on it running by itself, and done must live until it is set, which is why they wait for it
// before their block ends.
Task<void> markDone(Task<void> task, bool* done) {
  co_await std::move(task);
  *done = true;
}

}  // namespace

// The clinic's newest form and a form being generated were asked for one user; another signs in
// before the answers come. Nothing of them reaches the next user's section.
TEST_F(HealthFormSection, AnswersForThePreviousUserAreDropped) {
  const FakeSignedInUser::User next{QStringLiteral("clinic-2"), QStringLiteral("d@clinic.se"), std::nullopt};
  runTask(owner->setDocument(QStringLiteral("clinics/clinic-1/forms/old"),
                             DocMap{{"formUrl", "https://forms.example.com/old"},
                                    {"qrCodeUrl", "https://qr.example.com/old"},
                                    {"createdAt", QDateTime::currentDateTimeUtc()}},
                             false));
  {
    SCOPED_TRACE("the newest form");
    auto section = makeSection();
    bool done = false;
    markDone(section->loadQrIfExists(), &done);
    // Signs the other user in straight after the request has started, with no waiting in between,
    // so that the answer meets a different user from the one it was asked for.
    auth.signIn(next);
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(section->formUrl(), std::nullopt);
    EXPECT_EQ(section->qrCodeUrl(), std::nullopt);
  }
  {
    SCOPED_TRACE("a generated form");
    // The block above left clinic-2 signed in; the run must start as the first user again.
    auth.signIn(kClinic);
    answerForms();
    auto section = makeSection();
    bool done = false;
    markDone(section->createFormAndQr(namedForm(QStringLiteral("x"))), &done);
    // Makes sure that the run is still under way. Had it ended already, the change of user below
    // would prove nothing.
    ASSERT_TRUE(section->generatingForm());
    auth.signIn(next);
    section->resetUserValues();  // as the page does at the change of user
    ASSERT_TRUE(spinUntil([&] { return done; }));
    // Once done is set the late answer has been dealt with, and it must not have put back the
    // values that the reset cleared.
    EXPECT_EQ(section->formUrl(), std::nullopt);
    EXPECT_FALSE(section->generatingForm());
    EXPECT_TRUE(snacks.isEmpty()) << "neither generated nor failed for the next user";
  }
}

// End to end over the stand-ins of the two form services, the storage peer and the emulators, for
// a user of the Auth emulator.
class HealthFormSectionStandIns : public StandInsUserFixture {};

TEST_F(HealthFormSectionStandIns, AGeneratedFormIsTheNextPagesNewestForm) {
  auto catalogue = lookupAppLocalizations(QStringLiteral("en"));
  QStringList snacks;
  // Sets no addresses, HTTP client or clinic id, so FormsRepo works with its own defaults. There
  // is no template service either: the form to generate is passed in directly.
  const auto make = [&] {
    SettingsHealthFormSection::Services services;
    FormsRepo::Options o;
    o.database = db.get();
    services.formsRepo = std::make_shared<FormsRepo>(o);
    services.languageCode = [] { return QStringLiteral("sv"); };
    SettingsHealthFormSection::Hooks hooks;
    hooks.texts = [&]() -> const AppLocalizations& { return *catalogue; };
    hooks.showSnack = [&](const QString& text) { snacks << text; };
    return std::make_unique<SettingsHealthFormSection>(std::move(services), std::move(hooks));
  };
  auto section = make();
  runTask(section->createFormAndQr(buildDefaultEuHealthDeclarationTemplate()));
  EXPECT_EQ(snacks, QStringList{QStringLiteral("Health declaration form generated")});
  ASSERT_TRUE(section->formUrl().has_value());
  EXPECT_TRUE(section->formUrl()->startsWith(QStringLiteral("https://forms.stand-in.invalid/"))) << section->formUrl()->toStdString();
  ASSERT_TRUE(section->qrCodeUrl().has_value());

  // A second section with a repo of its own shares just the database with the first, so equal
  // addresses show that the generated form was recorded there.
  auto next = make();
  runTask(next->loadQrIfExists());
  EXPECT_EQ(next->formUrl(), section->formUrl());
  EXPECT_EQ(next->qrCodeUrl(), section->qrCodeUrl());
}

}  // namespace settings_health_form_section_test
