// The texts that the login card shows for a clinic of the search.
#pragma once

#include <QString>

#include "accounts/organization_suggestion.h"

// The clinic's name, then its organisation number in parentheses: "Smile AB (5566778899)". The
// search field holds this text while the clinic is selected.
QString displayLabel(const OrganizationSuggestion& organization);

// Address, postal code and city, each trimmed, the missing or blank ones left out, joined by ", ".
QString addressLine(const OrganizationSuggestion& organization);
