// The settings card "Journal Integration" ("04"): where bookings, patients and summaries meet a
// journal. The own register ("DizoduRorari") offers e-mail delivery of transcriptions and
// summaries; any other value shows the outside journal system's block: the API key (always
// obscured), read-only access, and, once a key is entered, the clinic and the default template
// with its device-local text. The card is a stateless view: the settings page passes every value,
// keeps which dropdown is open, and hears the user's intent through the callbacks. The key is
// neither logged nor stored by the card.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "accounts/tolbek_records.h"
#include "ui/kv/kv_input.h"
#include "ui/kv/kv_segmented.h"
#include "ui/kv/kv_text_field.h"
#include "ui/settings_kit/kv_field.h"
#include "ui/settings_kit/pill_button.h"

class SettingsCard;

struct JournalSegmentedOption {
  QString value;
  QString label;
};

// The two-option switch at the top of the card; its options and labels are fixed.
class JournalSegmented : public KvSegmented {
  Q_OBJECT
 public:
  static const QList<JournalSegmentedOption>& options();
  JournalSegmented(const QString& selected, std::function<void(const QString&)> onChanged, QWidget* parent = nullptr);
};

class SettingsJournalCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kOwnIntegration = "DizoduRorari";
  static constexpr const char* kClinicField = "clinic";
  static constexpr const char* kTemplateField = "template";

  struct Props {
    QString integration;
    bool sendTranscriptions = false;
    bool sendSummaries = false;
    KvTextController* emailField = nullptr;  // owned by the page
    bool savingOwnSettings = false;
    KvTextController* apiKeyField = nullptr;  // owned by the page
    bool readOnly = false;
    bool savingTolbekSettings = false;
    QList<TolbekClinic> clinics;
    bool loadingClinics = false;
    std::optional<QString> clinicsError;
    std::optional<QString> selectedClinic;
    QList<TolbekTemplate> templates;
    bool loadingTemplates = false;
    std::optional<QString> templatesError;
    std::optional<QString> selectedTemplate;
    KvTextController* templateTextField = nullptr;  // owned by the page
    std::optional<QString> openField;
    std::function<void(const QString&)> onToggleField;
    std::function<void()> onCloseField;
    std::function<void(const QString&)> onIntegrationChanged;
    std::function<void(bool)> onSendTranscriptionsChanged;
    std::function<void(bool)> onSendSummariesChanged;
    std::function<void()> onSaveOwnSettings;
    std::function<void(bool)> onReadOnlyChanged;
    std::function<void()> onSaveTolbekSettings;
    std::function<void()> onRefreshClinics;
    std::function<void(const QString&)> onClinicChosen;
    std::function<void()> onRefreshTemplates;
    std::function<void(const std::optional<QString>&)> onTemplateChosen;
    std::function<void(const QString&)> onTemplateTextChanged;
    std::function<void()> onResetTemplateText;
    std::function<void()> onSaveTemplateText;
  };

  explicit SettingsJournalCard(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  SettingsCard* card() const { return _card; }
  JournalSegmented* segmented() const { return _segmented; }
  // Each is none while its block or state is not shown.
  QWidget* ownBlock() const { return _ownBlock; }
  QWidget* tolbekBlock() const { return _tolbekBlock; }
  KvTextInput* apiKeyInput() const { return _apiKeyInput; }
  QWidget* clinicBlock() const { return _clinicBlock; }
  QWidget* templateBlock() const { return _templateBlock; }
  KVField<QString>* clinicField() const { return _clinicField; }
  QWidget* connectedNotice() const { return _connectedNotice; }
  KVField<std::optional<QString>>* templateField() const { return _templateField; }
  KvTextInput* templateTextInput() const { return _templateText; }
  PillButton* resetTemplateButton() const { return _resetTemplate; }
  PillButton* saveTemplateButton() const { return _saveTemplate; }
  // The line that shows a fetch in progress or its failure, per block; none otherwise.
  QWidget* clinicStatus() const { return _clinicStatus; }
  QWidget* templateStatus() const { return _templateStatus; }

 private:
  void rebuild();
  QWidget* buildOwnBlock();
  QWidget* buildTolbekBlock();
  QWidget* buildClinicBlock();
  QWidget* buildTemplateBlock();
  // The loading, error and empty states shared by both blocks; none when the list is to be shown.
  QWidget* buildStatus(bool loading, const std::optional<QString>& error, bool empty, const QString& loadingText,
                       const QString& emptyText, const QString& refreshTooltip, const std::function<void()>& refresh);

  Props _props;
  SettingsCard* _card;
  QPointer<JournalSegmented> _segmented;
  QPointer<QWidget> _ownBlock;
  QPointer<QWidget> _tolbekBlock;
  QPointer<KvTextInput> _apiKeyInput;
  QPointer<QWidget> _clinicBlock;
  QPointer<QWidget> _templateBlock;
  QPointer<KVField<QString>> _clinicField;
  QPointer<QWidget> _connectedNotice;
  QPointer<KVField<std::optional<QString>>> _templateField;
  QPointer<KvTextInput> _templateText;
  QPointer<PillButton> _resetTemplate;
  QPointer<PillButton> _saveTemplate;
  QPointer<QWidget> _clinicStatus;
  QPointer<QWidget> _templateStatus;
};
