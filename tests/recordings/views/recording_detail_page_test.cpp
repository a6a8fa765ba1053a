// The cloud recording detail page over scripted collaborators, a loopback summarisation service, the
// storage fake and a fake clock: which regenerate control each mode shows, regeneration and the
// polling it ends, patient loads and links, the unlinked page, a tapped chart mark, exports,
// deletion, and the summary's inert HTML.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QImage>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>

#include "base/errors/backend_failure.h"
#include "base/errors/format_error.h"
#include "cloud/http/authed_http.h"
#include "cloud/storage/storage_miss_cache.h"
#include "jobs/recording_uploads_repo.h"
#include "recordings/recordings_repo.h"
#include "recordings/views/highlighted_transcript_text.h"
#include "recordings/views/recording_detail_page.h"
#include "recordings/views/recording_detail_sections.h"
#include "recordings/views/recording_patient_picker_sheet.h"
#include "recordings/views/recording_view_rig.h"
#include "schedule/tolbek_repo.h"
#include "support/async_test.h"
#include "support/fake_timers.h"
#include "support/loopback_http_server.h"
#include "support/silent_audio_player_port.h"
#include "support/storage_test_env.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_input.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace recording_detail_page_test {

using Page = RecordingDetailPage;

namespace {

// Puts the real page into a window and replaces what surrounds it: Script holds the answers and
// counts the calls, Cloud sets real repositories before a loopback server and a storage fake, and
// Host wires both into the page. A test fills a Script, builds a Host on it, waits for loaded(),
// then clicks or runs one of the page's tasks and reads the snack bar, the item and the content.
// The page can replace its content at a change, so waits ask for content() anew. Time for the
// polls comes from fake timers. The last test checks the summary's HTML view by itself.
const QString kFile = QStringLiteral("recording_20250102_093000.m4a");

using recording_view_rig::ownPatient;

// What the collaborators answer and what they were asked.
struct Script : recording_view_rig::PatientScript {
  // Copied at each fetch, so a test scripts the next poll by changing it between two polls.
  RecordingDetailTexts texts;
  // Goes up when a fetch begins, which is before the page has dealt with its answer.
  int fetches = 0;
  QList<TolbekTemplate> templates;
  std::optional<QString> defaultTemplateId;
  // False means that the link was not stored although nothing was thrown. It is not reached when
  // saveThrows is set.
  bool saveAnswer = true;
  bool saveThrows = false;
  int saves = 0;
  // One entry for each share, its five arguments joined by a bar. A share that throws is listed
  // too.
  QStringList shares;
  bool shareThrows = false;
};

// The summarisation service on loopback and the storage fake behind real repositories.
struct Cloud {
  StorageTestEnv storage;
  LoopbackHttpServer service;
  // The first function hands out a fixed token, and the last one accepts any address, without
  // which the loopback service could be turned away.
  AuthedHttp http{AuthedHttp::Options{[](bool) -> Task<std::optional<QString>> { co_return QStringLiteral("id-token"); },
                                      []() -> Task<std::optional<QString>> { co_return std::nullopt; },
                                      [](const QUrl&) { return true; }, std::chrono::seconds(30)}};
  // Read through functions at the time of a call, so a test signs out by resetting it after the
  // page has loaded.
  std::optional<QString> uid = QStringLiteral("u1");
  QTemporaryDir docs;

  // The repository keeps plain pointers into this struct and a function that captures it, so it
  // must not be used after the Cloud is gone.
  std::shared_ptr<RecordingsRepo> recordings() {
    RecordingsRepo::Options o;
    o.http = &http;
    o.currentUid = [this] { return uid; };
    o.storage = storage.client.get();
    o.summarizeUrl = service.url("/summarize");
    return std::make_shared<RecordingsRepo>(o);
  }
  std::shared_ptr<RecordingUploadsRepo> uploads() {
    RecordingUploadsRepo::Options o;
    // A temporary folder of its own, so that deleting a recording touches no real documents.
    o.documents = [this]() -> Task<QString> { co_return docs.path(); };
    o.currentUid = [this] { return uid; };
    o.storage = storage.client.get();
    return std::make_shared<RecordingUploadsRepo>(o);
  }
};

// Owns all that the page points to. The Script stays with the test and must outlive the Host,
// which keeps only its address.
struct Host {
  QWidget window;
  SnackMessenger* snacks;
  Page* page = nullptr;
  FakeTimers timers;
  ValueNotifier<QString> mode{QStringLiteral("DizoduRorari")};
  ValueNotifier<bool> developer{false};
  StreamController<std::optional<QString>> clinic;
  Cloud cloud;
  // Shared with the page, so a test sees here what the page writes into the item, such as the
  // linked patient or the summary flag.
  std::shared_ptr<RecordingItem> item;
  // Stands for the stored choice of template: the functions given to the template controller read,
  // write and clear it.
  std::optional<QString> storedTemplateId;
  Script* script;

