// The hosted-form repository: the requests and answers of the two form services, the clinic's form
// document and the newest form, over the document-database emulator, the storage fake and (end to
// end) the Auth emulator and the form services' stand-ins in the Functions emulator.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTimeZone>

#include "base/errors/format_error.h"
#include "base/errors/repo_failure.h"
#include "base/errors/state_error.h"
#include "cloud/auth/cloud_auth.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/storage/storage_rest.h"
#include "forms/default_health_declaration.h"
#include "forms/form_address_policy.h"
#include "forms/forms_repo.h"
#include "support/stand_ins_user_fixture.h"
#include "support/loopback_http_server.h"
#include "support/storage_test_env.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace forms_repo_test {

namespace {

// Turns a thrown std::exception into its text, so one string comparison checks both the kind of
// error and its wording. An action that succeeds gives "(no failure)", which no expected message
// equals.
QString failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return QStringLiteral("(no failure)");
}

// Four by four pixels are enough for a real PNG. The fill matters because a new QImage holds
// uninitialised pixels, and a test that compares stored bytes needs defined content.
QByteArray tinyPng() {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::white);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

TEST(FormsRepoRequests, LocaleFromTheDeviceLanguage) {
  // Blanks around the code, its letter case and its region part do not count, so " uk-UA " gives
  // "uk". The code "ua" is also taken as "uk", while unknown languages and an empty code fall back
  // to "en".
  const std::pair<const char*, const char*> cases[] = {
      {" uk-UA ", "uk"}, {"ua", "uk"}, {"UK", "uk"}, {"sv-SE", "sv"}, {"SV", "sv"}, {"de", "en"}, {"", "en"}, {"en-GB", "en"}};
  for (const auto& [code, locale] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(FormsRepoCloudRun::defaultCreateFormLocaleForLanguageCode(QString::fromUtf8(code)), locale);
  }
}

TEST(FormsRepoRequests, BodiesKeepTheirMemberOrder) {
  EXPECT_EQ(FormsRepoCloudRun::createFormPayloadForTemplate(QStringLiteral("uk"), std::nullopt),
            QStringLiteral("{\"locale\":\"uk\"}"));

  const auto tmpl = buildDefaultEuHealthDeclarationTemplate();
  const auto payload = tmpl.buildPublishedOverridePayload();
  // The expected body is put together as text, since comparing parsed JSON would not notice a
  // change in the order of locale, override and template. The dump is compact and leaves non-ASCII
  // letters unescaped, which the real body has to match byte for byte.
  const QString expected = QStringLiteral("{\"locale\":\"") + QString::fromStdString(payload["defaultLocale"].get<std::string>()) + QStringLiteral(
                               "\",\"override\":true,\"template\":") +
                           QString::fromStdString(payload.dump(-1, ' ', false)) + QLatin1Char('}');
  EXPECT_EQ(FormsRepoCloudRun::createFormPayloadForTemplate(QStringLiteral("de"), tmpl), expected)
      << "with a template the locale is the template's own, whatever the device says";

  // A template without a default locale gives "en", even on a device set to "sv". The device's
  // locale counts only where there is no template at all.
  nlohmann::ordered_json bare = nlohmann::ordered_json::object();
  EXPECT_EQ(FormsRepoCloudRun::effectiveCreateFormLocale(QStringLiteral("sv"), bare), "en");
  EXPECT_EQ(FormsRepoCloudRun::effectiveCreateFormLocale(QStringLiteral("sv"), std::nullopt), "sv");

  EXPECT_EQ(FormsRepoCloudRun::uploadQrPayload(QStringLiteral("c1"), QStringLiteral("f1"), QByteArray("\x01\x02\x03")),
            QStringLiteral("{\"clinicId\":\"c1\",\"formId\":\"f1\",\"pngBase64\":\"AQID\"}"));
  EXPECT_EQ(FormsRepo::qrStoragePathFor(QStringLiteral("c1"), QStringLiteral("f1")), "clinics/c1/forms/f1/qr.png");
}

