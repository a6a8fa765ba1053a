/*
 * Checks how a speaker number becomes a label, first with a catalogue passed in, then with the
 * language taken from the device's locale. Both tests walk a table of inputs and expected texts.
 * The second replaces the device locale, which is shared state, and has to clear it when done.
 */
#include <gtest/gtest.h>

#include "ui/l10n/transcript_speaker_labels.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/device_locale.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace transcript_speaker_labels_test {

using transcript_speaker_labels::deviceTranscriptSpeakerLabel;
using transcript_speaker_labels::transcriptSpeakerLabel;

TEST(TranscriptSpeakerLabels, LabelEachSpeakerNumberInTheCataloguesLanguage) {
  struct Case {
    const char* language;
    int speaker;
    std::optional<QString> unknownLabel;
    const char* expected;
  } cases[] = {
      {"en", 0, std::nullopt, "Dentist"},
      {"en", 1, std::nullopt, "Patient"},
      {"en", 2, std::nullopt, "Speaker 2"},
      {"sv", 0, std::nullopt, "Tandläkare"},
      {"sv", 1, std::nullopt, "Patient"},
      {"sv", 7, std::nullopt, "Talare 7"},
      {"uk", 0, std::nullopt, "Стоматолог"},
      {"uk", 12, std::nullopt, "Мовець 12"},
      {"ar", 1, std::nullopt, "المريض"},
      {"ar", 3, std::nullopt, "المتحدث 3"},
      // Unknown speakers take the caller's label, even an empty one.
      {"sv", -1, QString(), ""},
      {"sv", -1, QStringLiteral("Okänd"), "Okänd"},
      {"en", 0, QStringLiteral("Unknown"), "Dentist"},
      {"en", -1, std::nullopt, "Speaker -1"},
  };
  for (const auto& c : cases) {
    // Language codes are plain ASCII, while the expected labels hold letters such as those of
    // "Tandläkare" and need fromUtf8.
    const auto catalogue = lookupAppLocalizations(QString::fromLatin1(c.language));
    EXPECT_EQ(transcriptSpeakerLabel(*catalogue, c.speaker, c.unknownLabel), QString::fromUtf8(c.expected))
        << c.language << " " << c.speaker;
  }
}

TEST(TranscriptSpeakerLabels, DeviceLabelsUseTheDeviceLanguageElseSwedish) {
  // The territory doesn't matter: sv_FI gives Swedish. German has no labels here, so de_DE falls
  // back to "Talare 4".
  const std::pair<const char*, const char*> cases[] = {
      {"uk_UA", "Мовець 4"}, {"en_GB", "Speaker 4"}, {"sv_FI", "Talare 4"},
      {"de_DE", "Talare 4"}, {"ar_EG", "المتحدث 4"},
  };
  for (const auto& [device, expected] : cases) {
    l10n::setDeviceLocaleForTesting(QLocale(QString::fromLatin1(device)));
    EXPECT_EQ(deviceTranscriptSpeakerLabel(4), QString::fromUtf8(expected)) << device;
  }
  // The last row leaves ar_EG in place, which would otherwise carry over into later tests of the
  // same process.
  l10n::setDeviceLocaleForTesting(std::nullopt);
}

}  // namespace transcript_speaker_labels_test