  // The mode, the developer switch and the language are set before the page is made, so its first
  // build already follows them.
  Host(Script& sc, RecordingItem recording, const char* locale = "en", const char* modeName = "DizoduRorari",
       bool developerMode = false)
      : script(&sc) {
    // This cache is one for the whole process; objects that an earlier test found missing would
    // otherwise still count as missing here.
    StorageMissCache::instance().clear();
    mode.set(QString::fromLatin1(modeName));
    developer.set(developerMode);
    snacks = recording_view_rig::prepareWindow(window, {900, 700}, QString::fromLatin1(locale));
    Page::Services s;
    Script* p = &sc;
    // Always answers with a record. A text that is not there yet is an unset field in it, not a
    // missing record.
    s.fetchTexts = [p](QString, qint64) -> Task<std::optional<RecordingDetailTexts>> {
      ++p->fetches;
      RecordingDetailTexts texts = p->texts;
      co_return texts;
    };
    s.resolveAudio = [](QString) -> Task<std::optional<RecordingAudioSource>> { co_return std::nullopt; };
    // Tied to the same uid as the repositories, so signing out changes the page and the cloud
    // together.
    s.cloudAvailable = [this] { return cloud.uid.has_value(); };
    // With these timers a poll comes when a test moves the time on, not by waiting.
    s.timers = timers.factory();
    s.audio = recording_view_rig::silentAudio();
    s.player = recording_view_rig::silentPlayer();
    s.odontogram = recording_view_rig::emptyChart();
    RecordingDetailTemplateController::Functions t;
    t.fetchTemplates = [p]() -> Task<QList<TolbekTemplate>> { co_return p->templates; };
    t.fetchDefaultTemplateId = [p]() -> Task<std::optional<QString>> { co_return p->defaultTemplateId; };
    t.readSelectedId = [this]() -> Task<std::optional<QString>> { co_return storedTemplateId; };
    t.saveSelectedId = [this](QString id) -> Task<void> {
      storedTemplateId = id;
      co_return;
    };
    // No override is ever found, so the text in the prompt field comes from the chosen template.
    t.readOverride = [](QString) -> Task<std::optional<QString>> { co_return std::nullopt; };
    t.saveOverride = [](QString, QString) -> Task<void> { co_return; };
    t.clearOverrideText = []() -> Task<void> { co_return; };
    t.clearSelectionAndOverride = [this]() -> Task<void> {
      storedTemplateId.reset();
      co_return;
    };
    t.readStoredDeviceOverride = [](QString) { return std::optional<QString>(); };
    s.templates = t;
    s.integrationMode = &mode;
    s.developerMode = &developer;
    s.clinicIdChanges = [this] { return clinic.stream(); };
    recording_view_rig::answerPatients(s, &sc);
    s.savePatientLink = [p](QString, PatientSelectionRecord) -> Task<bool> {
      // Counted before the throw, so a test can tell a save that failed from one that was not
      // tried.
      ++p->saves;
      if (p->saveThrows) throw AppException(QStringLiteral("storage unavailable"));
      co_return p->saveAnswer;
    };
    // The capture shares ownership of the repository and keeps it alive as long as the page's
    // services. Requests go through the real repository to the loopback service, so the tests can
    // check the exact body sent.
    s.regenerate = [repo = cloud.recordings()](QString name, std::optional<QString> prompt, std::optional<QString> language) {
      return repo->regenerateAndSaveSummaryForCurrentUser(std::move(name), std::move(prompt), std::move(language));
    };
    s.targetLanguage = []() -> Task<QString> { co_return QStringLiteral("sv-SE"); };
    // Answers yes at once; the deletion test is about what follows the question.
    s.confirmDelete = [](QWidget*, QString, QString, QString, QString) -> Task<bool> { co_return true; };
    s.deleteArtifacts = [repo = cloud.uploads()](QString name) { return repo->deleteRecordingArtifactsForCurrentUser(std::move(name)); };
    s.sharePdf = [p](QString text, QString file, QString patientLine, QString date, QString title) -> Task<void> {
      // Noted before the throw, so failed exports can still be counted.
      p->shares << QStringList{text, file, patientLine, date, title}.join(u'|');
      if (p->shareThrows) throw AppException(QStringLiteral("no printer"));
      co_return;
    };
    item = std::make_shared<RecordingItem>(std::move(recording));
    page = new Page(item, std::move(s), &window);
    page->resize(window.size());
    window.show();
  }
  ~Host() {
    delete page;  // before the notifiers, the clinic stream and the cloud it uses
    StorageMissCache::instance().clear();
  }

