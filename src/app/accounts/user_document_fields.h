// The keys of the user document users/{uid} as the system reads and writes them: pure functions
// from a document map to the values it stands for, and the maps that the settings writes merge.
// Reading a key that holds another kind than text throws TypeError.
#pragma once

#include <QString>
#include <optional>

#include "accounts/health_form_template.h"
#include "accounts/user_settings_data.h"
#include "cloud/firestore/doc_value.h"

namespace user_document_fields {

// "DizoduRorari" when the document or the key is missing; the stored text as it is otherwise.
QString journalIntegrationFromData(const std::optional<DocMap>& data);
// "plus" for a stored "plus" (surrounding white space ignored); "free" for everything else.
QString planModeFromData(const std::optional<DocMap>& data);
// Trimmed; none when missing or blank.
std::optional<QString> tolbekDefaultTemplateIdFromData(const std::optional<DocMap>& data);
std::optional<HealthFormTemplate> healthDeclarationTemplateFromJson(const std::optional<DocMap>& json);
std::optional<HealthFormTemplate> healthDeclarationTemplateFromSettings(
    const std::optional<UserSettingsData>& settings);

// The journal integration with the external journal's key and read-only switch.
DocMap tolbekSettingsPayload(const QString& apiKey, const QString& journalIntegration, bool readOnly);
// The journal integration with the e-mail delivery map of the own register.
DocMap dizoduRorariSettingsPayload(const QString& deliveryEmail, const QString& journalIntegration, bool sendSummaries,
                                   bool sendTranscripts);

}  // namespace user_document_fields
