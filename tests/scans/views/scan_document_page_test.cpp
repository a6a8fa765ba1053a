// The capture page offscreen: the host's camera facility (no plugin here, so no camera), and a
// scripted facility for the choice of camera and the capture flow over the document-database
// emulator, loopback upload peers and a fake clock for the recognition wait.
#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QTest>

#include "base/errors/app_exception.h"
#include "cloud/firestore/fs_paths.h"
#include "platform/camera.h"
#include "platform/method_channel.h"
#include "scans/views/scan_capture_widgets.h"
#include "scans/views/scan_document_page.h"
#include "scans/views/scan_route.h"
#include "scans/views/scan_widgets.h"
#include "scans/views/scan_views_support.h"
#include "support/channel_fakes.h"
#include "support/detached_work.h"
#include "support/emulator_client_fixture.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/scripted_camera.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace scan_document_page_test {

using namespace scan_views_test;
using namespace std::chrono_literals;

namespace {

using State = ScanDocumentPage::CaptureState;
using scripted_camera::ScriptedFacility;

// The window must have its theme and texts before a page is opened on it, so the constructor
// installs both and shows the window. A test then only has to call ScanDocumentPage::open() with
// it.
struct Screen {
  explicit Screen(const QString& language = QStringLiteral("en")) {
    theme_install::install(AppTheme::forBrightness(Brightness::Dark), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(language));
    window.resize(420, 860);
    messenger = new SnackMessenger(&window);
    // The long display time keeps a message up while a test is still polling for its text, so a
    // message that came and went cannot be taken for one that never came.
    messenger->setDisplayDuration(60'000);
    window.show();
  }
  // An overlay can still be found while it is closing, so finding it is not enough: one on its way
  // out counts as not shown. This lets a test ask right after the page has decided to close.
  bool routeShown() const {
    const ModalOverlay* overlay = ModalOverlay::find(&window, QString::fromLatin1(ScanDocumentPage::kRouteName));
    return overlay && !overlay->isClosing();
  }
  QWidget window;
  SnackMessenger* messenger;
};

// Sends a real press and release to the middle of the widget, so the widget's own event handling
// decides what happens. That is what makes clicks on a dimmed or busy button worth testing.
void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

}  // namespace

// The page opens with no services given, so it asks the host's own facility. The warming text is
// checked before the event loop turns again, because the answer that replaces it can only be
// handled once spinUntil() runs the loop.
TEST(ScanDocumentPageCamera, WithoutACameraPluginThePageSaysTheCameraIsNotAvailable) {
  LogCapture logs;
  Screen screen;
  ScanDocumentPage* page = ScanDocumentPage::open(&screen.window);
  ASSERT_TRUE(page->warmingMessage());
  EXPECT_EQ(page->warmingMessage()->text(), "Warming up the camera\u2026");
  ASSERT_TRUE(spinUntil([&] { return page->state() == State::unavailable; }));
  ASSERT_TRUE(page->unavailableMessage());
  EXPECT_EQ(page->unavailableMessage()->title(), "Camera not available");
  EXPECT_EQ(page->unavailableMessage()->body(), "Check that DizoduRorari has camera permission in the system settings.");
  // The unavailable state stands alone: the warming text is gone, and there is no preview, corner
  // frame or controller that later code could take for a usable camera.
  EXPECT_FALSE(page->warmingMessage());
  EXPECT_FALSE(page->preview());
  EXPECT_FALSE(page->cornerFrame());
  EXPECT_FALSE(page->controller());
  ScanCaptureBottomBar* bar = page->bottomBar();
  // An opacity of 0.4 marks a control that is off. The other tests expect 0.85 for the small
  // actions of a ready page and 1.0 for a shutter that is busy.
  EXPECT_DOUBLE_EQ(bar->shutter()->drawOpacity(), 0.4);
  EXPECT_FALSE(bar->hintPill());
  EXPECT_FALSE(bar->progressPill());
  for (ScanCaptureSmallAction* action : {bar->fromLibrary(), bar->flip()}) {
    EXPECT_FALSE(action->isEnabled());
    EXPECT_DOUBLE_EQ(action->drawOpacity(), 0.4);
  }
  // A tap on the dimmed shutter must change nothing. A missing camera counts as an ordinary state
  // here, so it leaves neither a log entry nor a message, only the text on the page.
  click(bar->shutter());
  EXPECT_EQ(page->state(), State::unavailable);
  EXPECT_TRUE(logs.inCategory(QStringLiteral("app.scans")).isEmpty());
  EXPECT_TRUE(screen.messenger->currentText().isEmpty());

  // The body names the system settings in every language.
  for (const char* language : {"sv", "uk", "ar"}) {
    const QString body = lookupAppLocalizations(QString::fromLatin1(language))->scans_cameraUnavailableBody();
    EXPECT_FALSE(body.contains(QStringLiteral("iOS"))) << language;
  }
}

// Each row gets its own window and facility. The choice goes by lens direction first and list
// order second: from front-0, back-1, back-2 the page opens back-1, and from front-0 alone it
// opens front-0. An empty `opened` means that no camera may be touched at all.
TEST(ScanDocumentPageCamera, ChoosesTheFirstBackCameraElseTheFirstAndFailsQuietly) {
  struct Case {
    const char* name;
    QList<CameraDescription> cameras;
    bool failInit;
    State end;
    QString opened;
  };
  const CameraDescription front{QStringLiteral("front-0"), CameraLensDirection::front};
  const CameraDescription back1{QStringLiteral("back-1"), CameraLensDirection::back};
  const CameraDescription back2{QStringLiteral("back-2"), CameraLensDirection::back};
  const Case cases[] = {
      {"no cameras", {}, false, State::unavailable, QString()},
      {"only a front camera", {front}, false, State::ready, "front-0"},
      {"several", {front, back1, back2}, false, State::ready, "back-1"},
      {"opening fails", {back1}, true, State::unavailable, "back-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture logs;
    Screen screen;
    ScriptedFacility cameras;
    cameras.cameras = c.cameras;
    cameras.failInit = c.failInit;
    ScanDocumentPage* page = ScanDocumentPage::open(&screen.window, {.repo = {}, .cameras = &cameras});
    ASSERT_TRUE(spinUntil([&] { return page->state() == c.end; }));
    // This also holds for the row whose opening fails: back-1 has been chosen and tried by the
    // time the page turns to unavailable, and no other camera is recorded after it.
    EXPECT_EQ(cameras.log->opened, c.opened);
    if (!c.opened.isEmpty()) {
      EXPECT_EQ(cameras.log->options.preset, CameraResolutionPreset::high);
      EXPECT_FALSE(cameras.log->options.enableAudio);
      EXPECT_EQ(cameras.log->options.imageFormat, CameraImageFormat::jpeg);
    }
    // Preview and corner frame come together and only with a ready camera, so a failed opening
    // must leave neither behind.
    EXPECT_EQ(bool(page->preview()), c.end == State::ready);
    EXPECT_EQ(bool(page->cornerFrame()), c.end == State::ready);
    EXPECT_TRUE(logs.inCategory(QStringLiteral("app.scans")).isEmpty());
    if (c.end == State::ready) {
      // The small actions are on, and do nothing.
      ScanCaptureBottomBar* bar = page->bottomBar();
      ASSERT_TRUE(bar->hintPill());
      EXPECT_EQ(bar->hintPill()->text(), "Align form inside the corner marks");
      for (ScanCaptureSmallAction* action : {bar->fromLibrary(), bar->flip()}) {
        EXPECT_DOUBLE_EQ(action->drawOpacity(), 0.85);
        click(action);
      }
      EXPECT_EQ(page->state(), State::ready);
      EXPECT_EQ(cameras.log->pictures, 0);
    }
    // Closing the page closes the camera.
    scan_route::maybePop(page);
    // The row whose opening fails is included: a camera that was opened but did not initialise has
    // to be disposed of as well. Only the row without cameras has nothing to close.
    if (!c.opened.isEmpty()) {
      EXPECT_TRUE(spinUntil([&] { return cameras.log->disposed; }));
    }
  }
}

// The channel sends plain maps of strings. Parsing turns each lens direction into its enum value
// and keeps the host's order, which matters because the choice of camera falls back on that order.
TEST(ScanDocumentPageCamera, TheChannelFormsOfTheHostsAnswer) {
  const QVariantList answer{QVariantMap{{"name", "0"}, {"lensDirection", "back"}},
                            QVariantMap{{"name", "1"}, {"lensDirection", "front"}},
                            QVariantMap{{"name", "usb"}, {"lensDirection", "external"}}};
  const QList<CameraDescription> expected{{"0", CameraLensDirection::back},
                                          {"1", CameraLensDirection::front},
                                          {"usb", CameraLensDirection::external}};
  EXPECT_EQ(CameraFacility::parseCameraList(answer), expected);
  try {
    // The exception is the expected result. The failure line after the call is reached only if a
    // list comes back, and an exception of another type is not caught here and fails the test.
    runTask(CameraFacility::host().availableCameras());
    ADD_FAILURE() << "a host without a camera plugin listed cameras";
  } catch (const MissingPluginException&) {
  }
}

// The host's camera plugin, faked on its channel: one back camera, and the answer to the step the
// test names held until the test lets it go. The cameras the host was told to close are kept.
TEST(ScanDocumentPageCamera, APageClosedWhileTheCameraWarmsUpClosesItOnTheHost) {
  // The two held steps differ in what the page knows when it goes. During create the camera's id
  // has not come back yet; during initialize the id 7 is already known. Both must end in a close
  // of camera 7.
  for (const char* heldStep : {"create", "initialize"}) {
    SCOPED_TRACE(heldStep);
    // Stays empty until the page calls the named step, so it doubles as the sign that this step
    // has been reached.
    engine::MethodReply held;
    QVariantList closed;
    engine::ChannelRegistry::instance().setMethodHandler(
        QString::fromLatin1(CameraFacility::kChannel),
        [&](const QString& method, const QVariant& args, engine::MethodReply reply) {
          if (method == QLatin1String("availableCameras")) {
            reply(engine::MethodResult::success(
                QVariantList{QVariantMap{{"name", "0"}, {"lensDirection", "back"}}}));
          } else if (method == QLatin1String("dispose")) {
            closed.append(args.toMap().value("cameraId"));
            reply(engine::MethodResult::success());
          } else {
            const QVariant answer =
                method == QLatin1String("create") ? QVariant(QVariantMap{{"cameraId", 7}}) : QVariant();
            // The stored function ignores the result passed to it and sends the answer captured
            // here: the map with cameraId 7 for create, an empty value for initialize. Reply and
            // answer are captured by value because they are used long after this handler call has
            // returned.
            if (method == QLatin1String(heldStep)) held = [reply, answer](engine::MethodResult) {
              reply(engine::MethodResult::success(answer));
            };
            else reply(engine::MethodResult::success(answer));
          }
        });
    {
      Screen screen;
      const QPointer<ScanDocumentPage> page = ScanDocumentPage::open(&screen.window);
      ASSERT_TRUE(spinUntil([&] { return bool(held); }));
      EXPECT_EQ(page->state(), State::warming);
      scan_route::maybePop(page);
      // The answer is let go only once the page object is destroyed. The close that follows
      // therefore has to come from work that outlives the page and does not touch it.
      ASSERT_TRUE(spinUntil([&] { return !page; }));
      held(engine::MethodResult::success());
      EXPECT_TRUE(spinUntil([&] { return closed.size() == 1 && closed[0].toLongLong() == 7; })) << closed.size();
    }
    // The registry is shared by the whole process and the handler refers to locals of this round,
    // so it is taken off before they go. It would also give later tests a camera plugin where they
    // expect none.
    engine::ChannelRegistry::instance().setMethodHandler(QString::fromLatin1(CameraFacility::kChannel), nullptr);
  }
}

// A change of language while the page is open: every text of the page follows it.
TEST(ScanDocumentPageCamera, TheCapturePageFollowsALiveChangeOfLanguage) {
  for (const bool cameraOpens : {true, false}) {
    SCOPED_TRACE(cameraOpens);
    Screen screen;
    ScriptedFacility cameras;
    cameras.failInit = !cameraOpens;
    ScanDocumentPage* page = ScanDocumentPage::open(&screen.window, {.repo = {}, .cameras = &cameras});
    ASSERT_TRUE(spinUntil([&] { return page->state() == (cameraOpens ? State::ready : State::unavailable); }));
    const std::shared_ptr<const AppLocalizations> sv = lookupAppLocalizations(QStringLiteral("sv"));
    // The new texts go in before the event, since the page looks them up when the event arrives.
    // Qt passes a LanguageChange sent to a widget on to its children, so the window is the only
    // receiver needed.
    AppLocalizationsScope::install(&screen.window, sv);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&screen.window, &change);
    EXPECT_EQ(page->appBar()->eyebrowLabel()->text(), sv->scans_captureEyebrow());
    EXPECT_EQ(page->appBar()->titleLabel()->text(), sv->scans_captureTitle());
    EXPECT_EQ(page->bottomBar()->flip()->label(), sv->scans_flip());
    EXPECT_EQ(page->bottomBar()->fromLibrary()->label(), sv->scans_fromLibrary());
    if (cameraOpens) {
      ASSERT_TRUE(page->bottomBar()->hintPill());
      EXPECT_EQ(page->bottomBar()->hintPill()->text(), sv->scans_captureHint());
    } else {
      ASSERT_TRUE(page->unavailableMessage());
      EXPECT_EQ(page->unavailableMessage()->title(), sv->scans_cameraUnavailableTitle());
      EXPECT_EQ(page->unavailableMessage()->body(), sv->scans_cameraUnavailableBody());
    }
    // Guards the checks above: if the Swedish and English titles were the same, a page that never
    // changed its texts would pass them too.
    EXPECT_NE(sv->scans_captureTitle(), lookupAppLocalizations(QStringLiteral("en"))->scans_captureTitle());
  }
}

namespace {

// Runs the whole capture path without outside services. The scripted camera gives the picture,
// `service` grants an upload address that points at `target`, `target` takes the bytes, and the
// recognised text is a document the test writes to the emulator. Each stage can be held or
// delayed, so a test can stop the page in the step it wants.
class ScanDocumentPageFlow : public EmulatorClientFixture {
 protected:
  ScanDocumentPage* open(Screen& screen) {
    ScanDocumentPage::Services services;
    services.repo.allowLoopbackHttpUploads = true;
    services.repo.http = http.get();
    services.repo.db = db.get();
    // The page gets a function, not a value, so it sees the user at the moment it asks. The copied
    // shared pointer lets a test sign the user out later through `uid`, even while the page is
    // open.
    services.repo.currentUid = [uid = uid] { return *uid; };
    services.repo.signedUploadServiceUrl = service.url(QStringLiteral("/"));
    services.repo.ids = &ids;
    // Timers and clock must come from the same fake. With one of them real, the polls and the time
    // limit of the wait would run at different speeds.
    services.repo.timers = waitTimers.factory();
    services.repo.monotonicNow = [this] { return waitTimers.now(); };
    services.cameras = &cameras;
    ScanDocumentPage* page = ScanDocumentPage::open(&screen.window, std::move(services));
    // Returns with the camera ready, so a test can press the shutter at once.
    EXPECT_TRUE(spinUntil([&] { return page->state() == State::ready; }));
    return page;
  }
  // The service grants an upload (after a short while, so that the upload step can be seen) and
  // the storage target takes it.
  void grantUpload(const QString& gsUri) {
    ScriptedResponse grant = ScriptedResponse::json(
        200, QStringLiteral(R"({"uploadUrl":"%1","gsUri":"%2"})").arg(target.url(QStringLiteral("/put")).toString(), gsUri).toUtf8());
    grant.delayMs = 300;
    service.enqueue(grant);
    target.enqueue(ScriptedResponse{200, {}});
  }
  // The file address is the link to the upload, so tests pass the address they gave to
  // grantUpload(). The owner is the user the fixture starts with, and runTask() returns only when
  // the write is done.
  void writeResult(const QString& gsUri, const QString& id = QStringLiteral("r1")) {
    runTask(FsPaths::extractedText(*db).doc(id).set(DocMap{
        {"file", gsUri},
        {"text", "Referral"},
        {"metadata", DocMap{{"ownerUid", "u1"}, {"detectedAt", QDateTime::currentDateTimeUtc()}}}}));
  }
  // Must run before the shutter is pressed: the picture then waits for the promise, which keeps
  // the page in the capturing state. Each call makes a fresh promise, so a loop can hold the
  // camera again in every round.
  void holdPictures() {
    cameras.log->gate = std::make_shared<QPromise<void>>();
    cameras.log->gate->start();
  }
  // Needs a holdPictures() before it, since the gate it finishes is made there.
  void releasePictures() {
    cameras.log->gate->finish();
  }

