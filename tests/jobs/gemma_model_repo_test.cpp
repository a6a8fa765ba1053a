/*
 * Checks which on-device model file each build target gets, whether that target can run it, and
 * how installing goes through the runtime. The first test needs nothing but target names, as it
 * calls static functions. The others build a repo from a scripted runtime and a target, drive its
 * tasks to their end with runTask, and then read the calls the runtime counted. The file and the
 * support are separate answers: a target without support still has a file in the catalogue.
 */
#include <gtest/gtest.h>

#include "base/errors/state_error.h"
#include "jobs/gemma_model_repo.h"
#include "support/async_test.h"
#include "support/scripted_language_model_runtime.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace gemma_model_repo_test {

namespace {

const QString kGemmaFile = QStringLiteral("gemma-4-E2B-it.litertlm");
const QString kQwenFile = QStringLiteral("Qwen2.5-1.5B-Instruct_multi-prefill-seq_q8_ekv4096.task");

TEST(GemmaModelRepoTest, TheCatalogueAndTheSupportedTargets) {
  struct Case {
    const char* target;
    QString file;
    LanguageModelFileType fileType;
    LanguageModelType modelType;
    bool supported;
  };
  // Android gets the Qwen task file except on android_arm64; the other rows get the Gemma file,
  // the unknown and the empty target among them. So artifactForTarget has to answer for a name it
  // does not know instead of throwing, and support has to be asked for separately.
  const Case cases[] = {
      {"windows_x64", kGemmaFile, LanguageModelFileType::litertlm, LanguageModelType::gemma4, true},
      {"android_arm", kQwenFile, LanguageModelFileType::task, LanguageModelType::qwen, true},
      {"android_x64", kQwenFile, LanguageModelFileType::task, LanguageModelType::qwen, true},
      {"android_arm64", kGemmaFile, LanguageModelFileType::litertlm, LanguageModelType::gemma4, true},
      {"ios_arm64", kGemmaFile, LanguageModelFileType::litertlm, LanguageModelType::gemma4, true},
      {"linux_x64", kGemmaFile, LanguageModelFileType::litertlm, LanguageModelType::gemma4, true},
      {"linux_arm64", kGemmaFile, LanguageModelFileType::litertlm, LanguageModelType::gemma4, true},
      {"macos_arm64", kGemmaFile, LanguageModelFileType::litertlm, LanguageModelType::gemma4, true},
      {"macos_x64", kGemmaFile, LanguageModelFileType::litertlm, LanguageModelType::gemma4, false},
      {"windows_arm64", kGemmaFile, LanguageModelFileType::litertlm, LanguageModelType::gemma4, false},
      {"fuchsia_x64", kGemmaFile, LanguageModelFileType::litertlm, LanguageModelType::gemma4, false},
      {"", kGemmaFile, LanguageModelFileType::litertlm, LanguageModelType::gemma4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const QString target = QString::fromLatin1(c.target);
    const GemmaModelArtifact artifact = GemmaModelRepo::artifactForTarget(target);
    EXPECT_EQ(artifact.fileName(), c.file);
    EXPECT_TRUE(artifact.url.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(artifact.url.endsWith(QStringLiteral("/resolve/main/") + c.file));
    EXPECT_EQ(artifact.fileType, c.fileType);
    EXPECT_EQ(artifact.modelType, c.modelType);
    EXPECT_EQ(GemmaModelRepo::hasRuntimeSupportForTarget(target), c.supported);
    if (c.supported) {
      EXPECT_NO_THROW(GemmaModelRepo::ensureRuntimeSupportedForTarget(target));
    } else {
      // Caught by hand because the message is compared as well as the type; a call that returns
      // normally lands on ADD_FAILURE. The target is appended as it was passed, so for the empty
      // one the message ends in the space after "ABI".
      try {
        GemmaModelRepo::ensureRuntimeSupportedForTarget(target);
        ADD_FAILURE() << "no error";
      } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("On-device Gemma is unavailable for native ABI ") + target);
      }
    }
  }
}

TEST(GemmaModelRepoTest, IsActiveModelInstalledAsksForTheTargetsFileAndIsFalseOnAnyFailure) {
  struct Case {
    const char* name;
    const char* target;
    QString installedFile;
    bool initializeFails;
    bool expected;
  };
  // The last row installs the very file the catalogue gives fuchsia_x64, so its false comes from
  // the missing support and not from a missing file. The second row is the reverse: a supported
  // target where only another target's file is present.
  const Case cases[] = {
      {"installed", "windows_x64", kGemmaFile, false, true},
      {"another target's file", "windows_x64", kQwenFile, false, false},
      {"android's task file", "android_arm", kQwenFile, false, true},
      {"nothing installed", "windows_x64", QString(), false, false},
      {"runtime fails", "windows_x64", kGemmaFile, true, false},
      {"unsupported target", "fuchsia_x64", kGemmaFile, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto runtime = std::make_shared<ScriptedLanguageModelRuntime>();
    if (!c.installedFile.isEmpty()) runtime->script().installed.insert(c.installedFile);
    // The right file is installed in this row, so the expected false has to come from the failed
    // initialise, and the exception must end inside the repo instead of reaching runTask.
    if (c.initializeFails)
      runtime->script().initializeFailures.push_back(
          std::make_exception_ptr(LanguageModelRuntimeUnavailable(QStringLiteral("no runtime"))));
    const GemmaModelRepo repo(runtime, QString::fromLatin1(c.target));
    EXPECT_EQ(runTask(repo.isActiveModelInstalled()), c.expected);
  }
}

TEST(GemmaModelRepoTest, InstallActiveModelInitialisesAndPassesTheProgressOn) {
  auto runtime = std::make_shared<ScriptedLanguageModelRuntime>();
  runtime->script().progress = {0, 37, 100};
  const GemmaModelRepo repo(runtime, QStringLiteral("windows_x64"));
  QList<int> progress;
  runTask(repo.installActiveModel([&progress](int percent) { progress << percent; }));
  EXPECT_EQ(progress, QList<int>({0, 37, 100}));
  // Read before the installed check below, because that check initialises the runtime too: the
  // failing-initialise row of the test above depends on it.
  EXPECT_EQ(runtime->calls().initialize, 1);
  EXPECT_TRUE(runTask(repo.isActiveModelInstalled()));

  // Built on the same runtime, so an install count still at 1 shows that the unsupported target
  // was refused before the runtime was asked to install.
  const GemmaModelRepo unsupported(runtime, QStringLiteral("fuchsia_x64"));
  EXPECT_THROW(runTask(unsupported.installActiveModel({})), StateError);
  EXPECT_EQ(runtime->calls().install, 1);
}

}  // namespace

}  // namespace gemma_model_repo_test
