// The ready-made health declaration every clinic starts with: sixteen medical-history questions in
// Swedish, English, Ukrainian and Arabic, all optional. It holds no identity questions; those are
// added when it is previewed, published or opened in the builder. Storage and selection know it by
// its id, "default_eu_health_declaration_v1".
#pragma once

#include <QLatin1String>

#include "accounts/health_form_template.h"

inline constexpr QLatin1String kDefaultEuHealthDeclarationId{"default_eu_health_declaration_v1"};

// A new template at every call; the caller may change it.
HealthFormTemplate buildDefaultEuHealthDeclarationTemplate();