  // Waits until the page has built a content for the first time, and gives false if that does not
  // happen in time. The content may be replaced later.
  bool loaded() const { return spinUntil([this] { return page->content() != nullptr; }); }
  QString snack() const { return snacks->currentText(); }
};

// Without arguments the recording is linked to no patient. The summary flag is left at its default
// so that a test can watch it being set.
RecordingItem itemOf(const char* patientName = "", const char* personalId = "") {
  return RecordingItem{.fileName = kFile,
                       .date = QDateTime(QDate(2025, 1, 2), QTime(9, 30)),
                       .inCloud = true,
                       .hasTranscript = true,
                       .patientName = QString::fromUtf8(patientName),
                       .personalId = QString::fromLatin1(personalId)};
}

}  // namespace

// The configuration section belongs to the journal mode, and the lone button to the own register
// with developer mode on. The own register without it offers neither.
TEST(RecordingDetailPage, TheModeDecidesHowTheSummaryCanBeRegenerated) {
  struct Case {
    const char* name;
    const char* mode;
    bool developer;
    bool config;
    bool lone;
  };
  for (const Case& c : {Case{"own register", "DizoduRorari", false, false, false},
                        Case{"own register, developer", "DizoduRorari", true, false, true},
                        Case{"journal", "Tolbek", false, true, false}}) {
    SCOPED_TRACE(c.name);
    Script script;
    script.texts.transcript = QStringLiteral("Transcript.");
    Host host(script, itemOf(), "en", c.mode, c.developer);
    ASSERT_TRUE(host.loaded());
    EXPECT_EQ(host.page->content()->configSection() != nullptr, c.config);
    EXPECT_EQ(host.page->content()->loneRegenerate() != nullptr, c.lone);
  }

  // The lone button needs no template: it sends an empty prompt.
  Script script;
  script.texts.transcript = QStringLiteral("Transcript.");
  Host host(script, itemOf(), "en", "DizoduRorari", true);
  ASSERT_TRUE(host.loaded());
  ASSERT_TRUE(host.page->content()->loneRegenerate()->button()->isEnabled());
  // The answer has to be queued before the click, which sends the request.
  host.cloud.service.enqueue(ScriptedResponse::json(200, R"({"summary":"New"})"));
  host.page->content()->loneRegenerate()->button()->click();
  ASSERT_TRUE(spinUntil([&] { return host.snack() == QStringLiteral("Summary regenerated and saved"); }));
  ASSERT_EQ(host.cloud.service.requests().size(), 1);
  // Compares the whole body: the file name gets .json added, the prompt is present but empty, and
  // the language is the one that targetLanguage returned.
  EXPECT_EQ(host.cloud.service.requests()[0].body,
            R"({"userId":"u1","fileName":"recording_20250102_093000.m4a.json","prePrompt":"","targetLanguage":"sv-SE"})");
}

// Goes from no template to a chosen one and then out of the journal mode, which must close the
// section and empty the editor.
TEST(RecordingDetailPage, TheJournalConfigurationNeedsATemplateAndCollapsesWhenTheModeIsLeft) {
  Script script;
  script.texts.transcript = QStringLiteral("Transcript.");
  script.templates = {TolbekTemplate{QStringLiteral("t1"), QStringLiteral("Visit"), QStringLiteral("Write a visit note.")}};
  Host host(script, itemOf(), "en", "Tolbek");
  ASSERT_TRUE(host.loaded());
  host.page->toggleConfig();
  // The templates arrive through a task, so the box is there only some time after the section has
  // been opened.
  ASSERT_TRUE(spinUntil([&] {
    return host.page->content() && host.page->content()->config() && host.page->content()->config()->templateBox();
  }));
  // Good only until the next build; the wait after the choice looks the section up again.
  SummaryConfigSection* config = host.page->content()->config();
  EXPECT_FALSE(config->textInput()->isEnabled()) << "no template is chosen";
  EXPECT_FALSE(config->regenerateButton()->button()->isEnabled());

  // The only template is at index 1, since index 0 is the entry for no choice.
  config->templateBox()->setCurrentIndex(1);
  // Qt sends activated for a choice made by the user and not for setCurrentIndex, so it is sent by
  // hand here.
  Q_EMIT config->templateBox()->activated(1);
  ASSERT_TRUE(spinUntil([&] {
    SummaryConfigSection* now = host.page->content() ? host.page->content()->config() : nullptr;
    return now && now->textInput() && now->textInput()->isEnabled() && now->regenerateButton()->button()->isEnabled();
  }));
  EXPECT_EQ(host.page->editor()->text(), QStringLiteral("Write a visit note."));

  // The section follows the mode while the page is open, without a reload.
  host.mode.set(QStringLiteral("DizoduRorari"));
  ASSERT_TRUE(spinUntil([&] { return host.page->content() && !host.page->content()->configSection(); }));
  EXPECT_FALSE(host.page->configOpen());
  EXPECT_EQ(host.page->editor()->text(), QString());
  EXPECT_EQ(host.page->content()->loneRegenerate(), nullptr) << "developer mode is off";
}

