/*
 * Translates between the stored user document and the values the program works with. The readers
 * take an optional map, so that a missing document and a missing key end in the same default. The
 * payload builders return only the keys their write owns, because the caller merges the map into
 * the document.
 */
#include "accounts/user_document_fields.h"

#include "cloud/firestore/doc_fields.h"

namespace user_document_fields {

QString journalIntegrationFromData(const std::optional<DocMap>& data) {
  if (!data) return QStringLiteral("DizoduRorari");
  return doc_fields::optText(*data, QStringLiteral("journalIntegration")).value_or(QStringLiteral("DizoduRorari"));
}

QString planModeFromData(const std::optional<DocMap>& data) {
  if (!data) return QStringLiteral("free");
  const auto mode = doc_fields::optText(*data, QStringLiteral("planMode"));
  // Only the white space is forgiven, not the case: " plus " gives "plus", but "Plus" gives
  // "free". UserSettingsData::fromMap repeats this rule, so change both together.
  return mode && mode->trimmed() == QLatin1String("plus") ? QStringLiteral("plus") : QStringLiteral("free");
}

std::optional<QString> tolbekDefaultTemplateIdFromData(const std::optional<DocMap>& data) {
  if (!data) return std::nullopt;
  // A missing key becomes an empty text here, so one check below covers both missing and blank.
  const QString id = doc_fields::optText(*data, QStringLiteral("tolbekDefaultTemplateId")).value_or(QString()).trimmed();
  if (id.isEmpty()) return std::nullopt;
  return id;
}

std::optional<HealthFormTemplate> healthDeclarationTemplateFromJson(const std::optional<DocMap>& json) {
  if (!json) return std::nullopt;
  return HealthFormTemplate::fromJson(doc_fields::toJson(DocValue(*json)));
}

std::optional<HealthFormTemplate> healthDeclarationTemplateFromSettings(
    const std::optional<UserSettingsData>& settings) {
  if (!settings) return std::nullopt;
  return healthDeclarationTemplateFromJson(settings->healthDeclarationTemplateJson);
}

DocMap tolbekSettingsPayload(const QString& apiKey, const QString& journalIntegration, bool readOnly) {
  return DocMap{{QStringLiteral("journalIntegration"), journalIntegration},
                {QStringLiteral("tolbekApiKey"), apiKey},
                {QStringLiteral("tolbekReadOnly"), readOnly}};
}

DocMap dizoduRorariSettingsPayload(const QString& deliveryEmail, const QString& journalIntegration, bool sendSummaries,
                                   bool sendTranscripts) {
  // This is a nested map, so a merge replaces these three keys and keeps others stored beside
  // them.
  DocMap delivery{{QStringLiteral("sendTranscriptsToEmail"), sendTranscripts},
                  {QStringLiteral("sendSummariesToEmail"), sendSummaries},
                  {QStringLiteral("deliveryEmail"), deliveryEmail}};
  return DocMap{{QStringLiteral("journalIntegration"), journalIntegration},
                {QStringLiteral("dizoduRorari"), std::move(delivery)}};
}

}  // namespace user_document_fields
