/*
 * Builds the settings value from a user document and answers questions about it. Everything comes
 * in through fromMap; later changes are made by copyWith, which returns a new value and leaves the
 * old one alone. Some fields come with a flag that tells "absent" from "chosen as none" or
 * "empty", and the e-mail and language methods decide by those flags.
 */
#include "accounts/user_settings_data.h"

#include "cloud/firestore/doc_fields.h"

using doc_fields::optBool;
using doc_fields::optMap;
using doc_fields::optText;

DizoduRorariDeliverySettings DizoduRorariDeliverySettings::fromData(const DocMap& data) {
  // Without the map, each lookup below runs on an empty one, so both switches are off and no
  // address counts as stored.
  const DocMap map = optMap(data, QStringLiteral("dizoduRorari")).value_or(DocMap());
  DizoduRorariDeliverySettings s;
  s.sendTranscriptsToEmail = optBool(map, QStringLiteral("sendTranscriptsToEmail")).value_or(false);
  s.sendSummariesToEmail = optBool(map, QStringLiteral("sendSummariesToEmail")).value_or(false);
  const auto email = optText(map, QStringLiteral("deliveryEmail"));
  s.deliveryEmail = email.value_or(QString());
  // Kept apart from the text because value_or makes a missing address and an empty one look the
  // same.
  s.hasDeliveryEmail = email.has_value();
  return s;
}

std::optional<DocMap> UserSettingsData::healthDeclarationTemplateJsonFromData(const DocMap& data) {
  const DocValue* v = data.find(QStringLiteral("healthDeclarationTemplate"));
  // A null or a text under this key counts as no template instead of raising an error, so a
  // malformed template does not block the other settings.
  if (!v || !v->isMap()) return std::nullopt;
  return v->toMap();
}

UserSettingsData UserSettingsData::fromMap(const DocMap& data) {
  UserSettingsData s;
  s.journalIntegration = optText(data, QStringLiteral("journalIntegration"));
  s.tolbekApiKey = optText(data, QStringLiteral("tolbekApiKey"));
  s.tolbekReadOnly = optBool(data, QStringLiteral("tolbekReadOnly")).value_or(false);
  s.tolbekClinicId = optText(data, QStringLiteral("tolbekClinicId"));
  s.tolbekDefaultTemplateId = optText(data, QStringLiteral("tolbekDefaultTemplateId"));
  s.preferredSummaryLanguage = optText(data, QStringLiteral("preferredSummaryLanguage"));
  s.dizoduRorariDelivery = DizoduRorariDeliverySettings::fromData(data);
  s.healthDeclarationTemplateJson = healthDeclarationTemplateJsonFromData(data);
  const auto planMode = optText(data, QStringLiteral("planMode"));
  // The same rule as planModeFromData, which serves the watch; the two must agree, or the watched
  // mode and the loaded settings would differ for one document.
  s.planMode = planMode && planMode->trimmed() == QLatin1String("plus") ? QStringLiteral("plus") : QStringLiteral("free");
  s.helpImproveEnabled = optBool(data, QStringLiteral("helpImproveEnabled")).value_or(false);
  s.localModelId = optText(data, QStringLiteral("localModelId"));
  s.cloudModelId = optText(data, QStringLiteral("cloudModelId"));
  s.transcriptionLanguage = optText(data, QStringLiteral("transcriptionLanguage"));
  // Looks at the key and not its value: a stored null means the user chose automatic detection.
  s.transcriptionLanguageConfigured = data.contains(QStringLiteral("transcriptionLanguage"));
  s.signatureName = optText(data, QStringLiteral("signatureName"));
  return s;
}

UserSettingsData UserSettingsData::copyWith(const Changes& c) const {
  UserSettingsData s = *this;
  if (c.helpImproveEnabled) s.helpImproveEnabled = *c.helpImproveEnabled;
  if (c.planMode) s.planMode = *c.planMode;
  if (c.preferredSummaryLanguage) s.preferredSummaryLanguage = c.preferredSummaryLanguage;
  // With the flag set, an empty value clears the field; without it, an empty value means no
  // change, and a given id is still taken.
  if (c.localModelIdSet || c.localModelId) s.localModelId = c.localModelId;
  if (c.transcriptionLanguageSet || c.transcriptionLanguage) s.transcriptionLanguage = c.transcriptionLanguage;
  // Only the flag marks the language as configured; a value passed without it changes the language
  // alone.
  if (c.transcriptionLanguageSet) s.transcriptionLanguageConfigured = true;
  // Here the flag alone decides, so a name passed without it is ignored.
  if (c.signatureNameSet) s.signatureName = c.signatureName;
  return s;
}

QString UserSettingsData::settingsJournalIntegration() const {
  // An empty optional compares unequal to the text, so a missing value takes the second branch.
  return journalIntegration == QLatin1String("Tolbek") ? QStringLiteral("Tolbek") : QStringLiteral("DizoduRorari");
}

QString UserSettingsData::dizoduRorariDeliveryEmail(const QString& fallback) const {
  return dizoduRorariDelivery.hasDeliveryEmail ? dizoduRorariDelivery.deliveryEmail : fallback;
}

QString UserSettingsData::whisperTranscriptionLanguageTag() const {
  const QString tag = whisperTranscriptionLanguageTagFrom(transcriptionLanguage);
  if (!tag.isEmpty()) return tag;
  // The fallback depends on the flag, not on the tag: a configured "swe" has no two-letter code
  // and gives automatic detection, while a key that was never stored gives "sv".
  return transcriptionLanguageConfigured ? QString() : QStringLiteral("sv");
}

QString UserSettingsData::whisperTranscriptionLanguageTagFrom(const std::optional<QString>& language) {
  if (!language) return QString();
  const QString lower = language->trimmed().toLower();
  qsizetype end = 0;
  while (end < lower.size() && lower[end] != QLatin1Char('-') && lower[end] != QLatin1Char('_')) ++end;
  // For "sv-SE" the scan stops at index 2 and gives "sv"; "sv" alone stops at its end with the
  // same result; "swe" stops at 3 and gives the empty text.
  return end == 2 ? lower.left(2) : QString();
}