TEST(FormsRepoRequests, AnswersAreCheckedBeforeUse) {
  const auto created = FormsRepoCloudRun::parseCreateFormResponse(
      QStringLiteral("{\"formId\":\"f1\",\"formUrl\":\"forms.example.com/f1\"}"));
  EXPECT_EQ(created, (CreatedClinicForm{"f1", "https://forms.example.com/f1"}));
  EXPECT_EQ(FormsRepoCloudRun::parseUploadQrResponse(QStringLiteral("{\"qrCodeUrl\":\"https://x/qr.png\"}")),
            "https://x/qr.png");

  // Text that is no JSON and JSON that is no object share one message, as do a missing member and
  // one of the wrong type. The id is checked further because it becomes a path segment: "a/b"
  // would reach one level deeper than clinics/c1/forms/<id>.
  const std::pair<const char*, const char*> createAnswers[] = {
      {"[]", "FormatError: The createform answer is not a JSON object"},
      {"not json", "FormatError: The createform answer is not a JSON object"},
      {"{\"formUrl\":\"a\"}", "TypeError: \"formId\" of the answer must be text"},
      {"{\"formId\":7,\"formUrl\":\"a\"}", "TypeError: \"formId\" of the answer must be text"},
      {"{\"formId\":\"f1\"}", "TypeError: \"formUrl\" of the answer must be text"},
      // Ids that would name another document or storage folder.
      {"{\"formId\":\"..\",\"formUrl\":\"a\"}", "FormatError: The form id cannot name a document"},
      {"{\"formId\":\"a/b\",\"formUrl\":\"a\"}", "FormatError: The form id cannot name a document"},
      {"{\"formId\":\"\",\"formUrl\":\"a\"}", "FormatError: The form id cannot name a document"},
      {"{\"formId\":\"__x__\",\"formUrl\":\"a\"}", "FormatError: The form id cannot name a document"},
  };
  for (const auto& [answer, message] : createAnswers) {
    SCOPED_TRACE(answer);
    EXPECT_EQ(failureOf([&] { FormsRepoCloudRun::parseCreateFormResponse(QString::fromUtf8(answer)); }), message);
  }
  // A null member is treated as not being text; it does not turn into an empty address.
  EXPECT_EQ(failureOf([] { FormsRepoCloudRun::parseUploadQrResponse(QStringLiteral("{\"qrCodeUrl\":null}")); }),
            "TypeError: \"qrCodeUrl\" of the answer must be text");
}

