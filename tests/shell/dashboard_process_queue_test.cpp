// The developer process-queue tool on the Home tab: the panel (button locked while recording, the
// progress card with a determinate or indeterminate bar), the automatic run once per process after
// the first frame, the sheet of queued files, the result dialog and the notices, with the tool's
// list and run operations scripted.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include "base/errors/app_exception.h"
#include "shell/dashboard_fakes.h"
#include "shell/dashboard_process_queue_actions.h"
#include "shell/dashboard_process_queue_dialogs.h"
#include "shell/dashboard_process_queue_panel.h"
#include "support/async_test.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace dashboard_process_queue_test {

namespace {

ProcessQueueItem item(const QString& name) { return {name, QStringLiteral("u1/process-queue/") + name}; }

class DashboardProcessQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DashboardProcessQueueActions::autoRunScheduled() = false;
    theme_install::install(AppTheme::light(), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QLocale(QStringLiteral("en"))));
    messenger = new SnackMessenger(&window);
    messenger->setDisplayDuration(30);
    QObject::connect(messenger, &SnackMessenger::snackShown, &window,
                     [this](const QString& text, const std::optional<SnackIcon>&) { said << text; });
    window.resize(1280, 900);
  }

  DashboardProcessQueueActions actions() {
    DashboardProcessQueueActions a;
    a.progressLabel = &label;
    a.progressValue = &value;
    a.list = [this]() -> Task<QList<ProcessQueueItem>> {
      ++lists;
      if (listError) throw AppException(*listError);
      QList<ProcessQueueItem> found = queued;  // a copy: GCC 12 moves a member named in co_return
      co_return found;
    };
    a.transcribeFull = [this](ProcessQueueItem it) -> Task<std::optional<ProcessQueueResult>> {
      runs << it.fileName;
      std::optional<ProcessQueueResult> out = result;
      co_return out;
    };
    return a;
  }

  DashboardPage* makePage() {
    DashboardPage::Services services = fakes.page();
    services.processQueue = actions();
    auto* page = new DashboardPage(std::move(services), [](const QString&) {}, &window);
    page->setGeometry(0, 0, 1280, 900);
    window.show();
    return page;
  }

  // Waits until the snack bar has shown `text`, however briefly (a notice of the default time stays
  // only 30 ms here), and forgets what came before it.
  bool shows(const QString& text) {
    if (!spinUntil([&] { return said.contains(text); })) return false;
    said.remove(0, said.indexOf(text) + 1);
    return true;
  }
  void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

  DashboardFakes fakes;
  QWidget window;
  SnackMessenger* messenger;
  QStringList said;  // the snack bars shown, in order
  ValueNotifier<QString> label;
  ValueNotifier<std::optional<double>> value;
  QList<ProcessQueueItem> queued;
  std::optional<QString> listError;
  std::optional<ProcessQueueResult> result = ProcessQueueResult{QStringLiteral("Sammanfattning"), QStringLiteral("hej")};
  int lists = 0;
  QStringList runs;
};

}  // namespace

TEST_F(DashboardProcessQueueTest, ThePanelLocksItsButtonWhileRecordingAndShowsTheRunsProgress) {
  int presses = 0;
  DashboardProcessQueuePanel::Props props{true, false, [&] { ++presses; }, &label, &value};
  auto* panel = new DashboardProcessQueuePanel(props, &window);
  panel->resize(600, 200);
  window.show();
  ASSERT_TRUE(panel->button());
  EXPECT_EQ(panel->button()->props().label, QStringLiteral("Process audio from queue (dev)"));
  EXPECT_EQ(panel->progressCard(), nullptr);
  click(panel->button());
  EXPECT_EQ(presses, 1);

  props.isRecording = true;
  panel->setProps(props);
  EXPECT_FALSE(panel->button()->isEnabled());
  click(panel->button());
  EXPECT_EQ(presses, 1);
  props.isRecording = false;
  panel->setProps(props);
  EXPECT_TRUE(panel->button()->isEnabled());

  // Without a value the bar is indeterminate and no percentage shows.
  label.set(QStringLiteral("Transkriberar… (2 avsnitt)"));
  ASSERT_TRUE(panel->progressCard());
  EXPECT_EQ(panel->stepLabel()->text(), QStringLiteral("Transkriberar… (2 avsnitt)"));
  EXPECT_EQ(panel->progressBar()->maximum(), 0);
  EXPECT_TRUE(panel->percentLabel()->isHidden());
  value.set(0.426);
  EXPECT_EQ(panel->progressBar()->maximum(), 1000);
  EXPECT_EQ(panel->progressBar()->value(), 426);
  EXPECT_EQ(panel->percentLabel()->text(), QStringLiteral("43%"));
  EXPECT_FALSE(panel->percentLabel()->isHidden());
  value.set(std::nullopt);
  EXPECT_EQ(panel->progressBar()->maximum(), 0);
  label.set(QString());
  EXPECT_EQ(panel->progressCard(), nullptr);

  // Without the cloud queue there is no button.
  props.showButton = false;
  panel->setProps(props);
  EXPECT_EQ(panel->button(), nullptr);
}

