/*
 * Turns the outcome of a publication into snack bar text: the caller supplies the texts for
 * success and failure, the sign-in request comes from the localizations, and an empty optional
 * means silence.
 */
#include "forms/health_form_publish_notice.h"

#include "ui/l10n/app_localizations.h"

std::optional<QString> healthFormPublishNotice(HealthFormPublish outcome, const AppLocalizations& l10n,
                                               const std::optional<QString>& published, const QString& failed) {
  switch (outcome) {
    case HealthFormPublish::notAsked: return std::nullopt;
    case HealthFormPublish::published: return published;
    case HealthFormPublish::signedOut: return l10n.formsPublish_signInToPublish();
    case HealthFormPublish::failed: return failed;
  }
  return std::nullopt;
}
