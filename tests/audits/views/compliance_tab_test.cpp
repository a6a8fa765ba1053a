// The compliance tab offscreen: its parts from reports made by the engine, and the whole tab over
// the real repository (document-database emulator, storage fake, the loopback analytics gateway
// whose claims-* clinics answer) on a fixed clock. A small host gives the clinic id, the claims
// figures and the audit-report action, as the analytics page will.
#include "audits/views/compliance_tab.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

#include <QCoroFuture>
#include <QPromise>
#include <algorithm>
#include <QTest>

#include "audits/compliance_engine.h"
#include "audits/compliance_repo.h"
#include "audits/views/compliance_tab_views.h"
#include "audits/views/compliance_texts.h"
#include "base/time/app_clock.h"
#include "cloud/analytics_gateway/mcp_big_query_client.h"
#include "cloud/firestore/fs_paths.h"
#include "cloud/storage/storage_miss_cache.h"
#include "engine/plugin_channels.h"
#include "support/async_test.h"
#include "support/channel_fakes.h"
#include "support/emulator_client_fixture.h"
#include "support/mcp_gateway_peer.h"
#include "support/storage_test_env.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/widgets/app_messenger.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace compliance_tab_test {

namespace {

// The parts tests evaluate at exactly this moment and the fixture counts its starts from it. The
// export test expects the file name to carry 20250307, so the shifted starts must stay on this
// day.
const QDateTime kNow(QDate(2025, 3, 7), QTime(10, 0), Qt::LocalTime);

// A report whose score is exactly `score`: one passing item weighing `score`, one failing item
// weighing the rest.
ComplianceReport reportScoring(int score) {
  // The two weights add up to 100, so the share that passes is the score itself: for 80, the
  // passing item weighs 80 and the failing one 20, and the card reads 80/100.
  ComplianceItemDef passing{.id = QStringLiteral("a"), .weight = score};
  ComplianceItemDef failing{.id = QStringLiteral("b"), .weight = 100 - score};
  QList<ComplianceCheckResult> results;
  // An item that would weigh nothing is left out. At 0 the report holds only the failing item, at
  // 100 only the passing one.
  if (score > 0) results << ComplianceCheckResult{.item = passing, .status = ComplianceStatus::pass};
  if (score < 100) results << ComplianceCheckResult{.item = failing, .status = ComplianceStatus::fail};
  return ComplianceReport(results, kNow, true);
}

// Keeps the order in which the card lists its dots, because the test compares the whole list: OK,
// to do, deficiencies, unknown.
QStringList dotTexts(const ComplianceScoreCard& card) {
  QStringList texts;
  for (const ComplianceCountDot* dot : card.countDots()) texts << dot->text();
  return texts;
}

// A card without a button gives the empty string, so a table of cases can write "" where no button
// is expected.
QString buttonText(const ComplianceItemCard* card) {
  return card->attestButton() ? card->attestButton()->props().label : QString();
}

// A window with the English catalogue and a snack-bar host, as the shell gives its pages.
struct Window {
  // The catalogue is installed on the root before any view is made under it, so that views find
  // their English texts by way of their parent. The messenger is a child of the root, which
  // deletes it; `snacks` only points at it.
  Window() {
    AppLocalizationsScope::install(&root, lookupAppLocalizations(QStringLiteral("en")));
    snacks = new SnackMessenger(&root);
    root.resize(900, 1000);
    root.show();
  }
  QWidget root;
  SnackMessenger* snacks;
};

}  // namespace

