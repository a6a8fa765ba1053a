/*
 * Defines the category that qCWarning calls under lcOnboarding write to.
 */
#include "onboarding/onboarding_log.h"

Q_LOGGING_CATEGORY(lcOnboarding, "app.onboarding")
