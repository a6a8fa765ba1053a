/*
 * Asks yes-or-no questions in a modal page and turns the way the page closes into an awaitable
 * bool. The public functions choose the wording and hand it to askConfirmation, which opens the
 * page and waits on a future. A button closes the page with a bool wrapped in std::any; the
 * settled callback unwraps it and finishes the promise, and that resumes the waiting coroutine.
 * QCoroFuture is what lets a QFuture be awaited.
 */
#include "settings/settings_dialogs.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <any>
#include <memory>

#include "audits/visit_audit_records.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"

namespace {

struct ConfirmationTexts {
  QString title;
  QString body;
  QString cancel;
  QString confirm;
};

Task<bool> askConfirmation(QWidget* context, ConfirmationTexts texts) {
  // QPromise can be moved but not copied, so a shared pointer lets the callback that holds it be
  // copied. Starting it and taking the future before the page opens means that even an immediate
  // answer is kept for the wait below.
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  QFuture<bool> answer = promise->future();
  auto populate = [texts](KvModalPage* page) {
    // The button callbacks hold a guarded pointer, so a press that arrives after the page is
    // destroyed does nothing.
    QPointer<KvModalPage> dialog(page);
    auto* body = kvWrapping(new KvLabel({.text = texts.body, .fontSize = 14, .color = &KvTokens::text, .maxLines = 20}));
    body->setObjectName(QString::fromLatin1(settings_dialogs::kBodyText));
    page->setBody(body);
    auto* cancel = new KvButton({.label = texts.cancel, .onPressed = [dialog] {
                                   if (dialog) dialog->close(std::any(false));
                                 }});
    cancel->setObjectName(QString::fromLatin1(settings_dialogs::kCancelButton));
    auto* confirm = new KvButton({.label = texts.confirm, .onPressed = [dialog] {
                                    if (dialog) dialog->close(std::any(true));
                                  },
                                  .primary = true});
    confirm->setObjectName(QString::fromLatin1(settings_dialogs::kConfirmButton));
    page->setActions({cancel, confirm});
  };
  auto settled = [promise](std::optional<std::any> result) {
    // The pointer form of any_cast gives null for another type instead of throwing. So any(true)
    // yields true, while any(false), a value that is not a bool and no result at all yield false.
    const bool* chosen = result ? std::any_cast<bool>(&*result) : nullptr;
    promise->addResult(chosen && *chosen);
    promise->finish();
  };
  KvModalPage::open(context, {.title = texts.title, .eyebrow = {}, .width = 460}, populate, settled);
  const bool confirmed = co_await answer;
  co_return confirmed;
}

}  // namespace

Task<bool> showTolbekPilotSeedConfirmationDialog(QWidget* context, bool force) {
  // `force` changes the body and the confirming label, not the title. Nothing is seeded here: the
  // caller acts on the answer.
  ConfirmationTexts texts;
  texts.title = QStringLiteral("Create Tolbek pilot data?");
  texts.body = force ? QStringLiteral("This will force a reseed of demo data in the Tolbek test tenant.")
                     : QStringLiteral(
                           "This will create demo patients, bookings, invoices, and payments in the Tolbek test tenant.");
  texts.cancel = QStringLiteral("Cancel");
  texts.confirm = force ? QStringLiteral("Force reseed") : QStringLiteral("Create data");
  Task<bool> asking = askConfirmation(context, std::move(texts));
  const bool confirmed = co_await std::move(asking);
  co_return confirmed;
}

Task<bool> showVisitAuditDeleteConfirmationDialog(QWidget* context, VisitAuditProfile profile) {
  // The catalogue is read only before the wait; the dialog then works on its own copies of the
  // strings.
  const AppLocalizations& l10n = l10n::catalogueFor(context);
  ConfirmationTexts texts;
  texts.title = l10n.settingsSections_auditDeleteTitle();
  texts.body = l10n.settingsSections_auditDeleteBody(profile.name);
  texts.cancel = l10n.settingsSections_auditDeleteCancel();
  texts.confirm = l10n.settingsSections_auditDeleteConfirm();
  Task<bool> asking = askConfirmation(context, std::move(texts));
  const bool confirmed = co_await std::move(asking);
  co_return confirmed;
}

Task<bool> showSignOutDuringRecordingDialog(QWidget* context) {
  const AppLocalizations& l10n = l10n::catalogueFor(context);
  ConfirmationTexts texts;
  texts.title = l10n.signOutRecording_title();
  texts.body = l10n.signOutRecording_body();
  texts.cancel = l10n.signOutRecording_cancel();
  texts.confirm = l10n.signOutRecording_confirm();
  // Only the answer is returned; stopping the recording and signing out are left to the caller.
  Task<bool> asking = askConfirmation(context, std::move(texts));
  const bool confirmed = co_await std::move(asking);
  co_return confirmed;
}
