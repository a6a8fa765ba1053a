// The hosted form's QR image and printable page read back as a reader would (zbarimg, poppler),
// and a whole run: over the stand-ins of the form services, and over a scripted server where a
// step fails.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTimeZone>

#include "base/errors/argument_error.h"
#include "cloud/auth/cloud_auth.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/storage/storage_rest.h"
#include "forms/default_health_declaration.h"
#include "forms/form_qr_service.h"
#include "support/emulator_client_fixture.h"
#include "support/identity_harness.h"
#include "support/loopback_http_server.h"
#include "support/qr_read_back.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace form_qr_service_test {

using namespace Qt::StringLiterals;
using namespace qr_read_back;

namespace {

// Gives the exception's message, so that tables can compare failures as text. An action that does
// not throw yields a text of its own, which then fails the comparison instead of passing
// unnoticed.
QString failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return u"(no failure)"_s;
}

// Pads with ASCII letters, so characters and bytes are the same number. The start is 26 characters
// long; a smaller length gives just that.
QString longAddress(int length) {
  QString address = u"https://forms.example.com/"_s;
  while (address.size() < length) address += u'a';
  return address;
}

// The page and its code in a render at `dpi`, the page's size in pixels beside it.
struct RenderedPage {
  QImage image;
  double pxPerPt = 0;
};

// A PDF point is 1/72 inch, so the default 144 dpi makes 2 pixels a point. The tests divide by
// pxPerPt to measure in points whatever the resolution.
RenderedPage render(const QByteArray& pdf, const Folder& folder, int dpi = 144) {
  return RenderedPage{renderPage(folder.write(u"page.pdf"_s, pdf), folder, dpi), dpi / 72.0};
}

}  // namespace

TEST(FormQrImage, DecodesToTheAddressAtLevelMInTheSmallestVersionOnWhiteWithAQuietZone) {
  struct Case {
    QString address;
    int modules;  // the smallest version at level M for the address's bytes
  };
  // A QR code of version v is 17 + 4v modules wide: 25 for version 2, 33 for 4, 41 for 6. At level
  // M version 5 holds 84 bytes and version 6 holds 106, so 100 bytes need version 6.
  const Case cases[] = {
      {u"https://f.example/x"_s, 25},                           // 19 bytes: version 2
      {u"https://forms.example.com/sv/ä/"_s + QString(20, u'k'), 33},  // 52 bytes (ä takes two): version 4
      {longAddress(100), 41},                                   // version 6
  };
  Folder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.toStdString());
    const QByteArray png = FormQrService::buildQrPngBytes(c.address);
    QImage image;
    ASSERT_TRUE(image.loadFromData(png, "PNG"));
    EXPECT_EQ(image.size(), QSize(512, 512));
    EXPECT_EQ(decode(folder.write(u"qr.png"_s, png)), c.address);

    const QRect box = darkBox(image);
    const MeasuredCode code = measure(image, box);
    EXPECT_EQ(code.modules, c.modules);
    EXPECT_EQ(code.level, Level::M);
    // The 512 pixels span the code and four light modules on either side. With 25 modules that is
    // 512 / 33 = 15.5 pixels each, so the code starts near pixel 62; as the unit is not whole,
    // edges may be a pixel off.
    const double unit = 512.0 / (c.modules + 8);
    EXPECT_NEAR(box.left(), 4 * unit, 1) << "four light modules before the code";
    EXPECT_NEAR(box.top(), 4 * unit, 1);
    // QRect::right() is the last column inside the box and 511 the last of the image, so their
    // difference is the number of light columns.
    EXPECT_NEAR(511 - box.right(), 4 * unit, 1) << "and after it";
    EXPECT_NEAR(511 - box.bottom(), 4 * unit, 1);

    // Black modules on opaque white: nothing else anywhere, so any ground behind leaves it as it is.
    int other = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        // Adds 1 for a pixel that is not fully opaque, or is neither pure black nor pure white, so
        // a single grey pixel from smoothing fails the test.
        other += qAlpha(p) != 255 || ((p & 0xFFFFFF) != 0 && (p & 0xFFFFFF) != 0xFFFFFF);
      }
    EXPECT_EQ(other, 0);
    // If the light parts were transparent, the black ground would show through and swallow the
    // code's edge.
    QImage overBlack(512, 512, QImage::Format_RGB32);
    overBlack.fill(Qt::black);
    // The painter is a temporary that ends with this statement, so the drawing is finished before
    // decode reads the image.
    QPainter(&overBlack).drawImage(0, 0, image);
    EXPECT_EQ(decode(overBlack, folder), c.address) << "laid over a dark ground";
  }
}