// A poll that brings the same texts must not rebuild the page, or the user would lose the field in
// the middle of typing. One that brings a summary must.
TEST(RecordingDetailPage, APollKeepsTheTemplateFieldAndShowsOnlyWhatChanged) {
  Script script;
  script.texts.transcript = QStringLiteral("Transcript.");
  script.templates = {TolbekTemplate{QStringLiteral("t1"), QStringLiteral("Visit"), QStringLiteral("Write a visit note.")}};
  Host host(script, itemOf(), "en", "Tolbek");
  ASSERT_TRUE(host.loaded());
  ASSERT_TRUE(host.page->files()->polling()) << "the summary is missing";
  host.page->toggleConfig();
  ASSERT_TRUE(spinUntil([&] {
    return host.page->content() && host.page->content()->config() && host.page->content()->config()->textInput();
  }));
  // These pointers become null if the page destroys the widgets, so they show whether the very
  // same ones are still there.
  const QPointer<RecordingDetailContent> content = host.page->content();
  const QPointer<KvTextInput> field = content->config()->textInput();
  const int builds = host.page->builds();

  // Nothing new: the field the user types in stays.
  int before = script.fetches;
  // Moves the fake time on by one interval after another until a fetch has begun.
  ASSERT_TRUE(tickUntil(host.timers, RecordingDetailFilesController::kPollInterval, [&] { return script.fetches > before; }));
  // The counter rises at the start of the fetch, so the page gets some real time to deal with the
  // answer before the builds are judged.
  EXPECT_TRUE(holdsFor(100, [&] { return host.page->builds() == builds; }));
  EXPECT_EQ(host.page->content(), content.data());
  EXPECT_TRUE(field);

  // The summary arrives: the page shows it.
  script.texts.summary = QStringLiteral("Caries 46.");
  before = script.fetches;
  ASSERT_TRUE(tickUntil(host.timers, RecordingDetailFilesController::kPollInterval, [&] { return script.fetches > before; }));
  ASSERT_TRUE(spinUntil([&] { return host.page->content() && host.page->content()->summaryView(); }));
  EXPECT_EQ(host.page->files()->summary(), QStringLiteral("Caries 46."));
}

