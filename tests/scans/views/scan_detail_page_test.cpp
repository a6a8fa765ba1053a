// The scan detail page offscreen: its app bar, both tabs, the copy and save actions, the more
// sheet, and the picture from the storage fake.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "base/time/app_clock.h"
#include "scans/scan_format_utils.h"
#include "scans/views/scan_detail_page.h"
#include "scans/views/scan_image_viewer_page.h"
#include "scans/views/scan_picture.h"
#include "scans/views/scan_route.h"
#include "scans/views/scan_widgets.h"
#include "scans/views/scan_views_support.h"
#include "ui/kv/kv_label.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace scan_detail_page_test {

using namespace scan_views_test;

namespace {

// Drives the scan detail page with simulated clicks and reads back the state of its widgets. Each
// page test builds a Host, opens a page on a document made of a few fields, and then looks at the
// page, at the routes opened over it and at the message shown. Clicks take effect before the call
// returns, while messages and pictures come later through the event loop, so the tests spin until
// they arrive. Two tests need no page: they check the cleaning of error texts and the icon font.
class ScanDetailPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixed to the day of the detection time used in the eyebrow test, so that 09:30 on that day
    // is shown as TODAY.
    AppClock::setNowForTesting([] { return QDateTime(QDate(2025, 3, 7), QTime(16, 30), Qt::LocalTime); });
  }
  void TearDown() override { AppClock::setNowForTesting({}); }

  ScanDetailPage* open(Host& host, DocMap data) {
    // The page gets its repository options from the host, so its pictures are fetched from that
    // host's storage fake and can be counted there.
    return ScanDetailPage::open(&host.window, document(std::move(data)), host.repoOptions());
  }
  static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
};

DocMap fields(const QString& text, const QString& file) {
  DocMap data{{"text", text}};
  // An empty name leaves the key out altogether, so the document has no file field rather than an
  // empty one.
  if (!file.isEmpty()) data.insert("file", file);
  return data;
}

}  // namespace

TEST_F(ScanDetailPageTest, APictureWithoutTextOffersThePictureButNoCopy) {
  Host host;
  ScanDetailPage* page = open(host, fields(QString(), QString::fromLatin1(kPictureUri)));
  ScanDetailButton* copy = page->bottomBar()->copyButton();
  // With no text the button is disabled and also looks it: faded to 0.55 and without its shadow.
  // The copy test checks the opposite state, 1.0 with a shadow.
  EXPECT_FALSE(copy->isEnabled());
  EXPECT_DOUBLE_EQ(copy->drawOpacity(), 0.55);
  EXPECT_FALSE(copy->hasShadow());

  const QLabel* text = page->textBody()->textView();
  // The placeholder is set in italics to tell it from recognised text, and it does not make the
  // copy button available.
  EXPECT_EQ(text->text(), "(no text recognized)");
  EXPECT_TRUE(text->font().italic());

  ScanThumbnailPeek* peek = page->textBody()->peek();
  EXPECT_TRUE(peek->isTappable());
  EXPECT_EQ(peek->shownFileName(), "page.jpg");
  // The tap goes to the card inside the peek, found by its object name; renaming that object would
  // make findChild return null here.
  click(peek->findChild<ScanCard*>(QStringLiteral("scanPeek")));
  ASSERT_TRUE(host.routeShown(ScanImageViewerPage::kRouteName));
  // The cast gives null if the route holds some other widget, so the assertion below guards the
  // calls on the viewer.
  auto* viewer = qobject_cast<ScanImageViewerPage*>(host.route(ScanImageViewerPage::kRouteName)->content());
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->appBar()->titleLabel()->text(), "page.jpg");
}

