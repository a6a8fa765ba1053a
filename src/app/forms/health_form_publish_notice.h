// What a snack bar says of what became of a publication of the health form.
#pragma once

#include <QString>
#include <optional>

#include "forms/health_form_settings_service.h"

class AppLocalizations;

// `published` after a write (none: nothing is said), `failed` after a write that failed, a request
// to sign in when nobody was signed in; nothing when nothing was to be published.
std::optional<QString> healthFormPublishNotice(HealthFormPublish outcome, const AppLocalizations& l10n,
                                               const std::optional<QString>& published, const QString& failed);
