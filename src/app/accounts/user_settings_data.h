// The signed-in user's settings as read from the user document, and the e-mail delivery settings
// of the own-register mode. Immutable values; a key missing from the document takes its default.
#pragma once

#include <QString>
#include <optional>

#include "cloud/firestore/doc_value.h"

struct DizoduRorariDeliverySettings {
  bool sendTranscriptsToEmail = false;
  bool sendSummariesToEmail = false;
  QString deliveryEmail;
  // The stored map holds a `deliveryEmail` text (an empty one included).
  bool hasDeliveryEmail = false;

  // From the whole document: its map `dizoduRorari` (missing → empty). TypeError for a value of
  // the wrong kind.
  static DizoduRorariDeliverySettings fromData(const DocMap& data);

  bool operator==(const DizoduRorariDeliverySettings&) const = default;
};

struct UserSettingsData {
  std::optional<QString> journalIntegration;
  std::optional<QString> tolbekApiKey;
  bool tolbekReadOnly = false;
  std::optional<QString> tolbekClinicId;
  std::optional<QString> tolbekDefaultTemplateId;
  std::optional<QString> preferredSummaryLanguage;
  DizoduRorariDeliverySettings dizoduRorariDelivery;
  std::optional<DocMap> healthDeclarationTemplateJson;
  QString planMode = QStringLiteral("free");
  // Consent to donate training samples: only the user's own choice turns it on.
  bool helpImproveEnabled = false;
  std::optional<QString> localModelId;
  std::optional<QString> cloudModelId;
  std::optional<QString> transcriptionLanguage;
  bool transcriptionLanguageConfigured = false;
  std::optional<QString> signatureName;

  // The defaults: what an empty document gives.
  static UserSettingsData defaults() { return {}; }
  // TypeError when a key holds a value of another kind than its field's; `healthDeclarationTemplate`
  // is taken only when it is a map (anything else gives none).
  static UserSettingsData fromMap(const DocMap& data);
  static std::optional<DocMap> healthDeclarationTemplateJsonFromData(const DocMap& data);

  // Fields to replace. The plain optionals leave the current value when empty; each pair with a
  // `…Set` flag takes the value (none included) when the flag is true. Setting the transcription
  // language marks it as configured.
  struct Changes {
    std::optional<bool> helpImproveEnabled;
    std::optional<QString> planMode;
    std::optional<QString> preferredSummaryLanguage;
    std::optional<QString> localModelId;
    bool localModelIdSet = false;
    std::optional<QString> transcriptionLanguage;
    bool transcriptionLanguageSet = false;
    std::optional<QString> signatureName;
    bool signatureNameSet = false;
  };
  UserSettingsData copyWith(const Changes& changes) const;

  // "Tolbek" only for exactly "Tolbek"; "DizoduRorari" for everything else.
  QString settingsJournalIntegration() const;
  // The stored delivery address when the document has one (even empty), else the fallback.
  QString dizoduRorariDeliveryEmail(const QString& fallback) const;

  // The language for the recogniser: the two-letter primary code of the transcription language
  // ("sv-SE" gives "sv"); an empty text (automatic detection) when the user chose none or the code
  // is not two letters; "sv" when no language was ever set.
  QString whisperTranscriptionLanguageTag() const;
  // The text trimmed and in lower case, split at "-" or "_": its first part when that has exactly
  // two characters, else the empty text.
  static QString whisperTranscriptionLanguageTagFrom(const std::optional<QString>& language);

  bool operator==(const UserSettingsData&) const = default;
};