TEST(ComplianceTabParts, ScoreColourAndCounts) {
  Window window;
  const CompTheme& theme = CompTheme::light();
  struct Case {
    int score;
    QColor colour;
  };
  // Pairs on either side of each border: 80 is the lowest score in the pass colour, 50 the lowest
  // in the warning colour, and 79 and 49 already fall to the colour below.
  const Case cases[] = {{100, theme.pass}, {80, theme.pass}, {79, theme.warn},
                        {50, theme.warn},  {49, theme.fail}, {0, theme.fail}};
  for (const Case& c : cases) {
    // The card has a parent but lives on the stack. It must go before `window` does, as it does
    // here by being declared later; otherwise the root would try to delete it as its child.
    ComplianceScoreCard card({.report = reportScoring(c.score)}, &window.root);
    EXPECT_EQ(card.scoreText(), QString::number(c.score) + QStringLiteral("/100"));
    EXPECT_EQ(card.scoreColor(), c.colour) << c.score;
  }

  // Nothing counted: 0/100 in the fail colour, and the unknown dot is the only one above zero.
  const ComplianceEngine engine;
  // Each catalogue item gets a result with no status set, which counts as unknown. The expected
  // number follows the catalogue's size, so a new item needs no change here.
  QList<ComplianceCheckResult> unknown;
  for (const ComplianceItemDef& item : engine.catalogue()) unknown << ComplianceCheckResult{.item = item};
  ComplianceScoreCard card({.report = ComplianceReport(unknown, kNow, false)}, &window.root);
  EXPECT_EQ(card.scoreText(), QStringLiteral("0/100"));
  EXPECT_EQ(card.scoreColor(), theme.fail);
  EXPECT_EQ(dotTexts(card), QStringList({QStringLiteral("0 OK"), QStringLiteral("0 to do"),
                                         QStringLiteral("0 deficiencies"),
                                         QString::number(unknown.size()) + QStringLiteral(" unknown")}));
  EXPECT_EQ(card.countDots().last()->color(), theme.muted);

  ComplianceScoreCard noUnknown({.report = reportScoring(60)}, &window.root);
  EXPECT_EQ(noUnknown.countDots().size(), 3) << "the unknown dot only when there are any";
}

TEST(ComplianceTabParts, AttestButtonsFollowKindStatusAndDueDate) {
  Window window;
  const ComplianceEngine engine;
  // Keyed by item id. An attestation item with no entry counts as never attested, which is how
  // ps_berattelse and ps_klagomal come to fail below.
  QHash<QString, ComplianceAttestation> attestations;
  // Expiring in five days: a warning; attested today for a year: passing.
  attestations.insert(QStringLiteral("ps_avvikelser"),
                      {kNow.addDays(-360), kNow.addDays(5), std::nullopt});
  attestations.insert(QStringLiteral("ps_lexmaria"), {kNow, kNow.addMonths(12), std::nullopt});
  // The inputs are empty, so the four items looked at below get their status from the attestations
  // and the date alone.
  const ComplianceReport report = engine.evaluate(ComplianceInputs{}, attestations, kNow);

  struct Case {
    const char* id;
    ComplianceStatus status;
    const char* button;
  };
  // The button depends on more than the status: the first two both fail, yet one says "Renew" and
  // the other "Attest". A warning offers the button while the old attestation still runs (here
  // five more days), and a passing item offers none.
  const Case cases[] = {
      {"ps_berattelse", ComplianceStatus::fail, "Renew"},  // never attested, due the next 1 March
      {"ps_klagomal", ComplianceStatus::fail, "Attest"},   // never attested
      {"ps_avvikelser", ComplianceStatus::warn, "Attest"},
      {"ps_lexmaria", ComplianceStatus::pass, ""},
  };
  for (const Case& c : cases) {
    const auto at = std::find_if(report.results().begin(), report.results().end(),
                                 [&](const ComplianceCheckResult& r) { return r.item.id == QLatin1String(c.id); });
    // Ends the test if the id has left the catalogue, before the iterator is dereferenced.
    ASSERT_NE(at, report.results().end()) << c.id;
    ComplianceItemCard card({.result = *at}, &window.root);
    EXPECT_EQ(at->status, c.status) << c.id;
    EXPECT_EQ(buttonText(&card), QString::fromLatin1(c.button)) << c.id;
  }
  // Whatever their status, items of the other kinds are decided by data and not by the user's
  // word, so none of their cards may offer a button.
  for (const ComplianceCheckResult& result : report.results()) {
    if (result.item.kind == ComplianceItemKind::attestation) continue;
    ComplianceItemCard card({.result = result}, &window.root);
    EXPECT_EQ(card.attestButton(), nullptr) << result.item.id.toStdString();
  }

  // Dereferenced below without a check of its own: the table above holds the same id, and its
  // assertion would have ended the test had the item been absent.
  const auto lexMaria = std::find_if(report.results().begin(), report.results().end(),
                                     [](const ComplianceCheckResult& r) { return r.item.id == u"ps_lexmaria"; });
  ComplianceItemCard medium({.result = *lexMaria}, &window.root);
  EXPECT_EQ(medium.legalText(), lexMaria->item.legalReference + QStringLiteral(" · source not fully verified"));
}

