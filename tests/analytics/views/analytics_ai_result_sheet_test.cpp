// The AI answer sheet opened through the page's actions, offscreen: the report agent is the real
// one over a scripted language model, the cloud question and the save are fakes. Modes by the
// processing mode and the model, the loading text, the audit report, the prompt field, saving,
// an answer without a chart, closing while the agent works, and the actions' own release.
#include <gtest/gtest.h>

#include <QFuture>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QTest>
#include <QCoroFuture>
#include <memory>

#include "analytics/agent/analytics_report_agent_context_factory.h"
#include "analytics/agent/gemma_report_agent.h"
#include "analytics/analytics_dashboard_actions.h"
#include "analytics/views/analytics_ai_result_sheet.h"
#include "analytics/views/analytics_cards.h"
#include "analytics/views/analytics_chart_renderer.h"
#include "analytics/views/analytics_controls.h"
#include "analytics/views/analytics_kpi_drilldown.h"
#include "base/errors/app_exception.h"
#include "jobs/gemma_engine.h"
#include "support/async_test.h"
#include "support/detached_work.h"
#include "support/scripted_language_model_runtime.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace analytics_ai_result_sheet_test {

namespace {

const QString kClinic = QStringLiteral("clinic-1");
const QString kQuestion = QStringLiteral("Hur många bokningar hade vi i mars?");
const QString kAgentAnswer = QStringLiteral("Bokningarna ökade med 12 procent.");
// The text a second run gets while another is going. It is Swedish even in an English window, as
// are the agent's stage texts checked below.
const QString kAlreadyRunning = QStringLiteral("En rapport genereras redan — vänta tills den är klar.");

// What the fake cloud question and save see and do.
struct Cloud {
  // Counts questions as they start, so one still waiting at the gate or about to fail is included.
  int queries = 0;
  QStringList clinics;
  // The prompt field's text at the moment the question arrives, which shows whether the field was
  // cleared before the question was sent.
  QString promptTextAtQuery;
  std::function<QString()> promptText;
  // When set, the answer waits until the test finishes this promise, which keeps the sheet loading
  // for as long as the test needs.
  std::shared_ptr<QPromise<void>> gate;
  // Stays set after it is thrown, so every later question fails too, unlike saveFailure.
  std::exception_ptr failure;
  int saves = 0;
  std::exception_ptr saveFailure;  // used once
};

// The parameters are taken by value because a coroutine keeps copies of them in its frame.
// References could dangle once the caller returns while the answer waits at the gate.
Task<AiChartSpec> cloudAnswer(std::shared_ptr<Cloud> cloud, QString clinicId) {
  ++cloud->queries;
  cloud->clinics << clinicId;
  if (cloud->promptText) cloud->promptTextAtQuery = cloud->promptText();
  // A copy of the pointer keeps this promise alive through the wait, even if the test puts another
  // gate in its place.
  if (const std::shared_ptr<QPromise<void>> gate = cloud->gate) {
    QFuture<void> open = gate->future();
    co_await open;
  }
  // Thrown after the gate, so a test can combine the two: wait first, then fail.
  if (cloud->failure) std::rethrow_exception(cloud->failure);
  AiChartSpec chart;
  chart.chartType = QStringLiteral("bar");
  chart.title = QStringLiteral("Bokningar per vecka");
  chart.labels = QStringList{QStringLiteral("v1"), QStringLiteral("v2")};
  chart.datasets = std::vector<AiChartDataset>{{QStringLiteral("Bokningar"), {12, 18}}};
  chart.explanation = QStringLiteral("Fler bokningar i vecka 2.");
  co_return chart;
}

// Counts only the saves that succeed; a failed one leaves the counter as it was.
Task<void> cloudSave(std::shared_ptr<Cloud> cloud) {
  if (cloud->saveFailure) {
    const std::exception_ptr failure = cloud->saveFailure;
    // Cleared before the throw, since nothing after the throw would run. The next save then
    // succeeds.
    cloud->saveFailure = nullptr;
    std::rethrow_exception(failure);
  }
  ++cloud->saves;
  co_return;
}

// Wraps a plain flag as a task, the form in which the options expect their answers.
Task<bool> answer(bool value) { co_return value; }

LanguageModelChatResponse text(const QString& said) {
  LanguageModelChatResponse response;
  response.text = said;
  return response;
}

// Sends a real mouse click to the middle of the widget, so the tests cover the wiring from the
// button to the controller and not just the handler.
void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }

// A window with the page's actions, the real agent over the scripted runtime, and the fake cloud.
// A test sets the flags, calls ask() and waits with answered(). The flags freeMode and model are
// read at each call, so a change reaches actions already made. The cloud is copied into the
// actions when they are made, so a test that replaces it must call makeActions() again.
class AiResultSheetTest : public ::testing::Test {
 public:
  AiResultSheetTest() : runtime(std::make_shared<ScriptedLanguageModelRuntime>()), engine(runtime, QStringLiteral("windows_x64")) {}

  void SetUp() override { makeWindow("en"); }

  void TearDown() override {
    // The page's actions go first, then the window with any sheet still open, and only then is the
    // gate opened. A run held at the model's install can thus end with no sheet left to show it.
    actions.reset();
    window.reset();
    // Let the last sheet's agent run end, so that the next test starts with the flag clear.
    runtime->openGate();
    EXPECT_TRUE(spinUntil([] { return !GemmaReportAgent::isGenerating(); }));
    // The agent works with a plain pointer to this fixture's engine, so its detached work has to
    // be over before the fixture is destroyed.
    EXPECT_TRUE(detachedWorkEnded()) << "the agent's run and the model's close";
  }

  void makeWindow(const char* language) {
    // The old actions go before the window they opened their sheets in.
    actions.reset();
    window = std::make_unique<QWidget>();
    // Marks the window as the application's root for the modal overlays.
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    // Theme and language are installed before any sheet opens, so a sheet finds both while it
    // builds.
    theme_install::install(AppTheme::forBrightness(Brightness::Light), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QString::fromLatin1(language)));
    // A new messenger for each window, so a text shown in an earlier window cannot satisfy a later
    // check.
    messenger = new SnackMessenger(window.get());
    window->resize(1100, 800);
    window->show();
    makeActions();
  }

  void makeActions() {
    AnalyticsDashboardActions::Options options;
    options.isFreeMode = [this] { return freeMode; };
    options.isModelDownloaded = [this] { return answer(model); };
    options.isAvailable = [this] { return answer(model); };
    options.makeAgent = [this] {
      // Counted to show that a page makes one agent and keeps it for its later sheets.
      ++agentsMade;
      GemmaReportAgent::Options agent;
      agent.engine = &engine;
      // Recording and the pipeline are reported as idle, so neither can be the reason a run is
      // refused.
      agent.isRecording = [] { return false; };
      agent.pipelineBusy = [] { return false; };
      return std::make_shared<GemmaReportAgent>(agent);
    };
    // A copy for the lambdas: actions made earlier keep the cloud they started with, even after
    // the test replaces the member.
    std::shared_ptr<Cloud> c = cloud;
    actions = std::make_unique<AnalyticsDashboardActions>(
        [] { return std::optional<AnalyticsDashboardData>(); },
        [c](QString clinicId, QString) { return cloudAnswer(c, std::move(clinicId)); },
        [c](QString, QString, AiChartSpec) { return cloudSave(c); }, options);
    // Both pointers are tested because the question may arrive when the actions are gone or have
    // let go of their prompt text.
    cloud->promptText = [this] { return actions && actions->promptController() ? actions->promptController()->text() : QString(); };
  }

  // Goes the way of the prompt field: the text is set first and then submitted. The actions must
  // not have been disposed of.
  void ask(const QString& question) {
    actions->promptController()->setText(question);
    actions->submitAiPrompt(window.get(), kClinic);
  }

  // Finds the overlay even while it is closing, so waiting for null here means waiting until it is
  // really gone.
  ModalOverlay* overlay() const {
    return ModalOverlay::find(window.get(), QString::fromLatin1(AnalyticsAiResultSheet::kOverlayName));
  }
  // Leaves out a closing overlay, so a test does not take the sheet on its way out for the one
  // just opened.
  AnalyticsAiResultSheet* sheet() const {
    ModalOverlay* o = overlay();
    return o && !o->isClosing() ? o->findChild<AnalyticsAiResultSheet*>() : nullptr;
  }
  // The open sheet once its run has ended.
  AnalyticsAiResultSheet* answered() const {
    AnalyticsAiResultSheet* s = nullptr;
    // The sheet is looked up afresh in each round, as it may not exist yet. An error ends the
    // loading as an answer does, so callers check which of the two is shown. A timeout gives null,
    // hence the assertion after each call.
    const bool done = spinUntil([&] {
      s = sheet();
      return s && !s->controller()->loading();
    });
    return done ? s : nullptr;
  }

  // Asks whether the chip is shown within the sheet, whether or not the sheet itself is on screen
  // yet. The one chip speaks for the pair.
  bool chipsShown(const AnalyticsAiResultSheet* s) const { return s->onDeviceChip()->isVisibleTo(s); }

  // Declared before the engine, because members are initialized in the order of their declaration
  // and the engine is built from it.
  std::shared_ptr<ScriptedLanguageModelRuntime> runtime;
  GemmaEngine engine;
  std::shared_ptr<Cloud> cloud = std::make_shared<Cloud>();
  bool freeMode = true;
  bool model = true;
  int agentsMade = 0;
  std::unique_ptr<QWidget> window;
  SnackMessenger* messenger = nullptr;
  // Declared last and so destroyed first, before the window and the engine it refers to.
  std::unique_ptr<AnalyticsDashboardActions> actions;
};

}  // namespace

