/*
 * Fills the pill's properties in one go: the two callbacks are moved through, and the labels are
 * read from the catalogue that applies at the shell when the call is made.
 */
#include "shell/recorder_pill_props.h"

#include <QPointer>

#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/widgets/app_messenger.h"

RecorderPill::Props recorderPillPropsFor(QWidget* shell, std::function<void()> onOpenHome,
                                         std::function<void(bool forAnotherAccount)> onStopped) {
  const AppLocalizations& l10n = l10n::catalogueFor(shell);
  RecorderPill::Props props;
  props.onOpenHome = std::move(onOpenHome);
  props.onStopped = std::move(onStopped);
  // The guard turns null when the shell is destroyed, so a late failure is dropped. The message
  // passed in is ignored in favour of the localised one.
  props.onStopFailed = [guard = QPointer<QWidget>(shell)](const QString&) {
    if (guard) showRecorderPillStopFailed(guard);
  };
  props.unlinkedLabel = l10n.shell_pillUnlinked();
  props.otherAccountLabel = l10n.recordingOwner_otherAccount();
  props.pauseLabel = l10n.shell_pillPause();
  props.resumeLabel = l10n.shell_pillResume();
  props.stopLabel = l10n.shell_pillStop();
  return props;
}

void showRecorderPillStopFailed(QWidget* shell) {
  app_messenger::showAppSnack(shell, l10n::catalogueFor(shell).shell_pillStopFailed());
}
