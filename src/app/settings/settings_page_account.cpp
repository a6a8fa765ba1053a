// The settings state's account and organisation actions: the settings load, the own register's
// delivery settings, the review of join requests, and signing in or out.
#include <QCoroSignal>
#include <QTimer>

#include "accounts/login/login_page.h"
#include "accounts/user_settings_service.h"
#include "base/async/stream.h"
#include "base/async/value_notifier.h"
#include "settings/settings_dialogs.h"
#include "settings/settings_log.h"
#include "settings/settings_page_state.h"
#include "ui/l10n/app_localizations.h"
#include "ui/widgets/modal_overlay.h"

namespace {

// A refresh that the settings load stops waiting for after a time; it may still end later.
struct SettingsRefreshRace {
  // Emitted by the finished refresh and by the time limit alike; the flags tell the waiting side
  // which of them it was.
  NotifierSignal settled;
  bool done = false;
  bool timedOut = false;
  // Set before done, so whoever sees done also sees the error. It stays null after a success.
  std::exception_ptr error;
};

// Runs as a task of its own that shares ownership of the race. When the limit passes first, the
// waiting side returns and this task still has a valid object to write to. Errors are stored in
// the race, because the waiting side does not await this task and could not catch them.
Task<void> runSettingsRefresh(UserSettingsService* settings, std::shared_ptr<SettingsRefreshRace> race) {
  try {
    co_await settings->refresh();
  } catch (...) {
    race->error = std::current_exception();
  }
  race->done = true;
  // The flag is set before the signal, because the waiting side tests the flags as soon as it
  // resumes.
  Q_EMIT race->settled.changed();
}

QString settingsLoadErrorText(std::exception_ptr error) {
  // Task failures carry no stack trace here: the message stands for both lines.
  return describeError(error) + QLatin1Char('\n');
}

}  // namespace

// True only when the refresh ended without an error before the wait gave up; a timeout and a
// failure both give false, and each is logged. With a limit of 10 seconds, a refresh that needs 12
// gives false after 10 and still runs on to its own end.
Task<bool> SettingsPageState::_refreshWithinLimit() {
  // Nothing of the state is read after the wait: the page may have gone meanwhile.
  const std::chrono::milliseconds limit = _services.refreshLimit;
  auto race = std::make_shared<SettingsRefreshRace>();
  // The refresh may be over by the time this call returns. The loop below tests the flags before
  // it waits, so that signal is not missed.
  detach(runSettingsRefresh(&_settings, race), "settings refresh");
  QTimer timer;
  timer.setSingleShot(true);
  // The handler holds a share of the race for as long as the connection exists, which ends with
  // the timer, a local of this coroutine.
  QObject::connect(&timer, &QTimer::timeout, &race->settled, [race] {
    race->timedOut = true;
    Q_EMIT race->settled.changed();
  });
  timer.start(limit);
  while (!race->done && !race->timedOut) co_await qCoro(&race->settled, &NotifierSignal::changed);
  timer.stop();
  // done decides, not timedOut: a refresh that ended just as the limit passed still counts as
  // finished.
  if (!race->done) {
    qCWarning(lcSettings).noquote() << QStringLiteral("Settings refresh timed out after %1 ms")
                                           .arg(qint64(limit.count()));
    co_return false;
  }
  if (race->error) {
    qCWarning(lcSettings).noquote() << QStringLiteral("Settings refresh failed: ") + settingsLoadErrorText(race->error);
    co_return false;
  }
  co_return true;
}

