/*
 * Maps a speaker number to a label, from a catalogue the caller passes or from one kept for the
 * device's language.
 */
#include "ui/l10n/transcript_speaker_labels.h"

#include "ui/l10n/app_localizations.h"
#include "ui/l10n/device_locale.h"
#include "ui/l10n/language_codes.h"

namespace transcript_speaker_labels {
namespace {

// Catalogues are immutable: one per language serves every call.
const AppLocalizations& catalogueFor(const QString& languageCode) {
  // All four are built on the first call, whichever language is asked for; release() gives up
  // ownership, so they last until the process ends.
  static const auto* ar = lookupAppLocalizations(QStringLiteral("ar")).release();
  static const auto* en = lookupAppLocalizations(QStringLiteral("en")).release();
  static const auto* sv = lookupAppLocalizations(QStringLiteral("sv")).release();
  static const auto* uk = lookupAppLocalizations(QStringLiteral("uk")).release();
  if (languageCode == u"ar") return *ar;
  if (languageCode == u"en") return *en;
  if (languageCode == u"uk") return *uk;
  // Serves "sv" itself and any language without a catalogue.
  return *sv;
}

}  // namespace

QString transcriptSpeakerLabel(const AppLocalizations& l10n, int speaker,
                               const std::optional<QString>& unknownLabel) {
  // Without an unknown label a negative number passes the next two tests as well, so -1 reaches
  // speaker_label_other(-1).
  if (speaker < 0 && unknownLabel) return *unknownLabel;
  if (speaker == 0) return l10n.speaker_label_dentist();
  if (speaker == 1) return l10n.speaker_label_patient();
  return l10n.speaker_label_other(speaker);
}

QString deviceTranscriptSpeakerLabel(int speaker) {
  return transcriptSpeakerLabel(catalogueFor(l10n::languageCodeOf(l10n::deviceLocale())), speaker);
}

}  // namespace transcript_speaker_labels
