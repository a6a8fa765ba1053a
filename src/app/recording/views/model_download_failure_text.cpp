/*
 * Picks the localized sentence for each kind of download failure.
 */
#include "recording/views/model_download_failure_text.h"

#include "ui/l10n/app_localizations.h"

QString modelDownloadFailureText(ModelDownloadFailure failure, const AppLocalizations& l10n) {
  switch (failure) {
    case ModelDownloadFailure::offline: return l10n.model_download_failureOffline();
    case ModelDownloadFailure::refused: return l10n.model_download_failureRefused();
    case ModelDownloadFailure::noSpace: return l10n.model_download_failureNoSpace();
    case ModelDownloadFailure::incomplete: return l10n.model_download_failureIncomplete();
    case ModelDownloadFailure::other: return l10n.model_download_failureOther();
  }
  // Reached only by a value outside the named enumerators. Leaving out a default case lets the
  // compiler warn when a new kind is not handled.
  return l10n.model_download_failureOther();
}