// The flag on the item follows the success of the request, while the shown summary and the end of
// the polling follow the text. The two part ways when an answer holds no readable text.
TEST(RecordingDetailPage, RegenerationShowsTheAnswerAndEndsThePolling) {
  struct Case {
    const char* name;
    ScriptedResponse answer;
    // Unset means that no summary is shown, and then the polling must go on.
    std::optional<QString> summary;  // shown afterwards
    const char* snack;
    bool flagged;
  };
  const Case cases[] = {
      {"object", ScriptedResponse::json(200, R"({"meta":{"lang":" "},"summary":"<p>New note</p>"})"),
       QStringLiteral("<p>New note</p>"), "Summary regenerated and saved", true},
      {"JSON string", ScriptedResponse::json(200, R"("Plain note")"), QStringLiteral("\"Plain note\""),
       "Summary regenerated and saved", true},
      {"no readable text", ScriptedResponse::json(200, R"({"summary":"  ","n":5})"), std::nullopt,
       "Summary regenerated and saved", true},
      {"service failure", ScriptedResponse{500, "boom"}, std::nullopt,
       "Failed to regenerate: RepoFailure(recordings.regenerateSummary): HTTP 500: boom", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script script;
    script.texts.transcript = QStringLiteral("Transcript.");
    Host host(script, itemOf(), "en", "DizoduRorari", true);
    ASSERT_TRUE(host.loaded());
    ASSERT_TRUE(host.page->files()->polling()) << "the summary is missing";
    const int before = script.fetches;
    // Lets one poll take place first, so the regeneration meets a polling that is really running.
    ASSERT_TRUE(tickUntil(host.timers, RecordingDetailFilesController::kPollInterval, [&] { return script.fetches > before; }));

    host.cloud.service.enqueue(c.answer);
    runTask(host.page->regenerateSummary());
    EXPECT_EQ(host.snack(), QString::fromUtf8(c.snack));
    EXPECT_EQ(host.page->files()->summary(), c.summary);
    EXPECT_EQ(host.item->hasSummary, c.flagged);
    EXPECT_FALSE(host.page->regenerating());
    // With the third answer the item is flagged but no text is there, so the page keeps asking.
    EXPECT_EQ(host.page->files()->polling(), !c.summary.has_value()) << "polling ends once a summary is there";
  }

  // Signed out: nothing is sent.
  Script script;
  Host host(script, itemOf(), "en", "DizoduRorari", true);
  ASSERT_TRUE(host.loaded());
  // Signed out after loading, so the refusal comes from the regeneration itself and not from a
  // page that never loaded.
  host.cloud.uid.reset();
  runTask(host.page->regenerateSummary());
  EXPECT_EQ(host.snack(), QStringLiteral("Sign in to regenerate summary"));
  EXPECT_TRUE(host.cloud.service.requests().isEmpty());
}

// The page loads the patients on its own, but a failure stays quiet until the user asks for the
// picker. The message is then shown in place of the picker.
TEST(RecordingDetailPage, APatientLoadErrorShowsWhenThePickerIsAskedForAndThePickerStaysClosed) {
  struct Case {
    const char* name;
    const char* mode;
    // Null means that the load throws nothing; the signed-out case fails for want of a user.
    std::exception_ptr failure;
    bool signedOut;
    const char* error;
  };
  // In the journal mode the kind of failure picks the message: a status gives its number,
  // unreadable data its own text, a rejected sign-in asks for a new one, and anything else is
  // quoted in full. The own register gives no detail.
  const Case cases[] = {
      {"journal status", "Tolbek", std::make_exception_ptr(TolbekHttpStatusException(503, QStringLiteral("busy"))), false,
       "HTTP 503"},
      {"journal not JSON", "Tolbek", std::make_exception_ptr(FormatError(QStringLiteral("bad"))), false, "Invalid JSON format"},
      {"journal session", "Tolbek",
       std::make_exception_ptr(BackendFailure(QStringLiteral("tolbek.fetchAllPatients"), QStringLiteral("auth-rejected"))),
       false, "Your session has expired. Please sign in again."},
      {"journal other", "Tolbek",
       std::make_exception_ptr(BackendFailure(QStringLiteral("tolbek.fetchAllPatients"), QStringLiteral("unavailable"))),
       false, "Failed to load patients: BackendFailure(tolbek.fetchAllPatients): unavailable"},
      {"own register signed out", "DizoduRorari", nullptr, true, "Sign in to load patients"},
      {"own register failure", "DizoduRorari", std::make_exception_ptr(AppException(QStringLiteral("offline"))), false,
       "Failed to load patients"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script script;
    script.loadFailure = c.failure;
    if (c.signedOut) script.own.reset();
    Host host(script, itemOf(), "en", c.mode);
    ASSERT_TRUE(host.loaded());
    // The load runs in the background, so its error is waited for before the picker is asked for.
    ASSERT_TRUE(spinUntil([&] { return host.page->patientLoadError() == QString::fromUtf8(c.error); }));
    EXPECT_EQ(host.snack(), QString()) << "shown only when asked for";
    runTask(host.page->showPatientNamePicker());
    EXPECT_EQ(host.snack(), QString::fromUtf8(c.error));
    // offered stays unset, so the picker was never given a list.
    EXPECT_FALSE(script.offered.has_value());
  }
}

// The patient is put back both when the save answers false and when it throws, and the user gets
// the same message for both.
TEST(RecordingDetailPage, ALinkThatIsNotStoredPutsThePreviousPatientBack) {
  struct Case {
    const char* name;
    bool answer;
    bool throws;
  };
  for (const Case& c : {Case{"stored", true, false}, Case{"signed out", false, false}, Case{"storage failure", true, true}}) {
    SCOPED_TRACE(c.name);
    Script script;
    script.journal = QList{ownPatient("Anna", "Berg", "19800101-1234")};
    script.pick = script.journal->first();
    script.saveAnswer = c.answer;
    script.saveThrows = c.throws;
    Host host(script, itemOf("Bo Ek", "19900101-5678"), "en", "Tolbek");
    ASSERT_TRUE(host.loaded());
    runTask(host.page->showPatientNamePicker());
    EXPECT_EQ(script.saves, 1);
    // In the storage failure the scripted answer is true but never reached, because the throw
    // comes first.
    const bool stored = c.answer && !c.throws;
    // Name and number must go back together; one without the other would mix two patients.
    EXPECT_EQ(host.item->patientName, stored ? QStringLiteral("Anna Berg") : QStringLiteral("Bo Ek"));
    EXPECT_EQ(host.item->personalId, stored ? QStringLiteral("19800101-1234") : QStringLiteral("19900101-5678"));
    EXPECT_EQ(host.snack(), stored ? QString() : QStringLiteral("Could not link the patient — please try again."));
    const QString header = stored ? QStringLiteral("Patient: Anna Berg") : QStringLiteral("Patient: Bo Ek");
    // The header belongs to a content that is built again after the change, so it is waited for.
    ASSERT_TRUE(spinUntil([&] { return host.page->content() && host.page->content()->header()->nameText() == header; }));
  }

  // Saving the picker without a choice changes nothing.
  Script script;
  Host host(script, itemOf("Bo Ek", "1"));
  ASSERT_TRUE(host.loaded());
  runTask(host.page->showPatientNamePicker());
  // The picker was opened and closed without a pick, which must not lead to a save.
  ASSERT_TRUE(script.offered.has_value());
  EXPECT_EQ(script.saves, 0);
  EXPECT_EQ(host.item->patientName, QStringLiteral("Bo Ek"));
}

// Runs the real sheet in place of a scripted pick, from the search field to the stored link.
TEST(RecordingDetailPage, EditPatientThroughItsOwnPickerSheetStoresTheChosenPatient) {
  Script script;
  script.journal = QList{ownPatient("Anna", "Berg", "19800101-1234"), ownPatient("Bo", "Ek", "19900101-5678")};
  script.realPicker = true;
  Host host(script, itemOf("Bo Ek", "19900101-5678"), "en", "Tolbek");
  ASSERT_TRUE(host.loaded());
  ASSERT_TRUE(spinUntil([&] { return host.page->isTolbek(); }));
  bool done = false;
  // Detached, since the task ends only after the clicks further down. The page and the flag are
  // passed as parameters because the closure is gone at the end of this statement, while
  // parameters are kept in the coroutine's own frame.
  detach([](Page* page, bool* finished) -> Task<void> {
    co_await page->showPatientNamePicker();
    *finished = true;
  }(host.page, &done), "test edit patient");
  RecordingDetailPatientPickerSheet* sheet = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (sheet = host.window.findChild<RecordingDetailPatientPickerSheet*>()) != nullptr; }));
  // Lower case finds "Anna Berg", so the search ignores case, and the second patient drops out of
  // the list.
  sheet->search()->setText(QStringLiteral("anna"));
  ASSERT_EQ(sheet->shownEntries(), QStringList{QStringLiteral("Anna Berg (SSN: 19800101-1234)")});
  // The index counts in the filtered list, not in all the patients.
  sheet->chooseShown(0);
  sheet->saveButton()->click();
  ASSERT_TRUE(spinUntil([&] { return done; }));
  EXPECT_EQ(script.saves, 1) << host.snack().toStdString();
  EXPECT_EQ(host.item->patientName, QStringLiteral("Anna Berg"));
  // The sheet may be destroyed a little after the task has ended, so its going is waited for.
  EXPECT_TRUE(spinUntil([&] { return host.window.findChild<RecordingDetailPatientPickerSheet*>() == nullptr; }));
}

