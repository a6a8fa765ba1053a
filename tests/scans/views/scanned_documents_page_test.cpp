// The scanned-documents list page offscreen over the document-database emulator: the search over
// the live list, the empty, failed and signed-out states, the pages it opens, and the change of the
// signed-in user.
#include <gtest/gtest.h>

#include <QTest>

#include "base/time/app_clock.h"
#include "cloud/firestore/fs_paths.h"
#include "scans/views/scan_detail_page.h"
#include "scans/views/scan_document_page.h"
#include "scans/views/scan_document_row.h"
#include "scans/views/scan_route.h"
#include "scans/views/scan_views_support.h"
#include "scans/views/scan_widgets.h"
#include "scans/views/scanned_documents_empty_state.h"
#include "scans/views/scanned_documents_list.h"
#include "scans/views/scanned_documents_page.h"
#include "support/emulator_client_fixture.h"
#include "support/log_capture.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_search_field.h"
#include "ui/kv/kv_text_field.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace scanned_documents_page_test {

using namespace scan_views_test;

namespace {

// Late enough in the local day that detection times a few minutes back still fall on the same
// date: 180 seconds earlier is 16:27, so the rows share one day group.
const QDateTime kNow(QDate(2025, 3, 7), QTime(16, 30), Qt::LocalTime);

// Runs the page against the emulator with a fixed clock. Who is signed in is held twice: `uid`
// answers when the page asks, `users` tells it of a change, and signIn() keeps the two in step.
class ScannedDocumentsPageTest : public EmulatorClientFixture {
 protected:
  void SetUp() override {
    EmulatorClientFixture::SetUp();
    // A fatal failure in the base only returns from the base's own SetUp, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    AppClock::setNowForTesting([] { return kNow; });
  }
  void TearDown() override {
    // The clock override is static and would carry over into later tests of the same process.
    // googletest calls TearDown even after a fatal failure in SetUp, so this may run with no
    // override set.
    AppClock::setNowForTesting({});
    EmulatorClientFixture::TearDown();
  }

  // The window owns the page as its child, so tests must not delete it. Host declares `storage`
  // before `window`, so the window and the page go first and the storage client outlives them.
  ScannedDocumentsPage* open(Host& host) {
    ScannedDocumentsPage::Services services;
    services.repo.http = http.get();
    services.repo.db = db.get();
    services.repo.storage = host.storage.client.get();
    // Copies the shared pointer, not the user: each call reads the present value, so a later
    // signIn() is seen, and the box lives as long as the callback does.
    services.repo.currentUid = [uid = uid] { return *uid; };
    services.userChanges = users.stream();
    auto* page = new ScannedDocumentsPage(std::move(services), &host.window);
    page->setGeometry(host.window.rect());
    page->show();
    return page;
  }

  void writeResult(const QString& id, const QDateTime& detectedAt, const QString& text,
                   const QString& owner = QStringLiteral("u1")) {
    const DocMap metadata{{"ownerUid", owner}, {"detectedAt", detectedAt.toUTC()}};
    runTask(FsPaths::extractedText(*db).doc(id).set(
        DocMap{{"file", QStringLiteral("gs://b/users/%1/scans/%2.jpg").arg(owner, id)}, {"text", text}, {"metadata", metadata}}));
  }

  void signIn(const std::optional<QString>& who) {
    *uid = who;
    // Sent after the box is set, so a listener that asks for the current user while handling the
    // change gets the new one.
    users.add(who);
  }

  // Gives an empty result both when there is no list and when the list has no rows. That makes it
  // fit for polling before the first answer, but a test that must tell the two apart has to check
  // list() as well.
  static QStringList rowTitles(const ScannedDocumentsPage* page) {
    QStringList out;
    if (!page->list()) return out;
    for (ScanDocumentRow* row : page->list()->rows()) out << row->titleView()->text();
    return out;
  }
  static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

  std::shared_ptr<std::optional<QString>> uid = std::make_shared<std::optional<QString>>(QStringLiteral("u1"));
  StreamController<std::optional<QString>> users;
};

}  // namespace