TEST_F(AiResultSheetTest, TheModeFollowsTheProcessingModeAndTheModel) {
  // The device is used only in free mode and with the model present. Free mode without the model
  // falls back to the cloud.
  const struct {
    const char* name;
    bool freeMode, model, onDevice;
  } cases[] = {
      {"free with the model", true, true, true},
      {"plus with the model", false, true, false},
      {"free without the model", true, false, false},
  };
  for (const auto& c : cases) {
    freeMode = c.freeMode;
    model = c.model;
    // A new cloud starts the counters at zero, and the new actions are needed to pick it up.
    cloud = std::make_shared<Cloud>();
    makeActions();
    // Queued for the cloud cases as well: the plus case uses it when "On device" is clicked
    // further down.
    runtime->script().chatResponses.push_back(text(kAgentAnswer));
    // The runtime counts over the whole test, so each case compares with the count at its start.
    const int chatsBefore = runtime->calls().chatOpen;
    ask(kQuestion);
    AnalyticsAiResultSheet* s = answered();
    ASSERT_TRUE(s) << c.name;
    EXPECT_EQ(s->controller()->onDevice(), c.onDevice) << c.name;
    // The choice between device and cloud is offered only where the model makes both possible.
    EXPECT_EQ(chipsShown(s), c.model) << c.name;
    EXPECT_EQ(runtime->calls().chatOpen - chatsBefore, c.onDevice ? 1 : 0) << c.name;
    EXPECT_EQ(cloud->queries, c.onDevice ? 0 : 1) << c.name;
    if (c.model) {
      EXPECT_EQ(s->onDeviceChip()->props().selected, c.onDevice) << c.name;
      EXPECT_EQ(s->cloudChip()->props().selected, !c.onDevice) << c.name;
    }
    if (!c.onDevice) {
      EXPECT_EQ(cloud->clinics, QStringList{kClinic}) << c.name;
    }

    if (c.model && !c.onDevice) {
      // "On device" asks the agent the same question.
      click(s->onDeviceChip());
      ASSERT_TRUE(spinUntil([&] { return !s->controller()->loading() && s->controller()->onDevice(); })) << c.name;
      EXPECT_EQ(runtime->calls().chatOpen - chatsBefore, 1) << c.name;
      EXPECT_EQ(runtime->calls().userTexts.last(), kQuestion) << c.name;
      EXPECT_EQ(s->explanationText(), kAgentAnswer) << c.name;
      EXPECT_TRUE(s->onDeviceChip()->props().selected) << c.name;
    }
    // The case without the model never takes its reply, and one left in the queue would answer a
    // later run.
    runtime->script().chatResponses.clear();
    // The overlay has to be gone before the next question, or the next case could find this sheet
    // again.
    overlay()->close();
    ASSERT_TRUE(spinUntil([&] { return !overlay(); })) << c.name;
  }
}

