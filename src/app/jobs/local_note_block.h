// Why the on-device language model cannot write notes right now: its runtime is not installed, or
// the model failed to open (the runtime's own words in `detail`, never patient text). The jobs
// stay queued with their transcripts; the views say this in the user's language.
#pragma once

#include <QString>

class AppLocalizations;

struct LocalNoteBlock {
  bool runtimeMissing = false;
  QString detail;

  bool operator==(const LocalNoteBlock&) const = default;

  // "the language-model runtime is not installed …" or "the language model could not be opened (…)".
  QString reasonText(const AppLocalizations& l10n) const;
  // "On-device note unavailable: <reason>".
  QString statusText(const AppLocalizations& l10n) const;
};