TEST_F(DashboardProcessQueueTest, TheFirstHomeTabRunsTheFirstFileOnceAndTheSheetListsEveryFile) {
  queued = {item(QStringLiteral("visit.2024.wav")), item(QStringLiteral("b.wav")), item(QStringLiteral("c.wav"))};
  result = ProcessQueueResult{std::nullopt, QStringLiteral("hej hej")};
  DashboardPage* page = makePage();
  ASSERT_TRUE(spinUntil([&] { return runs.size() == 1; }));
  EXPECT_EQ(runs, QStringList{QStringLiteral("visit.2024.wav")});
  ASSERT_TRUE(spinUntil([&] { return KvModalPage::find(page) != nullptr; }));
  KvModalPage* dialog = KvModalPage::find(page);
  EXPECT_EQ(dialog->titleView()->text(), QStringLiteral("visit.2024.wav"));
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("processQueueTranscript"))->text(), QStringLiteral("hej hej"));
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("processQueueSummary"))->text(),
            QString::fromUtf8("(summary failed — see console)"));
  click(dialog->findChild<KvButton*>(QStringLiteral("processQueueClose")));
  ASSERT_TRUE(spinUntil([&] { return KvModalPage::find(page) == nullptr; }));

  // A Home tab made again in the same process does not run the queue again.
  auto* again = new DashboardPage([&] {
    DashboardPage::Services s = fakes.page();
    s.processQueue = actions();
    return s;
  }(), [](const QString&) {}, &window);
  EXPECT_TRUE(holdsFor(150, [&] { return lists == 1 && runs.size() == 1; }));
  delete again;

  // The button lists every file; tapping one runs it.
  DashboardProcessQueuePanel* panel = page->home()->processQueuePanel();
  ASSERT_TRUE(panel);
  click(panel->button());
  QWidget* sheet = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    sheet = window.findChild<QWidget*>(QString::fromLatin1(process_queue_views::kSheetName));
    return sheet != nullptr;
  }));
  QStringList rows;
  for (QAbstractButton* row : sheet->findChildren<QAbstractButton*>(QStringLiteral("processQueueRow"))) rows << row->text();
  EXPECT_EQ(rows, (QStringList{QStringLiteral("visit.2024.wav"), QStringLiteral("b.wav"), QStringLiteral("c.wav")}));
  EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("processQueueSheetHeading"))->text(), QStringLiteral("Process audio (dev)"));
  click(sheet->findChildren<QAbstractButton*>(QStringLiteral("processQueueRow"))[1]);
  ASSERT_TRUE(spinUntil([&] { return runs.size() == 2; }));
  EXPECT_EQ(runs[1], QStringLiteral("b.wav"));
}

TEST_F(DashboardProcessQueueTest, NothingRunsByItselfWhileRecordingAndTheButtonWaitsForTheEnd) {
  queued = {item(QStringLiteral("a.wav"))};
  fakes.flag.set(true);
  DashboardPage* page = makePage();
  DashboardProcessQueuePanel* panel = page->home()->processQueuePanel();
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel->button()->isEnabled());
  EXPECT_TRUE(holdsFor(200, [&] { return lists == 0 && runs.isEmpty(); }));
  EXPECT_TRUE(DashboardProcessQueueActions::autoRunScheduled()) << "the chance has passed for this process";

  fakes.flag.set(false);
  ASSERT_TRUE(spinUntil([&] { return page->home()->processQueuePanel()->button()->isEnabled(); }));
  EXPECT_TRUE(holdsFor(100, [&] { return runs.isEmpty(); }));
}

TEST_F(DashboardProcessQueueTest, SignedOutTheAutomaticRunFindsNothingAndIsNotTriedAgain) {
  DashboardPage* page = makePage();
  ASSERT_TRUE(spinUntil([&] { return lists == 1; }));
  EXPECT_TRUE(holdsFor(150, [&] { return runs.isEmpty() && messenger->currentText().isEmpty(); }));
  delete page;
  makePage();
  EXPECT_TRUE(holdsFor(150, [&] { return lists == 1; }));
}

TEST_F(DashboardProcessQueueTest, ListingFailuresEmptyQueuesAndRunsThatGiveNothingAreNotices) {
  DashboardPage* page = makePage();
  ASSERT_TRUE(spinUntil([&] { return lists == 1; }));
  const DashboardProcessQueueActions& tool = page->processQueue();

  listError = QStringLiteral("storage unreachable");
  detach(tool.handleProcessQueue(page), "test");
  EXPECT_TRUE(shows(QStringLiteral("Queue list failed: storage unreachable")));

  listError.reset();
  detach(tool.handleProcessQueue(page), "test");
  EXPECT_TRUE(shows(QStringLiteral("process-queue is empty")));

  // A run that gives nothing (a failure, or a second run while one goes on) says so.
  result.reset();
  detach(tool.processAndShow(page, item(QStringLiteral("visit.wav"))), "test");
  EXPECT_TRUE(shows(QString::fromUtf8("Phase 2: transcribing visit.wav… (full-length, takes a while)")));
  EXPECT_TRUE(shows(QStringLiteral("Processing failed (see console)")));
  EXPECT_EQ(KvModalPage::find(page), nullptr);

  // A failed listing in the automatic run is shown the same way.
  listError = QStringLiteral("offline");
  detach(tool.autoProcessFirst(page, false), "test");
  EXPECT_TRUE(shows(QStringLiteral("Queue list failed: offline")));
}

}  // namespace dashboard_process_queue_test