TEST(ComplianceTabParts, LabelsInEveryLanguage) {
  struct Case {
    const char* language;
    const char* warn;
    const char* system;
  };
  const Case cases[] = {{"en", "To do", "DizoduRorari system notes"},
                        {"sv", "Att göra", "DizoduRorari-systemnoteringar"},
                        {"uk", "До виконання", "Системні нотатки DizoduRorari"},
                        {"ar", "يتطلب إجراء", "ملاحظات نظام DizoduRorari"}};
  for (const Case& c : cases) {
    // The labels come straight from a catalogue, so no window or installed language is needed. The
    // expected texts are read as UTF-8 because they go beyond Latin-1.
    const auto catalogue = lookupAppLocalizations(QString::fromLatin1(c.language));
    EXPECT_EQ(complianceStatusLabel(catalogue.get(), ComplianceStatus::warn), QString::fromUtf8(c.warn));
    EXPECT_EQ(complianceCategoryLabel(catalogue.get(), ComplianceCategory::system), QString::fromUtf8(c.system));
  }
}

// A view made before it joins its window (as the analytics page's tab switcher makes its tabs)
// takes the application's language, not the last language of the table.
TEST(ComplianceTabParts, ATextForAViewNoLanguageReachesIsInTheApplicationsLanguage) {
  // No parent and no installed catalogue, so the lookup has nothing to climb to and must fall
  // back.
  QWidget orphan;
  const QString language = l10n::catalogueFor(&orphan).localeName();
  ASSERT_FALSE(language.isEmpty());
  EXPECT_EQ(compliance_texts::loading.in(&orphan), compliance_texts::loading.inLanguage(language));
  // On a device set to Arabic the two texts would rightly be the same, so the comparison is made
  // only for other languages.
  if (language != u"ar") {
    EXPECT_NE(compliance_texts::loading.in(&orphan), compliance_texts::loading.inLanguage(QStringLiteral("ar")));
  }
}

// Runs the whole tab over a real repository. Each test steers it through `now` (the clock),
// `failNext` and `gate` (the next evaluation's outcome), and reads `evaluations` to tell a kept
// report from a newly evaluated one. Tabs are made with show() and belong to the fixture.
class ComplianceTabTest : public EmulatorClientFixture {
 protected:
  // One gateway process serves the whole suite. A failed start is only noted here, and SetUp then
  // fails each test with the reason.
  static void SetUpTestSuite() {
    QString whyNot;
    peer = McpGatewayPeer::start(&whyNot).release();
    if (!peer) startFailure = new QString(whyNot);
  }
  static void TearDownTestSuite() {
    delete peer;
    peer = nullptr;
  }

  void SetUp() override {
    EmulatorClientFixture::SetUp();
    // A fatal assertion inside the base's SetUp returns only from that function, so it has to be
    // asked for here before its members are used.
    if (HasFatalFailure()) return;
    if (!peer) { FAIL() << "the gateway peer did not start: " << startFailure->toStdString(); }
    // The kept reports outlive a test; each test starts 11 minutes after the one before, so that
    // none finds a report of an earlier one (also when the tests are repeated in one process).
    static int runs = 0;
    // The counter is static, so it goes on across tests: the first starts at 10:00, the third at
    // 10:22. A kept report is reused for less than ten minutes, which makes eleven the smallest
    // whole step that suffices.
    start = kNow.addSecs(11 * 60 * runs++);
    now = start;
    // The clock reads `now` at each call, so a test moves time by assigning to it. The function
    // holds this fixture, which is why TearDown must take it away again.
    AppClock::setNowForTesting([this] { return now; });
    // The cache is one for the process, so what an earlier test failed to find in storage would
    // otherwise still count as missing here.
    StorageMissCache::instance().clear();
    gateway = std::make_shared<McpBigQueryClient>(McpGatewayPeer::clientOptions(peer->jsonUrl()));
  }
  void TearDown() override {
    // The tabs go first, while the clock, the gateway and the database they may still use are in
    // place. The gateway is absent when SetUp stopped early, hence the check below.
    tabs.clear();
    AppClock::setNowForTesting({});
    if (gateway) gateway->dispose();
    EmulatorClientFixture::TearDown();
  }