// A transcript of nothing but white space has no marks and nothing to export, but its section is
// still shown.
TEST(RecordingDetailPage, AnUnlinkedRecordingWithABlankTranscript) {
  Script script;
  script.texts.transcript = QStringLiteral("  \n ");
  script.texts.summary = QStringLiteral("<p>Caries 46.</p>");
  Host host(script, itemOf());
  ASSERT_TRUE(host.loaded());
  RecordingDetailContent* content = host.page->content();
  EXPECT_EQ(content->header()->nameText(), QStringLiteral("Patient: "));
  EXPECT_FALSE(content->header()->odontogramButton()->isEnabled());
  ASSERT_NE(content->header()->hint(), nullptr);
  EXPECT_EQ(content->header()->hint()->text(), QStringLiteral("Select a patient first"));
  EXPECT_EQ(content->header()->dateText(), QStringLiteral("2025-01-02, 09:30"));
  EXPECT_EQ(content->marksSection(), nullptr) << "a blank transcript has no chart marks";
  ASSERT_NE(content->transcriptSection(), nullptr);

  runTask(host.page->exportSummaryPdf());
  // The file name is "summary_", the recording's full name with its .m4a, and ".pdf". The summary
  // goes out with its HTML tags, and the missing patient is named as unknown.
  EXPECT_EQ(script.shares, QStringList{QStringLiteral(
                               "<p>Caries 46.</p>|summary_recording_20250102_093000.m4a.pdf|Patient: (Unknown patient)|"
                               "2025-01-02, 09:30|Summary")});
  runTask(host.page->exportTranscriptPdf());
  EXPECT_EQ(host.snack(), QStringLiteral("Nothing to export for \"Transcript\"."));
  // Still the one share of the summary: the blank transcript did not reach the share function.
  EXPECT_EQ(script.shares.size(), 1);
}