TEST(FormAddressPolicy, OnlyHttpsOrAConfiguredLoopbackEmulator) {
  CloudEndpoints::Emulators emulators;
  // The two emulators differ in host name and port, so the cases below can show that a plain http
  // address must match a configured pair.
  emulators.functions = EmulatorHost{QStringLiteral("127.0.0.1"), 5001};
  emulators.storage = EmulatorHost{QStringLiteral("localhost"), 9199};
  const std::pair<const char*, bool> cases[] = {
      {"https://forms.example.com/f/1", true},
      {"HTTPS://forms.example.com", true},
      {"https://127.0.0.1:8443/f", true},
      {"http://127.0.0.1:5001/demo/europe-west1/f", true},
      {"http://localhost:9199/v0/b/b/o/x?alt=media", true},
      {"http://127.0.0.1:5002/f", false},  // a loopback port nobody configured
      {"http://forms.example.com/f", false},
      {"https://", false},
      {"https:///path", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:image/png;base64,AAAA", false},
      {"ftp://forms.example.com/f", false},
      {"forms.example.com/f", false},
      {"", false},
  };
  for (const auto& [address, allowed] : cases) {
    SCOPED_TRACE(address);
    EXPECT_EQ(FormAddressPolicy::allows(QString::fromUtf8(address), emulators), allowed);
  }
  // Port 5001 was allowed above. With no emulator configured it is refused, so the exception rests
  // on the configuration and not on the loopback address itself.
  EXPECT_FALSE(FormAddressPolicy::allows(QStringLiteral("http://127.0.0.1:5001/f"), CloudEndpoints::Emulators{}));
}

// The services answer through a loopback server here, so that they can fail on demand.
class FormsRepoServiceFailures : public ::testing::Test {
 protected:
  // Both services live on the one loopback server and are told apart by path. The clinic is read
  // through the captured fixture at call time, so a test can sign out after the repository was
  // built; the fixture must outlive the repository.
  FormsRepo repo() {
    FormsRepo::Options o;
    o.http = &http;
    o.currentClinicId = [this] { return clinic; };
    o.createFormUrl = server.url(QStringLiteral("/createform/"));
    o.uploadQrUrl = server.url(QStringLiteral("/uploadqr/"));
    return FormsRepo(o);
  }

  LoopbackHttpServer server;
  // The callbacks yield no value and say no to each address, so these tests get by without a
  // signed-in user.
  AuthedHttp http{AuthedHttp::Options{[](bool) -> Task<std::optional<QString>> { co_return std::nullopt; },
                                      []() -> Task<std::optional<QString>> { co_return std::nullopt; },
                                      [](const QUrl&) { return false; }}};
  std::optional<QString> clinic = QStringLiteral("c1");
};

TEST_F(FormsRepoServiceFailures, FailedAnswersCarryStatusAndBody) {
  auto forms = repo();
  // Each answer is queued before the call that consumes it, because the server replies from this
  // script and runTask waits for the reply.
  server.enqueue(ScriptedResponse::json(500, "boom"));
  EXPECT_EQ(failureOf([&] { runTask(forms.createFormForTemplate(QStringLiteral("sv"))); }), "Cloud Run returned 500: boom");
  server.enqueue(ScriptedResponse::json(500, "no space"));
  EXPECT_EQ(failureOf([&] { runTask(forms.uploadQrForCurrentClinic(QStringLiteral("f1"), tinyPng())); }),
            "uploadQr failed: 500 no space");
  // Status 200 alone is not enough: the body goes through the same member checks as in
  // parseCreateFormResponse, and the error reaches the caller with its text unchanged.
  server.enqueue(ScriptedResponse::json(200, "{\"formUrl\":\"x\"}"));
  EXPECT_EQ(failureOf([&] { runTask(forms.createFormForTemplate(QStringLiteral("sv"))); }),
            "TypeError: \"formId\" of the answer must be text");
  // Three calls made exactly three requests, so neither 500 was tried again. The assertion has to
  // stop the test here, as the lines below index into the list.
  ASSERT_EQ(server.requests().size(), 3);
  EXPECT_EQ(server.requests()[0].method, "POST");
  EXPECT_EQ(server.requests()[0].path(), "/createform/");
  EXPECT_EQ(server.requests()[0].header("content-type"), "application/json");
  EXPECT_EQ(server.requests()[0].body, "{\"locale\":\"sv\"}");
}

TEST_F(FormsRepoServiceFailures, UploadsNeedASignedInClinicAndAFormIdThatNamesOneFolder) {
  auto forms = repo();
  // The clinic is still set at this point, so the refusal can come only from the id, which would
  // climb out of the forms folder.
  EXPECT_EQ(failureOf([&] { runTask(forms.uploadQrForCurrentClinic(QStringLiteral("../f1"), tinyPng())); }),
            "FormatError: The form id cannot name a document");
  // The repository already exists and still sees the sign-out, because it asks for the clinic on
  // each call and does not keep the first answer.
  clinic.reset();
  EXPECT_EQ(failureOf([&] { runTask(forms.uploadQrForCurrentClinic(QStringLiteral("f1"), tinyPng())); }),
            "A signed-in clinic is required to upload a QR code.");
  // Both refusals came before anything was sent, so a bad id or a missing clinic never costs a
  // request.
  EXPECT_TRUE(server.requests().isEmpty());
}

// The clinic's form documents on the document-database emulator, storage on the in-process fake.
class FormsRepoDocuments : public EmulatorClientFixture {
 protected:
  // Both clients are always supplied and the flag alone picks one, which lets a test run the same
  // expectations over the database client and the REST client.
  FormsRepo repo(bool useCloudSdk = true) {
    FormsRepo::Options o;
    o.http = http.get();
    o.currentClinicId = [this] { return clinic; };
    o.useCloudSdk = [useCloudSdk] { return useCloudSdk; };
    o.cloudDataAvailable = [this] { return cloudData; };
    o.database = db.get();
    o.rest = rest.get();
    o.storage = storage.client.get();
    o.storageRest = storage.rest.get();
    return FormsRepo(o);
  }
  // Reads as the owner and not through the repository under test. A missing document becomes an
  // empty map, so the field comparisons fail with a readable value and nothing is dereferenced.
  DocMap form(const QString& id) {
    return runTask(owner->getDocument(QStringLiteral("clinics/c1/forms/") + id)).value_or(DocMap());
  }
  void writeForm(const QString& id, DocMap data) {
    runTask(owner->setDocument(QStringLiteral("clinics/c1/forms/") + id, std::move(data)));
  }

  std::optional<QString> clinic = QStringLiteral("c1");
  bool cloudData = true;
  StorageTestEnv storage;
};

TEST_F(FormsRepoDocuments, TheGeneratedFormIsRecordedWithServerTimes) {
  // The database is not reset between the passes, so each client writes a document of its own;
  // otherwise the second pass could succeed on what the first one left behind.
  for (const bool sdk : {true, false}) {
    SCOPED_TRACE(sdk ? "database client" : "REST client");
    const QString id = sdk ? QStringLiteral("f1") : QStringLiteral("f2");
    // The field is there before the repository writes. Its survival further down tells a merge
    // from a replacement.
    writeForm(id, DocMap{{"note", "kept"}});
    EXPECT_TRUE(runTask(repo(sdk).saveGeneratedFormForCurrentClinic(id, "https://forms.example.com/f", "https://q/qr.png")));
    const DocMap doc = form(id);
    EXPECT_EQ(doc.value("formUrl"), DocValue("https://forms.example.com/f"));
    EXPECT_EQ(doc.value("qrStoragePath"), DocValue(QStringLiteral("clinics/c1/forms/") + id + QStringLiteral("/qr.png")));
    EXPECT_EQ(doc.value("qrCodeUrl"), DocValue("https://q/qr.png"));
    EXPECT_TRUE(doc.value("createdAt").isTimestamp());
    // The two times are equal only if both were set in the same write, so a first save shows no
    // gap between creation and update.
    EXPECT_EQ(doc.value("createdAt"), doc.value("updatedAt"));
    EXPECT_EQ(doc.value("note"), DocValue("kept")) << "written merged";
  }
  EXPECT_EQ(failureOf([&] { runTask(repo().saveGeneratedFormForCurrentClinic("a/b", "u", "q")); }),
            "FormatError: The form id cannot name a document");

  clinic.reset();
  // The counter is taken after the loop, whose writes have already raised it, so only a request of
  // the signed-out save could change it.
  const int before = requests;
  EXPECT_FALSE(runTask(repo().saveGeneratedFormForCurrentClinic("f3", "u", "q")));
  EXPECT_EQ(requests, before) << "signed out nothing is written";
}

TEST_F(FormsRepoDocuments, TheLatestFormAndItsQrAddress) {
  for (const bool sdk : {true, false}) {
    SCOPED_TRACE(sdk ? "database client" : "REST client");
    // Each pass begins with an empty database; the forms of the previous pass would otherwise be
    // found by the first fetch.
    runTask(emulator->reset());
    EXPECT_EQ(runTask(repo(sdk).fetchLatestFormForCurrentClinic()), std::nullopt) << "no form yet";

    // The storage fake keeps its objects across the loop: each pass has its own form.
    const QString id = sdk ? QStringLiteral("new-a") : QStringLiteral("new-b");
    const QString qrPath = QStringLiteral("clinics/c1/forms/") + id + QStringLiteral("/qr.png");
    // The creation times are fixed and a minute apart, so which form is the latest does not depend
    // on how fast the writes follow each other.
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    writeForm("old", DocMap{{"formUrl", "https://f/old"}, {"qrCodeUrl", "https://q/old"}, {"createdAt", t0}});
    writeForm(id, DocMap{{"formUrl", "https://f/new"}, {"qrStoragePath", qrPath}, {"createdAt", t0.addSecs(60)}});
    // Without the stored image the address stays empty, and that is no failure.
    EXPECT_EQ(runTask(repo(sdk).fetchLatestFormForCurrentClinic()), (ClinicFormRecord{"https://f/new", std::nullopt}));

    storage.fake.putObject(storage.bucket(), qrPath, tinyPng(), "image/png");
    const auto found = runTask(repo(sdk).fetchLatestFormForCurrentClinic());
    ASSERT_TRUE(found && found->qrCodeUrl);
    EXPECT_EQ(found->formUrl, "https://f/new");
    // Only the start of the address is compared, as the token after it is not known in advance.
    // The slashes of the storage path appear as %2F because the whole path is a single segment of
    // the address.
    EXPECT_TRUE(found->qrCodeUrl->startsWith(storage.fake.origin() + "/v0/b/test-bucket/o/clinics%2Fc1%2Fforms%2F" + id +
                                             "%2Fqr.png?alt=media&token="))
        << found->qrCodeUrl->toStdString();

    // This form is the latest by another minute, so it is the one picked. Its numeric address must
    // raise an error and not make the fetch fall back to the readable form before it.
    writeForm("newest", DocMap{{"formUrl", 42}, {"createdAt", t0.addSecs(120)}});
    // Caught by type here, since failureOf keeps only the text and the test also needs the
    // operation's name and the wrapped cause.
    try {
      runTask(repo(sdk).fetchLatestFormForCurrentClinic());
      ADD_FAILURE() << "a form address that is not text must fail";
    } catch (const RepoFailure& e) {
      EXPECT_EQ(e.operation(), "forms.fetchLatestForm");
      EXPECT_TRUE(e.cause());
    }
  }
}

TEST_F(FormsRepoDocuments, SignedOutOrWithoutCloudDataNothingIsAsked) {
  // With a form in place, an empty result cannot simply mean that there was nothing to find.
  writeForm("f1", DocMap{{"formUrl", "https://f/1"}});
  clinic.reset();
  EXPECT_EQ(runTask(repo().fetchLatestFormForCurrentClinic()), std::nullopt);
  // The clinic is back, so from here on only the missing cloud data can hold the calls back, on
  // the REST path as well.
  clinic = QStringLiteral("c1");
  cloudData = false;
  EXPECT_EQ(runTask(repo(/*useCloudSdk=*/false).fetchLatestFormForCurrentClinic()), std::nullopt);
  EXPECT_FALSE(runTask(repo(/*useCloudSdk=*/false).saveGeneratedFormForCurrentClinic("f2", "u", "q")));
  EXPECT_EQ(requests, 0);
}

// End to end: a user of the Auth emulator, the stand-ins of the two services in the Functions
// emulator, the storage peer and the document-database emulator, all as the app finds them.
class FormsRepoStandIns : public StandInsUserFixture {
 protected:
  FormsRepo repo() {
    // Only the database is set. The clinic, the service addresses and the storage stay at the
    // defaults of Options, which is what this test is meant to exercise.
    FormsRepo::Options o;
    o.database = db.get();
    return FormsRepo(o);
  }
};

TEST_F(FormsRepoStandIns, AFormIsCreatedItsQrStoredAndRecorded) {
  auto forms = repo();
  const auto created = runTask(forms.createFormForTemplate(QStringLiteral("de"), buildDefaultEuHealthDeclarationTemplate()));
  // The "/sv/" in the address comes from the template's default locale, although the call passed
  // "de": the template's locale wins through the whole chain.
  EXPECT_TRUE(created.formUrl.startsWith(QStringLiteral("https://forms.stand-in.invalid/sv/") + created.formId))
      << created.formUrl.toStdString();

  const QByteArray png = tinyPng();
  const QString qrCodeUrl = runTask(forms.uploadQrForCurrentClinic(created.formId, png));
  EXPECT_TRUE(FormAddressPolicy::allows(qrCodeUrl)) << qrCodeUrl.toStdString();
  // The clinic's id is the user's uid here, so the image has to lie under that uid, byte for byte
  // as it was uploaded.
  const QString path = FormsRepo::qrStoragePathFor(uid, created.formId);
  EXPECT_EQ(runTask(StorageRest::instance().getData(path)), png);

  EXPECT_TRUE(runTask(forms.saveGeneratedFormForCurrentClinic(created.formId, created.formUrl, qrCodeUrl)));
  EXPECT_EQ(runTask(forms.fetchLatestFormForCurrentClinic()), (ClinicFormRecord{created.formUrl, qrCodeUrl}));
  const DocMap doc = runTask(owner->getDocument(QStringLiteral("clinics/") + uid + QStringLiteral("/forms/") + created.formId)).value_or(DocMap());
  EXPECT_EQ(doc.value("qrStoragePath"), DocValue(path));
}

TEST_F(FormsRepoStandIns, TheStandInServesOnlyTheCallersClinic) {
  FormsRepo::Options o;
  o.database = db.get();
  // Overrides the clinic with one that is not the signed-in user's, which the fixture's repo()
  // would not do.
  o.currentClinicId = [] { return std::optional<QString>(QStringLiteral("someone-else")); };
  FormsRepo forms(o);
  const QString failure = failureOf([&] { runTask(forms.uploadQrForCurrentClinic(QStringLiteral("f1"), tinyPng())); });
  // Only the fact of a failure is checked; the wording is left to the service.
  EXPECT_NE(failure, "(no failure)");
  EXPECT_NE(failureOf([] { runTask(StorageRest::instance().getData("clinics/someone-else/forms/f1/qr.png")); }),
            "(no failure)")
      << "nothing was stored";
}

}  // namespace forms_repo_test