// Refreshes the settings, copies the cached record into the fields, shows the cached lists,
// restores the forms, ends the loading and only then starts the background work. After each wait
// the method first tests that the state still exists and then that the user is the one it began
// with.
Task<void> SettingsPageState::loadSettings() {
  QPointer<SettingsPageState> alive(this);
  const std::optional<QString> uid = _usersRepo.currentUserUid();
  const SettingsUserState state = _usersRepo.currentSettingsUserStateForUid(uid);
  if (!state.isSignedIn) {
    _loading = false;
    _rebuild();
    co_return;
  }
  // A false result does not end the load. The cached record is used either way, and the result
  // only goes on to _restoreCustomForms().
  const bool settingsRead = co_await _refreshWithinLimit();
  if (!alive) co_return;
  if (!_sameUser(uid)) {
    // Another user (or nobody) meanwhile: this user's settings must not reach the next one's page.
    if (_loading) {
      // Another load may have ended the loading already, and then there is nothing to redraw here.
      _loading = false;
      _rebuild();
    }
    co_return;
  }

  const std::optional<UserSettingsData> cached = _settings.cached();
  const DizoduRorariDeliverySettings delivery =
      cached ? cached->dizoduRorariDelivery : DizoduRorariDeliverySettings{};
  SettingsJournalSection::Loaded journal;
  if (cached) {
    journal.journalIntegration = cached->settingsJournalIntegration();
    journal.apiKey = cached->tolbekApiKey.value_or(QString());
    journal.readOnly = cached->tolbekReadOnly;
    journal.clinicId = cached->tolbekClinicId;
    journal.defaultTemplateId = cached->tolbekDefaultTemplateId;
    _summaryLanguage = cached->preferredSummaryLanguage;
    _planMode = cached->planMode;
    _helpImproveEnabled = cached->helpImproveEnabled;
    // A language that is not marked as configured shows as "sv"; a configured one is taken as it
    // is stored.
    _transcriptionLanguage = cached->transcriptionLanguageConfigured ? cached->transcriptionLanguage
                                                                    : std::optional<QString>(QStringLiteral("sv"));
    _signatureNameController.setText(cached->signatureName.value_or(QString()));
  }
  journal.sendTranscriptsToEmail = delivery.sendTranscriptsToEmail;
  journal.sendSummariesToEmail = delivery.sendSummariesToEmail;
  // Without a cached record only the two delivery switches are set. Applying the whole struct
  // would put its default values over the other journal fields.
  if (cached) {
    _journal->applyLoaded(journal);
  } else {
    _journal->setDelivery(journal.sendTranscriptsToEmail, journal.sendSummariesToEmail);
  }
  // With no stored delivery address the field is filled with the account's email, or left empty
  // when there is none.
  _deliveryEmailController.setText(delivery.hasDeliveryEmail ? delivery.deliveryEmail : state.email.value_or(QString()));

  const QString apiKey = _journal->apiKeyController()->text().trimmed();
  // Showing the cached lists may clear a stale template override: a preference that cannot be
  // written then (a full disk) is no reason to leave the page loading.
  try {
    if (!apiKey.isEmpty()) _applyCachedTolbekLists(apiKey);
  } catch (...) {
    qCWarning(lcSettings).noquote() << QStringLiteral("Cached journal lists not shown: ") +
                                           settingsLoadErrorText(std::current_exception());
  }

  // A failed restore is logged and goes no further, so the loading still ends below and the page
  // opens without it.
  try {
    Task<void> restoring = _restoreCustomForms(settingsRead);
    co_await std::move(restoring);
  } catch (...) {
    qCWarning(lcSettings).noquote() << QStringLiteral("Custom forms restore failed: ") +
                                           settingsLoadErrorText(std::current_exception());
  }
  if (!alive) co_return;
  _loading = false;
  _rebuild();
  // The backfill and the fetches below act for the signed-in user: only while it is still this one.
  if (!_sameUser(uid)) co_return;

  if (cached) {
    const std::optional<QString>& raw = cached->journalIntegration;
    // A missing or unknown mode is written back as kOwnIntegration; either of the two known modes
    // is left as stored.
    if (raw != QLatin1String(kOwnIntegration) && raw != QLatin1String(kTolbekIntegration)) {
      const std::optional<QString> mode = QString::fromLatin1(kOwnIntegration);
      // The lambda captures nothing and takes its values as parameters. Parameters are kept in the
      // coroutine's frame, while captures would go with the lambda object at the end of this
      // block, possibly before the write has ended.
      auto backfill = [](UsersRepo users, std::optional<QString> mode) -> Task<void> {
        try {
          co_await users.saveJournalIntegrationForCurrentUser(mode);
        } catch (...) {
          qCWarning(lcSettings).noquote() << QStringLiteral("Backfill journalIntegration failed: ") +
                                                 settingsLoadErrorText(std::current_exception());
        }
      };
      detach(backfill(_usersRepo, mode), "journal integration backfill");
    }
  }
  // Comes after the page is shown, so a slow fetch does not hold the spinner.
  if (!apiKey.isEmpty()) _fetchMissingTolbekLists(apiKey);
}

