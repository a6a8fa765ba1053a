/*
 * Checks how a stored settings document becomes a UserSettingsData record, and how that record is
 * read and copied, all in memory without a database. Reading starts from the defaults and lets the
 * keys that are present replace them, so an absent key and a key holding null can mean different
 * things. The record keeps some values as they were stored, and methods such as
 * settingsJournalIntegration and whisperTranscriptionLanguageTag derive the usable value from
 * them. Copies carry separate flags, because an empty optional alone cannot tell "leave it" from
 * "set it to none".
 */
#include <gtest/gtest.h>

#include "base/errors/format_error.h"
#include "accounts/user_settings_data.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace user_settings_data_test {

TEST(UserSettingsDataParse, EmptyDocumentGivesTheDefaults) {
  const UserSettingsData s = UserSettingsData::fromMap(DocMap{});
  EXPECT_EQ(s, UserSettingsData::defaults());
  EXPECT_EQ(s.planMode, "free");
  EXPECT_FALSE(s.helpImproveEnabled) << "consent is never assumed";
  EXPECT_FALSE(s.tolbekReadOnly);
  EXPECT_FALSE(s.transcriptionLanguageConfigured);
  EXPECT_EQ(s.dizoduRorariDelivery, DizoduRorariDeliverySettings{});
  // With no address stored, the argument comes back, which is the account's own address. A stored
  // one, even empty, takes precedence.
  EXPECT_EQ(s.dizoduRorariDeliveryEmail("account@x.se"), "account@x.se");
  EXPECT_EQ(s.settingsJournalIntegration(), "DizoduRorari");
}

TEST(UserSettingsDataParse, EveryKeyOfTheDocument) {
  const DocMap tmpl{{"id", "t1"}, {"name", "Form"}};
  const DocMap doc{{"journalIntegration", "Tolbek"},
                   {"tolbekApiKey", "key-123"},
                   {"tolbekReadOnly", true},
                   {"tolbekClinicId", "c9"},
                   {"tolbekDefaultTemplateId", " t7 "},
                   {"preferredSummaryLanguage", "en"},
                   {"dizoduRorari", DocMap{{"sendTranscriptsToEmail", true}, {"sendSummariesToEmail", false}, {"deliveryEmail", ""}}},
                   {"healthDeclarationTemplate", tmpl},
                   {"planMode", " plus "},
                   {"helpImproveEnabled", false},
                   {"localModelId", "whisper-small"},
                   {"cloudModelId", "cloud-1"},
                   {"transcriptionLanguage", "sv"},
                   {"signatureName", "Dr. Berg"},
                   {"voiceProfile", DocMap{{"enrolled", true}}}};
  // The voiceProfile key has no counterpart among the checks below; it is there to show that its
  // presence does not disturb the reading.
  const UserSettingsData s = UserSettingsData::fromMap(doc);
  EXPECT_EQ(s.journalIntegration, "Tolbek");
  EXPECT_EQ(s.settingsJournalIntegration(), "Tolbek");
  EXPECT_EQ(s.tolbekApiKey, "key-123");
  EXPECT_TRUE(s.tolbekReadOnly);
  EXPECT_EQ(s.tolbekClinicId, "c9");
  EXPECT_EQ(s.tolbekDefaultTemplateId, " t7 ") << "not trimmed here";
  EXPECT_EQ(s.preferredSummaryLanguage, "en");
  // The last member is hasDeliveryEmail. It is what tells an address stored as empty text from one
  // that was not stored.
  EXPECT_EQ(s.dizoduRorariDelivery, (DizoduRorariDeliverySettings{true, false, "", true}));
  EXPECT_EQ(s.dizoduRorariDeliveryEmail("account@x.se"), "") << "a stored empty address is kept";
  EXPECT_EQ(s.healthDeclarationTemplateJson, tmpl);
  // The plan mode is trimmed before it is compared, unlike the template id above.
  EXPECT_EQ(s.planMode, "plus");
  EXPECT_FALSE(s.helpImproveEnabled);
  EXPECT_EQ(s.localModelId, "whisper-small");
  EXPECT_EQ(s.cloudModelId, "cloud-1");
  EXPECT_EQ(s.transcriptionLanguage, "sv");
  EXPECT_TRUE(s.transcriptionLanguageConfigured);
  EXPECT_EQ(s.signatureName, "Dr. Berg");
}