TEST(FormQrImage, AnAddressWithLettersBeyondAsciiReadsBackTheSameInAReader) {
  Folder folder;
  // A QR code's bytes do not say by themselves which encoding they are in, so a reader may guess
  // wrongly on letters of two bytes. Such letters stand here in the path and in the host, with a
  // plain ASCII address for comparison.
  for (const QString& address : {u"https://forms.example.com/sv/ä/"_s, u"https://example.se/sjukvård/hälsa"_s,
                                 u"https://форма.example/анкета"_s, u"https://f.example/x"_s}) {
    SCOPED_TRACE(address.toStdString());
    EXPECT_EQ(decodeAsReaderShowsIt(folder.write(u"qr.png"_s, FormQrService::buildQrPngBytes(address))), address);
  }
}

TEST(FormQrImage, AnAddressThatMakesNoCodeFailsClearly) {
  const PdfTheme theme;
  // The largest QR code holds 2953 bytes at level L and fewer at M, so 3000 fit neither the page
  // nor the image. The messages end in empty quotes: the long address is not repeated.
  const std::pair<QString, QString> cases[] = {
      {QString(), u"Invalid argument (text): A QR code needs some text: \"\""_s},
      {longAddress(3000), u"Invalid argument (text): Too long for a QR code (3000 bytes): \"\""_s},
  };
  for (const auto& [address, message] : cases) {
    SCOPED_TRACE(address.size());
    EXPECT_EQ(failureOf([&] { FormQrService::buildQrPngBytes(address); }), message);
    EXPECT_EQ(failureOf([&] { FormQrService::buildPrintableQrPdfBytes(u"Title"_s, address, theme); }), message);
  }
  // Three blanks would make a valid code if they were encoded as they are.
  EXPECT_EQ(failureOf([&] { FormQrService::buildPrintableQrPdfBytes(u"Title"_s, u"   "_s, theme); }),
            u"Invalid argument (text): A QR code needs some text: \"\""_s)
      << "the address is trimmed first";
}

TEST(FormQrPage, OneA4PageWithTheTrimmedTitleCentredAboveTheCode) {
  const PdfTheme theme = runTask(pdf_fonts::loadPdfTheme());
  const QString address = u"https://forms.stand-in.invalid/sv/0b7c9e1a-5d43-4f11-9a0e-2c6f8d1b3e57"_s;
  Folder folder;
  // Both texts have blanks and a newline around them; the address decoded below must come back
  // without them.
  const QByteArray pdf =
      FormQrService::buildPrintableQrPdfBytes(u"  Scan me and fill in health declaration form \n"_s, u" "_s + address + u"\n"_s, theme);
  const QString path = folder.write(u"qr.pdf"_s, pdf);
  EXPECT_EQ(pdfPages(path), 1);
  EXPECT_TRUE(pdfInfo(path).contains(u"(A4)"_s)) << pdfInfo(path).toStdString();
  // Ligatures (the "fi" of "fill") read back as their letters.
  EXPECT_EQ(pdfText(path).normalized(QString::NormalizationForm_KC), u"Scan me and fill in health declaration form"_s);

  const RenderedPage page = render(pdf, folder);
  EXPECT_EQ(decode(page.image, folder), address);
  const double centreX = page.image.width() / 2.0;
  const double centreY = page.image.height() / 2.0;
  // The code: the lowest 200 points of ink; the title: the ink above it.
  const int inkBottom = darkBox(page.image).bottom();
  // Looks 204 points up from the lowest ink: the code's 200 and 4 to spare. That is less than the
  // gap of 16, so the title stays out, and darkBox then shrinks the strip to the code itself.
  const int codeTop = static_cast<int>(inkBottom - 204 * page.pxPerPt);
  const QRect code = darkBox(page.image, QRect(0, codeTop, page.image.width(), inkBottom - codeTop + 1));
  const QRect title = darkBox(page.image, QRect(0, 0, page.image.width(), code.top() - 1));
  // An empty box would make the measurements below meaningless, so the test stops here.
  ASSERT_FALSE(code.isEmpty());
  ASSERT_FALSE(title.isEmpty());
  EXPECT_NEAR(code.width() / page.pxPerPt, 200, 1.5);
  EXPECT_NEAR(code.height() / page.pxPerPt, 200, 1.5);
  EXPECT_NEAR(code.center().x(), centreX, 2);
  // The slack is 2 points, 4 pixels here, wider than for the code: letters have uneven space at
  // their sides, so the ink of a centred line can sit slightly off centre.
  EXPECT_NEAR(title.center().x(), centreX, 2 * page.pxPerPt) << "the title is centred too";
  EXPECT_GT((code.top() - title.bottom()) / page.pxPerPt, 16) << "the gap lies between them";
  // The middle between the title's upper ink and the code's lower edge. The ink does not fill the
  // title's line, hence the 6 points of slack.
  EXPECT_NEAR((title.top() + code.bottom()) / 2.0, centreY, 6 * page.pxPerPt) << "the column is centred down the page";
  // The page uses level L where the image uses M, so one address can give codes of different
  // versions in the two.
  EXPECT_EQ(measure(page.image, code).level, Level::L);
}