TEST_F(ScanDetailPageTest, ADocumentWithoutAPictureHasNothingToOpen) {
  Host host;
  ScanDetailPage* page = open(host, fields("Tooth 16: caries", QString()));
  ScanThumbnailPeek* peek = page->textBody()->peek();
  EXPECT_FALSE(peek->isTappable());
  // A dash stands where the file name would be.
  EXPECT_EQ(peek->shownFileName(), "\u2014");
  // The click is made although the peek is not tappable, to show that it really opens no viewer.
  click(peek->findChild<ScanCard*>(QStringLiteral("scanPeek")));
  EXPECT_FALSE(host.route(ScanImageViewerPage::kRouteName));

  click(page->tabRow()->imageTab());
  // The lines below call through this pointer, so the test has to stop here if the tab did not
  // build its body.
  ASSERT_TRUE(page->imageBody());
  EXPECT_EQ(page->tab(), ScanDetailPage::Tab::image);
  EXPECT_TRUE(page->tabRow()->imageTab()->isSelected());
  EXPECT_TRUE(page->imageBody()->unsupportedIcon());
  EXPECT_FALSE(page->imageBody()->picture());
  EXPECT_FALSE(page->imageBody()->openButton()->isEnabled());
  EXPECT_DOUBLE_EQ(page->imageBody()->openButton()->drawOpacity(), 0.5);
  // Saving does not depend on a picture, so it stays available while the open button is disabled.
  EXPECT_TRUE(page->imageBody()->saveButton()->isEnabled());
  // Without a picture address the image tab must not ask the storage for anything.
  EXPECT_EQ(host.storage.fake.requests().size(), 0);
}

TEST_F(ScanDetailPageTest, CopyPutsTheTextOnTheClipboardAndSaysSoWhileThePageIsShown) {
  Host host;
  // Spaces only: still a text to copy; the title falls back to the file name.
  ScanDetailPage* page = open(host, fields("   ", QString::fromLatin1(kPictureUri)));
  EXPECT_EQ(page->appBar()->titleLabel()->text(), "page.jpg");
  ScanDetailButton* copy = page->bottomBar()->copyButton();
  ASSERT_TRUE(copy->isEnabled());
  EXPECT_TRUE(copy->hasShadow());
  EXPECT_DOUBLE_EQ(copy->drawOpacity(), 1.0);
  click(copy);
  // The text is on the clipboard as soon as the click returns; only the message has to be waited
  // for.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "   ");
  EXPECT_TRUE(spinUntil([&] { return host.messenger->currentText() == "Copied to clipboard"; }));

  // Closed before the message would come: the text is copied, nothing is said.
  Host other;
  ScanDetailPage* closing = open(other, fields("Second text", QString()));
  click(closing->bottomBar()->copyButton());
  scan_route::maybePop(closing);
  // This differs from the three spaces copied above, so a clipboard left over from the first half
  // could not pass.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Second text");
  // That nothing comes can only be watched for a while, here 300 ms of running the event loop.
  EXPECT_TRUE(holdsFor(300, [&] { return other.messenger->currentText().isEmpty(); }));
}