  // The tab's stand-in for the Tolbek test: counts the evaluations, fails one on request and holds
  // one until the gate opens.
  Task<bool> tolbekTest() {
    // Counted at the start, before a failure or a wait, so a test can spin until a held evaluation
    // has begun. The count says nothing about evaluations having ended; finishedLoads() does that.
    ++evaluations;
    if (failNext) {
      // Cleared before the throw, so just one evaluation fails and a retry goes through.
      failNext = false;
      throw std::runtime_error("settings unreadable");
    }
    if (gate) {
      QFuture<void> opened = gate->future();
      // The gate is taken by the first evaluation to arrive, and later ones run freely. The test
      // must keep its own pointer to the promise: were this the last one, the reset would destroy
      // it and cancel the future instead of holding it.
      gate.reset();
      co_await opened;
    }
    co_return false;
  }

  ComplianceTab::Seams seams() {
    ComplianceTab::Seams s;
    // Each call makes a new repository over the same database, storage and gateway. The options
    // carry plain pointers to the fixture's clients, so no repository may be used after the
    // fixture is gone.
    s.makeRepo = [this] {
      ComplianceRepo::Options options;
      options.database = db.get();
      options.storage = storage.client.get();
      return std::make_shared<ComplianceRepo>(
          gateway, [this] { return tolbekTest(); }, [] { return LocalJobsStats{}; }, ComplianceEngine(), options);
    };
    s.organizationAccess = [this] { return access.stream(); };
    return s;
  }

  // What the analytics page does: makes the tab with its current values.
  ComplianceTab* show(const QString& clinic, std::optional<ClaimsCacheStats> claims = std::nullopt,
                      ComplianceTab::Seams s = {}) {
    // Only the repository is filled in when missing. A test that needs the organization stream, or
    // replaces another seam beside it, starts from seams().
    if (!s.makeRepo) s.makeRepo = seams().makeRepo;
    auto tab = std::make_unique<ComplianceTab>(clinic, claims, [this] { ++auditReports; }, &window.root, s);
    // The root has no layout here, so the tab takes the root's size once, at this point. A test
    // that wants another size must resize the root before calling show().
    tab->setGeometry(window.root.rect());
    tab->show();
    tabs.push_back(std::move(tab));
    // The pointer stays valid when more tabs are added, since the vector moves only the owning
    // pointers. It ends with leave() or TearDown.
    return tabs.back().get();
  }
  void leave(ComplianceTab* tab) {
    // Destroys the tab, as leaving the page would; the caller's pointer must not be used
    // afterwards.
    std::erase_if(tabs, [tab](const std::unique_ptr<ComplianceTab>& t) { return t.get() == tab; });
  }
  static bool shown(const ComplianceTab* tab) { return tab->phase() == ComplianceTab::Phase::shown; }

  // Reads the stored document directly, so that the tests check what was written and not what the
  // tab says about it.
  FsDocumentRef attestationDoc(const QString& clinic, const QString& id) {
    return FsPaths::complianceAttestations(clinic, *db).doc(id);
  }

  static inline McpGatewayPeer* peer = nullptr;
  static inline QString* startFailure = nullptr;
  StorageTestEnv storage;
  std::shared_ptr<McpBigQueryClient> gateway;
  QDateTime start;
  QDateTime now;
  int evaluations = 0;
  int auditReports = 0;
  bool failNext = false;
  std::shared_ptr<QPromise<void>> gate;
  StreamController<UserOrganizationAccess> access = StreamController<UserOrganizationAccess>::asyncBroadcast();
  Window window;
  // Declared after `window`, so that the tabs are destroyed before the root that is their parent,
  // even if TearDown did not clear them.
  std::vector<std::unique_ptr<ComplianceTab>> tabs;
};

