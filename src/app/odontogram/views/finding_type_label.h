// The label of a finding type in the user's language, the same on every chart view.
#pragma once

#include <QString>

#include "odontogram/tooth.h"

class AppLocalizations;

QString findingTypeLabel(const AppLocalizations& l10n, FindingType type);