TEST(RecordingDetailPage, AFailedExportSaysSo) {
  Script script;
  script.texts.transcript = QStringLiteral("Transcript.");
  script.texts.summary = QStringLiteral("Caries 46.");
  script.shareThrows = true;
  Host host(script, itemOf());
  ASSERT_TRUE(host.loaded());
  // Runs the same check over both exports through pointers to the page's methods.
  for (auto exporting : {&Page::exportSummaryPdf, &Page::exportTranscriptPdf}) {
    runTask((host.page->*exporting)());
    EXPECT_EQ(host.snack(), QStringLiteral("PDF export failed — please try again."));
  }
  // Both exports show the same message, so only the count proves that the second one tried to
  // share as well.
  EXPECT_EQ(script.shares.size(), 2);
}

// The message is put together from a sentence and the section's title, and both have to be in
// Swedish.
TEST(RecordingDetailPage, ABlankSummaryExportsNothingInSwedish) {
  Script script;
  script.texts.transcript = QStringLiteral("Text.");
  script.texts.summary = QStringLiteral("   ");
  Host host(script, itemOf("Eva Ek", "1"), "sv");
  ASSERT_TRUE(host.loaded());
  runTask(host.page->exportSummaryPdf());
  EXPECT_EQ(host.snack(), QStringLiteral("Inget att exportera för ”Sammanfattning”."));
  EXPECT_TRUE(script.shares.isEmpty());
}

// Starts with the transcript closed, so the tap has to open it, select the mark and scroll down to
// it.
TEST(RecordingDetailPage, ATappedMarkOpensTheTranscriptAndScrollsToIt) {
  Script script;
  QString transcript;
  // Forty sentences without a tooth number push the one mark far below the visible part, so it
  // can't come into view without scrolling.
  for (int i = 0; i < 40; ++i) transcript += QStringLiteral("Vi går igenom munnen och tittar på tänderna. ");
  transcript += QStringLiteral("Tand 17 krona.");
  script.texts.transcript = transcript;
  script.texts.summary = QStringLiteral("<p>Summary</p>");
  Host host(script, itemOf("Eva Ek", "19121212-1212"));
  ASSERT_TRUE(host.loaded());
  ASSERT_TRUE(spinUntil([&] { return host.page->content() && host.page->content()->overview(); }));
  ASSERT_FALSE(host.page->transcriptOpen());
  // Kept as a copy, since the tap makes the page change what it shows.
  const TranscriptMark mark = host.page->odontogram()->visibleMarks().first();

  host.page->onOdoMarkTap(mark);
  ASSERT_TRUE(spinUntil([&] {
    RecordingDetailContent* c = host.page->content();
    return c && c->highlightedTranscript() && c->highlightedTranscript()->props().selectedKey == mark.key() &&
           c->scrollArea()->verticalScrollBar()->value() > 0;
  }));
  // The mark ends up in view.
  RecordingDetailContent* c = host.page->content();
  // Measured against the visible part of the scroll area: 0 is its upper edge, a negative value
  // lies above it, and the height is the first value below it. It is waited for because the
  // scrolling may still be under way.
  ASSERT_TRUE(spinUntil([&] {
    QWidget* anchor = c->highlightedTranscript()->anchorChild();
    if (!anchor) return false;
    const int y = anchor->mapTo(c->scrollArea()->viewport(), QPoint(0, 0)).y();
    return y >= 0 && y < c->scrollArea()->viewport()->height();
  }));
}

