// The device's template override and the metadata of an audio upload.
#include <gtest/gtest.h>

#include "base/errors/app_exception.h"
#include "base/prefs/preferences.h"
#include "schedule/tolbek_template_overrides_repo.h"
#include "schedule/tolbek_upload_metadata_repo.h"
#include "support/async_test.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace tolbek_upload_metadata_test {

// The table runs through readOverrideFor, which trims the requested id and the text but not the
// stored id: a request for " t1 " finds "t1", while a stored "t1 " is not found by "t1". Another
// template's id, a blank text, an empty id and no id each give no override.
TEST(TolbekTemplateOverrides, ReadsOfTheStoredOverride) {
  const struct {
    const char* storedId;
    const char* storedText;
    std::optional<QString> requested;
    std::optional<QString> trimmed;  // readOverrideFor
  } cases[] = {
      {"t1", "  Text  ", QStringLiteral(" t1 "), QStringLiteral("Text")},
      {"t1", "  Text  ", QStringLiteral("t2"), std::nullopt},
      {"t1", "   ", QStringLiteral("t1"), std::nullopt},
      {"t1 ", "Text", QStringLiteral("t1"), std::nullopt},
      {"t1", "Text", QStringLiteral(""), std::nullopt},
      {"t1", "Text", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.storedId + std::string("|") + c.storedText);
    MemoryPreferences prefs;
    TolbekTemplateOverridesRepo repo(&prefs);
    repo.saveOverride({QString::fromLatin1(c.storedId), QString::fromLatin1(c.storedText)});
    EXPECT_EQ(repo.readOverrideFor(c.requested), c.trimmed);
  }

  // readStoredOverrideFor gives back what was saved, unchanged: the id has to match exactly, the
  // text keeps its spaces, and a blank text still counts as stored, where readOverrideFor would
  // report none.
  MemoryPreferences prefs;
  TolbekTemplateOverridesRepo repo(&prefs);
  repo.saveOverride({"t1", "  Text  "});
  EXPECT_EQ(repo.readStoredOverrideFor("t1"), QStringLiteral("  Text  "));
  EXPECT_EQ(repo.readStoredOverrideFor(" t1 "), std::nullopt);
  repo.saveOverride({"t1", "   "});
  EXPECT_EQ(repo.readStoredOverrideFor("t1"), QStringLiteral("   "));

  // Clearing has to remove the entries themselves; blank values left behind would fail the check
  // on the whole store.
  repo.clearOverride();
  EXPECT_TRUE(prefs.all().isEmpty());
  EXPECT_EQ(repo.readOverrideFor(QStringLiteral("t1")), std::nullopt);
  EXPECT_EQ(repo.readStoredOverrideFor("t1"), std::nullopt);
}

TEST(TolbekTemplateOverrides, AFailedWriteReachesTheCaller) {
  MemoryPreferences prefs;
  prefs.setFailing(true);
  TolbekTemplateOverridesRepo repo(&prefs);
  EXPECT_THROW(repo.saveOverride({"t1", "x"}), PreferencesWriteError);
}

// Clearing with no override stored writes nothing, so a full disk cannot fail it (Settings clears
// on every template it shows); clearing one that is stored still reports a refused write.
TEST(TolbekTemplateOverrides, ClearingWritesOnlyWhenAnOverrideIsStored) {
  MemoryPreferences prefs;
  TolbekTemplateOverridesRepo repo(&prefs);
  prefs.setFailing(true);
  const int before = prefs.writes();
  EXPECT_NO_THROW(repo.clearOverride());
  EXPECT_EQ(prefs.writes(), before);
  prefs.setFailing(false);
  repo.saveOverride({"t1", "x"});
  prefs.setFailing(true);
  EXPECT_THROW(repo.clearOverride(), PreferencesWriteError);
  // The refused clear can simply be repeated once writes work again.
  prefs.setFailing(false);
  repo.clearOverride();
  EXPECT_FALSE(repo.readOverrideFor(QStringLiteral("t1")));
}

namespace {

struct MetadataHarness {
  MemoryPreferences prefs;
  std::optional<QString> uid = QStringLiteral("u1");
  std::optional<QString> defaultTemplate = QStringLiteral("t1");
  bool failRead = false;
  bool failLanguage = false;
  std::optional<QString> language;
  int reads = 0;