TEST(FormQrPage, ABlankTitleLeavesTheGapAndTheCode) {
  const PdfTheme theme = runTask(pdf_fonts::loadPdfTheme());
  Folder folder;
  for (const QString& title : {QString(), u"  \t "_s}) {
    SCOPED_TRACE(title.size());
    const QByteArray pdf = FormQrService::buildPrintableQrPdfBytes(title, u"https://f.example/x"_s, theme);
    EXPECT_EQ(pdfText(folder.write(u"blank.pdf"_s, pdf)), QString());
    const RenderedPage page = render(pdf, folder);
    // With no title the code is the only ink, so the box of the whole page is the code's. On an A4
    // height of 841.89 points the column starts at (841.89 - 216) / 2 = 312.9; after the gap of 16
    // the code's middle lies at 428.9, which is 8 below 420.9.
    const QRect code = darkBox(page.image);
    EXPECT_EQ(decode(page.image, folder), u"https://f.example/x"_s);
    EXPECT_NEAR(code.width() / page.pxPerPt, 200, 1.5);
    // The 216 point column (gap and code) is centred: the code sits 8 points below the middle.
    EXPECT_NEAR(code.center().y() / page.pxPerPt, 841.89 / 2 + 8, 1.5);
    EXPECT_NEAR(code.center().x() / page.pxPerPt, 595.28 / 2, 1.5);
  }
}

// A run over a scripted form service (so that a step can fail) and the document-database emulator.
class FormQrRunFailures : public EmulatorClientFixture {
 protected:
  // Sends the two form services' calls to the scripted server and the documents to the emulator.
  // The options point into the fixture, so the repo must not outlive the test.
  FormsRepo repo() {
    FormsRepo::Options o;
    o.http = &services;
    // The fixed clinic matches the clinics/c1 paths that the test writes and reads.
    o.currentClinicId = [] { return std::optional<QString>(u"c1"_s); };
    o.database = db.get();
    o.rest = rest.get();
    o.createFormUrl = server.url(u"/createform/"_s);
    o.uploadQrUrl = server.url(u"/uploadqr/"_s);
    return FormsRepo(o);
  }

  LoopbackHttpServer server;
  // Both token callbacks give nothing and the address check says no to each URL, so these runs
  // need no signed-in user.
  AuthedHttp services{AuthedHttp::Options{[](bool) -> Task<std::optional<QString>> { co_return std::nullopt; },
                                          []() -> Task<std::optional<QString>> { co_return std::nullopt; },
                                          [](const QUrl&) { return false; }}};
};

