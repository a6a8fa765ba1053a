/*
 * Words a LocalNoteBlock for the user: statusText wraps the sentence of reasonText, which uses
 * `detail` only when the runtime is present.
 */
#include "jobs/local_note_block.h"

#include "ui/l10n/app_localizations.h"

QString LocalNoteBlock::reasonText(const AppLocalizations& l10n) const {
  return runtimeMissing ? l10n.local_note_runtimeMissing() : l10n.local_note_modelNotOpened(detail);
}

QString LocalNoteBlock::statusText(const AppLocalizations& l10n) const {
  return l10n.local_note_unavailable(reasonText(l10n));
}