TEST_F(ComplianceTabTest, KeptReportsAreReusedForTenMinutesPerClinic) {
  const QString clinic = QStringLiteral("reuseClinic");
  ComplianceTab* first = show(clinic);
  ASSERT_TRUE(spinUntil([&] { return shown(first); }));
  // Copied, because the report goes with its tab in the next line.
  const QList<ComplianceCheckResult> evaluated = first->shownReport()->results();
  leave(first);

  now = start.addSecs(9 * 60);
  ComplianceTab* back = show(clinic);
  // Checked without spinning the event loop: the kept report must be there as soon as the tab is
  // made. Its time of making, still `start` and not nine minutes later, shows that it is the old
  // one.
  EXPECT_TRUE(shown(back)) << "shown at once";
  EXPECT_EQ(back->shownReport()->results(), evaluated);
  EXPECT_EQ(back->shownReport()->generatedAt(), start);
  EXPECT_EQ(evaluations, 1);
  leave(back);

  // The border itself: at exactly ten minutes the report is already too old, and the tab waits for
  // a new one.
  now = start.addSecs(10 * 60);
  ComplianceTab* later = show(clinic);
  EXPECT_EQ(later->phase(), ComplianceTab::Phase::waiting);
  ASSERT_TRUE(spinUntil([&] { return shown(later); }));
  EXPECT_EQ(evaluations, 2);
  EXPECT_EQ(later->shownReport()->generatedAt(), now);

  // The refresh button evaluates whatever the age of the report.
  later->scoreCard()->refreshButton()->click();
  ASSERT_TRUE(spinUntil([&] { return evaluations == 3 && shown(later); }));

  // A claims cache arriving after none reloads; a new clinic id alone does not.
  later->setInputs(clinic, ClaimsCacheStats{10, 8, 2}, [] {});
  ASSERT_TRUE(spinUntil([&] { return evaluations == 4 && shown(later); }));
  later->setInputs(QStringLiteral("elsewhere"), ClaimsCacheStats{10, 8, 2}, [] {});
  // That nothing happens cannot be waited for, so the count is watched for a while instead.
  EXPECT_TRUE(holdsFor(300, [&] { return evaluations == 4; }));

  // A second clinic keeps its own entry beside the first.
  ComplianceTab* other = show(QStringLiteral("otherClinic"));
  ASSERT_TRUE(spinUntil([&] { return shown(other); }));
  EXPECT_EQ(evaluations, 5);
  // The clock has not moved since the last evaluation for this clinic, so its entry is still fresh
  // and the count stays at 5.
  ComplianceTab* again = show(clinic);
  EXPECT_TRUE(shown(again));
  EXPECT_EQ(evaluations, 5);
  EXPECT_TRUE(ComplianceTab::_lastReportByClinic().contains(QStringLiteral("otherClinic")));
}