// Objects that are not there do not stop a deletion, but a real storage error does, and what was
// deleted before it stays deleted.
TEST(RecordingDetailPage, DeletionPassesOverMissingObjectsAndReportsAFailurePartWay) {
  struct Case {
    const char* name;
    bool failSummary;
    // Looked at only in the case in which the page closes.
    int deletes;
    const char* snack;
    bool closed;
  };
  for (const Case& c : {Case{"only audio and summary", false, 18, "Recording deleted", true},
                        Case{"storage failure", true, 0, "Could not delete the recording — please try again.", false}}) {
    SCOPED_TRACE(c.name);
    Script script;
    script.texts.transcript = QStringLiteral("Text.");
    Host host(script, itemOf("Eva Ek", "1"));
    ASSERT_TRUE(host.loaded());
    // The objects lie under the user's id. The summary keeps the .m4a of the recording and adds
    // .json to it.
    const QString audio = QStringLiteral("u1/audio/recording_20250102_093000.m4a");
    const QString summary = QStringLiteral("u1/summaries/recording_20250102_093000.m4a.json");
    host.cloud.storage.fake.putObject(host.cloud.storage.bucket(), audio, "audio");
    host.cloud.storage.fake.putObject(host.cloud.storage.bucket(), summary, "{}");
    // Makes the second of the two objects fail, so that the deletion breaks off after the audio
    // has gone.
    if (c.failSummary) host.cloud.storage.fake.failObject(host.cloud.storage.bucket(), summary, 500);
    QSignalSpy closed(host.page, &Page::closed);
    runTask(host.page->confirmAndDeleteRecording());
    EXPECT_EQ(host.snack(), QString::fromUtf8(c.snack));
    // After a failure the page stays open, so that the user can try again.
    EXPECT_EQ(closed.size(), c.closed ? 1 : 0);
    if (c.closed) {
      // The signal carries true, telling the opener that the recording was deleted.
      EXPECT_EQ(closed.first().first().toBool(), true);
      // All eighteen requests are sent: two find their object and the other sixteen find nothing.
      EXPECT_EQ(host.cloud.storage.requestCount("DELETE"), c.deletes) << "sixteen of them were not there";
      EXPECT_FALSE(host.cloud.storage.fake.object(host.cloud.storage.bucket(), audio));
      EXPECT_FALSE(host.cloud.storage.fake.object(host.cloud.storage.bucket(), summary));
    } else {
      EXPECT_FALSE(host.cloud.storage.fake.object(host.cloud.storage.bucket(), audio)) << "deleted before the failure";
      EXPECT_TRUE(host.cloud.storage.fake.object(host.cloud.storage.bucket(), summary));
    }
  }
}

// A summary comes from outside the program, so showing it must neither read a file nor open an
// address.
TEST(SummaryHtmlView, LoadsNoResourceAndFollowsNoLink) {
  // A red picture on disk that the summary names by path, by address and as a background.
  QTemporaryDir dir;
  QImage picture(40, 40, QImage::Format_ARGB32);
  // A plain red that the light theme's page is not expected to contain, so a single such pixel
  // gives the picture away.
  picture.fill(Qt::red);
  const QString path = dir.filePath(QStringLiteral("x.png"));
  ASSERT_TRUE(picture.save(path));
  QWidget window;
  theme_install::install(AppTheme::light(), &window);
  auto* view = new SummaryHtmlView(&window);
  QSignalSpy clicked(view, &QTextBrowser::anchorClicked);
  // The one argument fills all three places that hold %1. The line break between "Caries" and
  // "46." is there to show that it is removed and not turned into a space.
  view->setSummaryHtml(QStringLiteral("<p>Caries\n46.</p><img src=\"%1\"><img src=\"file://%1\">"
                                      "<p style=\"background-image: url(%1)\"><a href=\"https://example.com/x\">link</a></p>")
                           .arg(path),
                       16);
  window.resize(420, 300);
  view->resize(400, 280);
  window.show();
  ASSERT_TRUE(spinUntil([&] { return view->isVisible(); }));
  const QImage shown = view->grab().toImage();
  // Proves that the view was asked for a resource and refused it. Without this, the missing red
  // could simply mean that nothing was ever requested.
  EXPECT_GT(view->refusedResources(), 0);
  bool red = false;
  // Looks at the picture pixel by pixel and stops at the first red one.
  for (int y = 0; y < shown.height() && !red; ++y) {
    for (int x = 0; x < shown.width() && !red; ++x) red = shown.pixelColor(x, y) == QColor(Qt::red);
  }
  EXPECT_FALSE(red) << "the picture was read from disk";
  EXPECT_TRUE(view->toPlainText().startsWith(QStringLiteral("Caries46."))) << "line breaks are dropped";

  // A click on the link goes nowhere.
  const int at = view->toPlainText().indexOf(QStringLiteral("link")) + 1;
  QTextCursor cursor(view->document());
  cursor.setPosition(at);
  const QPoint point = view->cursorRect(cursor).center();
  // Sent to the viewport, which is the widget that receives the mouse in a text browser, with the
  // point given in its own coordinates and in those of the screen.
  QMouseEvent press(QEvent::MouseButtonPress, point, view->viewport()->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // A release names the button that went up, while the set of buttons still held is empty.
  QMouseEvent release(QEvent::MouseButtonRelease, point, view->viewport()->mapToGlobal(point), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(view->viewport(), &press);
  QCoreApplication::sendEvent(view->viewport(), &release);
  // Neither the signal nor a new source may turn up, and both are watched for a moment in case one
  // comes late.
  EXPECT_TRUE(holdsFor(50, [&] { return clicked.isEmpty() && view->source().isEmpty(); }));
}

}  // namespace recording_detail_page_test
