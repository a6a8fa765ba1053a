/*
 * Asks the user to confirm a deletion in a modal and turns the answer into a bool; it deletes
 * nothing itself. The texts come from the anchor's catalogue before the wait and the builders
 * capture them by value. The buttons pop the route with true or false, and the coroutine resumes
 * with that value.
 */
#include "recordings/views/recording_delete_dialog.h"

#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/symbol_icons.h"

Task<bool> confirmRecordingDelete(QWidget* anchor, QString shownName) {
  const AppLocalizations& l10n = l10n::catalogueFor(anchor);
  const QString bodyText = l10n.recordings_pane_deleteBody(shownName);
  const QString cancel = l10n.recordings_pane_cancel();
  const QString confirm = l10n.recordings_pane_deleteRecording();
  std::function<QWidget*(const KvModalRoute<bool>&)> body = [bodyText](const KvModalRoute<bool>&) -> QWidget* {
    return new KvLabel(
        {.text = bodyText, .fontSize = 14, .color = &KvTokens::mutedText, .maxLines = 8, .lineHeight = 1.6});
  };
  KvModalOptions<bool> options;
  options.eyebrow = l10n.recordings_pane_deleteEyebrow();
  options.actionsBuilder = [cancel, confirm](const KvModalRoute<bool>& route) -> QList<QWidget*> {
    return {new KvButton({.label = cancel, .onPressed = [route] { route.pop(false); }}),
            new KvButton({.label = confirm,
                          .icon = kDeleteIcon,
                          .onPressed = [route] { route.pop(true); },
                          .primary = true,
                          .destructive = true})};
  };
  // Making the task in a statement of its own ends the call's temporaries before the coroutine
  // suspends.
  Task<std::optional<bool>> showing =
      showKvModal<bool>(anchor, std::move(body), l10n.recordings_pane_deleteTitle(), std::move(options));
  const std::optional<bool> answer = co_await std::move(showing);
  // No value means the modal closed without either button, which counts as Cancel.
  co_return answer.value_or(false);
}