TEST_F(ComplianceTabTest, WaitingFailedAndTheBigQueryBanner) {
  gate = std::make_shared<QPromise<void>>();
  gate->start();
  // Needed because the evaluation lets go of `gate` when it begins to wait; through this pointer
  // the test opens it later.
  const std::shared_ptr<QPromise<void>> held = gate;
  failNext = false;
  ComplianceTab* tab = show(QStringLiteral("claims-empty"));
  ASSERT_TRUE(spinUntil([&] { return evaluations == 1; }));
  EXPECT_EQ(tab->phase(), ComplianceTab::Phase::waiting);
  EXPECT_TRUE(tab->plainTexts().contains(QStringLiteral("Checking clinic data…")));
  held->finish();
  ASSERT_TRUE(spinUntil([&] { return shown(tab); }));
  EXPECT_TRUE(tab->shownReport()->bigQueryAvailable());
  EXPECT_EQ(tab->banner(), nullptr);
  tab->scoreCard()->auditReportButton()->click();
  EXPECT_EQ(auditReports, 1);

  failNext = true;
  ComplianceTab* failing = show(QStringLiteral("failing"));
  ASSERT_TRUE(spinUntil([&] { return failing->phase() == ComplianceTab::Phase::failed; }));
  ASSERT_NE(failing->errorCard(), nullptr);
  // When the tests are repeated in one process, the retry below has left an entry in an earlier
  // round. Such an entry is older than `start`, so only one made in this test counts as a mistake.
  const auto kept = ComplianceTab::_lastReportByClinic().constFind(QStringLiteral("failing"));
  EXPECT_TRUE(kept == ComplianceTab::_lastReportByClinic().constEnd() || kept->generatedAt() < start)
      << "a failed evaluation keeps nothing";
  failing->errorCard()->retryButton()->click();
  // The failure was for one evaluation only, so this one ends in a report. Claim statistics that
  // cannot be read do not fail the tab; they bring the banner.
  ASSERT_TRUE(spinUntil([&] { return shown(failing); }));
  ASSERT_NE(failing->banner(), nullptr) << "this clinic's claim statistics cannot be read";
  EXPECT_EQ(failing->banner()->text(),
            QStringLiteral("The clinic's BigQuery data is unavailable — some checks are shown as Unknown."));
}

TEST_F(ComplianceTabTest, AnOlderEvaluationEndingLastDoesNotReplaceTheKeptReport) {
  const QString clinic = QStringLiteral("raceClinic");
  gate = std::make_shared<QPromise<void>>();
  gate->start();
  const std::shared_ptr<QPromise<void>> held = gate;
  ComplianceTab* tab = show(clinic);  // the first evaluation, without the claim figures, waits
  ASSERT_TRUE(spinUntil([&] { return evaluations == 1; }));
  // Figures arriving after none start a second load. The first has already taken the gate, so this
  // one runs past it and ends first.
  tab->setInputs(clinic, ClaimsCacheStats{20, 10, 10}, [] {});
  ASSERT_TRUE(spinUntil([&] { return shown(tab) && tab->finishedLoads() == 1; }));
  const QList<ComplianceCheckResult> withFigures = tab->shownReport()->results();

  held->finish();
  // The older evaluation has now ended as well, which is the moment at which it could wrongly
  // replace the view or the kept report.
  ASSERT_TRUE(spinUntil([&] { return tab->finishedLoads() == 2; }));
  EXPECT_EQ(tab->shownReport()->results(), withFigures) << "the view follows the newest load";
  leave(tab);

  // Opened without figures, so the results with figures can only come from the kept report; the
  // count of 2 confirms that nothing was evaluated again.
  ComplianceTab* back = show(clinic);
  ASSERT_TRUE(shown(back));
  EXPECT_EQ(back->shownReport()->results(), withFigures);
  EXPECT_EQ(evaluations, 2);
}