TEST_F(AiResultSheetTest, TheLoadingTextFollowsTheAgentsStagesAndIsFixedInTheCloud) {
  // Holds the run at the model's install, so that the first stage text stays long enough to be
  // seen.
  runtime->holdInstalls();
  runtime->script().chatResponses.push_back(text(kAgentAnswer));
  QStringList seenWhileAnswering;
  // Called by the runtime in the middle of a reply, the only moment at which the second stage text
  // can be read reliably.
  runtime->script().whileChatResponds = [&] {
    if (AnalyticsAiResultSheet* s = sheet()) seenWhileAnswering << s->loadingText();
  };
  ask(kQuestion);
  ASSERT_TRUE(spinUntil([&] { return sheet() && sheet()->loadingText() == QStringLiteral("Laddar modellen…"); }));
  EXPECT_EQ(sheet()->shown(), AnalyticsAiResultSheet::Shown::loading);
  // While loading, both pills are without a tap handler, so a second run or an early save cannot
  // be started.
  EXPECT_FALSE(sheet()->redoPill()->props().onTap);
  EXPECT_FALSE(sheet()->savePill()->props().onTap);
  runtime->openGate();
  AnalyticsAiResultSheet* s = answered();
  ASSERT_TRUE(s);
  EXPECT_EQ(seenWhileAnswering, QStringList{QStringLiteral("Analyserar frågan…")});
  overlay()->close();
  ASSERT_TRUE(spinUntil([&] { return !overlay(); }));

  // The same actions serve the cloud part, since the mode is read again for each question.
  freeMode = false;
  cloud->gate = std::make_shared<QPromise<void>>();
  cloud->gate->start();
  ask(kQuestion);
  ASSERT_TRUE(spinUntil([&] { return sheet() != nullptr; }));
  // One fixed text in the interface language; the cloud question reports no stages.
  EXPECT_EQ(sheet()->loadingText(), QStringLiteral("Analyzing your question..."));
  cloud->gate->finish();
  ASSERT_TRUE(answered());
  // One agent for the page, made with its first sheet.
  EXPECT_EQ(agentsMade, 1);
}

TEST_F(AiResultSheetTest, TheAuditReportAsksInTheInterfaceLanguageOnlyWithTheModel) {
  const struct {
    const char* language;
    QString question;
  } cases[] = {
      {"en", QStringLiteral("Create an audit report for the clinic: summarize regulatory compliance, the biggest gaps "
                            "and the FK situation over the last 90 days.")},
      {"sv", QStringLiteral("Gör en revisionsrapport för kliniken: sammanfatta regelefterlevnaden, de största "
                            "bristerna och FK-läget senaste 90 dagarna.")},
      {"uk", QStringLiteral("Створи аудиторський звіт для клініки: підсумуй відповідність вимогам, найбільші недоліки "
                            "та стан справ із Försäkringskassan за останні 90 днів.")},
      {"ar", QStringLiteral("أنشئ تقرير تدقيق للعيادة: لخّص الامتثال التنظيمي وأكبر الثغرات ووضع Försäkringskassan "
                            "خلال آخر 90 يومًا.")},
  };
  freeMode = false;  // the audit report prefers the device whatever the processing mode
  for (const auto& c : cases) {
    // Each language gets its own window and actions, because the language is installed on the
    // window.
    makeWindow(c.language);
    runtime->script().chatResponses.push_back(text(kAgentAnswer));
    // Detached and not waited for, so that the sheet can be examined while it is open.
    detach(actions->openAuditReport(window.get(), kClinic), "test");
    AnalyticsAiResultSheet* s = answered();
    ASSERT_TRUE(s) << c.language;
    EXPECT_EQ(s->controller()->question(), c.question) << c.language;
    EXPECT_EQ(s->questionLabel()->text(), c.question) << c.language;
    EXPECT_TRUE(s->controller()->onDevice()) << c.language;
    // The model receives the question word for word, in the language of the interface.
    EXPECT_EQ(runtime->calls().userTexts.last(), c.question) << c.language;
  }

  makeWindow("en");
  model = false;
  // No sheet opens here, so the task ends by itself and can be waited for.
  runTask(actions->openAuditReport(window.get(), kClinic));
  EXPECT_EQ(messenger->currentText(),
            QStringLiteral("Requires the local AI model to be downloaded (Settings → Plan)."));
  EXPECT_FALSE(overlay());
  // The cloud was the same through all the windows above, so this also covers the four reports
  // made on the device.
  EXPECT_EQ(cloud->queries, 0);
}

