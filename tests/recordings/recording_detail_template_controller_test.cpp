// The template controller of a cloud recording's detail page over the real per-recording store
// (in memory) and scripted journal functions, and the store itself.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "base/errors/app_exception.h"
#include "base/errors/repo_failure.h"
#include "base/prefs/sqlite_preferences.h"
#include "base/prefs/prefs_keys.h"
#include "recordings/recording_detail_template_controller.h"
#include "recordings/recording_template_overrides_repo.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace recording_detail_template_controller_test {

namespace {

const QString kRecording = QStringLiteral("visit.aac");

// The third value of each template is its text, which the editor shows when no edited text
// replaces it.
QList<TolbekTemplate> journalTemplates() {
  return {{"t1", "Checkup", "Findings:"}, {"t2", "Extraction", "Tooth:"}};
}

// Runs the controller over a real overrides repository in memory; only the template list, the
// default and the device text are scripted.
class TemplateControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { make(); }

  // Gives a new controller over the same preferences, as when the page is opened again.
  void make() {
    RecordingDetailTemplateController::Functions f;
    f.fetchTemplates = [this]() -> Task<QList<TolbekTemplate>> {
      ++fetches;
      if (fetchFailure) std::rethrow_exception(fetchFailure);
      co_return QList<TolbekTemplate>(templates);  // a copy: the member serves the next fetch too
    };
    f.fetchDefaultTemplateId = [this]() -> Task<std::optional<QString>> { co_return std::optional<QString>(defaultId); };
    // Answers only for the id the device text belongs to; another id gets nothing.
    f.readStoredDeviceOverride = [this](QString id) -> std::optional<QString> {
      if (deviceOverride && deviceOverride->first == id) return deviceOverride->second;
      return std::nullopt;
    };
    // Combines the scripted functions with the stored choice and text of this one recording.
    controller = std::make_unique<RecordingDetailTemplateController>(
        RecordingDetailTemplateController::withRecordingOverrides(f, repo, kRecording));
  }

  // Writes the preferences directly and not through the repository, so the tests also hold the
  // repository to these keys.
  void store(const QString& id, std::optional<QString> text = std::nullopt) {
    prefs.write(PrefsKeys::recTemplateId(kRecording), id);
    if (text) prefs.write(PrefsKeys::recTemplateText(kRecording), *text);
  }
  std::optional<QString> storedId() const { return prefs.getString(PrefsKeys::recTemplateId(kRecording)); }
  std::optional<QString> storedText() const { return prefs.getString(PrefsKeys::recTemplateText(kRecording)); }
  QString editor() { return controller->promptEditor().value(); }

  MemoryPreferences prefs;
  // Holds a pointer to prefs, which therefore has to be declared first and stay at the same
  // address.
  std::shared_ptr<RecordingTemplateOverridesRepo> repo = std::make_shared<RecordingTemplateOverridesRepo>(&prefs);
  QList<TolbekTemplate> templates = journalTemplates();
  std::exception_ptr fetchFailure;
  int fetches = 0;
  std::optional<QString> defaultId;
  // The template id and the device's text for it.
  std::optional<std::pair<QString, QString>> deviceOverride;
  std::unique_ptr<RecordingDetailTemplateController> controller;
};

}  // namespace