TEST_F(ComplianceTabTest, AttestingAsksWritesWithTheExpiryAndReloads) {
  const QString clinic = QStringLiteral("attestClinic");
  ComplianceTab* tab = show(clinic);
  ASSERT_TRUE(spinUntil([&] { return shown(tab); }));
  ASSERT_NE(tab->itemCard(QStringLiteral("ps_berattelse")), nullptr);
  EXPECT_EQ(buttonText(tab->itemCard(QStringLiteral("ps_berattelse"))), QStringLiteral("Renew"));
  ComplianceItemCard* card = tab->itemCard(QStringLiteral("ps_avvikelser"));
  ASSERT_NE(card, nullptr);
  // A copy, since the attestation below brings a new report and the card may not outlast it.
  const ComplianceItemDef item = card->result().item;

  // A tap beside the dialog closes it and writes nothing.
  card->attestButton()->click();
  KvModalPage* page = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (page = KvModalPage::find(&window.root)) != nullptr; }));
  EXPECT_EQ(page->titleView()->text(), item.title);
  // A point near the page's corner, outside the dialog's box. The page is gone after this, so
  // `page` is looked up afresh for the second dialog.
  QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(4, 4));
  ASSERT_TRUE(spinUntil([&] { return KvModalPage::find(&window.root) == nullptr; }));
  EXPECT_TRUE(holdsFor(300, [&] { return evaluations == 1; }));
  EXPECT_FALSE(runTask(attestationDoc(clinic, item.id).get()).exists());

  // "Attest" writes, tells the user and shows the new report.
  tab->itemCard(item.id)->attestButton()->click();
  ASSERT_TRUE(spinUntil([&] { return (page = KvModalPage::find(&window.root)) != nullptr; }));
  KvButton* attest = nullptr;
  for (KvButton* b : page->findChildren<KvButton*>())
    if (b->props().label == u"Attest") attest = b;
  ASSERT_NE(attest, nullptr);
  attest->click();
  ASSERT_TRUE(spinUntil([&] { return window.snacks->currentText() == u"Attested and saved."; }));
  // The report stays on screen while it is evaluated again, then the new one takes its place.
  ASSERT_TRUE(spinUntil([&] { return evaluations == 2 && tab->finishedLoads() == 2 && shown(tab); }));
  FsDocumentSnapshot stored = runTask(attestationDoc(clinic, item.id).get());
  // The fixture's clock stands still during the test, so the stored time can be compared exactly.
  EXPECT_EQ(stored.get("attestedAt").toDateTime(), start);
  EXPECT_EQ(stored.get("validUntil").toDateTime(), *ComplianceEngine::expiryFor(item, start));
  EXPECT_EQ(tab->itemCard(item.id)->result().status, ComplianceStatus::pass);
  EXPECT_EQ(tab->itemCard(item.id)->attestButton(), nullptr);
}

TEST_F(ComplianceTabTest, AnAttestationLeavesTheReaderWhereTheyWere) {
  ComplianceTab::Seams s = seams();
  // Answers yes in place of the dialog, so the click on the card's button goes straight on to the
  // write.
  s.confirmAttest = [](QWidget*, ComplianceItemDef) -> Task<bool> { co_return true; };
  // Lower than the usual 1000, so that the list has to scroll.
  window.root.resize(900, 600);
  ComplianceTab* tab = show(QStringLiteral("placeClinic"), std::nullopt, s);
  ASSERT_TRUE(spinUntil([&] { return shown(tab); }));
  auto* scroll = tab->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  // Ends as the last card in the list that has a button, the one that needs the most scrolling.
  ComplianceItemCard* lowest = nullptr;
  for (ComplianceItemCard* card : tab->itemCards())
    if (card->attestButton()) lowest = card;
  ASSERT_NE(lowest, nullptr);
  const QString id = lowest->result().item.id;
  ASSERT_TRUE(spinUntil([&] {
    // Repeated on each round, because the scroll bar has no range until the cards have been laid
    // out.
    scroll->ensureWidgetVisible(lowest);
    return scroll->verticalScrollBar()->value() > 0;
  })) << "the item lies below the first screen";
  const int place = scroll->verticalScrollBar()->value();

  lowest->attestButton()->click();
  ASSERT_TRUE(spinUntil([&] { return evaluations == 2 && tab->finishedLoads() == 2 && shown(tab) && tab->itemCard(id); }));
  // The place may come back only after the new cards are laid out, so it is waited for, and then
  // watched briefly in case a later layout moves it again.
  EXPECT_TRUE(spinUntil([&] { return scroll->verticalScrollBar()->value() == place; }))
      << scroll->verticalScrollBar()->value() << " instead of " << place;
  EXPECT_TRUE(holdsFor(50, [&] { return scroll->verticalScrollBar()->value() == place; }));
}