// Without the language-model runtime the report cannot be made on the device: a snack bar says so
// (whether or not the model's file is there), and nothing else opens or runs.
TEST_F(AiResultSheetTest, TheAuditReportSaysSoWhenTheLanguageModelRuntimeIsMissing) {
  for (const bool modelFile : {true, false}) {
    SCOPED_TRACE(modelFile);
    for (const char* language : {"en", "ar"}) {
      makeWindow(language);
      // Set after the window is made, which works because the options read the flag only when
      // asked.
      model = modelFile;
      // One failure is queued for each attempt, as each round opens the report once.
      runtime->script().initializeFailures.push_back(
          std::make_exception_ptr(AppException(QStringLiteral("the runtime library is not installed"))));
      runTask(actions->openAuditReport(window.get(), kClinic));
      EXPECT_EQ(messenger->currentText(), lookupAppLocalizations(QString::fromLatin1(language))->analytics_aiRuntimeMissing())
          << language;
      EXPECT_FALSE(overlay());
      EXPECT_EQ(cloud->queries, 0);
    }
  }
}

TEST_F(AiResultSheetTest, APromptOfBlanksOpensNothingAndAQuestionIsClearedBeforeTheSheetOpens) {
  // Cloud mode, because it is the fake cloud that records the prompt text when the question
  // arrives.
  freeMode = false;
  auto* field = new QLineEdit(window.get());
  field->show();
  window->activateWindow();
  // A widget gets the keyboard focus only in an active window, so without this wait the focus
  // checks would prove nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  field->setFocus();
  ASSERT_TRUE(field->hasFocus());
  ask(QStringLiteral("  \t "));
  // A prompt of blanks is left in the field as typed; only a question that is really sent clears
  // it.
  EXPECT_EQ(actions->promptController()->text(), QStringLiteral("  \t "));
  EXPECT_FALSE(overlay());

  ask(QStringLiteral("  ") + kQuestion + QStringLiteral(" \n"));
  AnalyticsAiResultSheet* s = answered();
  ASSERT_TRUE(s);
  // The blanks and the line break around the question are cut off before it is asked.
  EXPECT_EQ(s->controller()->question(), kQuestion);
  EXPECT_TRUE(cloud->promptTextAtQuery.isEmpty());
  EXPECT_TRUE(actions->promptController()->text().isEmpty());
  EXPECT_FALSE(field->hasFocus());
}

TEST_F(AiResultSheetTest, AnAnswerIsSavedOnceThenRedoAllowsASecondReport) {
  freeMode = false;
  messenger->setDisplayDuration(600000);  // the first snack bar stays while the second waits
  ask(kQuestion);
  AnalyticsAiResultSheet* s = answered();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->shown(), AnalyticsAiResultSheet::Shown::result);
  EXPECT_EQ(s->resultTitle(), QStringLiteral("Bokningar per vecka"));
  EXPECT_EQ(s->chart()->shown(), AnalyticsChartRenderer::Shown::bar);
  EXPECT_FALSE(s->starButton()->props().filledIcon);

  // The star and the save pill lead to the same save, so the test uses both.
  click(s->starButton());
  ASSERT_TRUE(spinUntil([&] { return s->controller()->saved(); }));
  EXPECT_TRUE(s->starButton()->props().filledIcon);
  EXPECT_EQ(messenger->currentText(), QStringLiteral("Report saved!"));
  click(s->savePill());
  // Watched over a stretch of time, because an unwanted second save or snack bar would come only
  // after the click has returned.
  EXPECT_TRUE(holdsFor(30, [&] { return cloud->saves == 1 && messenger->queuedCount() == 0; }));

  // A redo asks again and clears the saved mark, since the new answer is a report of its own and
  // may be saved as well.
  click(s->redoPill());
  ASSERT_TRUE(spinUntil([&] { return cloud->queries == 2 && !s->controller()->loading(); }));
  EXPECT_FALSE(s->starButton()->props().filledIcon);
  click(s->savePill());
  ASSERT_TRUE(spinUntil([&] { return cloud->saves == 2; }));
  EXPECT_EQ(messenger->queuedCount(), 1);  // a second "Report saved!" after the first
}