// Each case names what is stored, the default and the device text, then the expected choice and
// editor text. A stored text beats the device text, which beats the template's own, and the device
// text counts only when the chosen template is the default.
TEST_F(TemplateControllerTest, TheInitialChoiceAndItsText) {
  struct Case {
    const char* name;
    std::optional<QString> stored;
    std::optional<QString> storedText;
    std::optional<QString> defaultId;
    std::optional<std::pair<QString, QString>> deviceOverride;
    std::optional<QString> selected;
    QString editor;
  };
  const Case cases[] = {
      {"the recording's own text wins", "t2", "My text", "t1", std::pair{"t2", "Device"}, "t2", "My text"},
      {"the default's device text fills in", "t1", std::nullopt, "t1", std::pair{"t1", "Device text"}, "t1",
       "Device text"},
      {"the device text is only for the default", "t2", std::nullopt, "t1", std::pair{"t2", "Device"}, "t2", "Tooth:"},
      {"a stored id that is gone falls back to the default", "t9", std::nullopt, "t1", std::nullopt, "t1",
       "Findings:"},
      {"nothing stored takes the default", std::nullopt, std::nullopt, "t2", std::nullopt, "t2", "Tooth:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the store by assignment, which keeps the object's address and so the repository's
    // pointer valid.
    prefs = MemoryPreferences();
    if (c.stored) store(*c.stored, c.storedText);
    defaultId = c.defaultId;
    deviceOverride = c.deviceOverride;
    // A new controller per case, so that no choice is carried over from the case before.
    make();
    runTask(controller->initialize());
    EXPECT_EQ(controller->templates(), journalTemplates());
    EXPECT_EQ(controller->selectedTemplateId(), c.selected);
    EXPECT_EQ(editor(), c.editor);
    // The choice is also written back: a stored "t9" becomes "t1", and an empty store receives
    // "t2" from the default.
    EXPECT_EQ(storedId(), c.selected);
  }
}

// The fetched list has only t1 and t2, so neither the stored t9 nor the default t8 can be chosen,
// and the stored id and its text are both removed.
TEST_F(TemplateControllerTest, NeitherStoredNorDefaultLoadedSelectsNoneAndRemovesTheStoredChoice) {
  store("t9", QStringLiteral("old text"));
  defaultId = "t8";
  runTask(controller->initialize());
  EXPECT_FALSE(controller->selectedTemplateId().has_value());
  EXPECT_EQ(editor(), QString());
  EXPECT_FALSE(storedId().has_value());
  EXPECT_FALSE(storedText().has_value());
}

// Only one edited text is kept per recording, and it belongs to the chosen template. Changing to
// t2 removes it, so going back to t1 shows the template's own text.
TEST_F(TemplateControllerTest, AnotherTemplateDropsTheStoredText) {
  store("t1", QStringLiteral("Edited for t1"));
  runTask(controller->initialize());
  ASSERT_EQ(editor(), QStringLiteral("Edited for t1"));

  runTask(controller->applyTemplateSelection(QStringLiteral("t2")));
  EXPECT_EQ(editor(), QStringLiteral("Tooth:"));
  EXPECT_EQ(storedId(), QStringLiteral("t2"));
  EXPECT_FALSE(storedText().has_value());
  // Back to the first template: its edited text is gone.
  runTask(controller->applyTemplateSelection(QStringLiteral("t1")));
  EXPECT_EQ(editor(), QStringLiteral("Findings:"));
}

TEST_F(TemplateControllerTest, SavingAndResettingTheText) {
  // No template is chosen before initialize, so there is nothing to attach a text to: the save
  // writes nothing and the reset returns false.
  runTask(controller->saveOverride(QStringLiteral("ignored")));
  EXPECT_EQ(prefs.writes(), 0);
  EXPECT_FALSE(runTask(controller->resetOverride()));

  runTask(controller->initialize());
  // Nothing is stored and there is no default, so initialize alone leaves no template chosen.
  runTask(controller->applyTemplateSelection(QStringLiteral("t1")));
  controller->promptEditor().set(QStringLiteral("  Edited  "));
  runTask(controller->saveOverride(controller->promptEditor().value()));
  // The prompt in use is trimmed, while the stored text keeps the spaces the user typed.
  EXPECT_EQ(controller->currentPrompt(), QStringLiteral("Edited"));
  EXPECT_EQ(runTask(repo->readOverrideFor(kRecording, QStringLiteral("t1"))), QStringLiteral("  Edited  "));
  // The stored text is returned only for the template id stored with it, so t2 does not receive
  // the text written for t1.
  EXPECT_FALSE(runTask(repo->readOverrideFor(kRecording, QStringLiteral("t2"))).has_value());

  EXPECT_TRUE(runTask(controller->resetOverride()));
  EXPECT_EQ(editor(), QStringLiteral("Findings:"));
  EXPECT_FALSE(storedText().has_value());
  // A reset removes only the text; the choice of template stays stored.
  EXPECT_EQ(storedId(), QStringLiteral("t1"));
}

// The cause's text is shown only for a RepoFailure that wraps an AppException. The other cases,
// including an AppException on its own, give the general message.
TEST_F(TemplateControllerTest, AFailedFetchKeepsTheListAndSaysWhy) {
  struct Case {
    const char* name;
    std::exception_ptr failure;
    QString error;
  };
  const Case cases[] = {
      {"a text cause is shown",
       std::make_exception_ptr(RepoFailure("tolbek.fetchTemplates",
                                           std::make_exception_ptr(AppException(QStringLiteral("Journal offline"))))),
       "Journal offline"},
      {"a failure without cause", std::make_exception_ptr(RepoFailure("tolbek.fetchTemplates")),
       "Failed to fetch templates"},
      {"a typed cause", std::make_exception_ptr(RepoFailure("tolbek.fetchTemplates",
                                                            std::make_exception_ptr(RepoFailure("inner")))),
       "Failed to fetch templates"},
      {"not a repository failure", std::make_exception_ptr(AppException(QStringLiteral("boom"))),
       "Failed to fetch templates"},
  };
  // Loads the list once without a failure, so that there is something for the failed refreshes to
  // keep.
  runTask(controller->initialize());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fetchFailure = c.failure;
    runTask(controller->refreshTemplates());
    EXPECT_EQ(controller->error(), c.error);
    EXPECT_FALSE(controller->loading());
    EXPECT_EQ(controller->templates(), journalTemplates());
  }
  // An empty exception pointer lets the next fetch succeed, and that success has to clear the
  // previous error.
  fetchFailure = {};
  runTask(controller->refreshTemplates());
  EXPECT_FALSE(controller->error().has_value());
}