TEST_F(ScanDetailPageTest, EveryJournalControlSaysComingSoonAndTheSheetClosesFirst) {
  struct Case {
    const char* name;
    // The host is passed along because the sheet is a route of its own, found through the host and
    // not through the page.
    std::function<void(ScanDetailPage*, Host&)> press;
  };
  const Case cases[] = {
      {"bottom bar", [](ScanDetailPage* page, Host&) { click(page->bottomBar()->saveButton()); }},
      {"image tab",
       [](ScanDetailPage* page, Host&) {
         page->setTab(ScanDetailPage::Tab::image);
         click(page->imageBody()->saveButton());
       }},
      {"more sheet",
       [](ScanDetailPage* page, Host& host) {
         click(page->bottomBar()->moreButton());
         ModalOverlay* sheet = host.route(ScanMoreButton::kSheetName);
         // Inside the lambda a failed assertion leaves only the lambda; the loop below still runs
         // its own checks for the row.
         ASSERT_TRUE(sheet);
         auto* entry = sheet->findChild<ScanDetailButton*>(QString::fromLatin1(ScanMoreButton::kEntryName));
         ASSERT_TRUE(entry);
         EXPECT_EQ(entry->label(), "Save to journal");
         click(entry);
         // Checked straight after the click, before the message is waited for: the sheet object
         // still exists while it closes, but the host no longer counts it as a route.
         EXPECT_TRUE(sheet->isClosing());
         EXPECT_FALSE(host.route(ScanMoreButton::kSheetName));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host for each row, so that the message of the row before cannot satisfy the wait.
    Host host;
    ScanDetailPage* page = open(host, fields("text", QString::fromLatin1(kPictureUri)));
    c.press(page, host);
    EXPECT_TRUE(spinUntil([&] { return host.messenger->currentText() == "Coming soon"; }));
    // Only the sheet may close; the detail page itself has to stay.
    EXPECT_TRUE(host.routeShown(ScanDetailPage::kRouteName));
  }
}

TEST_F(ScanDetailPageTest, EyebrowBadgeAndWordsFollowTheDocumentAndLanguage) {
  QStringList words;
  for (int i = 0; i < 120; ++i) words << QStringLiteral("ord");
  const QDateTime nineThirty(QDate(2025, 3, 7), QTime(9, 30), Qt::LocalTime);
  // The page count is the length of this list, so two empty maps are enough for 2 PAGES.
  const DocList twoPages{DocMap{}, DocMap{}};
  struct Case {
    const char* language;
    DocMap data;
    QString eyebrow, badge, stats;
  };
  // The first row has a detection time and two pages. The second has neither, so its eyebrow
  // starts at the page count, taken as 1, and a dash replaces the language. Both lack a confidence
  // and still show 95%, the same figure that 0.95 gives in the Swedish row.
  const Case cases[] = {
      {"en",
       DocMap{{"text", "a b c"},
              {"metadata", DocMap{{"detectedAt", nineThirty}}},
              {"fullTextAnnotation", DocMap{{"pages", twoPages}}},
              {"language", "en"}},
       "TODAY \u00B7 09:30 \u00B7 2 PAGES", "OCR \u00B7 95% CONFIDENCE", "3 words \u00B7 EN"},
      {"en", DocMap{{"text", "a b"}}, "1 PAGE", "OCR \u00B7 95% CONFIDENCE", "2 words \u00B7 \u2014"},
      {"sv", DocMap{{"text", words.join(' ')}, {"confidence", 0.95}, {"language", "sv"}}, "1 SIDA",
       "OCR \u00B7 95% S\u00C4KERHET", "120 ord \u00B7 SV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eyebrow.toStdString());
    // The language is set when the host is built, before the page opens; a change on an open page
    // has its own test below.
    Host host(QString::fromLatin1(c.language));
    ScanDetailPage* page = open(host, c.data);
    EXPECT_EQ(page->appBar()->shownEyebrow(), c.eyebrow);
    EXPECT_EQ(page->textBody()->badgeText(), c.badge);
    EXPECT_EQ(page->textBody()->statsText(), c.stats);
  }
}

TEST_F(ScanDetailPageTest, TheImageTabShowsASpinnerThenThePictureOrWhyItFailed) {
  Host host;
  ScanDetailPage* page = open(host, fields("text", QString::fromLatin1(kPictureUri)));
  page->setTab(ScanDetailPage::Tab::image);
  ScanPictureView* picture = page->imageBody()->picture();
  ASSERT_TRUE(picture);
  // Read before the event loop runs again, so the answer of the storage cannot have arrived yet.
  EXPECT_EQ(picture->state(), ScanPictureView::State::loading);
  // Waits for the end of loading rather than for success, so a failed load shows up in the next
  // line at once instead of as a timeout.
  ASSERT_TRUE(spinUntil([&] { return picture->state() != ScanPictureView::State::loading; }));
  EXPECT_EQ(picture->state(), ScanPictureView::State::shown);
  EXPECT_EQ(picture->image().size(), QSize(400, 300));
  EXPECT_TRUE(page->imageBody()->openButton()->isEnabled());

  ScanDetailPage* missing = open(host, fields("text", QString::fromLatin1(kMissingUri)));
  missing->setTab(ScanDetailPage::Tab::image);
  // The label is there before the load has failed, and becoming visible is the sign that it has.
  const QLabel* failure = missing->imageBody()->failureLabel();
  ASSERT_TRUE(spinUntil([&] { return failure->isVisible(); }));
  EXPECT_TRUE(failure->text().startsWith("Failed to load image: ")) << failure->text().toStdString();
  // The reason is not fixed word for word, but some text has to follow the prefix.
  EXPECT_GT(failure->text().size(), QStringLiteral("Failed to load image: ").size());
  EXPECT_FALSE(missing->imageBody()->picture()->isVisible());
}

TEST(ScanViews, ErrorTextsLoseTheQueriesOfTheirAddresses) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Each address loses what follows its path, up to the next space: ?alt=media&token=SECRET goes
  // and the word failed stays. The second row shows that fragments go too and that every address
  // in a text is handled; a text without one is unchanged.
  const Case cases[] = {
      {"GET https://h.example/v0/b/x/o/a.jpg?alt=media&token=SECRET failed",
       "GET https://h.example/v0/b/x/o/a.jpg failed"},
      {"at http://127.0.0.1:9/p#frag and https://a/b?c=d", "at http://127.0.0.1:9/p and https://a/b"},
      {"No object exists at the desired reference.", "No object exists at the desired reference."},
  };
  for (const Case& c : cases) EXPECT_EQ(scan_route::withoutUrlQueries(QString::fromUtf8(c.in)), c.out);
}

TEST(ScanViews, EveryIconOfTheScanScreensIsInTheFont) {
  const SymbolIcon icons[] = {scan_icons::back,     scan_icons::textSnippet, scan_icons::image,
                              scan_icons::verified, scan_icons::document,    scan_icons::zoomIn,
                              scan_icons::imageNotSupported, scan_icons::brokenImage, scan_icons::openInFull,
                              scan_icons::download, scan_icons::copy,        scan_icons::folder,
                              scan_icons::more,     scan_icons::share,       scan_icons::pinch};
  // A failure prints the code point in hex, since the loop has no name for the icon.
  for (const SymbolIcon& icon : icons) EXPECT_TRUE(material_symbols::hasGlyph(icon)) << std::hex << static_cast<unsigned>(icon.codePoint);
}

// The recognised text is shown as it came (markup characters and line breaks included), at a line
// height of 1.65.
TEST_F(ScanDetailPageTest, TheTextKeepsItsCharactersAndBreaksAtItsLineHeight) {
  Host host;
  // Put into a rich-text label unescaped, <b> would vanish as a tag and the line break would
  // collapse into a space.
  const QString recognised = QStringLiteral("Tooth 16: <b>caries</b> & 2 < 3\nSecond line");
  ScanDetailPage* page = open(host, fields(recognised, QString()));
  const QLabel* text = page->textBody()->textView();
  QTextDocument shown;
  // The label holds HTML, so it is parsed again and compared as plain text, which undoes the
  // escaping and gives what the reader sees.
  shown.setHtml(text->text());
  EXPECT_EQ(shown.toPlainText(), recognised);
  const QTextBlockFormat format = shown.begin().blockFormat();
  EXPECT_EQ(format.lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
  // A proportional line height is given in percent, so 165 stands for 1.65.
  EXPECT_DOUBLE_EQ(format.lineHeight(), 165);
}

// A change of language while the detail page and the viewer over it are open: their bars, tabs
// and hints follow it.
TEST_F(ScanDetailPageTest, TheDetailPageAndTheViewerFollowALiveChangeOfLanguage) {
  Host host;
  ScanDetailPage* page = open(host, fields("Referral", QString::fromLatin1(kPictureUri)));
  ScanImageViewerPage* viewer =
      ScanImageViewerPage::open(&host.window, QString::fromLatin1(kPictureUri), QString(), host.repoOptions());
  const std::shared_ptr<const AppLocalizations> sv = lookupAppLocalizations(QStringLiteral("sv"));
  // The new texts have to be in place before the event, because the widgets look them up while
  // handling it.
  AppLocalizationsScope::install(&host.window, sv);
  QEvent change(QEvent::LanguageChange);
  // sendEvent delivers at once and QWidget hands a language change on to its children, so the
  // checks can follow without spinning.
  QCoreApplication::sendEvent(&host.window, &change);
  EXPECT_EQ(page->bottomBar()->copyButton()->label(), sv->scans_copyText());
  EXPECT_EQ(page->bottomBar()->saveButton()->label(), sv->scans_saveToJournal());
  // Built only to work out the expected eyebrow; like the open document it has no pages and no
  // detection time.
  const ScannedDocumentRef shown = document(fields("Referral", {}));
  EXPECT_EQ(page->appBar()->eyebrowLabel()->text(),
            scan_format_utils::scanEyebrowFor(*sv, shown->pageCount(), shown->detectedAt()));
  ASSERT_TRUE(page->textBody());
  EXPECT_EQ(viewer->appBar()->eyebrowLabel()->text(), sv->scans_originalImage());
  // Here the title is a translated text, unlike the page.jpg of the viewer opened from the peek,
  // so it has to follow the language as well.
  EXPECT_EQ(viewer->appBar()->titleLabel()->text(), sv->scans_imageTitle());
  EXPECT_EQ(viewer->hint()->text(), sv->scans_pinchHint());
  // If both languages had the same words, the checks above would pass without any change having
  // happened.
  EXPECT_NE(sv->scans_copyText(), lookupAppLocalizations(QStringLiteral("en"))->scans_copyText());
}

}  // namespace scan_detail_page_test