TEST(UserSettingsDataParse, SmallRulesOfSingleKeys) {
  struct Case {
    const char* name;
    DocMap doc;
    // Each case brings its own check, since the rules concern different fields and some need two
    // conditions at once.
    std::function<bool(const UserSettingsData&)> holds;
  };
  // Plan modes are matched exactly, so "Plus" falls back to free instead of failing. A null
  // language counts as a choice of automatic detection, so the configured flag is set although no
  // language is held. The template is the lenient key: a text there reads as none, where the other
  // keys of the wrong kind throw in the next test.
  const Case cases[] = {
      {"planMode in another case reads free", DocMap{{"planMode", "Plus"}}, [](auto& s) { return s.planMode == "free"; }},
      {"unknown planMode reads free", DocMap{{"planMode", "pro"}}, [](auto& s) { return s.planMode == "free"; }},
      {"transcriptionLanguage null: automatic, configured", DocMap{{"transcriptionLanguage", nullptr}},
       [](auto& s) { return !s.transcriptionLanguage && s.transcriptionLanguageConfigured; }},
      {"journal integration differing in case is the own register", DocMap{{"journalIntegration", "tolbek"}},
       [](auto& s) { return s.settingsJournalIntegration() == "DizoduRorari" && s.journalIntegration == "tolbek"; }},
      {"template that is not a map reads as none", DocMap{{"healthDeclarationTemplate", "x"}},
       [](auto& s) { return !s.healthDeclarationTemplateJson; }},
      {"delivery map without address has none", DocMap{{"dizoduRorari", DocMap{{"sendSummariesToEmail", true}}}},
       [](auto& s) {
         // Without a deliveryEmail key the flag stays false and the fallback is used, while the
         // other switch in the same map is still read.
         return s.dizoduRorariDelivery.sendSummariesToEmail && !s.dizoduRorariDelivery.hasDeliveryEmail &&
                s.dizoduRorariDeliveryEmail("fallback@x.se") == "fallback@x.se";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.holds(UserSettingsData::fromMap(c.doc)));
  }
}

TEST(UserSettingsDataParse, ValueOfTheWrongKindFails) {
  // Nothing is converted: 1 is not a truth value and neither is "true". The rule reaches into the
  // nested delivery map, where one bad value fails the whole document.
  const DocMap bad[] = {
      DocMap{{"journalIntegration", 5}},
      DocMap{{"tolbekReadOnly", "yes"}},
      DocMap{{"helpImproveEnabled", 1}},
      DocMap{{"planMode", true}},
      DocMap{{"signatureName", DocMap{}}},
      DocMap{{"dizoduRorari", "on"}},
      DocMap{{"dizoduRorari", DocMap{{"deliveryEmail", 3}}}},
      DocMap{{"dizoduRorari", DocMap{{"sendTranscriptsToEmail", "true"}}}},
  };
  for (const auto& doc : bad) {
    SCOPED_TRACE(DocValue(doc).toDebugString().toStdString());
    EXPECT_THROW(UserSettingsData::fromMap(doc), TypeError);
  }
}

// A plain empty optional in the changes means "leave it", and the matching flag turns it into "set
// it to none".
TEST(UserSettingsDataCopy, FlagsDecideWhetherNoneIsTaken) {
  UserSettingsData base = UserSettingsData::defaults();
  base.localModelId = "m1";
  base.transcriptionLanguage = "sv";
  base.signatureName = "Anna";
  base.preferredSummaryLanguage = "sv";

  // Without their flags, none keeps the current values.
  EXPECT_EQ(base.copyWith({}), base);
  // With the flags, none is taken.
  const auto cleared = base.copyWith({.localModelIdSet = true, .transcriptionLanguageSet = true, .signatureNameSet = true});
  EXPECT_FALSE(cleared.localModelId);
  EXPECT_FALSE(cleared.transcriptionLanguage);
  // Clearing the language is itself a choice, so the copy is marked configured and means automatic
  // detection, not a language that was never set.
  EXPECT_TRUE(cleared.transcriptionLanguageConfigured);
  EXPECT_FALSE(cleared.signatureName);
  EXPECT_EQ(cleared.preferredSummaryLanguage, "sv");
  // A value without its flag is taken too, except the signature name.
  const auto changed = base.copyWith({.helpImproveEnabled = false, .planMode = QStringLiteral("plus"),
                                      .localModelId = QStringLiteral("m2"), .signatureName = QStringLiteral("Bo")});
  EXPECT_FALSE(changed.helpImproveEnabled);
  EXPECT_EQ(changed.planMode, "plus");
  EXPECT_EQ(changed.localModelId, "m2");
  // The signature name needs its flag even when a value is given, so "Bo" is ignored here while
  // the model "m2" is taken.
  EXPECT_EQ(changed.signatureName, "Anna");
  // The language was assigned to `base` directly, which left its configured flag at the default. A
  // copy that does not touch the language leaves the flag alone too.
  EXPECT_FALSE(changed.transcriptionLanguageConfigured);
}

TEST(UserSettingsDataLanguageTag, TagOfATextAndOfTheSettings) {
  // The tag is the part before the first hyphen or underscore, trimmed and in lower case, and it
  // must be two characters long. " sv_FI " gives "sv", "swe" is one character too long, and "-sv"
  // has nothing before its hyphen.
  const struct {
    std::optional<QString> text;
    QString tag;
  } fromText[] = {
      {QStringLiteral("sv-SE"), "sv"}, {QStringLiteral("EN"), "en"},   {QStringLiteral(" sv_FI "), "sv"},
      {QStringLiteral("swe"), ""},     {QStringLiteral("e"), ""},      {QStringLiteral(""), ""},
      {std::nullopt, ""},              {QStringLiteral("-sv"), ""},    {QStringLiteral("uk-UA"), "uk"},
  };
  for (const auto& c : fromText)
    EXPECT_EQ(UserSettingsData::whisperTranscriptionLanguageTagFrom(c.text), c.tag) << c.text.value_or("<none>").toStdString();

  // The settings' tag: a usable code wins; a language that was set but gives no code means
  // automatic detection; a language never set means Swedish.
  auto settings = [](std::optional<QString> language, bool configured) {
    // Sets the language and its flag separately, so that the cases can pair the same missing
    // language with either state of the flag.
    UserSettingsData s;
    s.transcriptionLanguage = std::move(language);
    s.transcriptionLanguageConfigured = configured;
    return s;
  };
  EXPECT_EQ(settings(QStringLiteral("en-GB"), true).whisperTranscriptionLanguageTag(), "en");
  EXPECT_EQ(settings(QStringLiteral(""), true).whisperTranscriptionLanguageTag(), "");
  EXPECT_EQ(settings(std::nullopt, true).whisperTranscriptionLanguageTag(), "");
  EXPECT_EQ(settings(QStringLiteral("swe"), true).whisperTranscriptionLanguageTag(), "");
  // The same missing language as two lines above gives "sv" here and "" there; the configured flag
  // alone decides.
  EXPECT_EQ(settings(std::nullopt, false).whisperTranscriptionLanguageTag(), "sv");
  EXPECT_EQ(UserSettingsData::fromMap(DocMap{{"transcriptionLanguage", ""}}).whisperTranscriptionLanguageTag(), "")
      << "an empty language saved in the document means automatic detection";
}

}  // namespace user_settings_data_test