TEST_F(AiResultSheetTest, AFailedSaveSaysWhyAndTheNextSaveWorks) {
  freeMode = false;
  // Short, so that the failure text makes way for the success text within the wait below.
  messenger->setDisplayDuration(300);
  cloud->saveFailure = std::make_exception_ptr(AppException(QStringLiteral("permission-denied")));
  ask(kQuestion);
  AnalyticsAiResultSheet* s = answered();
  ASSERT_TRUE(s);
  click(s->savePill());
  ASSERT_TRUE(spinUntil([&] { return !s->controller()->saving(); }));
  // The exception's own text is put behind the translated beginning.
  EXPECT_EQ(messenger->currentText(), QStringLiteral("Could not save: permission-denied"));
  EXPECT_FALSE(s->controller()->saved());
  EXPECT_FALSE(s->starButton()->props().filledIcon);
  click(s->savePill());
  ASSERT_TRUE(spinUntil([&] { return messenger->currentText() == QStringLiteral("Report saved!"); }));
  // Two clicks but one save, as the fake does not count the failed one.
  EXPECT_EQ(cloud->saves, 1);
}

TEST_F(AiResultSheetTest, AnAnswerWithoutAChartShowsTheQuestionTheCaptionTheRuleAndTheText) {
  runtime->script().chatResponses.push_back(text(kAgentAnswer));
  ask(kQuestion);
  AnalyticsAiResultSheet* s = answered();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->shown(), AnalyticsAiResultSheet::Shown::result);
  // Without a chart there is no chart title, so the question takes its place.
  EXPECT_EQ(s->resultTitle(), kQuestion);
  EXPECT_EQ(s->resultCaption(), QStringLiteral("Last 30 days"));
  ASSERT_TRUE(s->chart());
  // The renderer is still there but draws nothing.
  EXPECT_EQ(s->chart()->shown(), AnalyticsChartRenderer::Shown::nothing);
  EXPECT_TRUE(s->hasDivider());
  EXPECT_EQ(s->explanationText(), kAgentAnswer);
  EXPECT_TRUE(s->savePill()->props().onTap);
  EXPECT_TRUE(s->sharePill()->props().onTap);

  // Share only closes the sheet.
  QPointer<ModalOverlay> o = overlay();
  click(s->sharePill());
  ASSERT_TRUE(spinUntil([&] { return o.isNull(); }));
  EXPECT_EQ(cloud->saves, 0);
  EXPECT_TRUE(messenger->currentText().isEmpty());
}

TEST_F(AiResultSheetTest, ACloudFailureShowsItsTextWithoutTheExceptionPrefix) {
  freeMode = false;
  // The beginning "Exception: " must be cut off before the text is shown.
  cloud->failure = std::make_exception_ptr(AppException(QStringLiteral("Exception: Analytics query failed")));
  ask(kQuestion);
  AnalyticsAiResultSheet* s = answered();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->shown(), AnalyticsAiResultSheet::Shown::error);
  EXPECT_EQ(s->errorText(), QStringLiteral("Analytics query failed"));
  // With no answer there is nothing to save, so star and pill lose their handlers while Redo stays
  // usable.
  EXPECT_FALSE(s->starButton()->props().onTap);
  EXPECT_FALSE(s->savePill()->props().onTap);
  EXPECT_TRUE(s->redoPill()->props().onTap);
}

// The agent waits for its model while the sheet closes: it stops before its first turn, a sheet
// opened meanwhile is refused by the running report, and its Redo works once that has stopped.
TEST_F(AiResultSheetTest, ClosingTheSheetWhileTheAgentWorksStopsItBeforeItsNextTurn) {
  runtime->holdInstalls();
  runtime->script().chatResponses.push_back(text(kAgentAnswer));
  bool firstDone = false;
  // Without captures: those live in the lambda object and not in the coroutine, while parameters
  // are copied into its frame and last until it ends.
  auto opened = [](AnalyticsDashboardActions* a, QWidget* w, bool* done) -> Task<void> {
    Task<void> opening = a->openAiSheet(w, kClinic, kQuestion, true);
    co_await std::move(opening);
    *done = true;
  };
  detach(opened(actions.get(), window.get(), &firstDone), "test");
  ASSERT_TRUE(spinUntil([&] { return sheet() && sheet()->loadingText() == QStringLiteral("Laddar modellen…"); }));
  overlay()->close();
  ASSERT_TRUE(spinUntil([&] { return !overlay(); }));
  // The opening task ends with the sheet and does not wait for the agent, which is still held at
  // the install.
  EXPECT_TRUE(spinUntil([&] { return firstDone; }));
  EXPECT_TRUE(GemmaReportAgent::isGenerating());

  // Opened while the first run still holds the flag shared by all agents, so this sheet gets the
  // refusal as its result.
  detach(actions->openAiSheet(window.get(), kClinic, kQuestion, true), "test");
  AnalyticsAiResultSheet* second = answered();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->errorText(), kAlreadyRunning);

  runtime->openGate();
  ASSERT_TRUE(spinUntil([] { return !GemmaReportAgent::isGenerating(); }));
  // The first run asked the model nothing, and nothing of it reached the screen.
  EXPECT_EQ(runtime->script().chatResponses.size(), 1u);
  EXPECT_EQ(second->errorText(), kAlreadyRunning);
  EXPECT_TRUE(messenger->currentText().isEmpty());
  // The stopped run has also let go of the model.
  EXPECT_EQ(engine.referenceCount(), 0);

  click(second->redoPill());
  ASSERT_TRUE(spinUntil([&] { return second->shown() == AnalyticsAiResultSheet::Shown::result; }));
  EXPECT_EQ(second->explanationText(), kAgentAnswer);
}