  // An empty optional means signed out. It is shared because the function handed to the page keeps
  // its own reference.
  std::shared_ptr<std::optional<QString>> uid = std::make_shared<std::optional<QString>>(QStringLiteral("u1"));
  ScriptedFacility cameras;
  LoopbackHttpServer service;
  LoopbackHttpServer target;
  PendingScanIds ids;
  FakeTimers waitTimers;
};

}  // namespace

TEST_F(ScanDocumentPageFlow, CapturesUploadsWaitsForTheTextAndCloses) {
  Screen screen;
  ScanDocumentPage* page = open(screen);
  ScanCaptureBottomBar* bar = page->bottomBar();
  holdPictures();
  grantUpload(QStringLiteral("gs://b/users/u1/scans/c.jpg"));

  click(bar->shutter());
  EXPECT_EQ(page->state(), State::capturing);
  // The corner marks belong to aiming and stay until the picture is taken; the progress pill
  // belongs to the steps after it. While capturing, neither pill is there and the busy shutter is
  // the only sign of work.
  EXPECT_TRUE(page->cornerFrame());
  EXPECT_FALSE(bar->hintPill());
  EXPECT_FALSE(bar->progressPill());
  EXPECT_TRUE(bar->shutter()->isBusy());
  EXPECT_DOUBLE_EQ(bar->shutter()->drawOpacity(), 1.0);
  page->captureAndUpload();  // a second tap while a picture is taken
  click(bar->shutter());
  // The second attempt came both through the method and through the button, so the method itself
  // has to refuse while a picture is under way. A busy look of the shutter alone would not stop
  // the direct call.
  EXPECT_EQ(cameras.log->pictures, 1);

  releasePictures();
  ASSERT_TRUE(spinUntil([&] { return page->state() == State::uploading; }));
  EXPECT_FALSE(page->cornerFrame());
  ASSERT_TRUE(bar->progressPill());
  EXPECT_EQ(bar->progressPill()->eyebrow(), "Step 02 / Upload");
  EXPECT_DOUBLE_EQ(bar->progressPill()->bar()->fraction(), 0.62);

  ASSERT_TRUE(spinUntil([&] { return page->state() == State::ocr; }));
  EXPECT_FALSE(page->cornerFrame());
  ASSERT_TRUE(bar->progressPill());
  EXPECT_EQ(bar->progressPill()->label(), "Reading text from image\u2026");
  // The bar falls from 0.62 in the upload step to 0.34 here, so the figure belongs to the step and
  // is not a share of the whole run.
  EXPECT_DOUBLE_EQ(bar->progressPill()->bar()->fraction(), 0.34);
  EXPECT_FALSE(bar->fromLibrary()->isEnabled());
  // No wait is needed: the page starts waiting for text only after the storage target has answered
  // the upload. The body must be the picture's bytes, unchanged.
  ASSERT_EQ(target.requests().size(), 1);
  EXPECT_EQ(target.requests()[0].body, jpegBytes());

  writeResult(QStringLiteral("gs://b/users/u1/scans/c.jpg"));
  // The wait's first query may have run before the write: a later poll brings the result.
  ASSERT_TRUE(tickUntil(waitTimers, 3s, [&] { return screen.messenger->currentText() == "Scan successful!"; }));
  EXPECT_EQ(screen.messenger->currentIcon()->glyph, SnackIcon::success().glyph);
  // Success closes the page by itself. After a failure it stays open, as the tests below expect.
  EXPECT_FALSE(screen.routeShown());
}

TEST_F(ScanDocumentPageFlow, SignedOutAtTheShutterSaysSoAndIsReadyAgain) {
  Screen screen;
  ScanDocumentPage* page = open(screen);
  *uid = std::nullopt;
  // The user went away after the page was ready, so the sign-in has to be checked at the shutter
  // and not just on opening. The check comes before any request: the upload service must not have
  // been asked.
  click(page->bottomBar()->shutter());
  ASSERT_TRUE(spinUntil([&] { return screen.messenger->currentText() == "Please sign in first"; }));
  EXPECT_EQ(screen.messenger->currentIcon()->glyph, SnackIcon::failure().glyph);
  EXPECT_EQ(page->state(), State::ready);
  EXPECT_TRUE(service.requests().isEmpty());
  EXPECT_TRUE(screen.routeShown());
}

TEST_F(ScanDocumentPageFlow, NoTextWithin45SecondsFailsAndStaysOpenInReady) {
  Screen screen;
  ScanDocumentPage* page = open(screen);
  grantUpload(QStringLiteral("gs://b/users/u1/scans/never.jpg"));
  click(page->bottomBar()->shutter());
  ASSERT_TRUE(spinUntil([&] { return page->state() == State::ocr; }));
  // The clock moves a second at a time while no query of the wait is out.
  for (int second = 1; second <= 45; ++second) {
    // One active timer means that the wait is between two polls. In round 45 the state is checked
    // with 44 seconds gone and must still be recognising; the advance that follows makes it 45 and
    // ends the wait.
    ASSERT_TRUE(spinUntil([&] { return waitTimers.activeCount() == 1; })) << second;
    EXPECT_EQ(page->state(), State::ocr);
    waitTimers.advance(1s);
  }
  ASSERT_TRUE(spinUntil([&] { return page->state() == State::ready; }));
  EXPECT_TRUE(screen.messenger->currentText().startsWith("Scan failed: "));
  EXPECT_TRUE(screen.messenger->currentText().contains("OCR timed out"));
  EXPECT_EQ(screen.messenger->currentIcon()->glyph, SnackIcon::failure().glyph);
  EXPECT_TRUE(screen.routeShown());
}

TEST_F(ScanDocumentPageFlow, ClosedDuringAStepDropsItsOutcomeSilently) {
  struct Case {
    const char* name;
    State closeIn;
  };
  for (const Case& c : {Case{"capturing", State::capturing}, Case{"uploading", State::uploading},
                        Case{"recognising", State::ocr}}) {
    SCOPED_TRACE(c.name);
    Screen screen;
    ScanDocumentPage* page = open(screen);
    // The page may be deleted while the checks below still run, so they ask this guard before they
    // touch it.
    const QPointer<ScanDocumentPage> guard(page);
    holdPictures();
    const QString gsUri = QStringLiteral("gs://b/users/u1/scans/gone-%1.jpg").arg(QString::fromLatin1(c.name));
    if (c.closeIn != State::capturing) grantUpload(gsUri);  // the capturing case never uploads
    click(page->bottomBar()->shutter());
    if (c.closeIn != State::capturing) releasePictures();
    ASSERT_TRUE(spinUntil([&] { return page->state() == c.closeIn; }));
    scan_route::maybePop(page);
    // The picture arrives only after the page was told to close, which is the case under test. In
    // the other rounds the camera was let go before, so that the page could reach the later step.
    if (c.closeIn == State::capturing) releasePictures();
    if (c.closeIn == State::ocr) writeResult(gsUri, QStringLiteral("r-gone"));
    // The 600 here is longer than the grant's delay of 300, so the answer to an upload under way
    // comes back inside this window. A page that still exists must stay in the step it was closed
    // in.
    EXPECT_TRUE(holdsFor(600, [&] { return screen.messenger->currentText().isEmpty() && (!guard || guard->state() == c.closeIn); }));
    // The step under way ends on its own (the wait for the text with the result written above).
    EXPECT_TRUE(tickUntil(waitTimers, 3s, [] { return detachedTasksUnderWay() == 0; }));
  }
}

}  // namespace scan_document_page_test