  TolbekUploadMetadataRepo repo() {
    TolbekUploadMetadataRepo::Options o;
    o.currentUid = [this] { return uid; };
    o.defaultTemplateId = [this](QString) -> Task<std::optional<QString>> {
      // Counted before the possible throw, so a failed read counts too.
      ++reads;
      if (failRead) throw AppException(QStringLiteral("read failed"));
      co_return defaultTemplate;
    };
    o.preferences = &prefs;
    // No language in the tests below shortens to "de", so that answer can only be the device
    // fallback.
    o.deviceLanguageTag = [] { return QStringLiteral("de"); };
    return TolbekUploadMetadataRepo(
        [this]() -> Task<std::optional<QString>> {
          // The co_return makes this lambda a coroutine, so the exception goes to the task's
          // promise and not straight out of the call.
          if (failLanguage) throw AppException(QStringLiteral("settings load failed"));
          co_return language;
        },
        o);
  }
};

}  // namespace

TEST(TolbekUploadMetadata, ThePrePromptIsTheOverrideOfTheDefaultTemplate) {
  MetadataHarness h;
  TolbekTemplateOverridesRepo(&h.prefs).saveOverride({"t1", " Secret template text "});
  // The temporary repo lives until the whole expression ends, so it is still there while runTask
  // runs its task.
  EXPECT_EQ(runTask(h.repo().resolvePrePrompt()), QStringLiteral("Secret template text"));

  h.defaultTemplate.reset();
  EXPECT_EQ(runTask(h.repo().resolvePrePrompt()), std::nullopt) << "no default template";
  h.defaultTemplate = QStringLiteral("t2");
  EXPECT_EQ(runTask(h.repo().resolvePrePrompt()), std::nullopt) << "the override is another template's";

  // The matching template is put back first, so that the missing prompt below comes from the
  // failed read and not from a mismatch.
  h.defaultTemplate = QStringLiteral("t1");
  h.failRead = true;
  LogCapture log;
  EXPECT_EQ(runTask(h.repo().resolvePrePrompt()), std::nullopt);
  EXPECT_TRUE(log.messages().join('\n').contains("resolve prePrompt failed: "));
  EXPECT_FALSE(log.messages().join('\n').contains("Secret"));

  // failRead is still set, so an empty result alone would prove nothing about signing out; the
  // unchanged read count does.
  const int readsBefore = h.reads;
  h.uid.reset();
  EXPECT_EQ(runTask(h.repo().resolvePrePrompt()), std::nullopt);
  EXPECT_EQ(h.reads, readsBefore) << "signed out nothing is read";
}

// The setting is trimmed and cut to its first two letters, so " uk_UA " gives "uk" and "swe" gives
// "sw". Blank, empty and unset all give the device's tag.
TEST(TolbekUploadMetadata, TheTargetLanguageIsATwoLetterTag) {
  const struct {
    std::optional<QString> language;
    const char* tag;
  } cases[] = {
      {QStringLiteral("sv"), "sv"}, {QStringLiteral("en-GB"), "en"}, {QStringLiteral("swe"), "sw"},
      {QStringLiteral(" uk_UA "), "uk"}, {QStringLiteral("  "), "de"}, {QStringLiteral(""), "de"},
      {std::nullopt, "de"},
  };
  MetadataHarness h;
  for (const auto& c : cases) {
    h.language = c.language;
    EXPECT_EQ(runTask(h.repo().resolveTargetLanguage()), QString::fromLatin1(c.tag)) << c.language.value_or("none").toStdString();
  }

  // The plain call passes a failed settings load on to its caller; the fallback variant hands the
  // error to the callback once and answers with the device's language.
  h.failLanguage = true;
  EXPECT_THROW(runTask(h.repo().resolveTargetLanguage()), AppException);
  int reported = 0;
  EXPECT_EQ(runTask(h.repo().resolveTargetLanguageOrDeviceFallback([&](std::exception_ptr) { ++reported; })), "de");
  EXPECT_EQ(reported, 1);
}

}  // namespace tolbek_upload_metadata_test
