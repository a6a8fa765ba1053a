// The scan detail page (both tabs), the image viewer, the library tab (at 1119 and 1120 px) and the
// capture page in each of its states, in a real window on an X server, for a look by eye, in the
// light and the dark theme and in Arabic from right to left. The picture comes from the storage
// fake; the capture page has a scripted camera and upload peers that never answer, so that each
// step stays on screen. scripts/lib/scans_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "base/time/app_clock.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/http/authed_http.h"
#include "scans/views/scan_capture_widgets.h"
#include "scans/views/scan_detail_page.h"
#include "scans/views/scan_document_page.h"
#include "scans/views/scan_library_page.h"
#include "scans/views/scan_library_widgets.h"
#include "scans/views/scan_image_viewer_page.h"
#include "scans/views/scan_picture.h"
#include "scans/views/scan_route.h"
#include "support/async_test.h"
#include "support/fake_timers.h"
#include "support/loopback_http_server.h"
#include "support/scripted_camera.h"
#include "support/storage_test_env.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace scans_gallery {

namespace {

// The sample content of one language. The text becomes that of the detail page's document and of
// the first library document; the locale picks the translations and also fills the detail
// document's language field.
struct Texts {
  QString locale;
  QString text;
};
const Texts kEnglish{QStringLiteral("en"),
                     QStringLiteral("Patient intake form\nName: ____________\nAllergies: penicillin\n"
                                    "Current medication: none\nLast visit: 2024-11-02\n\nSigned at reception.")};
const Texts kArabic{QStringLiteral("ar"), QStringLiteral("استمارة المريض\nالحساسية: البنسلين\nالأدوية الحالية: لا شيء")};

// A page photo: paper on a dark desk with a few lines of "text".
QByteArray pagePhoto() {
  QImage image(900, 1200, QImage::Format_RGB32);
  image.fill(QColor(60, 52, 46));
  QPainter p(&image);
  p.fillRect(QRect(90, 80, 720, 1040), QColor(245, 242, 235));
  p.setPen(QPen(QColor(70, 70, 80), 6));
  // Draws 14 strokes, at y = 180 to 960, with lengths that vary but are the same on every run. At
  // y = 180, 6660 % 500 is 160, so the stroke is 260 long and ends at x = 410. The longest
  // possible one ends at 749, inside the paper's edge at 810.
  for (int y = 180; y < 1000; y += 60) p.drawLine(150, y, 150 + (y * 37 % 500) + 100, y);
  // Ends the painting before the image is encoded; the painter would otherwise stay active on it
  // until the function returns.
  p.end();
  QByteArray bytes;
  // The buffer writes straight into bytes, so the encoded picture is there to return without a
  // further copy step.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return bytes;
}

struct Gallery {
  // Declared before the window and so destroyed after it: the page inside the window was given a
  // raw pointer to this environment's client.
  StorageTestEnv storage;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  ScanDetailPage* page = nullptr;

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    // The object has to be stored under the same path as the document's file address below, and
    // before the page opens and may ask for it.
    storage.fake.putObject(storage.bucket(), "users/u1/scans/intake.jpg", pagePhoto(), "image/jpeg");
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    window->setGeometry(0, 0, 1280, gallery::windowHeight(900));
    new SnackMessenger(window.get());
    // Two empty maps are enough to make this a document of two pages.
    const DocList pages{DocMap{}, DocMap{}};
    // The detection time is 09:30 on the day of the run, so the date in the pictures changes from
    // day to day.
    DocMap data{{QStringLiteral("text"), x.text},
                {QStringLiteral("file"), QStringLiteral("gs://test-bucket/users/u1/scans/intake.jpg")},
                {QStringLiteral("confidence"), 0.93},
                {QStringLiteral("language"), x.locale},
                {QStringLiteral("fullTextAnnotation"), DocMap{{QStringLiteral("pages"), pages}}},
                {QStringLiteral("metadata"),
                 DocMap{{QStringLiteral("detectedAt"), QDateTime(QDate::currentDate(), QTime(9, 30))}}}};
    ScansRepo::Options options;
    options.storage = storage.client.get();
    page = ScanDetailPage::open(window.get(), std::make_shared<const ScannedDocument>(QStringLiteral("d"), data),
                                options);
  }

  // Gives the image viewer, which main() opens later, the same storage client as the detail page.
  // The pointer is borrowed, so the options are good only while this gallery lives.
  ScansRepo::Options options() const {
    ScansRepo::Options o;
    o.storage = storage.client.get();
    return o;
  }
};

