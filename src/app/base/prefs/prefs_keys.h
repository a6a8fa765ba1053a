// Every key of the preferences store. Each key has one owning repository; the builders join a
// prefix and their arguments exactly as given (callers supply "local", "noauth" or "nopatient").
#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <optional>

struct PrefsKeys {
  // Device settings and flags.
  static constexpr QLatin1String appLocale{"appLocale"};
  static constexpr QLatin1String themeMode{"themeMode"};
  static constexpr QLatin1String desktopSidebarCollapsed{"desktopSidebarCollapsed"};
  static constexpr QLatin1String shownLocalTranscriptionConsent{"shownLocalTranscriptionConsent"};
  static constexpr QLatin1String localWhisperModelId{"localWhisperModelId"};
  static constexpr QLatin1String localWhisperModelAutomatic{"localWhisperModelAutomatic"};
  static constexpr QLatin1String localTranscriptionLanguage{"localTranscriptionLanguage"};
  static constexpr QLatin1String localTranscriptionLanguageConfigured{"localTranscriptionLanguageConfigured"};
  static constexpr QLatin1String speakerThresholdOverride{"speakerThresholdOverride"};
  static constexpr QLatin1String tolbekLocalTemplateId{"tolbekLocalTemplateId"};
  static constexpr QLatin1String tolbekLocalTemplateOverrideText{"tolbekLocalTemplateOverrideText"};
  static constexpr QLatin1String healthFormPreviewPaneOpen{"healthFormPreviewPaneOpen"};
  static constexpr QLatin1String analyticsReportBlockOrder{"analyticsReportBlockOrder"};
  static constexpr QLatin1String analyticsReportHiddenBlocks{"analyticsReportHiddenBlocks"};
  static constexpr QLatin1String tourOptOut{"tour_optout"};
  static constexpr QLatin1String setupGuideDone{"setup_guide_done"};
  // The owners whose records the store keeps (see known_owners).
  static constexpr QLatin1String knownOwners{"knownOwners"};

  // Keys with a variable part.
  static QString healthForms(const QString& userSegment) { return QStringLiteral("healthForms:") + userSegment; }
  static QString healthFormsSelectedId(const QString& userSegment) {
    return QStringLiteral("healthForms:selectedId:") + userSegment;
  }
  static QString healthFormDraft(const QString& userSegment) {
    return QStringLiteral("healthFormDraft:") + userSegment;
  }
  // A template list that could not be read, kept when a write replaced it.
  static QString healthFormsUnreadable(const QString& userSegment) {
    return QStringLiteral("healthFormsUnreadable:") + userSegment;
  }
  static QString recTemplateId(const QString& recording) { return QStringLiteral("recTemplateId:") + recording; }
  static QString recTemplateText(const QString& recording) {
    return QStringLiteral("recTemplateText:") + recording;
  }
  static QString odoFindings(const QString& userSegment, const QString& patientSegment) {
    return QStringLiteral("odoFindings:") + userSegment + QLatin1Char(':') + patientSegment;
  }
  static QString odoDismissed(const QString& userSegment, const QString& recording) {
    return QStringLiteral("odoDismissed:") + userSegment + QLatin1Char(':') + recording;
  }
  static QString visitAudit(const QString& userSegment) { return QStringLiteral("visitAudit:") + userSegment; }
  // Audit settings that could not be read, kept when a write replaced them.
  static QString visitAuditUnreadable(const QString& userSegment) {
    return QStringLiteral("visitAuditUnreadable:") + userSegment;
  }
  static QString healthFormsDeletedIds(const QString& userSegment) {
    return QStringLiteral("healthForms:deletedIds:") + userSegment;
  }
  // The cloud events about visits that wait for their owner's sign-in.
  static QString recordEvents(const QString& owner) { return QStringLiteral("recordEvents:") + owner; }

  // The prefixes of the keys that hold one owner's records, the owner's segment following each.
  // The chart's keys name their owner before a second segment (odoFindings:<owner>:<patient>).
  static QStringList ownerPrefixes() {
    return {QStringLiteral("healthForms:selectedId:"), QStringLiteral("healthForms:deletedIds:"),
            QStringLiteral("healthForms:"),            QStringLiteral("healthFormDraft:"),
            QStringLiteral("healthFormsUnreadable:"),  QStringLiteral("visitAudit:"),
            QStringLiteral("visitAuditUnreadable:"),   QStringLiteral("odoFindings:"),
            QStringLiteral("odoDismissed:"),           QStringLiteral("recordEvents:")};
  }
  struct OwnedKey {
    QString prefix;
    QString owner;
  };
  // The prefix and the owner of a key that holds one owner's records; none for any other key.
  static std::optional<OwnedKey> ownerOf(const QString& key) {
    for (const QString& prefix : ownerPrefixes()) {
      if (!key.startsWith(prefix)) continue;
      QString owner = key.mid(prefix.size());
      if (prefix.startsWith(QLatin1String("odo"))) owner = owner.section(QLatin1Char(':'), 0, 0);
      return OwnedKey{prefix, owner};
    }
    return std::nullopt;
  }
};