// A list that could not be fetched must not be treated as one that lacks the stored id: that would
// delete the user's text, as happens when the templates do load and t2 is not among them.
TEST_F(TemplateControllerTest, AFailedFetchLeavesTheStoredChoiceAndTextUntilTemplatesLoad) {
  store("t2", QStringLiteral("Written before the outage"));
  fetchFailure = std::make_exception_ptr(RepoFailure("tolbek.fetchTemplates"));
  runTask(controller->initialize());
  EXPECT_FALSE(controller->selectedTemplateId().has_value());
  // Nothing is selected in the controller, yet the store is unchanged, and so the second
  // initialize can bring back both the choice and the text.
  EXPECT_EQ(storedId(), QStringLiteral("t2"));
  EXPECT_EQ(storedText(), QStringLiteral("Written before the outage"));

  // The retry finds the templates and shows the text.
  fetchFailure = {};
  runTask(controller->initialize());
  EXPECT_EQ(controller->selectedTemplateId(), QStringLiteral("t2"));
  EXPECT_EQ(editor(), QStringLiteral("Written before the outage"));
}

// The call takes effect at once and clears the default as well as the list, the choice and the
// editor.
TEST_F(TemplateControllerTest, ClearingForTheOwnRegisterEmptiesEverything) {
  defaultId = "t1";
  runTask(controller->initialize());
  controller->clearForDizoduRorari();
  EXPECT_TRUE(controller->templates().isEmpty());
  EXPECT_FALSE(controller->selectedTemplateId().has_value());
  EXPECT_FALSE(controller->defaultTemplateId().has_value());
  EXPECT_EQ(editor(), QString());
}

// Uses a real database file, opened anew for each step, so the checks cover what was written to
// disk and not just what one object remembers.
TEST(RecordingTemplateOverridesRepo, ANameWithASlashStaysOneFlatKey) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("preferences.db"));
  const QString recording = QStringLiteral("2024/05/visit.aac");
  {
    SqlitePreferences prefs(path);
    RecordingTemplateOverridesRepo repo(&prefs);
    // Saves the template id together with the text; the next check finds the choice without a
    // separate save.
    runTask(repo.saveOverride(recording, QStringLiteral("t1"), QStringLiteral("Text")));
    EXPECT_EQ(runTask(repo.readSelectedTemplateId(recording)), QStringLiteral("t1"));
    EXPECT_EQ(runTask(repo.readOverrideFor(recording, QStringLiteral("t1"))), QStringLiteral("Text"));
    // Another recording whose name is a prefix of this one's path shares nothing.
    EXPECT_FALSE(runTask(repo.readSelectedTemplateId(QStringLiteral("2024"))).has_value());
  }
  // Exactly two keys exist, each a prefix followed by the whole recording name with its slashes
  // unchanged.
  EXPECT_EQ(SqlitePreferences(path).keys(),
            (QStringList{QStringLiteral("recTemplateId:") + recording, QStringLiteral("recTemplateText:") + recording}));
  {
    SqlitePreferences prefs(path);
    RecordingTemplateOverridesRepo repo(&prefs);
    // Removes what an earlier instance wrote, since the store was closed and opened again in
    // between.
    runTask(repo.clearSelectionAndOverride(recording));
    EXPECT_FALSE(runTask(repo.readSelectedTemplateId(recording)).has_value());
  }
}

TEST(RecordingTemplateOverridesRepo, AWriteTheStoreRefusesReachesTheCaller) {
  MemoryPreferences prefs;
  prefs.setFailing(true);
  RecordingTemplateOverridesRepo repo(&prefs);
  // The store's exception has to come through the repository's task, so that a caller can tell
  // that the choice was not saved.
  EXPECT_THROW(runTask(repo.saveSelectedTemplateId(kRecording, QStringLiteral("t1"))), PreferencesWriteError);
}

}  // namespace recording_detail_template_controller_test