// Makes seven documents, d0 to d6, nine hours apart and counted back from the real time, so d6 is
// 54 hours old and the list spans several days. The four texts repeat: d4 has the text of d0
// again, and d3 has none. main() later selects d1, which is the one with two pages.
ScannedDocumentList libraryDocuments(const Texts& x) {
  const QDateTime now = QDateTime::currentDateTime();
  const QStringList texts{x.text, QStringLiteral("Referral to orthodontics\nPatient: 12 years\nCrowding, lower arch"),
                          QStringLiteral("Consent form"), QString()};
  ScannedDocumentList list;
  for (int i = 0; i < 7; ++i) {
    // All documents point to the one stored photo, so whichever is selected has a picture to load.
    DocMap data{{QStringLiteral("text"), texts[i % texts.size()]},
                {QStringLiteral("file"), QStringLiteral("gs://test-bucket/users/u1/scans/intake.jpg")},
                {QStringLiteral("metadata"), DocMap{{QStringLiteral("detectedAt"), now.addSecs(-i * 9 * 3600)}}}};
    if (i == 1) data.insert(QStringLiteral("fullTextAnnotation"), DocMap{{QStringLiteral("pages"), DocList{DocMap{}, DocMap{}}}});
    list.append(std::make_shared<const ScannedDocument>(QStringLiteral("d%1").arg(i), std::move(data)));
  }
  return list;
}

// The library tab alone in a window of the given width.
struct LibraryGallery {
  // Declared first so that it outlives the window, whose page holds a raw pointer to the storage
  // client.
  StorageTestEnv storage;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  StreamController<std::optional<QString>> users;
  StreamController<ScannedDocumentList> results;
  ScanLibraryPage* page = nullptr;

  LibraryGallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction, int width) {
    storage.fake.putObject(storage.bucket(), "users/u1/scans/intake.jpg", pagePhoto(), "image/jpeg");
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    window->setGeometry(0, 0, width, 900);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, AppTheme::forBrightness(brightness).scaffoldBackground);
    window->setPalette(palette);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    ScanLibraryPage::Services services;
    services.repo.storage = storage.client.get();
    services.repo.currentUid = [] { return std::optional<QString>(QStringLiteral("u1")); };
    services.userChanges = users.stream();
    const Stream<ScannedDocumentList> list = results.stream();
    // Returns the same stream on each call. It is held by value, as the local variable is gone
    // once the constructor ends.
    services.watch = [list] { return std::optional<Stream<ScannedDocumentList>>(list); };
    page = new ScanLibraryPage(std::move(services), window.get());
    layout->addWidget(page);
    new SnackMessenger(window.get());
    results.add(libraryDocuments(x));
  }
};

// showEach() takes a gallery type, and the gallery types share a constructor of three arguments,
// so the width has to be part of the type. LibraryAt<1119> and LibraryAt<1120> differ in nothing
// else.
template <int Width>
struct LibraryAt : LibraryGallery {
  LibraryAt(const Texts& x, Brightness brightness, Qt::LayoutDirection direction)
      : LibraryGallery(x, brightness, direction, Width) {}
};

// The capture page over a black window, with a scripted camera and peers that hold each step.
struct CaptureGallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  scripted_camera::ScriptedFacility cameras;
  // The three peers of an upload, in the order they are used: service hands out the upload
  // address, target takes the picture, and database records the document and is then asked for its
  // text. main() queues their answers.
  LoopbackHttpServer service;
  LoopbackHttpServer target;
  LoopbackHttpServer database;
  // rest holds a raw pointer to http, and db one to rest. This order of declaration destroys db
  // first and http last, so neither pointer outlasts its target within the chain.
  std::unique_ptr<AuthedHttp> http;
  std::unique_ptr<FirestoreRestClient> rest;
  std::unique_ptr<FsDatabase> db;
  // The one source of timers for both the database and the repo that open() sets up.
  FakeTimers timers;
  ScanDocumentPage* page = nullptr;

  CaptureGallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    window->setGeometry(0, 0, 430, 900);
    new SnackMessenger(window.get());
    http = std::make_unique<AuthedHttp>(AuthedHttp::Options{
        [](bool) -> Task<std::optional<QString>> { co_return std::nullopt; },
        []() -> Task<std::optional<QString>> { co_return std::nullopt; }, {}, std::chrono::seconds(30)});
    FirestoreRestClient::Options restOptions;
    restOptions.http = http.get();
    restOptions.projectId = [] { return QStringLiteral("gallery"); };
    // Asks the loopback server for its address at each call. The callback captures this, so the
    // gallery must not be moved once built.
    restOptions.baseUrl = [this] { return database.url(QStringLiteral("/v1/")).toString(); };
    rest = std::make_unique<FirestoreRestClient>(std::move(restOptions));
    db = std::make_unique<FsDatabase>(FsDatabase::Options{rest.get(), std::chrono::seconds(600), timers.factory()});
  }

  // Opens a new capture page over the window with services built afresh, as they are moved into
  // the page. main() calls it three times per look, and page then refers to the latest one. The
  // earlier page has to be closed first.
  ScanDocumentPage* open(CameraFacility* facility) {
    ScanDocumentPage::Services services;
    // The upload goes to target, a plain HTTP server on the loopback address, which this option
    // lets through.
    services.repo.allowLoopbackHttpUploads = true;
    services.repo.http = http.get();
    services.repo.db = db.get();
    services.repo.currentUid = [] { return std::optional<QString>(QStringLiteral("u1")); };
    services.repo.signedUploadServiceUrl = service.url(QStringLiteral("/"));
    services.repo.timers = timers.factory();
    services.cameras = facility;
    page = ScanDocumentPage::open(window.get(), std::move(services));
    return page;
  }
};

}  // namespace

