/*
 * Works out the pre-prompt and the target language for an upload from the signed-in user, the
 * preferences and a language source supplied by the owner. The constructor fills the empty seams,
 * so the methods call them unchecked. The methods that await go on to use members afterwards, so
 * the object must outlive the tasks they return.
 */
#include "schedule/tolbek_upload_metadata_repo.h"

#include "accounts/users_repo.h"
#include "base/errors/repo_failure.h"
#include "cloud/auth/cloud_auth.h"
#include "schedule/journal_log.h"
#include "ui/l10n/locale_tags.h"

TolbekUploadMetadataRepo::TolbekUploadMetadataRepo(LanguageSource languageSource)
    : TolbekUploadMetadataRepo(std::move(languageSource), Options{}) {}

// _overrides can read _options.preferences because _options is declared before it and members are
// initialised in that order.
TolbekUploadMetadataRepo::TolbekUploadMetadataRepo(LanguageSource languageSource, Options options)
    : _languageSource(std::move(languageSource)), _options(std::move(options)), _overrides(_options.preferences) {
  if (!_options.currentUid) {
    _options.currentUid = []() -> std::optional<QString> {
      if (auto user = CloudAuth::currentUser()) return user->uid;
      return std::nullopt;
    };
  }
  if (!_options.defaultTemplateId) {
    _users = std::make_shared<UsersRepo>();
    // The stored function holds the UsersRepo weakly, so a call made after this object is gone
    // gives none. Once locked, the pointer lives in the coroutine and keeps the UsersRepo alive
    // across the await.
    std::weak_ptr<UsersRepo> users = _users;
    _options.defaultTemplateId = [users](QString uid) -> Task<std::optional<QString>> {
      const std::shared_ptr<UsersRepo> repo = users.lock();
      if (!repo) co_return std::nullopt;
      std::optional<QString> id = co_await repo->fetchTolbekDefaultTemplateId(std::move(uid));
      co_return id;
    };
  }
  if (!_options.deviceLanguageTag) _options.deviceLanguageTag = [] { return locale_tags::deviceLanguageTag(); };
}

TolbekUploadMetadataRepo::~TolbekUploadMetadataRepo() = default;

Task<std::optional<QString>> TolbekUploadMetadataRepo::resolvePrePrompt() {
  const std::optional<QString> uid = _options.currentUid();
  if (!uid) co_return std::nullopt;
  try {
    const std::optional<QString> templateId = co_await _options.defaultTemplateId(*uid);
    // A user without a default template arrives here as none, which readOverrideFor also answers
    // with none.
    co_return _overrides.readOverrideFor(templateId);
  } catch (...) {
    qCWarning(lcJournal).noquote() << QStringLiteral("resolve prePrompt failed: ") +
                                          exceptionText(std::current_exception());
  }
  co_return std::nullopt;
}

Task<QString> TolbekUploadMetadataRepo::resolveTargetLanguage() {
  const std::optional<QString> language = co_await _languageSource();
  co_return resolveLanguageTag(language);
}

Task<QString> TolbekUploadMetadataRepo::resolveTargetLanguageOrDeviceFallback(
    std::function<void(std::exception_ptr)> onError) {
  try {
    const QString tag = co_await resolveTargetLanguage();
    co_return tag;
  } catch (...) {
    qCWarning(lcJournal) << "target language of the upload fell back to the device's:"
                         << exceptionText(std::current_exception());
    // Called inside the handler, where the exception is still current; an empty onError is
    // allowed. Control then leaves the catch and returns the device's tag.
    if (onError) onError(std::current_exception());
  }
  co_return _options.deviceLanguageTag();
}

QString TolbekUploadMetadataRepo::resolveLanguageTag(const std::optional<QString>& language) const {
  const QString trimmed = language ? language->trimmed() : QString();
  // Blank counts as unset: "   " gives the device's tag, while " en-US " is passed on as "en-US".
  if (!trimmed.isEmpty()) return locale_tags::twoLetterTag(trimmed);
  return _options.deviceLanguageTag();
}

std::optional<QString> TolbekUploadMetadataRepo::resolveLocalOverride(const std::optional<QString>& templateId) const {
  return _overrides.readOverrideFor(templateId);
}
