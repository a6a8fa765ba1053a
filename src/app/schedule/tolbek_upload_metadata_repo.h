// The two metadata values that travel with a recording's audio upload: "prePrompt", the device's
// override text of the user's default journal template, and "targetLanguage", the two-letter tag
// of the user's summary language (the device's language when none is set).
//
// The pre-prompt never fails an upload: any failure gives none and the log line
// "resolve prePrompt failed: " with the error (never the template text).
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/task.h"
#include "schedule/tolbek_template_overrides_repo.h"

class Preferences;
class UsersRepo;

class TolbekUploadMetadataRepo {
 public:
  // Gives the user's preferred summary language, or none.
  using LanguageSource = std::function<Task<std::optional<QString>>()>;

  // Construction seams; an empty member takes its default.
  struct Options {
    std::function<std::optional<QString>()> currentUid;  // default: the signed-in user's id
    // The user's default journal template id (trimmed, none when unset). Default: a UsersRepo of
    // its own.
    std::function<Task<std::optional<QString>>(QString uid)> defaultTemplateId;
    Preferences* preferences = nullptr;           // default: Preferences::instance()
    std::function<QString()> deviceLanguageTag;  // default: locale_tags::deviceLanguageTag
  };

  explicit TolbekUploadMetadataRepo(LanguageSource languageSource);
  TolbekUploadMetadataRepo(LanguageSource languageSource, Options options);
  ~TolbekUploadMetadataRepo();

  Task<std::optional<QString>> resolvePrePrompt();
  // Failures of the language source are passed on.
  Task<QString> resolveTargetLanguage();
  // As resolveTargetLanguage; a failure goes to `onError` and the device's tag is the result.
  Task<QString> resolveTargetLanguageOrDeviceFallback(std::function<void(std::exception_ptr)> onError);
  // The two-letter tag of a non-blank language, else the device's tag.
  QString resolveLanguageTag(const std::optional<QString>& language) const;
  std::optional<QString> resolveLocalOverride(const std::optional<QString>& templateId) const;

 private:
  LanguageSource _languageSource;
  Options _options;
  std::shared_ptr<UsersRepo> _users;
  TolbekTemplateOverridesRepo _overrides;
};