// Runs three sets of looks, for the detail page, the library and the capture page. A failure in
// one set doesn't keep the next from running; it only turns the exit code to 1. Without a picture
// folder the program ends with 2 before any window is made.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "scans_gallery");
  if (!pictures) return 2;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& g, const auto& v) {
    const QString look = QString::fromLatin1(v.name);
    // The route fades in: wait for it to stand.
    spinUntil([&] { return !g.page->graphicsEffect(); }, 5000);
    bool shot = gallery::shoot(*pictures, QStringLiteral("scan-detail-text-%1").arg(look));
    g.page->setTab(ScanDetailPage::Tab::image);
    ScanPictureView* picture = g.page->imageBody()->picture();
    spinUntil([&] { return picture->state() != ScanPictureView::State::loading; }, 20000);
    shot &= gallery::shoot(*pictures, QStringLiteral("scan-detail-image-%1").arg(look));
    ScanImageViewerPage* viewer = ScanImageViewerPage::open(
        g.page, QStringLiteral("gs://test-bucket/users/u1/scans/intake.jpg"), QStringLiteral("intake.jpg"), g.options());
    // Two things run on their own here, the loading of the picture and the fade of the route, and
    // the picture is taken only after both.
    spinUntil([&] { return viewer->picture()->state() != ScanPictureView::State::loading && !viewer->graphicsEffect(); },
              20000);
    shot &= gallery::shoot(*pictures, QStringLiteral("scan-viewer-%1").arg(look));
    return shot;
  });
  const auto each = gallery::looks(kEnglish, kArabic);
  // The narrower width gets a single picture. Only the run at 1120 selects a document and works
  // with detail().
  bool library = gallery::showEach<LibraryAt<1119>>(each, [&](LibraryGallery& g, const auto& v) {
    return gallery::shoot(*pictures, QStringLiteral("scan-library-1119-%1").arg(QString::fromLatin1(v.name)));
  });
  // With &= the second width is run even when the first has failed.
  library &= gallery::showEach<LibraryAt<1120>>(each, [&](LibraryGallery& g, const auto& v) {
    const QString look = QString::fromLatin1(v.name);
    bool shot = gallery::shoot(*pictures, QStringLiteral("scan-library-1120-%1").arg(look));
    g.page->select(QStringLiteral("d1"));
    g.page->detail()->setSegment(QStringLiteral("image"));
    // picture() can still be null just after the change of segment, so it is tested first, and it
    // is fetched again at each poll rather than kept.
    spinUntil([&] { return g.page->detail()->picture() && g.page->detail()->picture()->state() != ScanPictureView::State::loading; }, 20000);
    shot &= gallery::shoot(*pictures, QStringLiteral("scan-library-1120-image-%1").arg(look));
    // None of the sample texts contains these words in either language, so the search leaves the
    // list without a match.
    g.page->setSearchText(QStringLiteral(" no such words "));
    shot &= gallery::shoot(*pictures, QStringLiteral("scan-library-1120-nomatch-%1").arg(look));
    return shot;
  });

  using State = ScanDocumentPage::CaptureState;
  // Each look opens the page three times in one window: with the host's cameras, with the scripted
  // camera as far as the upload, and once more as far as the wait for the text. Each step is held
  // by a peer or a gate while its picture is taken.
  const bool capture = gallery::showEach<CaptureGallery>(each, [&](CaptureGallery& g, const auto& v) {
    const QString look = QString::fromLatin1(v.name);
    // The host's facility: no camera here.
    ScanDocumentPage* page = g.open(&CameraFacility::host());
    // Taken with no wait after opening, because the next spinUntil() lets the page move on from
    // its warming state to unavailable.
    bool shot = gallery::shoot(*pictures, QStringLiteral("scan-capture-warming-%1").arg(look));
    spinUntil([&] { return page->state() == State::unavailable && !page->graphicsEffect(); }, 5000);
    shot &= gallery::shoot(*pictures, QStringLiteral("scan-capture-unavailable-%1").arg(look));
    scan_route::maybePop(page);
    // Waits until the closed route has left the window, so that the next page doesn't open over
    // one that is still going away. The old page pointer isn't used again before it is reassigned.
    spinUntil([&] { return !ModalOverlay::find(g.window.get(), QString::fromLatin1(ScanDocumentPage::kRouteName)); }, 5000);

    page = g.open(&g.cameras);
    spinUntil([&] { return page->state() == State::ready && !page->graphicsEffect(); }, 5000);
    shot &= gallery::shoot(*pictures, QStringLiteral("scan-capture-ready-%1").arg(look));
    // The scripted camera holds its capture until this promise is finished. It has to be in place
    // before captureAndUpload(), or the page could be past the capturing state by the time of the
    // picture.
    g.cameras.log->gate = std::make_shared<QPromise<void>>();
    g.cameras.log->gate->start();
    page->captureAndUpload();
    {
      // The shutter's change to busy has run its course before the picture.
      ScanCaptureShutterButton* shutter = page->bottomBar()->shutter();
      // Null if the shutter has no such animation; the wait then rests on isBusy() alone.
      const QVariantAnimation* change = shutter->findChild<QVariantAnimation*>();
      spinUntil([&] { return shutter->isBusy() && (!change || change->state() == QAbstractAnimation::Stopped); },
                5000);
    }
    shot &= gallery::shoot(*pictures, QStringLiteral("scan-capture-capturing-%1").arg(look));
    // The upload service never answers: the upload step stays.
    ScriptedResponse silent;
    silent.silent = true;
    // Queued while the capture is still held, so the silent answer is ready when the released page
    // sends its request.
    g.service.enqueue(silent);
    // Releases the capture; the page goes on to the upload and stays there.
    g.cameras.log->gate->finish();
    spinUntil([&] { return page->state() == State::uploading; }, 5000);
    shot &= gallery::shoot(*pictures, QStringLiteral("scan-capture-uploading-%1").arg(look));
    scan_route::maybePop(page);
    spinUntil([&] { return !ModalOverlay::find(g.window.get(), QString::fromLatin1(ScanDocumentPage::kRouteName)); }, 5000);

    // Uploaded and recorded; the database never answers the wait for the text.
    page = g.open(&g.cameras);
    // Drops the finished promise of the round before, so that this capture isn't held and runs on
    // to the upload.
    g.cameras.log->gate.reset();
    spinUntil([&] { return page->state() == State::ready && !page->graphicsEffect(); }, 5000);
    // All answers are queued before the capture starts. This one sends the page on to target: %1
    // becomes the address of its /put path.
    g.service.enqueue(ScriptedResponse::json(
        200, QStringLiteral(R"({"uploadUrl":"%1","gsUri":"gs://b/users/u1/scans/g.jpg"})")
                 .arg(g.target.url(QStringLiteral("/put")).toString())
                 .toUtf8()));
    g.target.enqueue(ScriptedResponse{200, {}, {}});
    // The database answers in queue order: the first reply confirms the record, and the silent one
    // after it keeps the page waiting for the text. Swapped, the page would not get past the
    // recording.
    g.database.enqueue(ScriptedResponse::json(200, R"({"name":"projects/gallery/databases/(default)/documents/x","fields":{}})"));
    g.database.enqueue(silent);
    page->captureAndUpload();
    // The longer limit covers the capture and the exchanges with all three servers.
    spinUntil([&] { return page->state() == State::ocr; }, 10000);
    shot &= gallery::shoot(*pictures, QStringLiteral("scan-capture-ocr-%1").arg(look));
    return shot;
  });
  return ok && library && capture ? 0 : 1;
}

}  // namespace scans_gallery