TEST_F(ScannedDocumentsPageTest, SearchNarrowsTheLatestListWithoutAskingTheCloud) {
  writeResult("a", kNow.addSecs(-60), "Referral abc\nTooth 16");
  writeResult("b", kNow.addSecs(-120), "Consent form");
  writeResult("c", kNow.addSecs(-180), "Health declaration");
  Host host;
  ScannedDocumentsPage* page = open(host);
  // No event loop has run since open(), so no answer can have arrived yet.
  EXPECT_EQ(page->view(), ScannedDocumentsPage::View::waiting);
  EXPECT_TRUE(page->spinner());
  // The list holds its rows as soon as it is made and shows on a later pass of the event loop (a
  // widget added to a shown layout is shown then): the user types into it once it shows.
  ASSERT_TRUE(spinUntil([&] { return rowTitles(page).size() == 3 && page->list()->isVisible(); }));
  EXPECT_EQ(page->appBar()->shownEyebrow(), "DOCUMENTS");
  EXPECT_EQ(page->appBar()->titleLabel()->text(), "Scanned documents");
  EXPECT_EQ(page->list()->countLine()->text(), "3 documents \u00B7 newest first");
  EXPECT_EQ(page->list()->groupLabels(), QStringList{"-- TODAY"});
  // Taken once the list is up, and compared again at the end: any request made by a search in
  // between would raise the count.
  const int asked = requests;

  struct Case {
    QString query;
    QStringList titles;
    QString count;
  };
  // The query without a match comes first, so the next case shows that the search starts from the
  // full list and not from the last narrowed one. " ABC " finds "Referral abc": outer blanks and
  // letter case don't count, and a query of blanks alone filters nothing.
  const Case cases[] = {
      {"nothing like it", {}, "0 documents \u00B7 newest first"},
      {"   ", {"Referral abc", "Consent form", "Health declaration"}, "3 documents \u00B7 newest first"},
      {" ABC ", {"Referral abc"}, "1 document \u00B7 newest first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.toStdString());
    page->setQuery(c.query);
    // Still the list with its search field, never the empty state.
    EXPECT_EQ(page->view(), ScannedDocumentsPage::View::list);
    ASSERT_TRUE(page->list());
    EXPECT_FALSE(page->emptyState());
    // The field keeps the query as given, blanks included; only the matching ignores them.
    EXPECT_EQ(page->list()->searchField()->editor()->text(), c.query);
    EXPECT_EQ(rowTitles(page), c.titles);
    EXPECT_EQ(page->list()->countLine()->text(), c.count);
    // A day group left without rows loses its label too.
    EXPECT_EQ(page->list()->groupLabels().size(), c.titles.isEmpty() ? 0 : 1);
  }

  // Typed into the field, then cleared with its icon: the full list again.
  page->setQuery(QString());
  KvSearchField* const field = page->list()->searchField();
  // Both letters go to the same editor, one after the other, so the field must survive the change
  // of query that the first one causes.
  QTest::keyClicks(field->editor(), QStringLiteral("zz"));
  EXPECT_EQ(page->query(), "zz");
  EXPECT_EQ(page->list()->searchField(), field) << "the field typed into stays, with its caret";
  EXPECT_TRUE(rowTitles(page).isEmpty());
  ASSERT_TRUE(page->list()->searchField()->clearIcon()->isVisible());
  click(page->list()->searchField()->clearIcon());
  EXPECT_EQ(page->query(), "");
  EXPECT_EQ(rowTitles(page).size(), 3);
  EXPECT_EQ(page->list()->countLine()->text(), "3 documents \u00B7 newest first");
  EXPECT_EQ(requests, asked);
}

TEST_F(ScannedDocumentsPageTest, AFailingWatchLooksEmptyAndLogsOnceARebuild) {
  // Denied before the page opens, so that the first answer of its watch is already the failure.
  runTask(emulator->setRules(kDenyAll));
  LogCapture log;
  Host host;
  ScannedDocumentsPage* page = open(host);
  ASSERT_TRUE(spinUntil([&] { return page->watchFailed(); }));
  EXPECT_EQ(page->view(), ScannedDocumentsPage::View::empty);
  ASSERT_TRUE(page->emptyState());
  EXPECT_EQ(page->emptyState()->titleView()->text(), "No scans yet");
  EXPECT_EQ(page->emptyState()->button()->props().label, "Scan a document");
  EXPECT_TRUE(page->fab());
  const QString prefix = ScannedDocumentsPage::kQueryFailedPrefix;
  EXPECT_EQ(prefix, "Scanned documents query failed: ");
  EXPECT_EQ(log.startingWith(prefix).size(), 1);
  // A repeated line would come from a later pass of the event loop, so the count has to hold for a
  // while and not just at this moment.
  EXPECT_TRUE(holdsFor(300, [&] { return log.startingWith(prefix).size() == 1; }));
  // Made again (here for a change of language): one more line.
  QEvent change(QEvent::LanguageChange);
  // sendEvent() delivers before it returns, so the second line can be counted straight away, and
  // the event may live on the stack.
  QCoreApplication::sendEvent(page, &change);
  EXPECT_EQ(log.startingWith(prefix).size(), 2);
  EXPECT_TRUE(page->emptyState());
}

// The user is cleared before the page exists, so there is no change to announce: the page has to
// find this out by asking, and shows it without a wait.
TEST_F(ScannedDocumentsPageTest, SignedOutSaysSoWithoutTheButton) {
  *uid = std::nullopt;
  Host host;
  ScannedDocumentsPage* page = open(host);
  EXPECT_EQ(page->view(), ScannedDocumentsPage::View::signedOut);
  ASSERT_TRUE(page->signedOutMessage());
  EXPECT_EQ(static_cast<KvLabel*>(page->signedOutMessage())->text(), "Please sign in first");
  EXPECT_FALSE(page->fab());
  EXPECT_FALSE(page->list());
  EXPECT_FALSE(page->emptyState());
}

TEST_F(ScannedDocumentsPageTest, TheButtonsOpenTheCapturePageAndARowItsDetailPage) {
  Host host;
  ScannedDocumentsPage* page = open(host);
  ASSERT_TRUE(spinUntil([&] { return page->view() == ScannedDocumentsPage::View::empty; }));
  EXPECT_EQ(page->fab()->props().label, "Scan");
  EXPECT_EQ(page->fab()->props().color, AppTheme::of(page).colorScheme.primary);
  // The button stands at the lower end corner, over the body.
  EXPECT_GT(page->fab()->geometry().center().x(), page->width() / 2);
  EXPECT_GT(page->fab()->geometry().center().y(), page->height() / 2);

  const auto captureShown = [&] { return host.routeShown(ScanDocumentPage::kRouteName); };
  // Call it only while the capture page is open, as the route is used unchecked. It waits until
  // the route is gone altogether, so the next captureShown can only be met by a newly opened page.
  const auto closeCapture = [&] {
    scan_route::maybePop(host.route(ScanDocumentPage::kRouteName)->content());
    return spinUntil([&] { return !host.route(ScanDocumentPage::kRouteName); });
  };
  click(page->emptyState()->button());
  ASSERT_TRUE(spinUntil(captureShown));
  ASSERT_TRUE(closeCapture());
  click(page->fab());
  ASSERT_TRUE(spinUntil(captureShown));
  ASSERT_TRUE(closeCapture());

  // Written while the page is open: the live watch has to turn the empty state into a list by
  // itself.
  writeResult("a", kNow.addSecs(-60), "Referral");
  ASSERT_TRUE(spinUntil([&] { return rowTitles(page) == QStringList{"Referral"}; }));
  ScanDocumentRow* row = page->list()->rows().first();
  click(row->card());
  ASSERT_TRUE(spinUntil([&] { return host.routeShown(ScanDetailPage::kRouteName); }));
  // Gives null if the route holds another kind of page, hence the assertion before it is used.
  auto* detail = qobject_cast<ScanDetailPage*>(host.route(ScanDetailPage::kRouteName)->content());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->appBar()->titleLabel()->text(), "Referral");
  EXPECT_FALSE(host.route(ScanDocumentPage::kRouteName));
}