TEST_F(FormQrRunFailures, AFailedStepStopsTheRunAndLeavesThePreviousForm) {
  FormsRepo forms = repo();
  FormQrService service(forms, [] { return u"sv-SE"_s; });
  // A fixed moment in 2023, earlier than the creation time of a form recorded now.
  const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
  runTask(owner->setDocument(u"clinics/c1/forms/old"_s,
                             DocMap{{"formUrl", "https://f/old"}, {"qrCodeUrl", "https://q/old"}, {"createdAt", t0}}));
  const ClinicFormRecord previous{u"https://f/old"_s, u"https://q/old"_s};
  // The address goes into the JSON unescaped, so it must hold no quote or backslash. The id is f1
  // each time, the document looked for after each run.
  const auto created = [](const QString& formUrl) {
    return ScriptedResponse::json(200, "{\"formId\":\"f1\",\"formUrl\":\"" + formUrl.toUtf8() + "\"}");
  };

  struct Case {
    const char* name;
    std::vector<ScriptedResponse> answers;
    QString failure;
    int requests;  // how far the run got
  };
  const Case cases[] = {
      {"createform fails", {ScriptedResponse::json(500, "boom")}, u"Cloud Run returned 500: boom"_s, 1},
      {"the address makes no QR code",
       {created(longAddress(3000).mid(8))},
       u"Invalid argument (text): Too long for a QR code (3000 bytes): \"\""_s,
       1},
      {"uploadqr fails",
       {created(u"forms.example.com/f1"_s), ScriptedResponse::json(500, "full")},
       u"uploadQr failed: 500 full"_s,
       2},
  };
  // The server keeps the requests of all cases, so the expected count adds up: 1, 2, then 4.
  int asked = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case queues as many answers as it makes requests, so none is left over for the next
    // case.
    for (const ScriptedResponse& answer : c.answers) server.enqueue(answer);
    EXPECT_EQ(failureOf([&] { runTask(service.createFormAndQr(buildDefaultEuHealthDeclarationTemplate())); }), c.failure);
    asked += c.requests;
    EXPECT_EQ(server.requests().size(), asked) << "nothing after the failed step";
    // The third case fails at the upload with the form already created, so a missing document
    // shows that recording comes after the upload.
    EXPECT_EQ(runTask(owner->getDocument(u"clinics/c1/forms/f1"_s)), std::nullopt) << "nothing recorded";
    EXPECT_EQ(runTask(service.fetchLatestFormForCurrentClinic()), previous);
  }
}

// End to end: the stand-ins of the two services in the Functions emulator, the storage peer and
// the document-database emulator, for a user of the Auth emulator.
class FormQrRunStandIns : public EmulatorClientFixture {
 protected:
  void SetUp() override {
    EmulatorClientFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function; without this check the
    // set-up would go on without what the base provides.
    if (HasFatalFailure()) return;
    const auto authority = IdentityHarness::emulatorAuthority();
    if (!authority) {
      FAIL() << IdentityHarness::missingEmulatorMessage().toStdString();
    }
    const auto& emulators = CloudEndpoints::instance().emulators();
    // Missing peers fail the test rather than skip it, so a run without them cannot pass for a
    // good one.
    if (!emulators.functions || !emulators.storage) {
      FAIL() << "the Functions emulator and the storage peer are needed: run through scripts/lib/with_peers.sh";
    }
    identity = std::make_unique<IdentityHarness>(*authority);
    // A new address for each run keeps the account from clashing with one left in the Auth
    // emulator.
    const QString email = IdentityHarness::uniqueEmail();
    uid = identity->createVerifiedUser(email, u"pw-123456"_s);
    runTask(CloudAuth::signInWithEmailPassword(email, u"pw-123456"_s));
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when SetUp failed, and identity is then still null. Signing
    // out matters because the sign-in is shared state that the next test would inherit.
    if (identity) runTask(CloudAuth::signOut());
    EmulatorClientFixture::TearDown();
  }

  std::unique_ptr<IdentityHarness> identity;
  QString uid;
};

TEST_F(FormQrRunStandIns, TheStoredImageLeadsToTheFormAndTheClinicRecordsBothAddresses) {
  // Only the database is set. The HTTP client, the clinic and the service addresses keep their
  // defaults, unlike in the scripted runs.
  FormsRepo::Options o;
  o.database = db.get();
  FormsRepo forms(o);
  FormQrService service(forms, [] { return u"de"_s; });
  const GeneratedFormQr generated = runTask(service.createFormAndQr(buildDefaultEuHealthDeclarationTemplate()));
  // The service is given German, which the form does not have, and the address comes out under
  // /sv/, the form's default language.
  EXPECT_TRUE(generated.formUrl.startsWith(u"https://forms.stand-in.invalid/sv/"_s)) << generated.formUrl.toStdString();

  const auto latest = runTask(service.fetchLatestFormForCurrentClinic());
  // The parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(latest, (ClinicFormRecord{generated.formUrl, generated.qrCodeUrl}));

  // The last part of the form's address is its id, which together with the user's id gives the
  // place of the stored image.
  const QString formId = generated.formUrl.section(u'/', -1);
  const QByteArray png = runTask(StorageRest::instance().getData(FormsRepo::qrStoragePathFor(uid, formId)));
  QImage image;
  ASSERT_TRUE(image.loadFromData(png, "PNG"));
  EXPECT_EQ(image.size(), QSize(512, 512));
  Folder folder;
  // The image as stored, not one built again here, must lead to the address that the run returned.
  EXPECT_EQ(decode(folder.write(u"stored.png"_s, png)), generated.formUrl);
}

}  // namespace form_qr_service_test