TEST_F(ComplianceTabTest, AFailedAttestationOnlyTellsTheUser) {
  ComplianceTab::Seams s = seams();
  s.confirmAttest = [](QWidget*, ComplianceItemDef) -> Task<bool> { co_return true; };
  ComplianceTab* tab = show(QStringLiteral("deniedClinic"), std::nullopt, s);
  ASSERT_TRUE(spinUntil([&] { return shown(tab); }));
  const QList<ComplianceCheckResult> before = tab->shownReport()->results();
  // Only after the first report is shown, since loading it needs the reads that these rules
  // refuse.
  runTask(emulator->setRules(QString::fromLatin1(kDenyAll)));

  tab->itemCard(QStringLiteral("ps_klagomal"))->attestButton()->click();
  ASSERT_TRUE(spinUntil([&] { return window.snacks->currentText() == u"Could not read clinic data."; }));
  EXPECT_TRUE(holdsFor(300, [&] { return evaluations == 1 && shown(tab); }));
  EXPECT_EQ(tab->shownReport()->results(), before);
}

TEST_F(ComplianceTabTest, ExportOffersTheDatedFileAndReportsAFailedBuild) {
  QVariantMap shared;
  FakeMethodHandler printing(QString::fromLatin1(plugin_channels::kPrinting),
                             [&](const QString& method, const QVariant& args) {
                               // Only the share call is answered; its arguments are kept as the
                               // proof of what the user was offered.
                               if (method != QLatin1String("sharePdf")) return engine::MethodResult::notImplemented();
                               shared = args.toMap();
                               return engine::MethodResult::success(true);
                             });
  ComplianceTab* tab = show(QStringLiteral("exportClinic"));
  ASSERT_TRUE(spinUntil([&] { return shown(tab); }));
  tab->scoreCard()->exportButton()->click();
  // A longer limit than elsewhere, because this export builds a real PDF.
  ASSERT_TRUE(spinUntil([&] { return !shared.isEmpty(); }, 60000));
  EXPECT_EQ(shared.value(QStringLiteral("name")).toString(), QStringLiteral("efterlevnadsrapport_20250307.pdf"));
  EXPECT_TRUE(shared.value(QStringLiteral("bytes")).toByteArray().startsWith("%PDF"));

  ComplianceTab::Seams s = seams();
  // The report is headed by the clinic's name once it is known, by its id before.
  QStringList headers;
  s.buildPdf = [&headers](ComplianceReport, QString header, PdfTheme) -> Task<QByteArray> {
    headers << header;
    co_return QByteArrayLiteral("%PDF");
  };
  ComplianceTab* named = show(QStringLiteral("exportClinic"), std::nullopt, s);
  // Shown at once: the first tab's report for this clinic is kept and the clock has not moved.
  ASSERT_TRUE(shown(named));
  named->scoreCard()->exportButton()->click();
  ASSERT_TRUE(spinUntil([&] { return headers.size() == 1; }));
  UserOrganizationAccess other;
  other.organizationId = QStringLiteral("otherClinic");
  other.name = QStringLiteral("Another Clinic");
  UserOrganizationAccess mine;
  mine.organizationId = QStringLiteral("exportClinic");
  mine.name = QStringLiteral("Tandvård Söder");
  access.add(other);
  access.add(mine);
  // The names arrive over a stream, so the first exports after they are sent may still carry the
  // id. Each round exports again until the newest header is the clinic's name.
  ASSERT_TRUE(spinUntil([&] {
    named->scoreCard()->exportButton()->click();
    return headers.size() > 1 && headers.last() == QStringLiteral("Tandvård Söder");
  }));
  EXPECT_EQ(headers.first(), QStringLiteral("exportClinic"));

  s.buildPdf = [](ComplianceReport, QString, PdfTheme) -> Task<QByteArray> {
    // The co_return that is never reached makes this lambda a coroutine, so the exception comes
    // out where the tab awaits the task and not where it calls the function.
    throw std::runtime_error("writer failed");
    co_return QByteArray();
  };
  ComplianceTab* failing = show(QStringLiteral("exportClinic"), std::nullopt, s);
  ASSERT_TRUE(shown(failing));
  // Emptied of what the first export left, so that anything in it afterwards would mean a failed
  // build was shared.
  shared.clear();
  failing->scoreCard()->exportButton()->click();
  ASSERT_TRUE(spinUntil([&] { return window.snacks->currentText() == u"PDF export failed — please try again."; }));
  EXPECT_TRUE(shared.isEmpty());
}

}  // namespace compliance_tab_test