TEST_F(ScannedDocumentsPageTest, AnotherUserOrSignOutDropsTheListAndSearchAtOnce) {
  writeResult("mine", kNow.addSecs(-60), "Mine");
  // Already stored when u1's list loads, so the exact match on "Mine" below also shows that
  // another owner's documents stay out.
  writeResult("theirs", kNow.addSecs(-60), "Theirs", QStringLiteral("u2"));
  Host host;
  ScannedDocumentsPage* page = open(host);
  ASSERT_TRUE(spinUntil([&] { return rowTitles(page) == QStringList{"Mine"}; }));
  // "mi" matches "Mine" but not "Theirs": if the search outlived the change of user, the wait for
  // u2's row would never end well.
  page->setQuery(QStringLiteral("mi"));

  // The checks that follow run with no pass of the event loop between, so the page must drop
  // everything while it handles the change itself.
  signIn(QStringLiteral("u2"));
  // Nothing of u1 is left on screen, before u2's list has come.
  EXPECT_EQ(page->view(), ScannedDocumentsPage::View::waiting);
  EXPECT_TRUE(page->documents().isEmpty());
  EXPECT_FALSE(page->list());
  EXPECT_TRUE(page->query().isEmpty());
  ASSERT_TRUE(spinUntil([&] { return rowTitles(page) == QStringList{"Theirs"}; }));
  EXPECT_TRUE(page->list()->searchField()->editor()->text().isEmpty());

  signIn(std::nullopt);
  EXPECT_EQ(page->view(), ScannedDocumentsPage::View::signedOut);
  EXPECT_TRUE(page->documents().isEmpty());
  EXPECT_FALSE(page->list());
  EXPECT_FALSE(page->fab());
  // A late answer of the dropped watch changes nothing.
  writeResult("late", kNow, "Theirs later", QStringLiteral("u2"));
  // The new document belongs to u2, whose watch was the last one open. Its answer would arrive
  // through the event loop, so the signed-out view is watched for 300 ms.
  EXPECT_TRUE(holdsFor(300, [&] { return page->view() == ScannedDocumentsPage::View::signedOut; }));
}

}  // namespace scanned_documents_page_test