Task<void> SettingsPageState::saveDizoduRorariSettings() {
  QPointer<SettingsPageState> alive(this);
  const AppLocalizations& l10n = *AppLocalizations::of(_view);
  const QString address = _deliveryEmailController.text().trimmed();
  const bool sendTranscripts = _journal->sendTranscriptsToEmail();
  const bool sendSummaries = _journal->sendSummariesToEmail();
  // An address is needed only while something is to be sent: with both switches off, an empty one
  // is accepted and written.
  if ((sendTranscripts || sendSummaries) && address.isEmpty()) {
    _snack(l10n.settings_page_enterDestinationEmail());
    co_return;
  }
  // The texts are looked up before the wait, so that neither the view nor its translations are
  // needed afterwards.
  const QString saved = l10n.settings_page_deliverySaved();
  const QString saveFailed = l10n.settings_page_saveFailed();
  _savingDeliverySettings = true;
  _rebuild();
  bool written = false;
  // Held back until the saving flag is cleared and the page redrawn, then thrown again for the
  // caller's task.
  std::exception_ptr failure;
  try {
    written = co_await _usersRepo.saveDizoduRorariSettingsForCurrentUser(address, _journal->journalIntegration(),
                                                                       sendSummaries, sendTranscripts);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) {
    // The task still ends as failed when the state is gone, but no member is touched.
    if (failure) std::rethrow_exception(failure);
    co_return;
  }
  _savingDeliverySettings = false;
  _rebuild();
  if (failure) {
    // A failed write is said, not passed over in silence.
    _snack(saveFailed);
    std::rethrow_exception(failure);
  }
  if (written) _snack(saved);
}

// The two ids are taken by value, because the coroutine outlives the click whose references they
// came from.
Task<void> SettingsPageState::reviewOrganizationRequest(bool approve, QString organizationId, QString tenantUid) {
  QPointer<SettingsPageState> alive(this);
  const AppLocalizations& l10n = *AppLocalizations::of(_view);
  const QString done = approve ? l10n.settings_page_userApproved() : l10n.settings_page_userRejected();
  const QString failed = l10n.settings_page_reviewFailed();
  // Marked by user, so several requests can be under review at once. The mark is taken off after a
  // success and after a failure.
  _reviewingRequests.insert(tenantUid);
  _rebuild();
  try {
    if (approve) {
      co_await _organizationRepo.approveTenantRequest(organizationId, tenantUid);
    } else {
      co_await _organizationRepo.rejectTenantRequest(organizationId, tenantUid);
    }
    if (!alive) co_return;
    _snack(done);
  } catch (...) {
    qCWarning(lcSettings).noquote() << QStringLiteral("Organization request review failed: ") +
                                           settingsLoadErrorText(std::current_exception());
    if (!alive) co_return;
    _snack(failed);
  }
  _reviewingRequests.remove(tenantUid);
  _rebuild();
}

// Signing out first deals with a running recording; signing in waits for the dialog. When either
// path gets through, it starts loadSettings() again, because the page may now belong to another
// user.
Task<void> SettingsPageState::handleAuthButton(bool isSignedIn) {
  QPointer<SettingsPageState> alive(this);
  const AppLocalizations& l10n = *AppLocalizations::of(_view);
  if (isSignedIn) {
    const QString signedOut = l10n.settings_page_signedOut();
    const QString failed = l10n.settings_page_signOutFailed();
    const QString notSaved = l10n.signOutRecording_notSaved();
    // A visit the signed-in account is recording: the user stops and keeps it first, or stays
    // signed in.
    if (_services.recordingVisit()) {
      Task<bool> asking = showSignOutDuringRecordingDialog(_view);
      const bool stopFirst = co_await std::move(asking);
      if (!alive || !stopFirst) co_return;
      if (_services.recordingVisit()) {  // it may have been stopped meanwhile
        try {
          Task<void> stopping = _services.stopRecording();
          co_await std::move(stopping);
        } catch (...) {
          qCWarning(lcSettings).noquote() << QStringLiteral("The visit stopped before a sign-out is not saved: ") +
                                                 settingsLoadErrorText(std::current_exception());
          // Returning here keeps the account signed in: signOut() is reached only when the stop
          // ended without an error.
          if (alive) _snack(notSaved);
          co_return;
        }
        if (!alive) co_return;
      }
    }
    try {
      co_await _services.signOut();
    } catch (...) {
      qCWarning(lcSettings).noquote() << QStringLiteral("Sign-out error: ") +
                                             settingsLoadErrorText(std::current_exception());
      if (alive) _snack(failed);
      co_return;
    }
    if (!alive) co_return;
    _snack(signedOut);
    _rebuild();
    detach(loadSettings(), "settings load after sign-out");
    co_return;
  }
  if (!_view) co_return;
  // The two login services are used only as a pair; with either one missing, the dialog opens
  // without them.
  ModalOverlay* overlay = (_services.loginDependencies && _services.loginAuth)
                              ? showLoginModal(_view, false, *_services.loginDependencies, *_services.loginAuth)
                              : showLoginModal(_view, false);
  if (overlay) {
    QPointer<ModalOverlay> open(overlay);
    // How the dialog ended is not looked at. loadSettings() asks the repository who is signed in,
    // so a cancelled dialog only loads the same state again.
    co_await qCoro(overlay, &ModalOverlay::closed);
    Q_UNUSED(open);
  }
  if (!alive) co_return;
  _rebuild();
  detach(loadSettings(), "settings load after the sign-in dialog");
}
