// The settings screen's card "02": the processing plan of the signed-in user, "free" (everything
// on this device) or "plus" (cloud processing), and in the on-device plan what it needs: the
// recognition model's download, the voice profile, the transcription language and the consent to
// donate encrypted training samples. In the cloud plan a short note on the cloud service stands in
// their place.
//
// The card keeps no state: the owner hands it the values and callbacks and hands new ones with
// setProps. The embedded model and voice profile cards exist only in the on-device plan. Turning
// the consent on asks first in a dialog and goes on only on an explicit "I agree"; turning it off
// asks nothing.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "onboarding/local_model_download_card.h"
#include "ui/settings_kit/settings_language_field.h"
#include "ui/settings_kit/settings_switch_row.h"

class PlanSwitch;
class SettingsCard;
class SettingsHelper;

class SettingsPlanCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kNumber = "02";
  static constexpr const char* kTranscriptionLanguageFieldId = "transcriptionLang";

  struct Props {
    QString planMode;  // "free" or "plus"
    bool hasCloudUser = false;
    QList<SettingsLanguage> languages;
    std::optional<QString> transcriptionLanguage;  // none: automatic detection
    bool helpImprove = false;
    bool helpImproveSaving = false;
    std::optional<QString> openFieldId;
    std::function<void(const QString& fieldId)> onToggleField;
    std::function<void()> onCloseField;
    std::function<void(const QString& mode)> onPlanModeChanged;
    std::function<void(const std::optional<QString>& tag)> onTranscriptionLanguageChanged;
    std::function<void(bool enabled)> onHelpImproveChanged;
  };

  // The cards of other screens that the on-device plan embeds, made when that plan is shown, under
  // the given parent (so that they start in the card's theme and language).
  struct Embedded {
    std::function<LocalModelDownloadCard*(std::optional<QString> language, QWidget* parent)> makeModelCard;
    std::function<QWidget*(QWidget* parent)> makeVoiceProfileCard;
    // The product's cards on their process-wide services.
    static Embedded defaults();
  };

  explicit SettingsPlanCard(Props props, Embedded embedded = Embedded::defaults(), QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  SettingsCard* card() const { return _card; }
  PlanSwitch* planSwitch() const { return _planSwitch; }
  SettingsHelper* note() const { return _note; }
  // The on-device contents and their parts; none in the cloud plan.
  QWidget* freeContent() const { return _freeContent; }
  LocalModelDownloadCard* modelCard() const { return _modelCard; }
  QWidget* voiceProfileCard() const { return _voiceCard; }
  SettingsLanguageField* languageField() const { return _languageField; }
  SettingsSwitchRow* helpImproveRow() const { return _helpImproveRow; }
  // The cloud panel; none in the on-device plan.
  QWidget* plusContent() const { return _plusContent; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void _apply();
  QWidget* _buildFreePlanContent();
  QWidget* _buildPlusPlanContent();
  void _applyFreePlanContent();
  void _handleHelpImproveChanged(bool value);

  Props _props;
  Embedded _embedded;
  SettingsCard* _card;
  PlanSwitch* _planSwitch;
  SettingsHelper* _note;
  QPointer<QWidget> _freeContent;
  QPointer<LocalModelDownloadCard> _modelCard;
  std::optional<QString> _modelCardLanguage;
  QPointer<QWidget> _voiceCard;
  QPointer<SettingsLanguageField> _languageField;
  QPointer<SettingsSwitchRow> _helpImproveRow;
  QPointer<QWidget> _plusContent;
};
