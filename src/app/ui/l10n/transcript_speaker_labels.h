// Labels of transcript speakers: 0 is the enrolled dentist, 1 the patient, higher numbers further
// speakers, negative numbers unknown.
#pragma once

#include <QString>
#include <optional>

class AppLocalizations;

namespace transcript_speaker_labels {

// The label of a speaker number in the catalogue's language: the dentist word for 0, the patient
// word for 1, "Speaker n" for n >= 2. A negative number gives `unknownLabel` when one is given,
// else "Speaker n".
QString transcriptSpeakerLabel(const AppLocalizations& l10n, int speaker,
                               const std::optional<QString>& unknownLabel = std::nullopt);

// transcriptSpeakerLabel without an unknown label, in the catalogue of the device's language;
// Swedish when the device's language has no catalogue. Safe to call from any thread.
QString deviceTranscriptSpeakerLabel(int speaker);

}  // namespace transcript_speaker_labels