TEST_F(AiResultSheetTest, ASheetWithoutALanguageScopeStillBuilds) {
  AnalyticsAiResultSheetProps props;
  props.question = kQuestion;
  props.cloudQuery = [c = cloud](QString) { return cloudAnswer(c, kClinic); };
  // No model, so the sheet takes the cloud path and needs no agent.
  props.isAvailable = [] { return answer(false); };
  AnalyticsAiResultSheet bare(std::move(props));
  ASSERT_TRUE(spinUntil([&] { return !bare.controller()->loading(); }));
  // Only checked for being filled, as no language was installed that would settle the words.
  EXPECT_FALSE(bare.resultCaption().isEmpty());
  EXPECT_FALSE(bare.redoPill()->props().label.isEmpty());
}

TEST_F(AiResultSheetTest, KpiDrilldownOpensOnlyForAKeyWithContent) {
  AnalyticsDashboardData::Fields fields;
  AnalyticsOverview overview;
  overview.activePatients = 410;
  fields.overview = overview;
  const AnalyticsDashboardData data(fields);
  // Only the overview is filled, so payments has nothing to show: the call returns null and builds
  // no sheet.
  EXPECT_FALSE(actions->openKpiDrilldown(window.get(), data, AnalyticsMetricKey::payments));
  EXPECT_TRUE(window->findChildren<AnalyticsKpiDrilldownSheet*>().isEmpty());
  QPointer<ModalOverlay> o = actions->openKpiDrilldown(window.get(), data, AnalyticsMetricKey::patients);
  ASSERT_TRUE(o);
  AnalyticsKpiDrilldownSheet* drilldown = o->findChild<AnalyticsKpiDrilldownSheet*>();
  ASSERT_TRUE(drilldown);
  EXPECT_EQ(drilldown->metric().key, AnalyticsMetricKey::patients);
}

// The page goes before anything was asked: the prompt text is released and no gateway client
// or compliance repository is made on the way out; a sheet left open no longer reaches the page.
TEST_F(AiResultSheetTest, DisposeReleasesThePromptAndReachesThePageNoMore) {
  freeMode = false;
  QPointer<KvTextController> prompt = actions->promptController();
  ASSERT_TRUE(prompt);
  // Taken before the release and read after it, which works because dispose() leaves the actions
  // object itself alive.
  AnalyticsReportAgentContextFactory& factory = actions->contextFactory();
  actions->dispose();
  EXPECT_TRUE(prompt.isNull());
  EXPECT_FALSE(factory.hasClient());
  EXPECT_FALSE(factory.complianceRepo());
  // A second call must do no harm.
  actions->dispose();

  makeActions();
  ask(kQuestion);
  AnalyticsAiResultSheet* s = answered();
  ASSERT_TRUE(s);
  // The page goes while its sheet stays open in the window.
  actions->dispose();
  click(s->redoPill());
  ASSERT_TRUE(spinUntil([&] { return s->shown() == AnalyticsAiResultSheet::Shown::error; }));
  EXPECT_EQ(s->errorText(), QStringLiteral("The analytics page has been closed"));
  // Still the one question from before: the Redo was turned down before it reached the cloud.
  EXPECT_EQ(cloud->queries, 1);
}

}  // namespace analytics_ai_result_sheet_test
